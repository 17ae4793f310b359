// The driver on worker threads: the output file and both console streams are
// the same bytes for every number of threads, failures included; the
// chromosomes to analyse, the quiet console and the progress reports.

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/driver.h"
#include "consistency/correction.h"
#include "crosses.h"
#include "input/readers.h"
#include "model/globals.h"
#include "model/inputerror.h"
#include "testutil.h"

namespace {

const unsigned int THREADS[] = {2, 3, 7, 16};

// What one analysis left: the output file, standard output and standard
// error, and the message of the exception that ended it (empty when none).
struct analysed {
  std::string file, out, err, error;
  bool operator==(const analysed& o) const {
    return file == o.file && out == o.out && err == o.err && error == o.error;
  }
};

std::string readback(FILE* f) {
  fflush(f);
  rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

// A simulated cross read and corrected in this process, ready for the driver.
class threadrun : public testutil::runtest {
 protected:
  testutil::tempdir dir;
  crosses::cross x;

  void write(const crosses::cross& c) {
    x = c;
    crosses::writeinputs(dir, x);
  }

  // Fresh run data and engine state from the files, corrected.
  void load() {
    resetstate();
    run.discstep = x.step;
    run.sexc = x.sexes;
    run.baserec[0] = run.baserec[1] = -run.discstep / 50;
    std::string err;
    testutil::capture([&] {
      err = testutil::capture(
          [&] {
            for (const char* name : {"map.txt", "ped.txt", "data.txt"}) {
              FILE* f = fopen(dir.file(name).c_str(), "r");
              ASSERT_NE(f, nullptr) << name;
              if (name[0] == 'm') readmarkerinfo(run, f, name);
              if (name[0] == 'p') readped(run, f, name);
              if (name[0] == 'd') readmarkerdata(run, f, name);
              fclose(f);
            }
            postmarkerdata(run, engine);
          },
          true);
    });
  }

  // The driver (both steps) on the loaded data.
  analysed analyse() {
    analysed a;
    FILE* f = tmpfile();
    a.out = testutil::capture([&] {
      a.err = testutil::capture(
          [&] {
            try {
              doit<true>(f, run, engine);
            } catch (const std::exception& e) {
              a.error = e.what();
            }
          },
          true);
    });
    a.file = readback(f);
    fclose(f);
    return a;
  }

  // Loads, lets `change` alter the data or the options, and analyses with
  // `threads` threads.
  template <class F>
  analysed runwith(unsigned int threads, F change) {
    load();
    change();
    run.options.threads = threads;
    return analyse();
  }
  analysed runwith(unsigned int threads) {
    return runwith(threads, [] {});
  }

  // Every thread count gives the bytes of the one-thread run, which is returned.
  template <class F>
  analysed sameforeverycount(const char* what, F change) {
    const analysed one = runwith(1, change);
    for (unsigned int t : THREADS) {
      const analysed many = runwith(t, change);
      EXPECT_TRUE(many.file == one.file) << what << ": output file with " << t << " threads";
      EXPECT_EQ(many.out, one.out) << what << ": standard output with " << t << " threads";
      EXPECT_EQ(many.err, one.err) << what << ": standard error with " << t << " threads";
      EXPECT_EQ(many.error, one.error) << what << ": failure with " << t << " threads";
    }
    return one;
  }
};

crosses::options fourchromosomes() {
  crosses::options o;
  o.chromosomes = 4;
  o.minmarkers = 3;
  o.maxmarkers = 7;
  o.families = 3;
  o.f2 = 8;
  return o;
}

std::vector<std::string> splitlines(const std::string& text) {
  std::vector<std::string> v;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size() - 1;
    v.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return v;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The lines of standard output that are log-likelihood lines.
bool lllike(const std::string& l) { return l.find(",000: ") != std::string::npos; }

class Threads : public threadrun {};

TEST_F(Threads, EveryThreadCountWritesTheBytesOfOneThread) {
  crosses::cross c = crosses::simulate(41, fourchromosomes());
  c.families[1][8].typed = false;  // an F2 without genotypes is left out
  write(c);
  const analysed plain = sameforeverycount("plain", [] {});
  ASSERT_EQ(plain.error, "");
  const crosses::output out = crosses::parseoutput(plain.file);
  EXPECT_EQ(out.n, 23);
  EXPECT_EQ(out.k, 4);
  EXPECT_EQ((int)crosses::parsells(plain.out).size(), 4 * 23);

  // Individuals of generation level below 2 get a second shift mode and the
  // tables of its slot.
  const analysed twomodes = sameforeverycount("two shift modes", [&] {
    for (size_t j = 0; j < run.dous.size(); j += 3) run.dous[j]->crossgen = 1;
  });
  ASSERT_EQ(twomodes.error, "");
  EXPECT_NE(twomodes.out, plain.out);

  // An individual listed twice, next to itself and far from itself.
  const analysed twice = sameforeverycount("listed twice", [&] {
    run.dous.insert(run.dous.begin() + 1, run.dous[0]);
    run.dous.push_back(run.dous[0]);
  });
  EXPECT_EQ(crosses::parseoutput(twice.file).n, 25);
}

TEST_F(Threads, LongChromosomeWarningsComeInTheOrderOfOneThread) {
  // Chromosomes of at least 6 x 24 cM at 0.1 cM per step: more than 1,390
  // lines per record, so that each further line draws a warning.
  crosses::options o;
  o.chromosomes = 2;
  o.minmarkers = o.maxmarkers = 7;
  o.mingap = 24;
  o.maxgap = 30;
  o.step = 0.1;
  o.families = 1;
  o.f2 = 6;
  write(crosses::simulate(7, o));
  const analysed one = sameforeverycount("long chromosomes", [] {});
  ASSERT_EQ(one.error, "");
  int warnings = 0;
  std::string first;
  for (const std::string& l : splitlines(one.out)) {
    int j = 0, len = 0;
    char tail;
    if (sscanf(l.c_str(), "%d\t%d%c", &j, &len, &tail) == 3 && tail == '\n') {
      if (warnings++ == 0) first = l;
    }
  }
  EXPECT_GT(warnings, 2 * 6 * 40);
  // The first warning of the first record: the length after 1,389 lines.
  EXPECT_EQ(first, "0\t50004\n");
}

TEST_F(Threads, AFailedAnalysisShowsTheConsoleOfOneThreadUpToIt) {
  write(crosses::simulate(41, fourchromosomes()));
  const analysed plain = runwith(1);
  ASSERT_EQ(plain.error, "");
  // A map whose recombination table ends inside chromosome 3: the walks of
  // its first individual fail with an internal error, while the workers have
  // long begun the individuals after it.
  const analysed failed = sameforeverycount("failure on chromosome 3", [&] {
    run.actrec[0].resize(run.chromstarts[2] + 1);
    run.actrec[1].resize(run.chromstarts[2] + 1);
  });
  EXPECT_NE(failed.error.find("lies outside the map"), std::string::npos) << failed.error;
  // Standard output holds what chromosomes 1 and 2 wrote, and the line of
  // chromosome 3.
  const size_t third = plain.out.find("Chromosome 3\n");
  ASSERT_NE(third, std::string::npos);
  EXPECT_EQ(failed.out, plain.out.substr(0, third + 13));
  // The file holds the records of chromosomes 1 and 2 and the line of 3.
  const size_t line3 = plain.file.find("\n3 ");
  ASSERT_NE(line3, std::string::npos);
  const size_t end3 = plain.file.find('\n', line3 + 1);
  EXPECT_EQ(failed.file, plain.file.substr(0, end3 + 1));
}

TEST_F(Threads, RefusedLineCodesWriteNothingForAnyThreadCount) {
  crosses::cross c = crosses::simulate(41, fourchromosomes());
  c.families[2][0].line = 7;  // a founder of the third family
  write(c);
  const analysed one = sameforeverycount("line code 7", [] {});
  EXPECT_EQ(one.file, "");
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.error,
            "ped.txt, line " + std::to_string(2 * (8 + 6 + 1) + 8) + ": the grandparents of individual " +
                std::to_string(c.families[2][6].id) +
                " do not name founder lines 1 and 2: " + std::to_string(c.families[2][0].id) +
                " (line code 7 on line " + std::to_string(2 * (8 + 6 + 1) + 2) + ")");
}

// The sections of an output file: the header, then the chromosome line and
// records of each chromosome; of standard output, the lines from "Chromosome
// c" to "Printing output" of each chromosome.
struct sections {
  std::string header;
  std::vector<std::string> file, console;
};

sections split(const analysed& a, int n) {
  sections s;
  const std::vector<std::string> lines = splitlines(a.file);
  size_t i = 0;
  if (i < lines.size()) s.header = lines[i++];
  while (i < lines.size()) {
    std::string part = lines[i++];
    for (int r = 0; r < n; r++) {
      part += lines[i++];  // the id
      while (i < lines.size() && lines[i] != "\n") part += lines[i++];
      part += lines[i++];  // the empty line
    }
    s.file.push_back(part);
  }
  std::string part;
  for (const std::string& l : splitlines(a.out)) {
    part += l;
    if (l == "Printing output\n") {
      s.console.push_back(part);
      part.clear();
    }
  }
  return s;
}

TEST_F(Threads, EachSetOfChromosomesGivesTheSectionsOfAWholeRun) {
  write(crosses::simulate(41, fourchromosomes()));
  const analysed whole = runwith(1);
  ASSERT_EQ(whole.error, "");
  const int n = crosses::parseoutput(whole.file).n;
  const sections all = split(whole, n);
  ASSERT_EQ(all.file.size(), 4u);
  ASSERT_EQ(all.console.size(), 4u);
  ASSERT_EQ(all.header, std::to_string(n) + " 4\n");
  for (int mask = 1; mask < 16; mask++) {
    std::vector<int> chosen;
    std::string file, console;
    for (int c = 1; c <= 4; c++) {
      if (!(mask & (1 << (c - 1)))) continue;
      chosen.push_back(c);
      file += all.file[c - 1];
      console += all.console[c - 1];
    }
    file = std::to_string(n) + " " + std::to_string(chosen.size()) + "\n" + file;
    const analysed some = runwith(1 + mask % 4, [&] { run.options.chromosomes = chosen; });
    EXPECT_EQ(some.error, "") << "mask " << mask;
    EXPECT_TRUE(some.file == file) << "chromosome set " << mask;
    EXPECT_EQ(some.out, console) << "chromosome set " << mask;
    EXPECT_EQ(some.err, "") << "chromosome set " << mask;
  }
}

TEST_F(Threads, ChromosomeNumbersThatTheMapDoesNotHaveAreRefusedBeforeAnything) {
  write(crosses::simulate(41, fourchromosomes()));
  struct {
    std::vector<int> chosen;
    const char* says;
  } cases[] = {
      {{5}, "there is no chromosome 5 to analyse: the map has 4 chromosomes"},
      {{0}, "there is no chromosome 0 to analyse: the map has 4 chromosomes"},
      {{-2, 1}, "there is no chromosome -2 to analyse: the map has 4 chromosomes"},
      {{2, 4, 9}, "there is no chromosome 9 to analyse: the map has 4 chromosomes"},
  };
  for (auto& c : cases) {
    const analysed a = runwith(0, [&] { run.options.chromosomes = c.chosen; });
    EXPECT_EQ(a.error, c.says);
    EXPECT_EQ(a.file, "");
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, "");
  }
  // The numbers may come in any order and twice.
  const analysed sorted = runwith(3, [&] { run.options.chromosomes = {1, 3}; });
  const analysed mixed = runwith(3, [&] { run.options.chromosomes = {3, 1, 3}; });
  EXPECT_EQ(sorted.error, "");
  EXPECT_TRUE(mixed == sorted);
}

// Records the reports of the analysis, and the threads they come from.
struct recorder : progresssink {
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  void chromosome(int c, int index, int count, long long individuals) override {
    calls.push_back("chromosome " + std::to_string(c) + " " + std::to_string(index) + "/" +
                    std::to_string(count) + " " + std::to_string(individuals));
    threads.push_back(std::this_thread::get_id());
  }
  void individualdone() override {
    calls.push_back("done");
    threads.push_back(std::this_thread::get_id());
  }
};

TEST_F(Threads, QuietLeavesOutTheLogLikelihoodsAndProgressComesInOrderFromTheWriter) {
  write(crosses::simulate(41, fourchromosomes()));
  const analysed loud = runwith(1);
  std::string expect;
  for (const std::string& l : splitlines(loud.out))
    if (!lllike(l)) expect += l;
  EXPECT_EQ(occurrences(loud.out, ",000: "), 4 * 24);
  for (unsigned int t : {1u, 2u, 7u}) {
    recorder r;
    const analysed quiet = runwith(t, [&] {
      run.options.quiet = true;
      run.options.progress = &r;
      run.options.chromosomes = {2, 4};
    });
    // Only chromosomes 2 and 4, without their log-likelihood lines.
    std::string kept;
    bool on = false;
    for (const std::string& l : splitlines(expect)) {
      if (l.rfind("Chromosome ", 0) == 0) on = l == "Chromosome 2\n" || l == "Chromosome 4\n";
      if (on) kept += l;
    }
    EXPECT_EQ(quiet.out, kept) << t << " threads";
    EXPECT_EQ(quiet.error, "");
    std::vector<std::string> calls{"chromosome 2 1/2 24"};
    for (int i = 0; i < 24; i++) calls.push_back("done");
    calls.push_back("chromosome 4 2/2 24");
    for (int i = 0; i < 24; i++) calls.push_back("done");
    EXPECT_EQ(r.calls, calls) << t << " threads";
    for (const std::thread::id& id : r.threads) EXPECT_EQ(id, std::this_thread::get_id());
  }
}

}  // namespace
