#!/usr/bin/env python3
"""An output file of originprob from the true origins of a simulated cross
(tools/simulate.py --truth), each F2's probabilities the truth with some noise:
  truthoutput.py DIR X NOISE SEED [Z]
DIR holds truth.txt and pedigree.txt; chromosome X (0: none) is written as the
sex chromosome ("c P1 X", or "c P1 Z" when the fifth argument is Z). On it the
noise stays in the columns the model allows: the diagonal for the hemizygous
sex, the two columns of the fixed copy's line for the other."""
import random
import sys
from collections import defaultdict

d, x, noise, seed = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
letter = sys.argv[5] if len(sys.argv) > 5 else "X"
rng = random.Random(seed)
sex = {}
with open(d + "/pedigree.txt") as f:
    for line in f:
        w = line.split()
        if len(w) >= 5:  # the count lines of the families have one field
            sex[int(w[0])] = int(w[3])
truth = defaultdict(lambda: defaultdict(dict))
for line in open(d + "/truth.txt"):
    if line.startswith("#"):
        continue
    i, c, p, o = map(int, line.split())
    truth[c][i][p] = o
chromosomes = sorted(truth)
ids = sorted(truth[chromosomes[0]])
out = ["%d %d" % (len(ids), len(chromosomes))]
for c in chromosomes:
    last = max(max(t) for t in truth[c].values())
    out.append("%d %d%s" % (c, last, " " + letter if c == x else ""))
    for i in ids:
        out.append(str(i))
        hemizygous = sex[i] == (2 if letter == "Z" else 1)
        for p in range(last + 1):
            o = truth[c][i][p]
            if c != x:
                allowed = [0, 1, 2, 3]
            elif hemizygous:
                allowed = [0, 3]
            elif letter == "X":
                allowed = [0, 1] if o < 2 else [2, 3]
            else:
                allowed = [0, 2] if o in (0, 2) else [1, 3]
            w = [0.0] * 4
            for k in allowed:
                w[k] = noise * rng.random()
            w[o] += 1.0
            s = sum(w)
            out.append("\t".join("%.6f" % (v / s) for v in w))
        out.append("")
print("\n".join(out))
