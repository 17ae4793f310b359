#!/usr/bin/env python3
"""Stand-in for the program's command line, for the workflow test while the
program itself answers only its dialogue:

  standin-originprob.py --map F --pedigree F --genotypes F --output F --step CM
                        [--sexes 1|2] [--threads N] [--chromosomes LIST]

runs the program found in $ORIGINPROB_DIALOGUE_BIN through its dialogue on
the whole map, then keeps the chosen chromosomes: the header "n k" with the
number of chromosomes kept and those chromosomes' sections as the whole run
wrote them. Unknown options are refused, so the workflow's commands are
checked against the options the program takes (docs/man/originprob.1).
"""

import argparse
import os
import subprocess
import sys
import tempfile


def chromosomes(text):
    out = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        out.extend(range(int(lo), int(hi or lo) + 1))
    return out


def sections(text):
    lines = text.split("\n")
    n, k = map(int, lines[0].split())
    at = 1
    parts = []
    for _ in range(k):
        begin = at
        number = int(lines[at].split()[0])
        at += 1
        for _ in range(n):
            at += 1
            while lines[at] != "":
                at += 1
            at += 1
        parts.append((number, "\n".join(lines[begin:at]) + "\n"))
    return n, parts


def main():
    p = argparse.ArgumentParser()
    for name in ("--map", "--pedigree", "--genotypes", "--output", "--step"):
        p.add_argument(name, required=True)
    p.add_argument("--sexes", default="1", choices=("1", "2"))
    p.add_argument("--threads", type=int, default=1)
    p.add_argument("--chromosomes", type=chromosomes)
    args = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        whole = os.path.join(tmp, "whole.out")
        answers = "\n".join([args.step, args.sexes, args.map, args.pedigree, args.genotypes, whole]) + "\n"
        run = subprocess.run([os.environ["ORIGINPROB_DIALOGUE_BIN"]], input=answers.encode())
        if run.returncode != 0:
            return run.returncode
        with open(whole) as f:
            n, parts = sections(f.read())
    keep = [text for number, text in parts if args.chromosomes is None or number in args.chromosomes]
    with open(args.output, "w") as f:
        f.write("%d %d\n" % (n, len(keep)) + "".join(keep))
    return 0


if __name__ == "__main__":
    sys.exit(main())
