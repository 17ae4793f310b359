// The run record beside a command-line run's output: what it holds (the
// inputs' digests against sha256sum), that the dialogue writes none, the
// companion tools taking the step from it, and the merge's record.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runargs.h"
#include "runtool.h"
#include "testutil.h"

namespace {

using mainutil::lines;
using mainutil::runargs;

// The example cross copied into a fresh folder.
struct example {
  testutil::tempdir dir;
  example() {
    for (const char* f : {"map.txt", "pedigree.txt", "markerdata.txt", "phenotypes.csv"})
      dir.write(f, testutil::slurp(std::string(SOURCE_DIR "/examples/") + f));
  }
  // Gives the options in a fixed order, with `more` last, so the position of an argument in the
  // recorded command line can be counted. File names are bare because runargs changes into the
  // folder first; the record then holds "map.txt" and not a full path.
  testutil::runresult run(const std::string& output, const std::string& step, const std::vector<std::string>& more = {}) {
    std::vector<std::string> a = {"--map", "map.txt", "--pedigree", "pedigree.txt", "--genotypes", "markerdata.txt",
                                  "--output", output, "--step", step};
    a.insert(a.end(), more.begin(), more.end());
    return runargs(dir.path, a);
  }
  bool exists(const std::string& f) const { return access(dir.file(f).c_str(), F_OK) == 0; }
};

// Takes the first 64 characters the tool prints, which are the hex digest; the 65th byte of the
// buffer stays zero and ends the string. The result is "" when the pipe fails or gives fewer
// characters, as for a file that is absent. The path stands in single quotes, so it must not
// contain one.
std::string sha256sum(const std::string& path) {
  FILE* p = popen(("sha256sum '" + path + "'").c_str(), "r");
  char digest[65] = {0};
  const bool read = p && fread(digest, 1, 64, p) == 64;
  if (p) pclose(p);
  return read ? std::string(digest) : std::string();
}

// A member of a JSON object by python3's parser, as JSON text; "" without python3.
std::string member(const std::string& file, const std::string& path) {
  // `path` goes to the shell unquoted on purpose: its words become separate arguments, each going
  // one level deeper. "inputs 0 sha256" reads v["inputs"][0]["sha256"], a word being turned into a
  // number only where the value is a list. The program needs a real newline before `for`, which
  // Python does not accept after a semicolon. With 2>&1 the traceback for an absent key becomes
  // the result and shows up in the failed comparison.
  const std::string cmd = "python3 -c 'import json, sys; v = json.load(open(sys.argv[1]))\nfor k in sys.argv[2:]: v = "
                          "v[int(k)] if isinstance(v, list) else v[k]\nprint(json.dumps(v))' '" +
                          file + "' " + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (p) pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// True only if the interpreter starts and its json module loads; a shell that finds no python3
// returns a nonzero status too.
bool havepython() { return system("python3 -c 'import json' > /dev/null 2>&1") == 0; }

TEST(RunRecord, NamesTheSettingsTheInputsWithTheirDigestsAndTheCounts) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed to read the JSON";
  example ex;
  // The ten words given by run() come first, so these four are arguments 11 to 14, and
  // "command_line 14" below is the thread count.
  const auto r = ex.run("out.txt", "1", {"--chromosomes", "2", "--threads", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string rec = ex.dir.file("out.txt.run.json");
  // Values are compared as JSON text: strings carry their quotes, numbers and lists do not.
  const struct {
    const char* path;
    std::string value;
  } members[] = {
      {"program", "\"originprob\""},
      {"version", "\"" ORIGINPROB_VERSION "\""},
      {"command_line 1", "\"--map\""},
      {"command_line 14", "\"2\""},
      {"step", "1"},
      {"sexes", "1"},
      {"chromosomes", "[2]"},
      {"threads", "2"},
      {"inputs 0 role", "\"map\""},
      {"inputs 0 path", "\"map.txt\""},
      {"inputs 0 sha256", "\"" + sha256sum(ex.dir.file("map.txt")) + "\""},
      {"inputs 0 bytes", std::to_string(testutil::slurp(ex.dir.file("map.txt")).size())},
      {"inputs 1 role", "\"pedigree\""},
      {"inputs 1 sha256", "\"" + sha256sum(ex.dir.file("pedigree.txt")) + "\""},
      {"inputs 2 role", "\"genotypes\""},
      {"inputs 2 sha256", "\"" + sha256sum(ex.dir.file("markerdata.txt")) + "\""},
      {"inputs 2 bytes", std::to_string(testutil::slurp(ex.dir.file("markerdata.txt")).size())},
      {"f2", "20"},
      {"corrections", "4"},
      {"warnings", "0"},
  };
  for (const auto& m : members) EXPECT_EQ(member(rec, m.path), m.value) << m.path;
  // The four "Correction at" lines of the console.
  int said = 0;
  // rfind with position 0 can match only at the start of the line, so it tests for a prefix.
  for (const std::string& l : lines(r.out)) said += l.rfind("Correction at", 0) == 0 || l.rfind("Clearing", 0) == 0;
  EXPECT_EQ(said, 4);
  // The 22 includes the two quotes of the JSON text, which leaves 20 characters for the time
  // itself.
  for (const char* t : {"start", "end"}) EXPECT_EQ(member(rec, t).size(), 22u) << member(rec, t);  // "2026-...Z"
}

TEST(RunRecord, CountsTheWarningsOfTheInputsAndOfTheQc) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed to read the JSON";
  example ex;
  // Eleven of the twenty F2 (7 to 16 and 23) without genotypes: a warning of
  // the checks after reading.
  std::string data;
  for (const std::string& l : lines(testutil::slurp(ex.dir.file("markerdata.txt")))) {
    // stoi reads the number a line starts with and ignores the rest; it throws on a line that
    // starts with none.
    const int id = std::stoi(l);
    if ((id < 7 || id > 16) && id != 23) data += l + "\n";
  }
  ex.dir.write("markerdata.txt", data);
  const auto r = ex.run("out.txt", "1");
  ASSERT_EQ(r.status, 0) << r.err;
  int warnings = 0;
  for (const std::string& l : lines(r.err)) warnings += l.rfind("warning: ", 0) == 0;
  EXPECT_EQ(warnings, 1) << r.err;
  EXPECT_EQ(member(ex.dir.file("out.txt.run.json"), "warnings"), "1");
  // Twenty F2 less the eleven dropped above: the count covers those with genotypes, not those in
  // the pedigree.
  EXPECT_EQ(member(ex.dir.file("out.txt.run.json"), "f2"), "9");
}

TEST(RunRecord, NoneFromTheDialogueNorBesideAnOutputThatIsNoFile) {
  example ex;
  // No options at all starts the dialogue; the answers follow the order of prompts(), so the step
  // and the number of sexes come first.
  const auto d = runargs(ex.dir.path, {}, "1\n1\nmap.txt\npedigree.txt\nmarkerdata.txt\nout.txt\n");
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_TRUE(ex.exists("out.txt"));
  EXPECT_FALSE(ex.exists("out.txt.run.json"));
  const auto n = ex.run("/dev/null", "1");
  EXPECT_EQ(n.status, 0) << n.err;
  EXPECT_EQ(access("/dev/null.run.json", F_OK), -1);
}

TEST(RunRecord, CompanionToolsTakeTheStepFromIt) {
  example ex;
  // Step 2 and not 1, so that positions counted in grid steps differ from the real ones and the
  // EXPECT_NE below can tell them apart.
  ASSERT_EQ(ex.run("out.txt", "2").status, 0);
  const std::string record = ex.dir.file("out.txt.run.json"), away = ex.dir.file("away.json");
  const struct {
    const char* bin;
    const char* args;  // after the file
  } tools[] = {
      {ORIGINPROB_CSV_BIN, ""},
      {ORIGINPROB_PLOT_BIN, " --chromosome 2"},
      {ORIGINPROB_SCAN_BIN, " --phenotypes phenotypes.csv --trait weight"},
      {ORIGINPROB_QC_BIN, ""},
  };
  for (const auto& t : tools) {
    SCOPED_TRACE(t.bin);
    const toolresult fromrecord = runtool(t.bin, std::string("out.txt") + t.args, ex.dir);
    // Moving the record away lets the same output file be read without it, once with --step and
    // once with neither.
    ASSERT_EQ(rename(record.c_str(), away.c_str()), 0);
    const toolresult given = runtool(t.bin, std::string("out.txt") + t.args + " --step 2", ex.dir);
    const toolresult neither = runtool(t.bin, std::string("out.txt") + t.args, ex.dir);
    // Put back before the results are compared, since the next tool's first run needs it.
    ASSERT_EQ(rename(away.c_str(), record.c_str()), 0);
    EXPECT_EQ(fromrecord.status, 0) << fromrecord.err;
    EXPECT_EQ(fromrecord.err, given.err);
    EXPECT_EQ(fromrecord.out, given.out);
    EXPECT_NE(fromrecord.out, neither.out);
    // The part after the last slash; without a slash, npos + 1 wraps to 0 and the whole string is
    // kept.
    const std::string name = std::string(t.bin).substr(std::string(t.bin).rfind('/') + 1);
    EXPECT_EQ(neither.err.rfind(name + ": no --step and no run record beside \"out.txt\": positions are in grid steps\n", 0),
              0u)
        << neither.err;
  }
  // A record that is damaged is refused by name.
  ex.dir.write("out.txt.run.json", "{\"step\": 2,\n\"sexes\" 1}\n");
  const toolresult bad = runtool(ORIGINPROB_CSV_BIN, "out.txt", ex.dir);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "originprob-csv: out.txt.run.json, line 2: not a run record: the layout of a JSON object was expected\n");
  EXPECT_EQ(bad.out, "");
}

TEST(RunRecord, TheMergeWritesTheMergedFilesRecordAndRefusesOtherSteps) {
  example ex;
  ASSERT_EQ(ex.run("c1.txt", "1", {"--chromosomes", "1"}).status, 0);
  ASSERT_EQ(ex.run("c2.txt", "1", {"--chromosomes", "2"}).status, 0);
  ASSERT_EQ(ex.run("c2step2.txt", "2", {"--chromosomes", "2"}).status, 0);
  // Given in reverse order to tell two things apart: the merged record lists the chromosomes
  // sorted, as [1, 2], but keeps the inputs as given, so input 0 is c2.txt.
  const toolresult m = runtool(ORIGINPROB_MERGE_BIN, "c2.txt c1.txt -o all.txt", ex.dir);
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_TRUE(ex.exists("all.txt.run.json"));
  const toolresult csv = runtool(ORIGINPROB_CSV_BIN, "all.txt", ex.dir);
  const toolresult csvgiven = runtool(ORIGINPROB_CSV_BIN, "all.txt --step 1", ex.dir);
  EXPECT_EQ(csv.err, "");
  EXPECT_EQ(csv.out, csvgiven.out);
  // Only the JSON checks depend on python3, so the test goes on without them and is not skipped.
  if (havepython()) {
    const std::string rec = ex.dir.file("all.txt.run.json");
    EXPECT_EQ(member(rec, "program"), "\"originprob-merge\"");
    EXPECT_EQ(member(rec, "step"), "1");
    EXPECT_EQ(member(rec, "chromosomes"), "[1, 2]");
    EXPECT_EQ(member(rec, "inputs 0 path"), "\"c2.txt\"");
    EXPECT_EQ(member(rec, "inputs 0 sha256"), "\"" + sha256sum(ex.dir.file("c2.txt")) + "\"");
    // Each input's own run record is nested inside the merged one, which keeps the chromosomes of
    // the separate runs.
    EXPECT_EQ(member(rec, "inputs 0 record chromosomes"), "[2]");
    EXPECT_EQ(member(rec, "inputs 1 record chromosomes"), "[1]");
  }
  const toolresult refused = runtool(ORIGINPROB_MERGE_BIN, "c1.txt c2step2.txt -o mixed.txt", ex.dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "originprob-merge: c2step2.txt.run.json: the step of the run is 2, but c1.txt.run.json gives 1; only files "
            "of runs with the same step can be merged\n");
  // A refused merge must leave neither the output nor a record behind.
  EXPECT_FALSE(ex.exists("mixed.txt"));
  EXPECT_FALSE(ex.exists("mixed.txt.run.json"));
}

}  // namespace
