#ifndef BANQUE_RAPPORT_H_
#define BANQUE_RAPPORT_H_

#include <cstddef>
#include <cstdint>

// Bytes of the report buffer; the full report needs less than a quarter.
constexpr std::int32_t TAILLE_RAPPORT = 1048576;
// Bytes of the buffer one report line is formatted into.
constexpr std::int32_t TAILLE_LIGNE = 128;

// A text is a NUL-terminated byte string; nothing else records its length.

// Returns the number of bytes of s before its first NUL.
// REQUIRES: s is NUL-terminated and shorter than 2^31 bytes.
// O(length of s).
std::int32_t longueur(const char* s);

// Appends a copy of `ligne` to the text held in `rapport`, which stays
// NUL-terminated.  No byte past the new NUL is touched.  The end of the text
// is measured anew from its first byte on every call.
// REQUIRES: rapport has room for its text, ligne and one NUL.
// O(length of rapport + length of ligne).
void ajouter_ligne(char* rapport, const char* ligne);

// Returns the 64-bit FNV-1a hash of the bytes of s before its first NUL,
// started from 0x14650FB0739D0383 instead of the usual offset basis; bytes
// are taken as unsigned.  This is the report's fingerprint.
// REQUIRES: s is NUL-terminated.
// O(length of s).
std::uint64_t empreinte(const char* s);

// As empreinte over s[0 .. n-1], whose length is known: the same value as
// empreinte(s) when s has n bytes before its NUL, with no NUL to look for and
// the bytes read eight at a time.  O(n).
std::uint64_t empreinte_de(const char* s, std::size_t n);

#endif  // BANQUE_RAPPORT_H_
