#!/usr/bin/env python3
"""Simulates a line cross and writes it as input for originprob.

A family is two founders (one per line: line code 1 and 2), four full-sib F1
and N F2 offspring of two F1 pairs. Meioses are drawn with Haldane crossovers
(a Poisson process along the transmitting parent's own sex map). Founders are
either inbred (each line fixed for its own allele at every marker, so every
marker is fully informative) or outbred (each founder draws its two haplotypes
from line-specific allele frequencies, so markers are partly informative).

Files written into --out-dir (names can be changed with --prefix):
  map.txt         the genetic map (marker info file)
  pedigree.txt    the family blocks
  markerdata.txt  genotypes of every individual, F2 genotypes missing at --missing
  answers.txt     the six answers of the program's dialogue
  rqtl.csv        the same cross as an F2 intercross in R/qtl's csv format
                  (inbred founders and one sex map only; --no-rqtl to skip)
  truth.txt       true origin of every F2 at every grid position (--truth)
  phenotypes.csv  traits of the F2 with QTL at chosen positions (--qtl)

Traits: each --qtl TRAIT:CHROMOSOME:CM:A:D:I adds to the trait TRAIT the effect
of a QTL at CM (on the sex-averaged map) of the chromosome: A times
(1 for line 1 through both parents, -1 for line 2 through both, 0 otherwise),
plus D for the heterozygotes, plus I for line 1 through the sire and line 2
through the dam and -I for the reverse; then covariates, a sex effect, family
effects and normal noise. The QTL genotype of an F2 is drawn from the origins
at the flanking markers (Haldane). With --phenotypes-for, traits are simulated
for the individuals of an existing output file of originprob instead, with QTL
genotypes drawn from their origin probabilities at the grid position nearest to
CM; nothing else is written then. The traits come from a generator of their own:
the cross files of a seed are the same with and without trait options.

The sex chromosome: with --x-chromosome N the N-th chromosome is the X (or,
with --heterogametic female, the Z of birds). Families then alternate the
cross direction (odd families have a line-1 founder sire, even ones a line-2
founder sire). On that chromosome an individual of the heterogametic sex (XY:
the males, sex code 1; ZW: the females, sex code 2) carries one copy, from its
homogametic parent, written as a homozygous pair (`a a`); one of the
homogametic sex carries its heterogametic parent's single copy whole and a
recombinant of its homogametic parent's two. Only the homogametic parents
recombine it, on their own map (XY: the female list, the second with --sexes 2;
ZW: the male list), and the chromosome's other list is written as a copy of
that one. Its grid (truth, QTL positions) is that map's alone.

Only the Python standard library is used; the same seed gives the same files.
The founders' haplotypes are held as bytes (an allele code and a founder line
per marker), everyone else's as the meioses that made them (the strand at the
first marker and the markers where it changes), and the genotype file is
written a row at a time, so memory grows with the markers and the families,
hardly with the F2: 1,000 F2 with 300,000 markers take about 100 MB.
"""

import argparse
import array
import bisect
import contextlib
import functools
import itertools
import math
import operator
import os
import random
import sys
import tempfile

# Map positions are kept as integers in units of 1/1024 cM. Such values and
# their sums are exact in binary floating point and are written out in full
# (ten decimals), so a reader that adds up the distances gets the positions
# exactly: a chromosome of 100 cM ends at 100, not at 99.99999999999994.
UNITS_PER_CM = 1024


def fmt_cm(units):
    whole, frac = divmod(units, UNITS_PER_CM)
    digits = ("%010d" % (frac * 9765625)).rstrip("0")   # 1/1024 = 0.0009765625
    return "%d.%s" % (whole, digits or "0")


def positive_int(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be a whole number of at least 1, not %s" % text)
    return value


def nonnegative_int(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError("must be a whole number of at least 0, not %s" % text)
    return value


def positive_float(text):
    value = float(text)
    if not (value > 0 and math.isfinite(value)):
        raise argparse.ArgumentTypeError("must be a positive number, not %s" % text)
    return value


def nonnegative_float(text):
    value = float(text)
    if not (value >= 0 and math.isfinite(value)):
        raise argparse.ArgumentTypeError("must be a number of at least 0, not %s" % text)
    return value


def effect(text):
    value = float(text)
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError("must be a finite number, not %s" % text)
    return value


def qtl_spec(text):
    parts = text.split(":")
    if len(parts) != 6 or not parts[0] or any(ch in parts[0] for ch in ',"\t\n'):
        raise argparse.ArgumentTypeError("needs TRAIT:CHROMOSOME:CM:A:D:I (a trait name without commas, "
                                         "quotes or tabs), not %s" % text)
    try:
        chrom = int(parts[1])
        values = [effect(x) for x in parts[2:]]
    except (ValueError, argparse.ArgumentTypeError):
        raise argparse.ArgumentTypeError("needs TRAIT:CHROMOSOME:CM:A:D:I with numbers, not %s" % text)
    if chrom < 1 or values[0] < 0:
        raise argparse.ArgumentTypeError("needs a chromosome from 1 and a position of at least 0 cM, not %s" % text)
    return (parts[0], chrom, values[0], values[1], values[2], values[3])


def covariate_spec(text):
    parts = text.split(":")
    try:
        if len(parts) != 2 or not parts[0] or any(ch in parts[0] for ch in ',"\t\n'):
            raise ValueError
        return (parts[0], effect(parts[1]))
    except (ValueError, argparse.ArgumentTypeError):
        raise argparse.ArgumentTypeError("needs NAME:EFFECT (a name without commas, quotes or tabs), not %s" % text)


def rate(text):
    value = float(text)
    if not 0 <= value < 1:
        raise argparse.ArgumentTypeError("must lie in [0, 1), not %s" % text)
    return value


def parse_args(argv):
    p = argparse.ArgumentParser(
        description="Simulate a two-line cross (founders, F1 full sibs, F2) as input files "
                    "for originprob, and optionally the same cross in R/qtl csv format.",
        epilog="Example (a small cross like the one in examples/): "
               "tools/simulate.py --families 2 --f2 10 --chromosomes 2 --markers 8 "
               "--length 80 --founders outbred --missing 0.1 --seed 7 --out-dir /tmp/small")
    p.add_argument("--families", type=positive_int, default=2, help="number of families (default 2)")
    p.add_argument("--f2", type=nonnegative_int, default=10,
                   help="F2 individuals per family (default 10)")
    p.add_argument("--chromosomes", type=positive_int, default=2, help="number of chromosomes (default 2)")
    p.add_argument("--markers", type=positive_int, default=10,
                   help="markers per chromosome (default 10)")
    p.add_argument("--length", type=positive_float, default=100.0,
                   help="length of each chromosome in cM on the first sex map (default 100); "
                        "the first marker is at 0 and the last at this position")
    p.add_argument("--sexes", type=int, choices=(1, 2), default=1,
                   help="1: one map for both sexes; 2: a map per sex (default 1)")
    p.add_argument("--sex-ratio", type=positive_float, default=1.5,
                   help="with --sexes 2: length of the second sex map relative to the first "
                        "(default 1.5); each interval is also varied at random")
    p.add_argument("--founders", choices=("inbred", "outbred"), default="inbred",
                   help="inbred: fully informative line-specific alleles; outbred: haplotypes drawn "
                        "from line-specific allele frequencies (default inbred)")
    p.add_argument("--alleles", type=positive_int, default=4,
                   help="with outbred founders: number of alleles per marker (default 4)")
    p.add_argument("--divergence", type=rate, default=0.8,
                   help="with outbred founders: 0 gives both lines the same allele frequencies, "
                        "values near 1 make the lines nearly distinct (default 0.8)")
    p.add_argument("--missing", type=rate, default=0.0,
                   help="rate of missing F2 genotypes (default 0)")
    p.add_argument("--step", type=positive_float, default=1.0,
                   help="discretisation step written to the answers file (default 1)")
    p.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    p.add_argument("--shuffle-columns", action="store_true",
                   help="give the markers genotype-file columns in random order instead of map order")
    p.add_argument("--out-dir", default=".", help="directory for the files (created; default .)")
    p.add_argument("--prefix", default="", help="prefix for every file name (default none)")
    p.add_argument("--output-name", default=None,
                   help="output file name written into the answers file (default PREFIXoutput.txt)")
    p.add_argument("--no-rqtl", action="store_true", help="do not write the R/qtl csv file")
    p.add_argument("--x-chromosome", type=positive_int, default=None, metavar="N",
                   help="chromosome N is the sex chromosome (default none): families alternate the "
                        "cross direction, the heterogametic sex carries one copy (written a a) and only "
                        "the homogametic parents recombine it, on their own map; the R/qtl file names it "
                        "X and gains the columns sex (1 for the heterogametic sex) and pgm (1 where the "
                        "heterogametic F1 parent got its copy from line 2)")
    p.add_argument("--heterogametic", choices=("male", "female"), default=None,
                   help="with --x-chromosome: male for an XY species (default), female for a ZW one "
                        "such as birds (the sexes swapped; the R/qtl file, which knows XY only, then "
                        "calls the females male)")
    p.add_argument("--truth", action="store_true",
                   help="also write the true origin combination of every F2 at every grid position")
    t = p.add_argument_group("traits (phenotypes.csv)")
    t.add_argument("--qtl", action="append", default=[], type=qtl_spec, metavar="TRAIT:CHROMOSOME:CM:A:D:I",
                   help="a QTL of trait TRAIT at CM (sex-averaged map) on chromosome CHROMOSOME: A is "
                        "added for founder line 1 through both parents and subtracted for line 2 through "
                        "both, D added for the heterozygotes, I added for line 1 through the sire and "
                        "line 2 through the dam and subtracted for the reverse; may be repeated, for "
                        "several QTL of a trait and for several traits (a trait without QTL: effects 0); "
                        "on the sex chromosome CM lies on its one map and the classes are the output's "
                        "columns: a hemizygous individual counts as homozygous for the line of its one "
                        "copy (A or -A, never D or I), one of the homogametic sex as on an autosome with "
                        "the line through the sire first")
    t.add_argument("--trait-mean", type=effect, default=10.0, metavar="MEAN", help="mean of every trait (default 10)")
    t.add_argument("--noise", type=nonnegative_float, default=1.0, metavar="SD",
                   help="standard deviation of the normal noise of every trait (default 1)")
    t.add_argument("--covariate", action="append", default=[], type=covariate_spec, metavar="NAME:EFFECT",
                   help="a standard normal covariate column NAME whose value times EFFECT is added to every "
                        "trait; may be repeated")
    t.add_argument("--sex-effect", type=effect, default=0.0, metavar="EFFECT",
                   help="added to every trait of the F2 of sex code 2 (column sex; default 0)")
    t.add_argument("--family-effect", type=nonnegative_float, default=0.0, metavar="SD",
                   help="standard deviation of a normal effect per family added to every trait "
                        "(column family; default 0)")
    t.add_argument("--missing-phenotype", type=rate, default=0.0, metavar="RATE",
                   help="rate of missing trait values, written NA (default 0)")
    t.add_argument("--phenotypes-for", metavar="OUTPUT", default=None,
                   help="simulate the traits for the individuals of this output file of originprob "
                        "(needs --pedigree; positions with --step); writes phenotypes.csv only")
    t.add_argument("--pedigree", default=None, metavar="FILE",
                   help="with --phenotypes-for: the pedigree file of the run, for the sex and family columns")
    args = p.parse_args(argv)
    if args.phenotypes_for is not None:
        if not args.qtl:
            p.error("--phenotypes-for needs at least one --qtl")
        if args.pedigree is None:
            p.error("--phenotypes-for needs --pedigree")
    names = [c[0] for c in args.covariate]
    if len(set(names)) != len(names) or set(names) & ({"id", "family", "sex"} | {q[0] for q in args.qtl}):
        p.error("every covariate needs a name of its own, other than id, family, sex and the traits")
    if {q[0] for q in args.qtl} & {"id", "family", "sex"}:
        p.error("a trait cannot be called id, family or sex")
    if args.heterogametic is not None and args.x_chromosome is None:
        p.error("--heterogametic needs --x-chromosome")
    if args.x_chromosome is not None:
        if args.phenotypes_for is not None:
            p.error("--x-chromosome does not go with --phenotypes-for (the output file's columns already "
                    "follow the sex chromosome)")
        if args.x_chromosome > args.chromosomes:
            p.error("--x-chromosome %d: there are only %d chromosomes" % (args.x_chromosome, args.chromosomes))
        if args.heterogametic is None:
            args.heterogametic = "male"
    if args.families * (6 + args.f2) >= 1999999:
        p.error("too many individuals: the program numbers them from 1 to 1,999,999")
    if args.length * UNITS_PER_CM < args.markers - 1:
        p.error("--length is too short to give %d markers distinct positions" % args.markers)
    if args.founders == "outbred" and args.alleles < 2:
        p.error("--alleles must be at least 2 with outbred founders")
    if args.founders == "outbred" and args.alleles >= 66:
        p.error("--alleles must stay below 66 (allele code 66 has a meaning of its own)")
    return args


class Genome:
    """The map: marker positions per chromosome and sex, in map units."""

    def __init__(self, rng, args):
        self.nchrom = args.chromosomes
        self.nmark = args.markers
        total = int(round(args.length * UNITS_PER_CM))
        self.pos = []      # pos[sex][chrom] = list of integer positions (map units)
        sex0 = []
        for _ in range(self.nchrom):
            if self.nmark == 1:
                sex0.append([0])
            else:
                inner = sorted(rng.sample(range(1, total), self.nmark - 2)) if self.nmark > 2 else []
                sex0.append([0] + inner + [total])
        self.pos.append(sex0)
        if args.sexes == 2:
            sex1 = []
            for chrom in sex0:
                gaps = [b - a for a, b in zip(chrom, chrom[1:])]
                # Vary each interval by a factor in [0.5, 1.5], then scale to the ratio.
                varied = [g * (0.5 + rng.random()) for g in gaps]
                scale = args.sex_ratio * sum(gaps) / sum(varied) if sum(varied) > 0 else 0
                positions = [0]
                for g in varied:
                    positions.append(positions[-1] + max(1, int(round(g * scale))))
                sex1.append(positions)
            self.pos.append(sex1)
        # Genotype-file column (1-based) of each marker, per chromosome, in map order.
        ncols = self.nchrom * self.nmark
        columns = list(range(1, ncols + 1))
        if args.shuffle_columns:
            rng.shuffle(columns)
        self.column = [columns[c * self.nmark:(c + 1) * self.nmark] for c in range(self.nchrom)]
        # The marker (index in map order over all chromosomes) of each genotype-file column,
        # as a function that reorders a map-order sequence; None when the two orders agree.
        marker_of_column = [0] * ncols
        for m, col in enumerate(columns):
            marker_of_column[col - 1] = m
        self.to_columns = None
        if marker_of_column != list(range(ncols)):
            self.to_columns = operator.itemgetter(*marker_of_column)
        # Per sex map and chromosome, the crossover chance of every interval.
        self.chances = [[crossover_chances(chrom) for chrom in sexmap] for sexmap in self.pos]

    def sexmap(self, sex_index):
        return self.pos[min(sex_index, len(self.pos) - 1)]

    def crossover(self, sex_index):
        return self.chances[min(sex_index, len(self.chances) - 1)]


def crossover_chances(positions):
    """Per interval of a map, the chance that a meiosis changes strand in it.

    Crossovers form a Poisson process of rate 1 per Morgan (Haldane), so an
    interval of d Morgans is crossed an odd number of times with probability
    (1 - exp(-2d)) / 2.
    """
    return [0.5 * (1.0 - math.exp(-2.0 * ((x - prev) / (100.0 * UNITS_PER_CM))))
            for prev, x in zip(positions, positions[1:])]


@functools.lru_cache(maxsize=None)
def constant_bytes(value, length):
    return bytes((value,)) * length


class Haplotype:
    """A haplotype of one chromosome held in full: per marker its allele code
    and its founder line (1 or 2), one byte each."""

    __slots__ = ("alleles", "lines")

    def __init__(self, alleles, lines):
        self.alleles = alleles
        self.lines = lines

    def line_at(self, marker):
        return self.lines[marker]


class Gamete:
    """A haplotype held as the meiosis that made it: the transmitting parent's
    two haplotypes, the strand passed on at the first marker and the markers at
    which the strand changes. Its alleles and lines are spliced from the
    parent's when asked for, so a child costs a few numbers per chromosome."""

    __slots__ = ("parent", "strand", "switches")

    def __init__(self, parent, strand, switches):
        self.parent = parent       # (haplotype of parent slot 0, of slot 1)
        self.strand = strand
        self.switches = switches   # increasing marker indices

    @property
    def alleles(self):
        return splice(self.parent[0].alleles, self.parent[1].alleles, self.strand, self.switches)

    @property
    def lines(self):
        return splice(self.parent[0].lines, self.parent[1].lines, self.strand, self.switches)

    def line_at(self, marker):
        strand = self.strand ^ (bisect.bisect_right(self.switches, marker) & 1)
        return self.parent[strand].line_at(marker)


def splice(first, second, strand, switches):
    """The bytes of a gamete: those of `first` where the strand is 0, of `second` where it is 1."""
    sources = (first, second)
    if not switches:
        return sources[strand]
    pieces = []
    start = 0
    for end in switches:
        pieces.append(sources[strand][start:end])
        strand ^= 1
        start = end
    pieces.append(sources[strand][start:])
    return b"".join(pieces)


def draw_gamete(rng, haplotypes, chances):
    """One meiosis: which of the parent's two haplotypes is passed on at each marker.

    haplotypes is the parent's pair for one chromosome; chances are the
    crossover chances of its intervals on the parent's own map. One draw picks
    the strand at the first marker, then one draw per interval, below its
    chance, changes the strand.
    """
    strand = rng.randrange(2)
    draws = itertools.starmap(rng.random, itertools.repeat((), len(chances)))
    switches = list(itertools.compress(range(1, len(chances) + 1), map(operator.lt, draws, chances)))
    return Gamete(haplotypes, strand, switches)


class Individual:
    def __init__(self, ident, parent1, parent0, sex, line):
        self.id = ident
        self.parent1 = parent1   # pedigree column 2 (parent slot 1)
        self.parent0 = parent0   # pedigree column 3 (parent slot 0): the parent of sex code 1
        self.sex = sex           # 1 or 2
        self.line = line         # 1, 2 for founders, 0 otherwise
        # chrom[c] = (haplotype inherited through slot 0, through slot 1): a
        # Haplotype for the founders, a Gamete for everyone else.
        self.chrom = []
        self.f2 = False
        self.pgm = None          # with a sex chromosome, the F2's cross direction (0 or 1)


def founder_haplotype(rng, args, line, cumulative, nmark):
    """Inbred founders carry their line's allele everywhere; outbred ones draw
    the allele of each marker from their line's frequencies (one draw a marker:
    the first allele whose cumulative frequency exceeds it, else the last)."""
    lines = constant_bytes(line, nmark)
    if args.founders == "inbred":
        return Haplotype(lines, lines)
    width = args.alleles
    starts = range(0, width * nmark, width)
    draws = itertools.starmap(rng.random, itertools.repeat((), nmark))
    found = map(bisect.bisect_right, itertools.repeat(cumulative[line - 1]), draws, starts,
                range(width, width * nmark + 1, width))
    index = bytes(map(operator.sub, found, starts))
    return Haplotype(index.translate(bytes(min(k + 1, width) for k in range(256))), lines)


def allele_frequencies(rng, args, nmark):
    """The cumulative allele frequencies of line 1 and of line 2, args.alleles numbers a marker."""
    out = (array.array("d"), array.array("d"))
    for _ in range(nmark):
        shared = [rng.random() for _ in range(args.alleles)]
        for line in range(2):
            # Mix a shared frequency profile with a sharply peaked line-specific one.
            own = [rng.random() ** 4 for _ in range(args.alleles)]
            w = [(1 - args.divergence) * s + args.divergence * o for s, o in zip(shared, own)]
            tot = sum(w)
            out[line].extend(itertools.accumulate([x / tot for x in w]))
    return out


def is_x(args, c):
    """Is chromosome c (from 0) the sex chromosome?"""
    return args.x_chromosome is not None and c == args.x_chromosome - 1


def heterogametic_sex(args):
    """The sex code of the sex with one copy of the sex chromosome: 1 (XY) or 2 (ZW)."""
    return 1 if args.heterogametic == "male" else 2


def homogametic_map(args):
    """The sex index of the map on which the sex chromosome recombines: that of the
    homogametic sex (XY: the female list, index 1; ZW: the male list, index 0)."""
    return 1 if args.heterogametic == "male" else 0


def settle_x_map(args, genome):
    """With two sex maps, the sex chromosome's list of the heterogametic sex becomes
    a copy of the homogametic one: only that one is ever crossed."""
    if args.x_chromosome is None or len(genome.pos) < 2:
        return
    c = args.x_chromosome - 1
    own = homogametic_map(args)
    genome.pos[1 - own][c] = list(genome.pos[own][c])
    genome.chances[1 - own][c] = genome.chances[own][c]


def simulate(args):
    rng = random.Random(args.seed)
    genome = Genome(rng, args)
    settle_x_map(args, genome)
    freqs = [allele_frequencies(rng, args, genome.nmark) if args.founders == "outbred" else None
             for _ in range(genome.nchrom)]
    families = []
    next_id = 1
    for _fam in range(args.families):
        ids = list(range(next_id, next_id + 6 + args.f2))
        next_id += 6 + args.f2
        fam = []
        # Founders: line 1 has sex code 1 (it ends up in parent slot 0 of the F1);
        # with a sex chromosome every second family is the reverse cross.
        sire_line = 2 if args.x_chromosome is not None and _fam % 2 == 1 else 1
        sire = Individual(ids[0], 0, 0, 1, sire_line)
        dam = Individual(ids[1], 0, 0, 2, 3 - sire_line)
        for ind in (sire, dam):
            for c in range(genome.nchrom):
                if is_x(args, c) and ind.sex == heterogametic_sex(args):
                    single = founder_haplotype(rng, args, ind.line, freqs[c], genome.nmark)
                    ind.chrom.append((single, single))
                    continue
                ind.chrom.append((founder_haplotype(rng, args, ind.line, freqs[c], genome.nmark),
                                  founder_haplotype(rng, args, ind.line, freqs[c], genome.nmark)))
        fam += [sire, dam]
        # Four F1 full sibs, alternately of sex 1 and 2: pairs (3, 4) and (5, 6).
        f1s = [Individual(ids[2 + k], dam.id, sire.id, 1 if k % 2 == 0 else 2, 0)
               for k in range(4)]
        for ind in f1s:
            make_child(rng, args, genome, ind, father=sire, mother=dam)
        fam += f1s
        # F2: the first half from the first F1 pair, the rest from the second.
        half = (args.f2 + 1) // 2
        for k in range(args.f2):
            father, mother = (f1s[0], f1s[1]) if k < half else (f1s[2], f1s[3])
            ind = Individual(ids[6 + k], mother.id, father.id, 1 + rng.randrange(2), 0)
            ind.f2 = True
            # The line of the founder whose copy of the sex chromosome the
            # heterogametic F1 parent carries (R/qtl's pgm: 1 for line 2).
            ind.pgm = (dam.line if heterogametic_sex(args) == 1 else sire.line) - 1 \
                if args.x_chromosome is not None else None
            make_child(rng, args, genome, ind, father=father, mother=mother)
            fam.append(ind)
        families.append(fam)
    return rng, genome, families


def make_child(rng, args, genome, child, father, mother):
    """Slot 0 receives the father's gamete (sex code 1, first sex map), slot 1 the mother's."""
    for c in range(genome.nchrom):
        if is_x(args, c):
            child.chrom.append(sex_chromosome_of_child(rng, args, genome, c, child, father, mother))
            continue
        from_father = draw_gamete(rng, father.chrom[c], genome.crossover(0)[c])
        from_mother = draw_gamete(rng, mother.chrom[c], genome.crossover(1)[c])
        child.chrom.append((from_father, from_mother))


def sex_chromosome_of_child(rng, args, genome, c, child, father, mother):
    """The child's pair on the sex chromosome, slot 0 through the father.

    The homogametic parent hands on a recombinant of its two copies, on its own
    map; the heterogametic parent hands on its single copy whole, and only to
    a child of the homogametic sex. A child of the heterogametic sex holds its
    one copy in both slots.
    """
    chances = genome.crossover(homogametic_map(args))[c]
    if heterogametic_sex(args) == 1:
        gamete = draw_gamete(rng, mother.chrom[c], chances)
        return (gamete, gamete) if child.sex == 1 else (father.chrom[c][0], gamete)
    gamete = draw_gamete(rng, father.chrom[c], chances)
    return (gamete, gamete) if child.sex == 2 else (gamete, mother.chrom[c][0])


# bytes.translate tables: 0xFF where a byte is 1, and the reverse.
SET_WHERE_ONE = bytes(255 if k == 1 else 0 for k in range(256))
CLEAR_WHERE_ONE = bytes(0 if k == 1 else 255 for k in range(256))
DIGITS = bytes(48 + k if k < 10 else 63 for k in range(256))
DECIMAL = [str(k) for k in range(256)]


def observed_genotypes(rng, args, genome, ind):
    """The allele pairs as written, in map order over all chromosomes: the
    codes written first and those written second, one byte a marker.

    Per marker one draw decides the order of the pair and, for an F2 when
    genotypes go missing, a second draw makes it missing (0 0).
    """
    first = b"".join(ind.chrom[c][0].alleles for c in range(genome.nchrom))
    second = b"".join(ind.chrom[c][1].alleles for c in range(genome.nchrom))
    n = len(first)
    with_missing = ind.f2 and args.missing > 0
    draws = list(itertools.starmap(rng.random, itertools.repeat((), 2 * n if with_missing else n)))
    swapped = bytes(map(operator.lt, draws[0::2] if with_missing else draws, itertools.repeat(0.5)))
    a = int.from_bytes(first, "little")
    b = int.from_bytes(second, "little")
    exchange = (a ^ b) & int.from_bytes(swapped.translate(SET_WHERE_ONE), "little")
    a ^= exchange
    b ^= exchange
    if with_missing:
        missing = bytes(map(operator.lt, draws[1::2], itertools.repeat(args.missing)))
        kept = int.from_bytes(missing.translate(CLEAR_WHERE_ONE), "little")
        a &= kept
        b &= kept
    return a.to_bytes(n, "little"), b.to_bytes(n, "little")


def genotype_text(genome, first, second, single_digit):
    """The genotype columns of a row of the genotype file: "a b a b ...", in column order."""
    if genome.to_columns is not None:
        first = bytes(genome.to_columns(first))
        second = bytes(genome.to_columns(second))
    pairs = bytearray(2 * len(first))
    pairs[0::2] = first
    pairs[1::2] = second
    if not single_digit:
        return " ".join(map(DECIMAL.__getitem__, pairs))
    text = bytearray(b" ") * (2 * len(pairs) - 1)
    text[0::2] = pairs.translate(DIGITS)
    return text.decode("ascii")


# R/qtl codes of the sum of an inbred pair (line 1's allele is A, line 2's B).
RQTL_CODES = ["-" if k == 0 else {2: "AA", 3: "AB", 4: "BB"}.get(k, "?") for k in range(256)]


def rqtl_genotypes(first, second):
    """An F2's R/qtl genotype columns (map order) from its inbred allele pairs."""
    sums = (int.from_bytes(first, "little") + int.from_bytes(second, "little")).to_bytes(len(first), "little")
    return ",".join(map(RQTL_CODES.__getitem__, sums))


def write_files(args, rng, genome, families):
    os.makedirs(args.out_dir, exist_ok=True)
    name = lambda base: os.path.join(args.out_dir, args.prefix + base)
    write_map(name("map.txt"), args, genome)
    write_pedigree(name("pedigree.txt"), families)

    # The F2 rows of the R/qtl file wait in an unnamed file until their
    # phenotype draws, which come after all genotype draws.
    wants_rqtl = not args.no_rqtl and args.founders == "inbred" and args.sexes == 1
    with (tempfile.TemporaryFile("w+", dir=args.out_dir) if wants_rqtl else contextlib.nullcontext()) as rqtl_rows:
        write_genotypes(name("markerdata.txt"), rng, args, genome, families, rqtl_rows)

        output_name = args.output_name if args.output_name is not None else args.prefix + "output.txt"
        with open(name("answers.txt"), "w") as f:
            f.write("%s\n%d\n%s\n%s\n%s\n%s\n" % (
                repr(args.step) if args.step != int(args.step) else str(int(args.step)), args.sexes,
                args.prefix + "map.txt", args.prefix + "pedigree.txt", args.prefix + "markerdata.txt",
                output_name))

        written = ["map.txt", "pedigree.txt", "markerdata.txt", "answers.txt"]
        if wants_rqtl:
            write_rqtl(name("rqtl.csv"), rng, args, genome, families, rqtl_rows)
            written.append("rqtl.csv")
        elif not args.no_rqtl:
            print("simulate.py: no R/qtl file: it needs inbred founders and one sex map",
                  file=sys.stderr)
    if args.truth:
        write_truth(name("truth.txt"), args, genome, families)
        written.append("truth.txt")
    return written


def write_map(path, args, genome):
    with open(path, "w") as f:
        f.write("%d %d\n" % (genome.nchrom, genome.nchrom * genome.nmark))
        for c in range(genome.nchrom):
            f.write("%d %s\n" % (genome.nmark, " ".join(str(col) for col in genome.column[c])))
        for c in range(genome.nchrom):
            for s in range(args.sexes):
                pos = genome.pos[s][c]
                dists = [pos[0]] + [b - a for a, b in zip(pos, pos[1:])]
                f.write("%d %s\n" % (s + 1, " ".join(fmt_cm(d) for d in dists)))


def write_pedigree(path, families):
    with open(path, "w") as f:
        for fam in families:
            f.write("%d\n" % (len(fam) - 6))
            for ind in fam:
                f.write("%d %d %d %d %d\n" % (ind.id, ind.parent1, ind.parent0, ind.sex, ind.line))


def write_genotypes(path, rng, args, genome, families, rqtl_rows):
    """The genotype file, a row at a time; the F2's R/qtl rows go to rqtl_rows unless it is None."""
    single_digit = (2 if args.founders == "inbred" else args.alleles) < 10
    with open(path, "w") as f:
        for fam in families:
            for ind in fam:
                first, second = observed_genotypes(rng, args, genome, ind)
                f.write("%d %s\n" % (ind.id, genotype_text(genome, first, second, single_digit)))
                if rqtl_rows is not None and ind.f2:
                    rqtl_rows.write(rqtl_genotypes(first, second) + "\n")


def write_rqtl(path, rng, args, genome, families, rows):
    """F2 intercross in R/qtl csv form: A is line 1's allele, B line 2's; '-' is missing.

    With a sex chromosome, R/qtl's X: its chromosome is named X, and the
    phenotype columns sex (1 for the hemizygous sex, 0 for the other, as R/qtl,
    which knows XY only, wants) and pgm (R/qtl's cross direction: 1 where the
    hemizygous F1 parent's copy came from line 2) follow the id. Hemizygous
    genotypes are written as homozygous, as R/qtl wants them.
    """
    names = ["c%dm%d" % (c + 1, i + 1) for c in range(genome.nchrom) for i in range(genome.nmark)]
    chromosomes = ["X" if is_x(args, c) else str(c + 1) for c in range(genome.nchrom)]
    x = args.x_chromosome is not None
    blanks = ",,,," if x else ",,"
    rows.seek(0)
    with open(path, "w") as f:
        f.write("id,pheno," + ("sex,pgm," if x else "") + ",".join(names) + "\n")
        f.write(blanks + ",".join(chromosomes[c] for c in range(genome.nchrom) for _ in range(genome.nmark)) + "\n")
        f.write(blanks + ",".join(fmt_cm(x) for c in range(genome.nchrom) for x in genome.pos[0][c]) + "\n")
        for fam in families:
            for ind in fam:
                if not ind.f2:
                    continue
                row = rows.readline()
                pheno = rng.gauss(0.0, 1.0)
                if x:
                    hemizygous = int(ind.sex == heterogametic_sex(args))
                    f.write("%d,%.4f,%d,%d,%s" % (ind.id, pheno, hemizygous, ind.pgm, row))
                else:
                    f.write("%d,%.4f,%s" % (ind.id, pheno, row))


def grid_map(args, genome, c):
    """The marker positions of chromosome c in cM on which its grid lies: the
    sex-averaged map, or for the sex chromosome the map on which it recombines."""
    if is_x(args, c):
        return [x / UNITS_PER_CM for x in genome.sexmap(homogametic_map(args))[c]]
    return [(genome.sexmap(0)[c][i] + genome.sexmap(1)[c][i]) / 2.0 / UNITS_PER_CM
            for i in range(genome.nmark)]


def truth_grid(args, genome, c):
    """The grid positions of chromosome c and the marker nearest to each.

    The grid is that of the program: steps from trunc(first / step) to
    trunc(last / step) on the sex-averaged map (the sex chromosome: on its
    own map).
    """
    avg = grid_map(args, genome, c)
    p0 = int(avg[0] / args.step)
    p1 = int(avg[-1] / args.step)
    nearest = []
    j = 0
    for p in range(p0, p1 + 1):
        x = p * args.step
        while j + 1 < genome.nmark and avg[j + 1] <= x:
            j += 1
        nearest.append(j if j + 1 >= genome.nmark or x - avg[j] <= avg[j + 1] - x else j + 1)
    return range(p0, p1 + 1), nearest


def write_truth(path, args, genome, families):
    """Per F2, chromosome and grid position: the origin combination 0..3 of the output columns.

    On the sex chromosome the same: the line through the sire first, and a
    hemizygous individual (one copy, held in both slots) on the diagonal.

    Crossover points are not kept, so each grid position takes the origins of
    the nearest marker; near a crossover the truth is therefore approximate.
    """
    grids = [truth_grid(args, genome, c) for c in range(genome.nchrom)]
    with open(path, "w") as f:
        f.write("# id chromosome position origin(0..3)\n")
        for fam in families:
            for ind in fam:
                if not ind.f2:
                    continue
                for c, (positions, nearest) in enumerate(grids):
                    h0, h1 = ind.chrom[c]
                    l0, l1 = h0.lines, h1.lines
                    f.write("".join(["%d %d %d %d\n" % (ind.id, c + 1, p, 2 * (l0[k] - 1) + (l1[k] - 1))
                                     for p, k in zip(positions, nearest)]))


def trait_names(args):
    names = []
    for q in args.qtl:
        if q[0] not in names:
            names.append(q[0])
    return names


def qtl_flanks(genome, slot, chrom, cm, placement=None):
    """Where cm (sex-averaged map, or the positions `placement` in cM) lies among
    the markers of a chromosome: (marker, None, None, None) at a marker, else
    (left, right, r1, r2) with the recombination rates from the flanking markers
    to cm on the own map of the parent of slot `slot`."""
    own = genome.sexmap(slot)[chrom]
    avg = placement if placement is not None else \
        [(genome.sexmap(0)[chrom][i] + genome.sexmap(1)[chrom][i]) / 2.0 / UNITS_PER_CM
         for i in range(genome.nmark)]
    right = 0
    while right < genome.nmark and avg[right] < cm:
        right += 1
    if right < genome.nmark and avg[right] == cm:
        return (right, None, None, None)
    left = right - 1
    fraction = (cm - avg[left]) / (avg[right] - avg[left])
    span = (own[right] - own[left]) / (100.0 * UNITS_PER_CM)   # Morgans
    r1 = 0.5 * (1.0 - math.exp(-2.0 * fraction * span))
    r2 = 0.5 * (1.0 - math.exp(-2.0 * (1.0 - fraction) * span))
    return (left, right, r1, r2)


def origin_between_markers(rng, flanks, haplotype):
    """Founder line (1 or 2) of one haplotype of an F2 at a QTL with the given flanks.

    The line along a haplotype is a Markov chain (Haldane crossovers in the F1
    parent's meiosis), so given the lines at the flanking markers the line at
    the QTL is drawn from its conditional probability on the parent's own map.
    """
    left, right, r1, r2 = flanks
    if right is None:
        return haplotype.line_at(left)
    line_left, line_right = haplotype.line_at(left), haplotype.line_at(right)
    if line_left == line_right:
        keep = (1 - r1) * (1 - r2) / ((1 - r1) * (1 - r2) + r1 * r2)
    else:
        keep = (1 - r1) * r2 / ((1 - r1) * r2 + r1 * (1 - r2))
    return line_left if rng.random() < keep else 3 - line_left


def sex_chromosome_origin(rng, args, flanks, ind):
    """The origin combination 0..3 of an F2 at a QTL on the sex chromosome.

    The recombinant copy (from the homogametic parent) is drawn between its
    flanking markers; the copy that the heterogametic parent handed on whole
    came to it from one founder, so its line is that of the flanking marker.
    A hemizygous F2 has its one copy on the diagonal.
    """
    h0, h1 = ind.chrom[args.x_chromosome - 1]
    if heterogametic_sex(args) == 1:
        dam = origin_between_markers(rng, flanks, h1)
        sire = dam if ind.sex == 1 else h0.line_at(flanks[0])
    else:
        sire = origin_between_markers(rng, flanks, h0)
        dam = sire if ind.sex == 2 else h1.line_at(flanks[0])
    return 2 * (sire - 1) + (dam - 1)


# Genotype columns of the four origin combinations 11, 12, 21, 22 (sire line, dam line).
CODES = {0: (1, 0, 0), 1: (0, 1, 1), 2: (0, 1, -1), 3: (-1, 0, 0)}


def draw_traits(rng, args, individuals, origin):
    """Rows of phenotypes.csv for (id, family, sex) individuals.

    origin(individual, qtl) gives the origin combination 0..3 at the QTL, or None
    where the individual has none there (its traits are then missing).
    """
    names = trait_names(args)
    families = sorted({fam for _, fam, _ in individuals})
    family_effect = {fam: rng.gauss(0.0, args.family_effect) if args.family_effect > 0 else 0.0
                     for fam in families}
    header = ["id", "family", "sex"] + [c[0] for c in args.covariate] + names
    rows = []
    for ident, fam, sex in individuals:
        covariates = [rng.gauss(0.0, 1.0) for _ in args.covariate]
        base = args.trait_mean + family_effect[fam] + (args.sex_effect if sex == 2 else 0.0)
        base += sum(c[1] * x for c, x in zip(args.covariate, covariates))
        values = {name: base for name in names}
        for q in args.qtl:
            o = origin((ident, fam, sex), q)
            if o is None:
                values[q[0]] = None
            elif values[q[0]] is not None:
                a, d, i = CODES[o]
                values[q[0]] += q[3] * a + q[4] * d + q[5] * i
        cells = [str(ident), str(fam), str(sex)] + ["%.4f" % x for x in covariates]
        for name in names:
            v = values[name]
            noise = rng.gauss(0.0, args.noise) if args.noise > 0 else 0.0
            missing = args.missing_phenotype > 0 and rng.random() < args.missing_phenotype
            cells.append("NA" if v is None or missing else "%.4f" % (v + noise))
        rows.append(cells)
    return header, rows


def write_phenotypes(path, header, rows):
    with open(path, "w") as f:
        f.write(",".join(header) + "\n")
        for r in rows:
            f.write(",".join(r) + "\n")


def trait_generator(args):
    # Separate from the cross's generator, so that the cross stays as it is.
    return random.Random("traits-%d" % args.seed)


def check_qtl(args, genome):
    for q in args.qtl:
        if q[1] > genome.nchrom:
            sys.exit("simulate.py: --qtl %s: there are only %d chromosomes" % (q[0], genome.nchrom))
        positions = grid_map(args, genome, q[1] - 1)
        ends = [positions[0], positions[-1]]
        if not ends[0] <= q[2] <= ends[1]:
            sys.exit("simulate.py: --qtl %s: %g cM lies outside chromosome %d (%g to %g cM)"
                     % (q[0], q[2], q[1], ends[0], ends[1]))


def simulated_traits(args, genome, families):
    rng = trait_generator(args)
    f2 = {}
    individuals = []
    for k, fam in enumerate(families, start=1):
        for ind in fam:
            if ind.f2:
                f2[ind.id] = ind
                individuals.append((ind.id, k, ind.sex))
    flanks = {}
    for q in args.qtl:
        if is_x(args, q[1] - 1):
            own = homogametic_map(args)
            flanks[("x", q[1], q[2])] = qtl_flanks(genome, own, q[1] - 1, q[2], grid_map(args, genome, q[1] - 1))
            continue
        for slot in (0, 1):
            if (slot, q[1], q[2]) not in flanks:
                flanks[(slot, q[1], q[2])] = qtl_flanks(genome, slot, q[1] - 1, q[2])

    def origin(who, q):
        ind = f2[who[0]]
        h0, h1 = ind.chrom[q[1] - 1]
        if is_x(args, q[1] - 1):
            return sex_chromosome_origin(rng, args, flanks[("x", q[1], q[2])], ind)
        sire = origin_between_markers(rng, flanks[(0, q[1], q[2])], h0)
        dam = origin_between_markers(rng, flanks[(1, q[1], q[2])], h1)
        return 2 * (sire - 1) + (dam - 1)

    return draw_traits(rng, args, individuals, origin)


def read_output(path):
    """The records of an output file of originprob: {chromosome: (p0, {id: [probabilities]})}, ids in order."""
    with open(path) as f:
        lines = f.read().split("\n")
    n, k = (int(x) for x in lines[0].split())
    at = 1
    chromosomes = {}
    order = []
    for _ in range(k):
        # The line of a sex chromosome carries a third word (X or Z).
        number, p1 = (int(x) for x in lines[at].split()[:2])
        at += 1
        records = {}
        for _ in range(n):
            ident = int(lines[at])
            at += 1
            probs = []
            while lines[at].strip():
                probs.append([float(x) for x in lines[at].split()])
                at += 1
            at += 1
            records[ident] = probs
            if len(order) < n:
                order.append(ident)
        count = max((len(p) for p in records.values()), default=0)
        chromosomes[number] = (p1 - count + 1, records)
    return order, chromosomes


def read_pedigree(path):
    """{id: (family, sex)} of the F2 (the last N individuals of each family block)."""
    out = {}
    family = 0
    block = []
    remaining = 0
    with open(path) as f:
        for line in f:
            fields = line.split()
            try:
                numbers = [int(x) for x in fields]
            except ValueError:
                continue
            if len(numbers) == 1 and remaining == 0:
                family += 1
                nf2 = numbers[0]
                remaining = nf2 + 6
                block = []
                continue
            if len(numbers) >= 5 and remaining > 0:
                block.append(numbers)
                remaining -= 1
                if remaining == 0:
                    for row in block[6:]:
                        out[row[0]] = (family, row[3])
    return out


def traits_for_output(args):
    order, chromosomes = read_output(args.phenotypes_for)
    pedigree = read_pedigree(args.pedigree)
    for q in args.qtl:
        if q[1] not in chromosomes:
            sys.exit("simulate.py: --qtl %s: %s has no chromosome %d" % (q[0], args.phenotypes_for, q[1]))
        p0, records = chromosomes[q[1]]
        count = max((len(p) for p in records.values()), default=0)
        grid = int(round(q[2] / args.step))
        if not p0 <= grid < p0 + count:
            sys.exit("simulate.py: --qtl %s: %g cM (grid position %d at step %g) lies outside the grid "
                     "positions %d to %d of chromosome %d" % (q[0], q[2], grid, args.step, p0, p0 + count - 1, q[1]))
    rng = trait_generator(args)
    individuals = [(ident,) + pedigree.get(ident, (0, 0)) for ident in order]

    def origin(who, q):
        p0, records = chromosomes[q[1]]
        probs = records[who[0]]
        if not probs:
            return None
        p = probs[int(round(q[2] / args.step)) - p0]
        total = sum(p)
        if total <= 0:
            return None
        u = rng.random() * total
        cum = 0.0
        for c in range(4):
            cum += p[c]
            if u < cum:
                return c
        return max(c for c in range(4) if p[c] > 0)

    return draw_traits(rng, args, individuals, origin)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    if args.phenotypes_for is not None:
        header, rows = traits_for_output(args)
        os.makedirs(args.out_dir, exist_ok=True)
        path = os.path.join(args.out_dir, args.prefix + "phenotypes.csv")
        write_phenotypes(path, header, rows)
        print("simulate.py: traits %s of %d individuals of %s; wrote %s" % (
            ", ".join(trait_names(args)), len(rows), args.phenotypes_for, path))
        return 0
    rng, genome, families = simulate(args)
    check_qtl(args, genome)
    written = write_files(args, rng, genome, families)
    if args.qtl:
        header, rows = simulated_traits(args, genome, families)
        write_phenotypes(os.path.join(args.out_dir, args.prefix + "phenotypes.csv"), header, rows)
        written.append("phenotypes.csv")
    nf2 = sum(1 for fam in families for ind in fam if ind.f2)
    sexchromosome = ""
    if args.x_chromosome is not None:
        sexchromosome = " (chromosome %d: %s)" % (
            args.x_chromosome, "X, males hemizygous" if heterogametic_sex(args) == 1 else "Z, females hemizygous")
    print("simulate.py: %d families, %d F2, %d chromosomes x %d markers%s; wrote %s in %s" % (
        len(families), nf2, genome.nchrom, genome.nmark, sexchromosome, ", ".join(args.prefix + w for w in written),
        args.out_dir))
    return 0


if __name__ == "__main__":
    sys.exit(main())
