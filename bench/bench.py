#!/usr/bin/env python3
"""Side-by-side benchmark of originprob and R/qtl's calc.genoprob.

Normally started through bench/run.sh, which builds the Release binary and
installs R/qtl first. See bench/README.md.
"""

import argparse
import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import compare  # noqa: E402

# name: (simulator arguments, discretisation step). All inbred, one sex map,
# 5% missing F2 genotypes, first marker of every chromosome at 0 and last at 100 cM.
DATASETS = {
    "medium": (["--families", "10", "--f2", "50", "--chromosomes", "5", "--markers", "200",
                "--seed", "101"], 1.0),
    "dense": (["--families", "5", "--f2", "50", "--chromosomes", "5", "--markers", "2000",
               "--seed", "102"], 0.5),
    "wide": (["--families", "40", "--f2", "100", "--chromosomes", "5", "--markers", "200",
              "--seed", "103"], 1.0),
    "medium-ind2x": (["--families", "20", "--f2", "50", "--chromosomes", "5", "--markers", "200",
                      "--seed", "104"], 1.0),
    "medium-ind4x": (["--families", "40", "--f2", "50", "--chromosomes", "5", "--markers", "200",
                      "--seed", "105"], 1.0),
    "medium-mark2x": (["--families", "10", "--f2", "50", "--chromosomes", "5", "--markers", "400",
                       "--seed", "106"], 1.0),
    "medium-mark4x": (["--families", "10", "--f2", "50", "--chromosomes", "5", "--markers", "800",
                       "--seed", "107"], 1.0),
    # Not in the default set: a small cross for profiling and smoke tests.
    "small": (["--families", "2", "--f2", "25", "--chromosomes", "2", "--markers", "100",
               "--seed", "108"], 1.0),
}
COMMON = ["--length", "100", "--founders", "inbred", "--sexes", "1", "--missing", "0.05"]
DEFAULT_SET = ["medium", "dense", "wide", "medium-ind2x", "medium-ind4x", "medium-mark2x",
               "medium-mark4x"]


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="bench/run.sh",
        description="Runs originprob and R/qtl side by side on simulated crosses and prints wall "
                    "time, peak memory and the largest difference between their probabilities.")
    p.add_argument("datasets", nargs="*",
                   help="datasets to run (default: %s; also: small)" % " ".join(DEFAULT_SET))
    p.add_argument("--runs", type=int, default=3, help="runs of each program per dataset (default 3)")
    p.add_argument("--quick", action="store_true", help="one run of each program per dataset")
    p.add_argument("--no-rqtl", action="store_true", help="run only the program (no R/qtl, no comparison)")
    p.add_argument("--save-reference", action="store_true",
                   help="store the program's output file of each dataset as the reference")
    p.add_argument("--check-reference", action="store_true",
                   help="check that the program's output files are byte-identical to the reference")
    p.add_argument("--reference-dir", default=None,
                   help="where references are kept (default BUILD/reference)")
    p.add_argument("--generate-only", action="store_true", help="only write the datasets")
    p.add_argument("--binary", default=os.path.join(ROOT, "build", "bench", "originprob"),
                   help="program to run (default build/bench/originprob)")
    p.add_argument("--work-dir", default=os.path.join(ROOT, "build", "bench"),
                   help="directory for datasets, outputs and references (default build/bench)")
    args = p.parse_args(argv)
    if args.quick:
        args.runs = 1
    if args.runs < 1:
        p.error("--runs must be at least 1")
    if not args.datasets:
        args.datasets = list(DEFAULT_SET)
    for name in args.datasets:
        if name not in DATASETS:
            p.error("unknown dataset %r (known: %s)" % (name, ", ".join(DATASETS)))
    if args.reference_dir is None:
        args.reference_dir = os.path.join(args.work_dir, "reference")
    return args


def generate(name, work_dir):
    """Writes the dataset unless it is there already with the same simulator arguments."""
    simargs, step = DATASETS[name]
    cmd = [sys.executable, os.path.join(ROOT, "tools", "simulate.py")] + COMMON + simargs + [
        "--step", repr(step), "--out-dir"]
    d = os.path.join(work_dir, "data", name)
    stamp = os.path.join(d, "simulate-args.txt")
    simulator = os.path.join(ROOT, "tools", "simulate.py")
    with open(simulator, "rb") as f:
        sim_hash = hashlib.sha256(f.read()).hexdigest()
    wanted = " ".join(COMMON + simargs + ["--step", repr(step)]) + "\n" + sim_hash + "\n"
    if os.path.exists(stamp) and open(stamp).read() == wanted:
        return d, step
    if os.path.isdir(d):
        shutil.rmtree(d)
    os.makedirs(d)
    subprocess.run(cmd + [d], check=True, stdout=subprocess.DEVNULL)
    with open(stamp, "w") as f:
        f.write(wanted)
    return d, step


def parse_time_v(path):
    """Peak resident memory in KiB and user + system CPU seconds from /usr/bin/time -v."""
    with open(path) as f:
        text = f.read()
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    u = re.search(r"User time \(seconds\): ([0-9.]+)", text)
    s = re.search(r"System time \(seconds\): ([0-9.]+)", text)
    cpu = float(u.group(1)) + float(s.group(1)) if u and s else None
    return (int(m.group(1)) if m else None), cpu


def timed(cmd, cwd, stdin_path, stdout_path, stderr_path, timefile):
    with open(stdin_path) if stdin_path else open(os.devnull) as fin, \
            open(stdout_path, "w") as fout, open(stderr_path, "w") as ferr:
        start = time.perf_counter()
        rc = subprocess.run(["/usr/bin/time", "-v", "-o", timefile] + cmd, cwd=cwd, stdin=fin,
                            stdout=fout, stderr=ferr).returncode
        wall = time.perf_counter() - start
    rss, cpu = parse_time_v(timefile)
    return rc, wall, rss, cpu


def tail(path, n=10):
    with open(path, errors="replace") as f:
        return "".join(f.readlines()[-n:])


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        for lineno, (la, lb) in enumerate(zip(fa, fb), start=1):
            if la != lb:
                return "line %d: %r vs reference %r" % (lineno, la[:80], lb[:80])
        rest_a, rest_b = fa.read(1), fb.read(1)
    if rest_a or rest_b:
        return "one file is longer (%s)" % ("output" if rest_a else "reference")
    return "sizes differ"


def dataset_shape(d):
    with open(os.path.join(d, "map.txt")) as f:
        k, m = (int(x) for x in f.readline().split())
    with open(os.path.join(d, "pedigree.txt")) as f:
        nped = sum(1 for line in f if len(line.split()) >= 3)
    nblocks = sum(1 for line in open(os.path.join(d, "pedigree.txt")) if len(line.split()) == 1)
    return {"chromosomes": k, "markers": m, "f2": nped - 6 * nblocks, "families": nblocks}


def run_dataset(name, args):
    d, step = generate(name, args.work_dir)
    shape = dataset_shape(d)
    out = {"name": name, "step": step, "shape": shape, "prog": [], "r": [], "rcalc": [],
           "prog_rss": [], "r_rss": [], "prog_cpu": [], "r_cpu": [], "hashes": [], "failed": None}
    if args.generate_only:
        return out
    prog_out = os.path.join(d, "output.txt")
    r_out = os.path.join(d, "rqtl-output.txt")
    for run in range(args.runs):
        # A: the program through its dialogue.
        if os.path.exists(prog_out):
            os.remove(prog_out)
        rc, wall, rss, cpu = timed([os.path.abspath(args.binary)], d, os.path.join(d, "answers.txt"),
                              os.path.join(d, "program-stdout.txt"), os.path.join(d, "program-stderr.txt"),
                              os.path.join(d, "program-time.txt"))
        if rc != 0:
            out["failed"] = "program exit status %d:\n%s" % (rc, tail(os.path.join(d, "program-stderr.txt")))
            return out
        out["prog"].append(wall)
        out["prog_rss"].append(rss)
        out["prog_cpu"].append(cpu)
        out["hashes"].append(sha256(prog_out))
        print("  %s run %d: program %.2f s" % (name, run + 1, wall), flush=True)
        # B: one R process reading the cross, computing and writing the probabilities.
        if not args.no_rqtl:
            rc, wall, rss, cpu = timed(["Rscript", os.path.join(HERE, "rqtl.R"), "rqtl.csv", repr(step),
                                   "rqtl-output.txt"], d, None, os.path.join(d, "rqtl-stdout.txt"),
                                  os.path.join(d, "rqtl-stderr.txt"), os.path.join(d, "rqtl-time.txt"))
            if rc != 0:
                out["failed"] = "R exit status %d:\n%s" % (rc, tail(os.path.join(d, "rqtl-stderr.txt")))
                return out
            out["r"].append(wall)
            out["r_rss"].append(rss)
            out["r_cpu"].append(cpu)
            m = re.search(r"rqtl-time calc.genoprob ([0-9.]+)", open(os.path.join(d, "rqtl-stderr.txt")).read())
            if m:
                out["rcalc"].append(float(m.group(1)))
            print("  %s run %d: R/qtl   %.2f s" % (name, run + 1, wall), flush=True)
    if not args.no_rqtl:
        try:
            out["compare"] = compare.compare(prog_out, r_out, step)
        except (OSError, ValueError) as e:
            out["failed"] = "comparison: %s" % e
            return out
    if args.save_reference:
        os.makedirs(args.reference_dir, exist_ok=True)
        shutil.copyfile(prog_out, os.path.join(args.reference_dir, name + ".txt"))
        out["reference"] = "saved"
    if args.check_reference:
        ref = os.path.join(args.reference_dir, name + ".txt")
        if not os.path.exists(ref):
            out["reference"] = "NO REFERENCE"
        elif sha256(ref) == out["hashes"][-1]:
            out["reference"] = "identical"
        else:
            out["reference"] = "DIFFERENT: " + first_difference(prog_out, ref)
    return out


def med(values):
    vals = [x for x in values if x is not None]
    return "%.2f" % statistics.median(vals) if vals else "-"


def mb(kib_list):
    vals = [x for x in kib_list if x is not None]
    return "%.0f" % (max(vals) / 1024.0) if vals else "-"


def report(results, args):
    print()
    print("Program: %s; runs per dataset: %d; times are medians of wall-clock seconds" % (
        args.binary, args.runs))
    head = ["dataset", "F2", "chr x markers", "step", "program s", "R/qtl s", "(calc)", "ratio",
            "program cpu", "R/qtl cpu", "program MB", "R/qtl MB", "max |diff|"]
    rows = []
    for res in results:
        s = res["shape"]
        row = [res["name"], str(s["f2"]), "%d x %d" % (s["chromosomes"], s["markers"] // s["chromosomes"]),
               "%g" % res["step"]]
        if res["failed"]:
            rows.append(row + ["FAILED"] + [""] * 8)
            continue
        pm = statistics.median(res["prog"]) if res["prog"] else None
        rm = statistics.median(res["r"]) if res["r"] else None
        row += ["%.2f" % pm if pm is not None else "-",
                "%.2f" % rm if rm is not None else "-",
                "%.2f" % statistics.median(res["rcalc"]) if res["rcalc"] else "-",
                "%.2f" % (pm / rm) if pm and rm else "-",
                med(res["prog_cpu"]), med(res["r_cpu"]),
                mb(res["prog_rss"]), mb(res["r_rss"]),
                "%.2e" % res["compare"]["maxdiff"] if "compare" in res else "-"]
        rows.append(row)
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)))
    for r in rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)))
    print("ratio = program / R/qtl wall time (above 1: the program is slower); (calc) = R's "
          "calc.genoprob alone; cpu = median user + system seconds")
    print()
    status = 0
    for res in results:
        if res["failed"]:
            print("%s: %s" % (res["name"], res["failed"]))
            status = 1
            continue
        notes = []
        if len(set(res["hashes"])) > 1:
            notes.append("the program's output differed between runs")
            status = 1
        if res["prog"]:
            notes.append("program runs: " + " ".join("%.2f" % x for x in res["prog"]))
        if res["r"]:
            notes.append("R/qtl runs: " + " ".join("%.2f" % x for x in res["r"]))
        if "reference" in res:
            notes.append("reference: " + res["reference"])
            if res["reference"].startswith(("DIFFERENT", "NO REFERENCE")):
                status = 1
        print("%s: %s" % (res["name"], "; ".join(notes)))
        if "compare" in res:
            print("  " + compare.describe(res["compare"]).replace("\n", "\n  "))
    return status


def main(argv):
    args = parse_args(argv)
    if not args.generate_only and not os.access(args.binary, os.X_OK):
        print("bench: no program at %s (bench/run.sh builds it)" % args.binary, file=sys.stderr)
        return 1
    results = []
    for name in args.datasets:
        print("%s:" % name, flush=True)
        results.append(run_dataset(name, args))
    if args.generate_only:
        for res in results:
            print("%s: %s" % (res["name"], os.path.join(args.work_dir, "data", res["name"])))
        return 0
    return report(results, args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
