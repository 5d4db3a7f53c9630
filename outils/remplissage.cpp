// A block of BANQUE_REMPLISSAGE bytes of code that never runs.  Linked
// first, it moves every function of the program after it by that much, and
// nothing else: the truth table's layout builds differ only in it.

// The build sets the size; 0 moves nothing.
#ifndef BANQUE_REMPLISSAGE
#define BANQUE_REMPLISSAGE 0
#endif

#define BANQUE_TEXTE(x) #x
#define BANQUE_TAILLE(x) BANQUE_TEXTE(x)

asm(".text\n"
    ".p2align 6\n"
    "banque_remplissage:\n"
    ".skip " BANQUE_TAILLE(BANQUE_REMPLISSAGE) ", 0xcc\n");
