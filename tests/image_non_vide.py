#!/usr/bin/env python3
"""Exits 0 when a PNG image shows something: several colours, and more than
a sliver of pixels unlike the most common one (the background).  Prints what
it found either way.  Standard library only: decodes 8-bit RGB and RGBA."""
import struct
import sys
import zlib


def pixels(chemin):
    with open(chemin, "rb") as f:
        donnees = f.read()
    if donnees[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat = 8, b""
    while pos < len(donnees):
        (taille,) = struct.unpack(">I", donnees[pos:pos + 4])
        genre = donnees[pos + 4:pos + 8]
        corps = donnees[pos + 8:pos + 8 + taille]
        if genre == b"IHDR":
            largeur, hauteur, profondeur, type_couleur = struct.unpack(">IIBB", corps[:10])
        elif genre == b"IDAT":
            idat += corps
        pos += 12 + taille
    if profondeur != 8 or type_couleur not in (2, 6):
        raise ValueError("only 8-bit RGB or RGBA is read here")
    octets = 3 if type_couleur == 2 else 4
    brut = zlib.decompress(idat)
    ligne_octets = largeur * octets
    precedente = bytearray(ligne_octets)
    lignes = []
    for y in range(hauteur):
        debut = y * (ligne_octets + 1)
        filtre = brut[debut]
        ligne = bytearray(brut[debut + 1:debut + 1 + ligne_octets])
        for i in range(ligne_octets):
            a = ligne[i - octets] if i >= octets else 0
            b = precedente[i]
            c = precedente[i - octets] if i >= octets else 0
            if filtre == 1:
                ligne[i] = (ligne[i] + a) & 0xFF
            elif filtre == 2:
                ligne[i] = (ligne[i] + b) & 0xFF
            elif filtre == 3:
                ligne[i] = (ligne[i] + (a + b) // 2) & 0xFF
            elif filtre == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                ligne[i] = (ligne[i] + pred) & 0xFF
        lignes.append(bytes(ligne))
        precedente = ligne
    return largeur, hauteur, octets, lignes


def main():
    largeur, hauteur, octets, lignes = pixels(sys.argv[1])
    comptes = {}
    for ligne in lignes:
        for x in range(0, len(ligne), octets):
            p = ligne[x:x + octets]
            comptes[p] = comptes.get(p, 0) + 1
    total = largeur * hauteur
    fond = max(comptes.values())
    part = (total - fond) / total
    print(f"{largeur}x{hauteur}, {len(comptes)} colours, {100 * part:.1f}% of pixels unlike the background")
    return 0 if len(comptes) >= 5 and part >= 0.01 else 1


if __name__ == "__main__":
    sys.exit(main())
