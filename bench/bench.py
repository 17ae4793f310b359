#!/usr/bin/env python3
"""Side-by-side benchmark of originprob and R/qtl's calc.genoprob.

Normally started through bench/run.sh, which builds the Release binary and
installs R/qtl first. See bench/README.md.
"""

import argparse
import bisect
import hashlib
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import compare  # noqa: E402

# name: (simulator arguments, discretisation step[, founders]). Inbred founders unless
# "outbred" is given (then biallelic codes), one sex map, 5% missing F2 genotypes, first
# marker of every chromosome at 0 and last at 100 cM.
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
    # SNP-chip sizes (the "snp" group, not in the default set): 18 chromosomes. A "-step01"
    # set is the same cross as the one without, analysed at step 0.1.
    "snp1k": (["--families", "20", "--f2", "50", "--chromosomes", "18", "--markers", "1000",
               "--seed", "109"], 1.0),
    "snp2k": (["--families", "40", "--f2", "50", "--chromosomes", "18", "--markers", "2000",
               "--seed", "110"], 1.0),
    "snp1k-step01": (["--families", "20", "--f2", "50", "--chromosomes", "18", "--markers", "1000",
                      "--seed", "109"], 0.1),
    # The same sizes with outbred founders and biallelic SNP codes. R/qtl's F2 model has no
    # place for outbred founders: these run the program only.
    "snp1k-out": (["--families", "20", "--f2", "50", "--chromosomes", "18", "--markers", "1000",
                   "--seed", "111"], 1.0, "outbred"),
    "snp2k-out": (["--families", "40", "--f2", "50", "--chromosomes", "18", "--markers", "2000",
                   "--seed", "112"], 1.0, "outbred"),
    "snp1k-step01-out": (["--families", "20", "--f2", "50", "--chromosomes", "18", "--markers",
                          "1000", "--seed", "111"], 0.1, "outbred"),
}
COMMON = ["--length", "100", "--founders", "inbred", "--sexes", "1", "--missing", "0.05"]
COMMON_OUTBRED = ["--length", "100", "--founders", "outbred", "--alleles", "2", "--sexes", "1",
                  "--missing", "0.05", "--no-rqtl"]
DEFAULT_SET = ["medium", "dense", "wide", "medium-ind2x", "medium-ind4x", "medium-mark2x",
               "medium-mark4x"]
GROUPS = {
    "default": DEFAULT_SET,
    "snp": ["snp1k", "snp2k", "snp1k-step01", "snp1k-out", "snp2k-out", "snp1k-step01-out"],
    "snp-inbred": ["snp1k", "snp2k", "snp1k-step01"],
    "snp-out": ["snp1k-out", "snp2k-out", "snp1k-step01-out"],
    "all": list(DATASETS),
}
# Pairs of crosses of one kind and step that differ in individuals x markers only: the
# growth of peak memory between them.
GROWTH_PAIRS = [("medium", "medium-ind4x"), ("medium", "medium-mark4x"), ("snp1k", "snp2k"),
                ("snp1k-out", "snp2k-out")]


def founders(name):
    entry = DATASETS[name]
    return entry[2] if len(entry) > 2 else "inbred"


def has_rqtl(name):
    return founders(name) == "inbred"

def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="bench/run.sh",
        description="Runs originprob and R/qtl side by side on simulated crosses and prints wall "
                    "time, the program's phases, peak memory, the largest difference between "
                    "their probabilities and, for the SNP-chip crosses, the program's scaling "
                    "over thread counts and a summary against the targets.")
    p.add_argument("datasets", nargs="*",
                   help="datasets or groups to run (default: the group 'default' = %s; other "
                        "groups: snp = %s, snp-inbred, snp-out, all; also: small)"
                        % (" ".join(DEFAULT_SET), " ".join(GROUPS["snp"])))
    p.add_argument("--snp", action="store_true",
                   help="run the snp group (with the thread-scaling table); other datasets "
                        "named beside it run as well")
    p.add_argument("--runs", type=int, default=3, help="runs of each program per dataset (default 3)")
    p.add_argument("--quick", action="store_true", help="one run of each program per dataset")
    p.add_argument("--no-rqtl", action="store_true", help="run only the program (no R/qtl, no comparison)")
    p.add_argument("--threads", default="1 2 4 8 all",
                   help="thread counts of the scaling table (default \"1 2 4 8 all\"; all = the "
                        "CPUs this process may run on, here %d)" % len(os.sched_getaffinity(0)))
    p.add_argument("--scaling", action="store_true",
                   help="the scaling table for every dataset run (by default only for the snp group)")
    p.add_argument("--no-scaling", action="store_true", help="no scaling table, not even for the snp group")
    p.add_argument("--before", metavar="BINARY", default=None,
                   help="the program before a change: it runs beside each one-thread run of the "
                        "scaling table, for the one-thread target")
    p.add_argument("--save-reference", action="store_true",
                   help="store the program's output file of each dataset as the reference")
    p.add_argument("--check-reference", action="store_true",
                   help="check that the program's output files are byte-identical to the reference")
    p.add_argument("--reference-dir", default=None,
                   help="where references are kept (default BUILD/reference)")
    p.add_argument("--generate-only", action="store_true", help="only write the datasets")
    p.add_argument("--binary", default=os.path.join(ROOT, "build", "bench", "originprob"),
                   help="program to run (default build/bench/originprob, which bench/run.sh builds; "
                        "bench/run.sh builds nothing when --binary is given)")
    p.add_argument("--work-dir", default=os.path.join(ROOT, "build", "bench"),
                   help="directory for datasets, outputs and references (default build/bench)")
    p.add_argument("--json", default=None,
                   help="file for every measurement of the run (default WORK-DIR/results.json)")
    args = p.parse_args(argv)
    if args.quick:
        args.runs = 1
    if args.runs < 1:
        p.error("--runs must be at least 1")
    names = []
    for name in args.datasets + (["snp"] if args.snp else []):
        if name in GROUPS:
            names += GROUPS[name]
        elif name in DATASETS:
            names.append(name)
        else:
            p.error("unknown dataset %r (known: %s; groups: %s)"
                    % (name, ", ".join(DATASETS), ", ".join(GROUPS)))
    if not names:
        names = list(DEFAULT_SET)
    args.datasets = list(dict.fromkeys(names))
    try:
        args.thread_counts = thread_counts(args.threads)
    except ValueError as e:
        p.error("--threads: %s" % e)
    args.work_dir = os.path.abspath(args.work_dir)
    if args.reference_dir is None:
        args.reference_dir = os.path.join(args.work_dir, "reference")
    if args.json is None:
        args.json = os.path.join(args.work_dir, "results.json")
    return args


def cpus():
    """The CPUs this process may run on, in increasing order."""
    return sorted(os.sched_getaffinity(0))


def thread_counts(text):
    counts = []
    for word in text.replace(",", " ").split():
        n = len(cpus()) if word == "all" else int(word)
        if n < 1:
            raise ValueError("thread counts must be at least 1, not %s" % word)
        if n not in counts:
            counts.append(n)
    if not counts:
        raise ValueError("no thread count given")
    return counts


def scaling_wanted(name, args):
    if args.no_scaling:
        return False
    return args.scaling or name in GROUPS["snp"]


def generate(name, work_dir):
    """Writes the dataset unless it is there already with the same simulator arguments."""
    simargs, step = DATASETS[name][:2]
    common = COMMON if founders(name) == "inbred" else COMMON_OUTBRED
    cmd = [sys.executable, os.path.join(ROOT, "tools", "simulate.py")] + common + simargs + [
        "--step", repr(step), "--out-dir"]
    d = os.path.join(work_dir, "data", name)
    stamp = os.path.join(d, "simulate-args.txt")
    simulator = os.path.join(ROOT, "tools", "simulate.py")
    with open(simulator, "rb") as f:
        sim_hash = hashlib.sha256(f.read()).hexdigest()
    wanted = " ".join(common + simargs + ["--step", repr(step)]) + "\n" + sim_hash + "\n"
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

class Program:
    """A binary and the way to give it a thread count.

    A program whose --help lists --threads gets --threads N; any other (a
    single-threaded one, say) is confined to the first N CPUs with taskset,
    which leaves an older binary's behaviour unchanged.
    """

    def __init__(self, binary):
        self.binary = os.path.abspath(binary)
        self.threads_option = self._lists_threads_option()

    def _lists_threads_option(self):
        # An older binary has no options and answers --help with its dialogue:
        # no input, no files, in a scratch directory.
        scratch = tempfile.mkdtemp(prefix="bench-help-")
        try:
            r = subprocess.run([self.binary, "--help"], cwd=scratch, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            return re.search(rb"--threads\b", r.stdout) is not None
        except (OSError, subprocess.TimeoutExpired):
            return False
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def how(self):
        return "--threads" if self.threads_option else "taskset"

    def command(self, threads=None):
        if threads is None:
            return [self.binary]
        if self.threads_option:
            return [self.binary, "--threads", str(threads)]
        return ["taskset", "-c", ",".join(str(c) for c in cpus()[:threads]), self.binary]


class StreamLog:
    """Reads a pipe to its end in large reads and notes when each piece arrived."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.parts = []
        self.ends = []    # offset just past each piece
        self.times = []   # perf_counter() when it arrived
        self.thread = threading.Thread(target=self._pump, daemon=True)
        self.thread.start()

    def _pump(self):
        fd = self.pipe.fileno()
        offset = 0
        while True:
            piece = os.read(fd, 1 << 20)
            if not piece:
                break
            now = time.perf_counter()
            offset += len(piece)
            self.parts.append(piece)
            self.ends.append(offset)
            self.times.append(now)

    def finish(self):
        self.thread.join()
        self.pipe.close()
        self.data = b"".join(self.parts)
        self.parts = None

    def time_at(self, offset):
        """When the byte at offset arrived."""
        return self.times[bisect.bisect_right(self.ends, offset)]


def phase_times(out, err, start, end):
    """Splits a run by the console lines: seconds of reading, correction, analysis, writing.

    reading: start to "Marker data parsed for ..."; correction: from there to the last
    "Number of corrected genotypes: ..." (standard error); analysis: "Chromosome 1" to the
    last "Printing output"; writing: from there to the end of the process. between: the
    part of the analysis from each "Printing output" to the next "Chromosome" line (a
    program that writes each chromosome's records before the next one spends it writing).
    other: the rest of the wall time (start-up, opening the output file, the gap between
    correction and analysis).
    """
    res = dict.fromkeys(("read", "correct", "analyse", "between", "write", "other"))
    so, se = out.data, err.data
    parsed = [m.end() - 1 for m in re.finditer(rb"Marker data parsed for [0-9]+ individuals\n", so)]
    corrected = [m.end() - 1 for m in re.finditer(rb"Number of corrected genotypes: -?[0-9]+\n", se)]
    chroms = [m.end() - 1 for m in re.finditer(rb"Chromosome [0-9]+\n", so)]
    prints = [m.end() - 1 for m in re.finditer(rb"Printing output\n", so)]
    t_read = out.time_at(parsed[-1]) if parsed else None
    if t_read is not None:
        res["read"] = t_read - start
        if corrected:
            res["correct"] = max(0.0, err.time_at(corrected[-1]) - t_read)
    if chroms and prints:
        t_first = out.time_at(chroms[0])
        t_last = out.time_at(prints[-1])
        res["analyse"] = max(0.0, t_last - t_first)
        res["write"] = end - t_last
        between = 0.0
        for p in prints[:-1]:
            k = bisect.bisect_right(chroms, p)
            if k < len(chroms):
                between += max(0.0, out.time_at(chroms[k]) - out.time_at(p))
        res["between"] = between
    known = [res[k] for k in ("read", "correct", "analyse", "write") if res[k] is not None]
    res["other"] = (end - start) - sum(known)
    return res


def run_program(prog, threads, d, label):
    """One run through the dialogue, console read through pipes: wall, cpu, peak, phases."""
    timefile = os.path.join(d, "%s-time.txt" % label)
    cmd = ["/usr/bin/time", "-v", "-o", timefile, "stdbuf", "-oL", "-eL"] + prog.command(threads)
    with open(os.path.join(d, "answers.txt")) as fin:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, cwd=d, stdin=fin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = StreamLog(proc.stdout), StreamLog(proc.stderr)
        rc = proc.wait()
        end = time.perf_counter()
        out.finish()
        err.finish()
    for suffix, log in (("stdout", out), ("stderr", err)):
        with open(os.path.join(d, "%s-%s.txt" % (label, suffix)), "wb") as f:
            f.write(log.data)
    rss, cpu = parse_time_v(timefile)
    run = {"threads": threads, "rc": rc, "wall": end - start, "cpu": cpu, "rss": rss,
           "phases": phase_times(out, err, start, end),
           "console": hashlib.sha256(out.data + b"\0" + err.data).hexdigest()}
    if rc == 0:
        run["output"] = sha256(os.path.join(d, "output.txt"))
    return run


def run_dataset(name, args, prog, before):
    d, step = generate(name, args.work_dir)
    shape = dataset_shape(d)
    with_r = has_rqtl(name) and not args.no_rqtl
    scaling = scaling_wanted(name, args)
    out = {"name": name, "step": step, "shape": shape, "founders": founders(name),
           "runs": {}, "r": [], "rcalc": [], "r_rss": [], "r_cpu": [], "failed": None,
           "scaling": scaling, "with_r": with_r}
    if args.generate_only:
        return out
    prog_out = os.path.join(d, "output.txt")
    r_out = os.path.join(d, "rqtl-output.txt")

    def program(p, threads, key, label):
        if os.path.exists(prog_out):
            os.remove(prog_out)
        res = run_program(p, threads, d, label)
        if res["rc"] != 0:
            out["failed"] = "%s exit status %d:\n%s" % (label, res["rc"], tail(os.path.join(d, label + "-stderr.txt")))
            return False
        out["runs"].setdefault(key, []).append(res)
        ph = res["phases"]
        print("  %s run %d: %-18s %7.2f s (read %s, correction %s, analysis %s, writing %s)" % (
            name, run + 1, key, res["wall"], fmt(ph["read"]), fmt(ph["correct"]),
            fmt(ph["analyse"]), fmt(ph["write"])), flush=True)
        return True

    for run in range(args.runs):
        # A: the program through its dialogue, with its own choice of threads.
        if not program(prog, None, "default", "program"):
            return out
        # B: one R process reading the cross, computing and writing the probabilities.
        if with_r:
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
            print("  %s run %d: %-18s %7.2f s" % (name, run + 1, "R/qtl", wall), flush=True)
        # C: the thread counts of the scaling table, and the program before a change
        # beside the one-thread runs.
        if scaling:
            for n in args.thread_counts:
                if n == 1 and before is not None:
                    if not program(before, 1, "before 1", "before"):
                        return out
                if not program(prog, n, str(n), "program-%d" % n):
                    return out
    # The last run was one of the program itself: output.txt is its output.
    if with_r:
        try:
            out["compare"] = compare.compare(prog_out, r_out, step)
        except (OSError, ValueError) as e:
            out["failed"] = "comparison: %s" % e
            return out
    final = out["runs"]["default"][-1]["output"] if not scaling else \
        out["runs"][str(args.thread_counts[-1])][-1]["output"]
    if args.save_reference:
        os.makedirs(args.reference_dir, exist_ok=True)
        shutil.copyfile(prog_out, os.path.join(args.reference_dir, name + ".txt"))
        out["reference"] = "saved"
    if args.check_reference:
        ref = os.path.join(args.reference_dir, name + ".txt")
        if not os.path.exists(ref):
            out["reference"] = "NO REFERENCE"
        elif sha256(ref) == final:
            out["reference"] = "identical"
        else:
            out["reference"] = "DIFFERENT: " + first_difference(prog_out, ref)
    return out


def fmt(x, digits=2):
    return "-" if x is None else "%.*f" % (digits, x)


def median(values):
    vals = [x for x in values if x is not None]
    return statistics.median(vals) if vals else None


def med(values):
    return fmt(median(values))


def mb(kib_list):
    vals = [x for x in kib_list if x is not None]
    return "%.0f" % (max(vals) / 1024.0) if vals else "-"


def peak_mib(runs):
    vals = [r["rss"] for r in runs if r["rss"] is not None]
    return max(vals) / 1024.0 if vals else None


def table(head, rows):
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)).rstrip())
    for r in rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())


def individuals(shape):
    return shape["f2"] + 6 * shape["families"]


def prog_median(res, key, field="wall"):
    runs = res["runs"].get(key, [])
    if field in ("wall", "cpu"):
        return median([r[field] for r in runs])
    return median([r["phases"][field] for r in runs])


def main_table(results, args, prog):
    print()
    print("Program: %s (thread count given by %s); runs per dataset: %d; times are medians of "
          "wall-clock seconds" % (args.binary, prog.how(), args.runs))
    print("The program runs with its own default thread count here; the scaling table gives it "
          "each count of --threads.")
    head = ["dataset", "F2", "chr x markers", "step", "program s", "R/qtl s", "(calc)", "ratio",
            "program cpu", "R/qtl cpu", "program MB", "R/qtl MB", "max |diff|"]
    rows = []
    for res in results:
        s = res["shape"]
        row = [res["name"], str(s["f2"]), "%d x %d" % (s["chromosomes"], s["markers"] // s["chromosomes"]),
               "%g" % res["step"]]
        if res["failed"] and not res["runs"].get("default"):
            rows.append(row + ["FAILED"] + [""] * 8)
            continue
        pm = prog_median(res, "default")
        rm = median(res["r"])
        row += [fmt(pm), fmt(rm), med(res["rcalc"]),
                "%.2f" % (pm / rm) if pm and rm else "-",
                fmt(prog_median(res, "default", "cpu")), med(res["r_cpu"]),
                fmt(peak_mib(res["runs"]["default"]), 0), mb(res["r_rss"]),
                "%.2e" % res["compare"]["maxdiff"] if "compare" in res else "-"]
        rows.append(row)
    table(head, rows)
    print("ratio = program / R/qtl wall time (above 1: the program is slower); (calc) = R's "
          "calc.genoprob alone; cpu = median user + system seconds; MB = largest peak resident "
          "memory of the runs, in MiB")


def phase_table(results):
    print()
    print("Phases of the program's runs (medians, seconds; the console lines mark them, see "
          "bench/README.md):")
    head = ["dataset", "threads", "wall", "read", "correction", "analysis", "(between chr)",
            "writing", "other"]
    rows = []
    for res in results:
        for key, runs in res["runs"].items():
            rows.append([res["name"], key, fmt(prog_median(res, key))] +
                        [fmt(prog_median(res, key, f)) for f in
                         ("read", "correct", "analyse", "between", "write", "other")])
    table(head, rows)
    print("analysis = \"Chromosome 1\" to the last \"Printing output\"; (between chr) = the part of "
          "it from each \"Printing output\" to the next chromosome; writing = after the last "
          "\"Printing output\"")


def scaling_table(results, args, prog):
    chosen = [r for r in results if r["scaling"] and r["runs"]]
    if not chosen:
        return
    print()
    print("Thread scaling (medians; threads given by %s; speed-up = 1-thread wall / wall; "
          "vs before = wall of the program before the change at 1 thread / wall):" % prog.how())
    head = ["dataset", "threads", "wall s", "cpu s", "cpu/wall", "peak MB", "speed-up", "vs before",
            "analysis s", "analysis speed-up"]
    rows = []
    for res in chosen:
        w1 = prog_median(res, "1")
        a1 = prog_median(res, "1", "analyse")
        wb = prog_median(res, "before 1")
        keys = (["before 1"] if "before 1" in res["runs"] else []) + [str(n) for n in args.thread_counts]
        for key in keys:
            if key not in res["runs"]:
                continue
            w = prog_median(res, key)
            c = prog_median(res, key, "cpu")
            a = prog_median(res, key, "analyse")
            mine = key != "before 1"
            rows.append([res["name"], key, fmt(w), fmt(c), fmt(c / w if c and w else None),
                         fmt(peak_mib(res["runs"][key]), 0),
                         fmt(w1 / w if mine and w1 and w else None),
                         fmt(wb / w if wb and w else None), fmt(a),
                         fmt(a1 / a if mine and a1 and a else None)])
    table(head, rows)


def memory_lines(results):
    """Peak memory per individual x marker, and how it grows between crosses of one kind."""
    chosen = [r for r in results if r["runs"].get("default")]
    if not chosen:
        return {}
    print()
    print("Peak memory against individuals x markers (the program's default runs; individuals "
          "= founders, F1 and F2):")
    head = ["dataset", "individuals", "markers", "ind x markers", "peak MB", "bytes / (ind x marker)"]
    rows = []
    for res in chosen:
        n = individuals(res["shape"]) * res["shape"]["markers"]
        peak = peak_mib(res["runs"]["default"])
        rows.append([res["name"], str(individuals(res["shape"])), str(res["shape"]["markers"]),
                     "%.2fM" % (n / 1e6), fmt(peak, 0), fmt(peak * 1048576 / n, 1) if peak else "-"])
    table(head, rows)
    # Growth exponent between two crosses of one kind (same founders and step) that differ
    # in size: log(peak ratio) / log(size ratio); 1 is linear, 2 quadratic. A fixed part
    # (the binary, buffers) brings small crosses below 1.
    by_name = {r["name"]: r for r in chosen}
    exponents = {}
    for small, large in GROWTH_PAIRS:
        if small not in by_name or large not in by_name:
            continue
        a, b = by_name[small], by_name[large]
        n0 = individuals(a["shape"]) * a["shape"]["markers"]
        n1 = individuals(b["shape"]) * b["shape"]["markers"]
        p0, p1 = peak_mib(a["runs"]["default"]), peak_mib(b["runs"]["default"])
        if not p0 or not p1:
            continue
        e = math.log(p1 / p0) / math.log(n1 / n0)
        exponents[(small, large)] = e
        print("%s -> %s: individuals x markers x%.2f, peak x%.2f, growth exponent %.2f "
              "(1 = linear)" % (small, large, n1 / n0, p1 / p0, e))
    return exponents


def target_summary(results, args, exponents):
    by_name = {r["name"]: r for r in results}
    rows = []

    def add(what, value, limit, unit=""):
        if value is None:
            rows.append([what, "-", "<= %s%s" % (limit, unit), "not measured"])
        else:
            verdict = "met" if value <= limit else \
                "NOT met (within 5%)" if value <= limit * 1.05 else "NOT met"
            rows.append([what, "%.3g%s" % (value, unit), "<= %g%s" % (limit, unit), verdict])

    for name in ("snp1k", "snp2k"):
        res = by_name.get(name)
        if res and res["with_r"]:
            pm, rm = prog_median(res, "default"), median(res["r"])
            add("%s: whole run / R/qtl whole script" % name, pm / rm if pm and rm else None, 0.15)
    res = by_name.get("snp1k-step01")
    if res and res["with_r"]:
        a, c = prog_median(res, "default", "analyse"), median(res["rcalc"])
        add("snp1k-step01: analysis / R/qtl calc.genoprob", a / c if a and c else None, 0.25)
    for res in results:
        if res["scaling"] and res["runs"]:
            w1, wb = prog_median(res, "1"), prog_median(res, "before 1")
            if wb is None:
                rows.append(["%s: one thread / before (--before)" % res["name"], "-", "<= 1",
                             "not measured"])
            else:
                add("%s: one thread / before" % res["name"], w1 / wb if w1 else None, 1.0)
    for name in ("snp2k", "snp2k-out"):
        res = by_name.get(name)
        if res and res["runs"].get("default"):
            add("%s: peak memory" % name, peak_mib(res["runs"]["default"]) / 1024.0, 1.5, " GiB")
    for (small, large), e in exponents.items():
        if large in GROUPS["snp"]:
            add("peak memory linear: growth exponent %s -> %s" % (small, large), e, 1.1)
    if not rows:
        return 0
    print()
    print("Targets (this run, same machine; figures of a loaded machine are noisy):")
    table(["target", "measured", "target", "result"], rows)
    return 0


def notes(results):
    print()
    status = 0
    for res in results:
        if res["failed"]:
            print("%s: %s" % (res["name"], res["failed"]))
            status = 1
        lines = []
        mine = [r for key, runs in res["runs"].items() if key != "before 1" for r in runs]
        if len({r["output"] for r in mine}) > 1:
            lines.append("the program's OUTPUT DIFFERED between runs")
            status = 1
        if len({r["console"] for r in mine}) > 1:
            lines.append("the program's CONSOLE DIFFERED between runs")
            status = 1
        old = res["runs"].get("before 1", [])
        if old and mine and {r["output"] for r in old} != {mine[-1]["output"]}:
            lines.append("the program before the change wrote a different output file")
        if old and mine and {r["console"] for r in old} != {mine[-1]["console"]}:
            lines.append("the program before the change wrote different console lines")
        for key, runs in res["runs"].items():
            lines.append("%s runs: %s" % (key, " ".join("%.2f" % r["wall"] for r in runs)))
        if res["r"]:
            lines.append("R/qtl runs: " + " ".join("%.2f" % x for x in res["r"]))
        if "reference" in res:
            lines.append("reference: " + res["reference"])
            if res["reference"].startswith(("DIFFERENT", "NO REFERENCE")):
                status = 1
        if lines:
            print("%s: %s" % (res["name"], "; ".join(lines)))
        if "compare" in res:
            print("  " + compare.describe(res["compare"]).replace("\n", "\n  "))
    return status


def load_line():
    try:
        with open("/proc/loadavg") as f:
            return "load average %s" % " ".join(f.read().split()[:3])
    except OSError:
        return "load average unknown"


def main(argv):
    args = parse_args(argv)
    if not args.generate_only and not os.access(args.binary, os.X_OK):
        print("bench: no program at %s (bench/run.sh builds it)" % args.binary, file=sys.stderr)
        return 1
    if args.before is not None and not os.access(args.before, os.X_OK):
        print("bench: no program at %s (--before)" % args.before, file=sys.stderr)
        return 1
    prog = Program(args.binary) if not args.generate_only else None
    before = Program(args.before) if args.before and not args.generate_only else None
    started = time.strftime("%Y-%m-%d %H:%M:%S")
    load_start = load_line()
    if not args.generate_only:
        print("start %s, %s, %d CPUs" % (started, load_start, len(cpus())), flush=True)
    results = []
    for name in args.datasets:
        print("%s:" % name, flush=True)
        results.append(run_dataset(name, args, prog, before))
    if args.generate_only:
        for res in results:
            print("%s: %s" % (res["name"], os.path.join(args.work_dir, "data", res["name"])))
        return 0
    load_end = load_line()
    main_table(results, args, prog)
    phase_table(results)
    scaling_table(results, args, prog)
    exponents = memory_lines(results)
    target_summary(results, args, exponents)
    status = notes(results)
    print()
    print("start %s, %s; end %s, %s" % (started, load_start, time.strftime("%Y-%m-%d %H:%M:%S"),
                                         load_end))
    with open(args.json, "w") as f:
        json.dump({"binary": args.binary, "before": args.before, "threads_by": prog.how(),
                   "cpus": len(cpus()), "start": started, "load_start": load_start,
                   "load_end": load_end, "results": results}, f, indent=1, default=str)
    print("all measurements: %s" % args.json)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
