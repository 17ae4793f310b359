#!/usr/bin/env python3
"""The sex chromosome of the program's output against R/qtl's probabilities.

    comparex.py PROGRAM_OUTPUT RQTL_OUTPUT TOLERANCE [--zw]

PROGRAM_OUTPUT is the program's output file; its sex chromosome is the one
whose chromosome line carries the third word X (or Z). RQTL_OUTPUT is what
bench/rqtl.R writes; its lines "id X k position P11 P12 P21 P22" hold R/qtl's
probabilities of the X in the program's layout (females AA/AB or AB/BB by the
cross direction, males AY/BY on the diagonal). With --zw the cross was
written for R/qtl with the sexes swapped (R/qtl knows XY only), so its P12
and P21 are exchanged before the comparison.

Every grid position of every F2 must be in both files and agree within
TOLERANCE; prints the largest difference and the number of points, and exits
1 when they do not agree.
"""

import sys


def program_sex_chromosome(path):
    """{(id, p): (c0, c1, c2, c3)} of the chromosome marked X or Z, and its word."""
    with open(path) as f:
        n, k = (int(x) for x in f.readline().split())
        found, word = {}, None
        for _ in range(k):
            fields = f.readline().split()
            p1 = int(fields[1])
            sex = fields[2] if len(fields) == 3 else None
            for _ in range(n):
                ident = f.readline().strip()
                lines = []
                while True:
                    line = f.readline()
                    if line.strip() == "":
                        break
                    lines.append(tuple(float(x) for x in line.split()))
                if sex:
                    first = p1 - len(lines) + 1
                    for i, c in enumerate(lines):
                        found[(ident, first + i)] = c
            if sex:
                word = sex
        return found, word


def rqtl_x(path, zw):
    found = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields[1] != "X":
                continue
            c = [float(x) for x in fields[4:8]]
            if zw:
                c[1], c[2] = c[2], c[1]
            found[(fields[0], int(fields[2]))] = tuple(c)
    return found


def main(argv):
    if len(argv) not in (4, 5) or (len(argv) == 5 and argv[4] != "--zw"):
        sys.exit(__doc__)
    zw = len(argv) == 5
    tolerance = float(argv[3])
    program, word = program_sex_chromosome(argv[1])
    rqtl = rqtl_x(argv[2], zw)
    if word != ("Z" if zw else "X"):
        print("the program's output has no chromosome line marked %s (found %s)" % ("Z" if zw else "X", word))
        return 1
    if not program or set(program) != set(rqtl):
        print("the points differ: %d in the program's output only, %d in R/qtl's only"
              % (len(set(program) - set(rqtl)), len(set(rqtl) - set(program))))
        return 1
    worst, where = 0.0, None
    for key, c in program.items():
        for j in range(4):
            d = abs(c[j] - rqtl[key][j])
            if d > worst:
                worst, where = d, (key, j)
    print("%d points compared, largest difference %.3g%s" % (
        len(program), worst, "" if where is None else " (individual %s, position %d, column %d)"
        % (where[0][0], where[0][1], where[1])))
    return 0 if worst <= tolerance else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
