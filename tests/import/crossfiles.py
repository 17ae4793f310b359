#!/usr/bin/env python3
"""Turns a cross of tools/simulate.py into the files a breeder would hold.

    crossfiles.py SIMDIR OUTDIR [--four-grandparents]

From SIMDIR/map.txt, pedigree.txt and markerdata.txt it writes into OUTDIR:

  orig/map.txt, orig/pedigree.txt, orig/markerdata.txt
                 the cross in the program's own files (the simulator's, or
                 with --four-grandparents its families paired up anew)
  cross.ped, cross.map
                 PLINK text: one PLINK family per pair of simulated families,
                 text ids (LW_F0_1 and MS_F0_2 for founders of lines 1 and 2,
                 F1_3, F2_7, the number after the last "_" being the
                 program number of the original files), alleles 1..4 as
                 A, C, G, T, positions in cM written in full and base pairs
                 of 1000 per 1/1024 cM (plus 1)
  cross.gmap     the genetic map: chromosome, bp, cM at every marker
  lines.csv      family, id, line (LW or MS) of every founder
  pedigree.csv   id, sire, dam, sex, line of every individual

--four-grandparents pairs the simulated families (there must be an even
number, with inbred founders): the dams among the F1 of one family become
the offspring of the other family's founders, so that every F2 family has
four distinct grandparents. Inbred founders of a line carry the same alleles,
so the genotypes stay what they are.
"""

import os
import sys

LETTERS = {0: "0", 1: "A", 2: "C", 3: "G", 4: "T"}


def read_map(path):
    lines = open(path).read().split("\n")
    k, m = (int(x) for x in lines[0].split())
    columns = [[int(x) for x in lines[1 + c].split()[1:]] for c in range(k)]
    where = {}
    for c in range(k):
        total = 0.0
        for i, d in enumerate(float(x) for x in lines[1 + k + c].split()[1:]):
            total += d
            where[columns[c][i]] = (c + 1, total)
    return m, where


def read_pedigree(path):
    blocks, block, left = [], None, 0
    for line in open(path):
        f = line.split()
        if len(f) == 1 and left == 0:
            left = int(f[0]) + 6
            block = []
            blocks.append(block)
        elif len(f) >= 5 and left > 0:
            block.append([int(x) for x in f[:5]])
            left -= 1
    return blocks


def rewire(blocks):
    """Pairs families; returns the F2 families as program blocks and the rows by id."""
    rows = {}
    for b in blocks:
        for r in b:
            rows[r[0]] = r
    out = []
    for f, g in zip(blocks[0::2], blocks[1::2]):
        for own, other in ((f, g), (g, f)):
            for dam in (own[3], own[5]):       # the F1 of sex 2 in slots 3 and 5
                rows[dam[0]] = [dam[0], other[1][0], other[0][0], dam[3], 0]
    for b in blocks:
        by = {}
        for r in b[6:]:
            by.setdefault((r[2], r[1]), []).append(r[0])
        for (sire, dam), kids in by.items():
            s, d = rows[sire], rows[dam]
            elders = [s[2], s[1], d[2], d[1], sire, dam]
            out.append([rows[x] for x in elders] + [rows[x] for x in kids])
    return out, rows


def name(row):
    ident, dam, sire, sex, line = row[:5]
    if dam == 0 and sire == 0:
        return ("LW_F0_%d" if line == 1 else "MS_F0_%d") % ident
    return "F%d_%d" % (2 if row[5] else 1, ident)


def main(argv):
    sim, out = argv[1], argv[2]
    four = "--four-grandparents" in argv
    ncols, where = read_map(os.path.join(sim, "map.txt"))
    blocks = read_pedigree(os.path.join(sim, "pedigree.txt"))
    geno = {}
    for line in open(os.path.join(sim, "markerdata.txt")):
        f = line.split()
        geno[int(f[0])] = f[1:]
    family = {}
    for k, b in enumerate(blocks):
        for r in b:
            family.setdefault(r[0], "cross%d" % (k // 2 + 1 if four else k + 1))
    if four:
        blocks, rows = rewire(blocks)
    else:
        rows = {r[0]: r for b in blocks for r in b}
    f2 = {r[0] for b in blocks for r in b[6:]}
    for r in rows.values():
        r.append(r[0] in f2)
    os.makedirs(os.path.join(out, "orig"), exist_ok=True)
    for f in ("map.txt", "markerdata.txt"):
        open(os.path.join(out, "orig", f), "w").write(open(os.path.join(sim, f)).read())
    with open(os.path.join(out, "orig", "pedigree.txt"), "w") as p:
        for b in blocks:
            p.write("%d\n" % (len(b) - 6))
            for r in b:
                p.write("%d %d %d %d %d\n" % tuple(r[:5]))
    write_plink(out, ncols, where, rows, geno, family)
    return 0


def write_plink(out, ncols, where, rows, geno, family):
    order = sorted(range(1, ncols + 1), key=lambda j: where[j])
    with open(os.path.join(out, "cross.map"), "w") as m, open(os.path.join(out, "cross.gmap"), "w") as g:
        g.write("chromosome\tbp\tcM\n")
        for j in order:
            chrom, cm = where[j]
            bp = int(round(cm * 1024)) * 1000 + 1
            m.write("%d\tsnp%d\t%r\t%d\n" % (chrom, j, cm, bp))
            g.write("%d\t%d\t%r\n" % (chrom, bp, cm))
    seen = set()
    with open(os.path.join(out, "cross.ped"), "w") as p, open(os.path.join(out, "lines.csv"), "w") as li, \
            open(os.path.join(out, "pedigree.csv"), "w") as pc:
        li.write("family,id,line\n")
        pc.write("id,sire,dam,sex,line\n")
        for ident in sorted(rows, key=lambda i: (rows[i][5], rows[i][1] != 0, i)):
            r = rows[ident]
            if ident in seen:
                continue
            seen.add(ident)
            sire = name(rows[r[2]]) if r[2] else "0"
            dam = name(rows[r[1]]) if r[1] else "0"
            alleles = " ".join(LETTERS[int(geno[ident][2 * (j - 1) + k])] for j in order for k in (0, 1))
            p.write("%s %s %s %s %d -9 %s\n" % (family[ident], name(r), sire, dam, r[3], alleles))
            line = ("LW" if r[4] == 1 else "MS") if sire == "0" else ""
            if line:
                li.write("%s,%s,%s\n" % (family[ident], name(r), line))
            pc.write("%s,%s,%s,%d,%s\n" % (name(r), "NA" if sire == "0" else sire, "NA" if dam == "0" else dam,
                                           r[3], line))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
