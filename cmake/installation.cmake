# What `cmake --install build [--prefix P]` installs, as Debian lays it out:
# the commands a user runs in bin/; temoin and lanceur, which only comparer
# runs, in libexec/banque/ (the FHS place for a package's internal
# programs, which Debian allows since policy 4.1.5); comparer's Python
# modules, the same on every architecture, in share/banque/; the phase clock
# in include/; the manual pages in share/man/man1/.
include(GNUInstallDirs)
set(BANQUE_PROGRAMMES_INTERNES ${CMAKE_INSTALL_LIBEXECDIR}/banque)
set(BANQUE_MODULES ${CMAKE_INSTALL_DATADIR}/banque)
# The modules comparer.py imports, itself first; the installation test
# names any that comparer imports and the prefix lacks.
set(BANQUE_MODULES_COMPARER comparer coureur estimateurs flammes graphiques options_perf pages
    plan resultats)

install(TARGETS flamme graphe_appels RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS temoin lanceur RUNTIME DESTINATION ${BANQUE_PROGRAMMES_INTERNES})
list(TRANSFORM BANQUE_MODULES_COMPARER REPLACE "(.+)" "mesures/\\1.py" OUTPUT_VARIABLE modules)
install(FILES ${modules} DESTINATION ${BANQUE_MODULES})
# pages.py reads its templates beside itself.
install(FILES mesures/gabarits/comparer.md.j2 DESTINATION ${BANQUE_MODULES}/gabarits)
install(FILES src/phases.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The installed comparer finds the rest through paths relative to its own
# directory, unlike build/comparer, which names the build and source trees.
file(RELATIVE_PATH BANQUE_VERS_PROGRAMMES ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${BANQUE_PROGRAMMES_INTERNES})
file(RELATIVE_PATH BANQUE_VERS_MODULES ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${BANQUE_MODULES})
configure_file(cmake/comparer.in ${CMAKE_BINARY_DIR}/installation/comparer @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/installation/comparer DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages, written by help2man from each program's own --help and
# --version, so that a page cannot say other than the program.
find_program(BANQUE_HELP2MAN help2man)
set(BANQUE_PAGES ${CMAKE_BINARY_DIR}/man)
if(NOT BANQUE_HELP2MAN)
  message(STATUS "help2man not found (apt-get install help2man): no manual pages")
elseif(NOT Python3_Interpreter_FOUND)
  message(STATUS "no python3 to run comparer --help: no manual pages")
else()
  # help2man reads GNU's headings, "Usage:" and "Options:"; argparse, and
  # flamme after it, write "usage:".  Each program is asked through a
  # wrapper that capitalises them and changes nothing else.
  # Debian installs its pages compressed (gzip -9n: no name or time, so
  # that the same page gives the same bytes); build/man keeps them plain
  # too, for `man -l`.
  function(banque_page programme chemin source nom)
    set(aide ${BANQUE_PAGES}/aide/${programme})
    set(page ${BANQUE_PAGES}/${programme}.1)
    file(GENERATE OUTPUT ${aide}
         CONTENT "#!/bin/sh\n\"${chemin}\" \"$@\" | sed -e 's/^usage:/Usage:/' -e 's/^options:/Options:/'\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    add_custom_command(
      OUTPUT ${page} ${page}.gz
      COMMAND ${BANQUE_HELP2MAN} --no-info --name=${nom} --output=${page} ${aide}
      COMMAND gzip -9nkf ${page}
      DEPENDS ${source}
      VERBATIM)
  endfunction()
  banque_page(comparer ${CMAKE_BINARY_DIR}/comparer
              "${CMAKE_CURRENT_SOURCE_DIR}/mesures/comparer.py;${CMAKE_BINARY_DIR}/comparer"
              "compare commands in CPU time, wall time, page faults and peak memory")
  banque_page(flamme $<TARGET_FILE:flamme> flamme "draw folded stacks as a flame graph in SVG")
  banque_page(graphe_appels $<TARGET_FILE:graphe_appels> graphe_appels
              "write the call graph of a gprof report in Graphviz's dot language")
  set(pages ${BANQUE_PAGES}/comparer.1.gz ${BANQUE_PAGES}/flamme.1.gz
      ${BANQUE_PAGES}/graphe_appels.1.gz)
  add_custom_target(pages_man ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# `cpack -G DEB` in the build directory: banque_VERSION_ARCH.deb, installed
# under /usr.  The libraries the programs link come from dpkg-shlibdeps;
# python3 runs comparer, and Jinja2 writes its Markdown; perf only draws
# comparer --flame's graphs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME banque)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(BANQUE_MAINTENEUR "banque maintainers <maintainers@users.noreply.c-seed-058faa6a.example>"
    CACHE STRING "The maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT ${BANQUE_MAINTENEUR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "compare two builds of any program, with the noise seen")
# The summary is the description's first line; CPack indents the others.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "comparer times two or more commands in interleaved rounds, each run alone
on one core between runs of a witness program, and gives each one's CPU
time, wall time, page faults and peak memory as a ratio against the first,
with its 95% interval.  flamme draws folded stacks as a flame graph,
differential ones included; graphe_appels writes a gprof call graph in
Graphviz's dot language; phases.h is a phase clock any C or C++ program
can include.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-jinja2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "linux-perf")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binutils, graphviz")
set(CPACK_STRIP_FILES ON)
include(CPack)
