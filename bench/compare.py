#!/usr/bin/env python3
"""Compares originprob's origin probabilities with R/qtl's genotype probabilities.

    bench/compare.py PROGRAM_OUTPUT RQTL_OUTPUT [STEP]

PROGRAM_OUTPUT is the program's output file: a header "n k", then per
chromosome a line "c P1" and n records (an id line, one line of four
probabilities per grid position P0..P1, an empty line). RQTL_OUTPUT is what
bench/rqtl.R writes: "id chromosome k position P(AA) P(AB) P(BB)" with k the
multiple of the step counted from the chromosome's first marker.

Column 0 is compared with AA, columns 1 + 2 with AB and column 3 with BB, at
each (individual, chromosome, grid position) present in both files. With the
first marker of every chromosome at 0 (as tools/simulate.py writes it), the
program's position p and R/qtl's k are the same point; STEP, when given, is
used to check that R/qtl's column lies at p * STEP.

Prints the largest absolute difference and where it is, the number of points
compared, and the points found in only one of the files.
"""

import sys


def program_chromosomes(path):
    """Yields (chromosome, {(id, p): (c0, c1, c2, c3)}, empty_records, zero_lines)."""
    with open(path) as f:
        header = f.readline().split()
        if len(header) != 2:
            raise ValueError("%s: line 1: expected the header \"n k\"" % path)
        n, k = int(header[0]), int(header[1])
        lineno = 1
        for _ in range(k):
            line = f.readline()
            lineno += 1
            fields = line.split()
            if len(fields) != 2:
                raise ValueError("%s: line %d: expected a chromosome line \"c P1\"" % (path, lineno))
            chrom, p1 = int(fields[0]), int(fields[1])
            probs = {}
            empty = 0
            zeros = 0
            for _ in range(n):
                idline = f.readline()
                lineno += 1
                if not idline.strip():
                    raise ValueError("%s: line %d: expected an individual's id" % (path, lineno))
                ident = int(idline)
                rows = []
                while True:
                    line = f.readline()
                    lineno += 1
                    if line == "":
                        raise ValueError("%s: ended inside the record of %d" % (path, ident))
                    if not line.strip():
                        break
                    rows.append(tuple(float(x) for x in line.split()))
                if not rows:
                    empty += 1
                p0 = p1 - len(rows) + 1
                for i, row in enumerate(rows):
                    if len(row) != 4:
                        raise ValueError("%s: record of %d: a position line without four values"
                                         % (path, ident))
                    if row == (0.0, 0.0, 0.0, 0.0):
                        zeros += 1
                    probs[(ident, p0 + i)] = row
            yield chrom, probs, empty, zeros


def rqtl_chromosomes(path):
    """Yields (chromosome, {(id, k): (position, AA, AB, BB)}) in file order."""
    current = None
    probs = {}
    with open(path) as f:
        for lineno, line in enumerate(f, start=1):
            fields = line.split()
            if len(fields) != 7:
                raise ValueError("%s: line %d: expected seven fields" % (path, lineno))
            chrom = int(fields[1])
            if chrom != current:
                if current is not None:
                    yield current, probs
                current, probs = chrom, {}
            probs[(int(fields[0]), int(fields[2]))] = tuple(float(x) for x in fields[3:])
    if current is not None:
        yield current, probs


def compare(program_path, rqtl_path, step=None):
    result = {"maxdiff": 0.0, "where": None, "points": 0, "only_program": 0, "only_rqtl": 0,
              "empty_records": 0, "zero_lines": 0, "sumdiff": 0.0, "over_1e-3": 0}
    rgen = rqtl_chromosomes(rqtl_path)
    pending = {}
    for chrom, prog, empty, zeros in program_chromosomes(program_path):
        result["empty_records"] += empty
        result["zero_lines"] += zeros
        while chrom not in pending:
            try:
                rchrom, rprobs = next(rgen)
            except StopIteration:
                pending[chrom] = {}
                break
            pending[rchrom] = rprobs
        rprobs = pending.pop(chrom)
        for key, (c0, c1, c2, c3) in prog.items():
            r = rprobs.pop(key, None)
            if r is None:
                result["only_program"] += 1
                continue
            pos, aa, ab, bb = r
            if step is not None and abs(pos - key[1] * step) > 1e-6:
                raise ValueError("R/qtl column at %g is not grid position %d (step %g)"
                                 % (pos, key[1], step))
            d = max(abs(c0 - aa), abs(c1 + c2 - ab), abs(c3 - bb))
            result["points"] += 1
            result["sumdiff"] += d
            if d > 1e-3:
                result["over_1e-3"] += 1
            if result["where"] is None or d > result["maxdiff"]:
                result["maxdiff"] = d
                result["where"] = (key[0], chrom, key[1], (c0, c1, c2, c3), (aa, ab, bb))
        result["only_rqtl"] += len(rprobs)
    for rchrom, rprobs in pending.items():
        result["only_rqtl"] += len(rprobs)
    for _rchrom, rprobs in rgen:
        result["only_rqtl"] += len(rprobs)
    result["meandiff"] = result["sumdiff"] / result["points"] if result["points"] else float("nan")
    return result


def describe(res):
    lines = ["max |difference| %.3g over %d points (mean %.3g, %d above 1e-3)"
             % (res["maxdiff"], res["points"], res["meandiff"], res["over_1e-3"])]
    if res["where"] is not None:
        ident, chrom, p, prog, r = res["where"]
        lines.append("  largest at individual %d, chromosome %d, position %d: program %s, R/qtl %s"
                     % (ident, chrom, p, " ".join("%.6f" % x for x in prog),
                        " ".join("%.6f" % x for x in r)))
    if res["only_program"] or res["only_rqtl"]:
        lines.append("  points only in the program's output: %d; only in R/qtl's: %d"
                     % (res["only_program"], res["only_rqtl"]))
    if res["empty_records"] or res["zero_lines"]:
        lines.append("  records without position lines: %d; position lines of four zeros: %d"
                     % (res["empty_records"], res["zero_lines"]))
    return "\n".join(lines)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    step = float(argv[2]) if len(argv) == 3 else None
    try:
        res = compare(argv[0], argv[1], step)
    except (OSError, ValueError) as e:
        print("compare.py: %s" % e, file=sys.stderr)
        return 1
    print(describe(res))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
