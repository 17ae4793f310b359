// originprob-merge: the pieces of a whole output, merged, are the whole output
// byte for byte, however it was cut; and the refusals of pieces that do not
// belong together, of damaged files and of mistakes on the command line.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "programs/runtool.h"
#include "testutil.h"

namespace {

// An output file cut into its chromosome sections by plain line counting:
// the header "n k", then per chromosome its line and n records, each an
// identity line, position lines and an empty line.
struct sections {
  int n = 0;
  std::vector<std::string> parts;
};

sections cut(const std::string& text) {
  sections s;
  int k = 0;
  size_t at = text.find('\n') + 1;
  EXPECT_EQ(sscanf(text.c_str(), "%d %d", &s.n, &k), 2);
  auto line = [&]() {
    const size_t end = text.find('\n', at);
    const std::string l = text.substr(at, end - at);
    at = end + 1;
    return l;
  };
  for (int c = 0; c < k; c++) {
    const size_t begin = at;
    line();
    for (int r = 0; r < s.n; r++) {
      line();
      while (!line().empty()) {
      }
    }
    s.parts.push_back(text.substr(begin, at - begin));
  }
  EXPECT_EQ(at, text.size());
  return s;
}

// The file that a run on the chromosomes `which` (indices into the whole map) writes.
std::string piece(const sections& s, const std::vector<int>& which) {
  std::string text = std::to_string(s.n) + " " + std::to_string(which.size()) + "\n";
  for (int i : which) text += s.parts[(size_t)i];
  return text;
}

// Every way to split {0, ..., k-1} into non-empty groups, each group in
// ascending order.
std::vector<std::vector<std::vector<int>>> partitions(int k) {
  std::vector<std::vector<std::vector<int>>> all;
  std::vector<int> group(k, 0);  // restricted growth string
  for (;;) {
    int groups = 0;
    for (int g : group) groups = std::max(groups, g + 1);
    std::vector<std::vector<int>> p((size_t)groups);
    for (int i = 0; i < k; i++) p[(size_t)group[(size_t)i]].push_back(i);
    all.push_back(p);
    int i = k - 1;
    for (; i > 0; i--) {
      int top = 0;
      for (int j = 0; j < i; j++) top = std::max(top, group[(size_t)j]);
      if (group[(size_t)i] <= top) {
        group[(size_t)i]++;
        for (int j = i + 1; j < k; j++) group[(size_t)j] = 0;
        break;
      }
    }
    if (i == 0) break;
  }
  return all;
}

TEST(MergeTool, SplitsOfAWholeOutputMergeBackToItByteForByte) {
  // Whole runs of the golden crosses: 4 chromosomes and 3 individuals, 2 and
  // 20, 3 and 24.
  for (const char* name : {"inbred66", "example", "outbred2s"}) {
    SCOPED_TRACE(name);
    const std::string whole = testutil::slurp(std::string(TESTDATA_DIR "/golden/") + name + "/expected.output");
    const sections s = cut(whole);
    ASSERT_GE(s.parts.size(), 2u);
    const auto splits = partitions((int)s.parts.size());
    EXPECT_EQ(splits.size(), s.parts.size() == 4 ? 15u : s.parts.size() == 3 ? 5u : 2u);
    for (const auto& split : splits) {
      testutil::tempdir dir;
      std::string args, label;
      // The pieces are named in reverse order: the merge sorts by chromosome.
      for (size_t g = split.size(); g-- > 0;) {
        std::string file = "piece";
        for (int c : split[g]) {
          file += '-';
          file += std::to_string(c + 1);
        }
        dir.write(file, piece(s, split[g]));
        args += file + " ";
        label += file + " ";
      }
      SCOPED_TRACE(label);
      const toolresult r = runtool(ORIGINPROB_MERGE_BIN, args + "-o merged.out", dir);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(testutil::slurp(dir.file("merged.out")), whole);
    }
  }
}

// Pieces of some chromosomes merge to the file of a run on just those.
TEST(MergeTool, PiecesOfSomeChromosomesMergeToTheirJointFile) {
  const sections s = cut(testutil::slurp(TESTDATA_DIR "/golden/inbred66/expected.output"));
  ASSERT_EQ(s.parts.size(), 4u);
  struct somecase {
    std::vector<std::vector<int>> pieces;
    std::vector<int> all;
  } cases[] = {
      {{{3}, {1}}, {1, 3}},
      {{{2}}, {2}},
      {{{0, 3}, {2}}, {0, 2, 3}},
      {{{1, 2}}, {1, 2}},
  };
  for (const somecase& c : cases) {
    testutil::tempdir dir;
    std::string args;
    for (size_t i = 0; i < c.pieces.size(); i++) {
      const std::string name = std::string("p") + std::to_string(i);
      dir.write(name, piece(s, c.pieces[i]));
      args += name + " ";
    }
    SCOPED_TRACE(args);
    dir.write("merged.out", "an older file\n");
    const toolresult r = runtool(ORIGINPROB_MERGE_BIN, args + "--output merged.out", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testutil::slurp(dir.file("merged.out")), piece(s, c.all));
  }
}

// Sections are copied as they stand; the header is written anew.
TEST(MergeTool, CopiesEverySectionExactly) {
  testutil::tempdir dir;
  // Numbers the program does not write (more digits, no padding), a record
  // without probabilities, Windows line ends and blank lines at the end.
  dir.write("a", "2 1\n4 1\n7\n0.5\t0.25\t0.125\t0.125\n1.0\t0\t0\t0\n\n9\n\n");
  dir.write("b", "2 2\r\n2 0\r\n7\r\n\r\n9\r\n\r\n6 0\r\n7\r\n\r\n9\r\n\t\r\n\r\n\n");
  dir.write("c", "2 0\n");
  const toolresult r = runtool(ORIGINPROB_MERGE_BIN, "a b c -o m", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testutil::slurp(dir.file("m")),
            "2 3\n"
            "2 0\r\n7\r\n\r\n9\r\n\r\n"
            "4 1\n7\n0.5\t0.25\t0.125\t0.125\n1.0\t0\t0\t0\n\n9\n\n"
            "6 0\r\n7\r\n\r\n9\r\n\t\r\n");
  // No chromosome at all: just the header.
  const toolresult none = runtool(ORIGINPROB_MERGE_BIN, "c -o none", dir);
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(testutil::slurp(dir.file("none")), "2 0\n");
}

// A file whose last line has no line end (the empty line that closes its last
// record holding blanks or a lone CR, a chromosome line without records) is
// merged into a file that the tools read: that line is written as the
// program writes it, whichever place its section takes.
TEST(MergeTool, EndsEverySectionOnALineEnd) {
  const std::string first = "2 1\n1 0\n7\n0.5\t0.5\t0\t0\n\n8\n1\t0\t0\t0\n\n";
  const std::string canonical = "2 0\n7\n0\t0\t0\t1\n\n8\n0\t0\t1\t0\n\n";
  const std::string body = "2 0\n7\n0\t0\t0\t1\n\n8\n0\t0\t1\t0\n";
  for (const std::string& ending : {std::string("  "), std::string("\t"), std::string("\r"),
                                    std::string(" \r")}) {
    SCOPED_TRACE("closing line \"" + ending + "\"");
    testutil::tempdir dir;
    dir.write("a", first);
    dir.write("b", "2 1\n" + body + ending);
    for (const char* order : {"a b", "b a"}) {
      SCOPED_TRACE(order);
      const toolresult r = runtool(ORIGINPROB_MERGE_BIN, std::string(order) + " -o m", dir);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(testutil::slurp(dir.file("m")), "2 2\n" + first.substr(4) + canonical);
      const toolresult csv = runtool(ORIGINPROB_CSV_BIN, "m", dir);
      EXPECT_EQ(csv.status, 0) << csv.err;
    }
  }
  // A chromosome without records, its line the last of its file.
  testutil::tempdir dir;
  dir.write("a", "0 1\n1 5\n");
  dir.write("b", "0 1\n2 7\r");
  const toolresult r = runtool(ORIGINPROB_MERGE_BIN, "b a -o m", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testutil::slurp(dir.file("m")), "0 2\n1 5\n2 7\n");
}

// A merged file that is new gets the permissions that the program's own
// output files get; one that is replaced keeps its own.
TEST(MergeTool, WritesTheMergedFileWithTheUsualPermissions) {
  testutil::tempdir dir;
  dir.write("a", "1 1\n1 0\n5\n\n");
  dir.write("kept", "old\n");
  ASSERT_EQ(chmod(dir.file("kept").c_str(), 0604), 0);
  const mode_t saved = umask(027);
  const toolresult r1 = runtool(ORIGINPROB_MERGE_BIN, "a -o new", dir);
  const toolresult r2 = runtool(ORIGINPROB_MERGE_BIN, "a -o kept", dir);
  umask(saved);
  ASSERT_EQ(r1.status, 0) << r1.err;
  ASSERT_EQ(r2.status, 0) << r2.err;
  struct stat st;
  ASSERT_EQ(stat(dir.file("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(dir.file("kept").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(testutil::slurp(dir.file("kept")), "1 1\n1 0\n5\n\n");
}

// Every refusal: its status, its message (one line, naming the file and the
// line, or the option), and no merged file (an existing one as it was).
TEST(MergeTool, RefusesPiecesThatDoNotBelongTogether) {
  testutil::tempdir dir;
  dir.write("a", "2 1\n1 0\n7\n\n8\n\n");
  dir.write("b", "2 1\n2 0\n8\n\n7\n\n");         // another order
  dir.write("c", "1 1\n3 0\n7\n\n");              // another number of records
  dir.write("d", "2 2\n1 4\n7\n\n8\n\n4 0\n7\n\n8\n\n");  // chromosome 1 again
  dir.write("e", "2 1\n5 0\n7\n\n");              // damaged: a record short
  dir.write("f", "2 2\n5 0\n7\n\n8\n\n3 0\n7\n\n8\n\n");  // damaged: out of order
  dir.write("g", "2 1\n6 0\n7\n\n9\n\n");         // another individual
  dir.write("empty", "2 0\n");
  dir.write("old.out", "old\n");
  ASSERT_EQ(symlink("a", dir.file("link-to-a").c_str()), 0);
  ASSERT_EQ(link(dir.file("a").c_str(), dir.file("hard-a").c_str()), 0);
  struct refusal {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"a b -o m.out", 1,
       "originprob-merge: b, line 3: record 1 of chromosome 2 is individual 8, but record 1 of chromosome 1 in a "
       "(line 3) is individual 7; the files to merge must list the same individuals in the same order\n"},
      {"empty a g -o m.out", 1,
       "originprob-merge: g, line 5: record 2 of chromosome 6 is individual 9, but record 2 of chromosome 1 in a "
       "(line 5) is individual 8; the files to merge must list the same individuals in the same order\n"},
      {"a c -o m.out", 1,
       "originprob-merge: c, line 1: 1 records per chromosome, but a has 2; the files to merge must hold the same "
       "individuals\n"},
      {"a d -o m.out", 1,
       "originprob-merge: d, line 2: chromosome 1 is also in a (line 2); every chromosome may stand in one of the "
       "files to merge only\n"},
      {"a a -o m.out", 2,
       "originprob-merge: \"a\" is named twice; every file to merge is named once (see originprob-merge --help)\n"},
      {"empty a ./hard-a -o m.out", 2,
       "originprob-merge: \"a\" and \"./hard-a\" are the same file, named twice; every file to merge is named "
       "once (see originprob-merge --help)\n"},
      {"a e -o m.out", 1,
       "originprob-merge: e, end of file after line 4: chromosome 5 has 1 of the 2 records that the header "
       "announces\n"},
      {"f a -o m.out", 1,
       "originprob-merge: f, line 7: chromosome 3 follows chromosome 5; the chromosomes of a file stand in "
       "ascending order of their numbers\n"},
      {"a missing -o m.out", 1,
       "originprob-merge: cannot open output file \"missing\": " + std::string(strerror(ENOENT)) + "\n"},
      {"a . -o m.out", 1, "originprob-merge: .: reading failed: " + std::string(strerror(EISDIR)) + "\n"},
      {"a -o nodir/m.out", 1,
       "originprob-merge: cannot open output file \"nodir/m.out\": " + std::string(strerror(ENOENT)) + "\n"},
      {"a b -o old.out", 1, ""},
      {"a -o /dev/full", 1, "originprob-merge: writing output file \"/dev/full\" failed: No space left on device\n"},
      {"a d -o a", 2,
       "originprob-merge: -o \"a\" is the input \"a\"; the merged file needs a name of its own (see "
       "originprob-merge --help)\n"},
      {"empty a -o link-to-a", 2,
       "originprob-merge: -o \"link-to-a\" is the input \"a\"; the merged file needs a name of its own (see "
       "originprob-merge --help)\n"},
      {"empty a --output ./hard-a", 2,
       "originprob-merge: -o \"./hard-a\" is the input \"a\"; the merged file needs a name of its own (see "
       "originprob-merge --help)\n"},
      {"-o m.out", 2, "originprob-merge: OUTPUT is required (see originprob-merge --help)\n"},
      {"a", 2, "originprob-merge: --output is required (see originprob-merge --help)\n"},
      {"a -o", 2, "originprob-merge: --output: 1 required TEXT missing (see originprob-merge --help)\n"},
      {"a -o m.out -o n.out", 2,
       "originprob-merge: --output: At Most 1 required but received 2 (see originprob-merge --help)\n"},
      {"a --bogus -o m.out", 2,
       "originprob-merge: The following argument was not expected: --bogus (see originprob-merge --help)\n"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.args);
    const toolresult r = runtool(ORIGINPROB_MERGE_BIN, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    if (!c.message.empty()) {
      EXPECT_EQ(r.err, c.message);
    } else {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(testutil::slurp(dir.file("m.out")).size()) << "a merged file was written";
    EXPECT_EQ(testutil::slurp(dir.file("old.out")), "old\n");
    EXPECT_EQ(testutil::slurp(dir.file("a")), "2 1\n1 0\n7\n\n8\n\n");
  }
  // Nothing but the inputs is left in the folder (no temporary file, no m.out).
  const toolresult ls = runtool("/bin/sh", "-c 'ls -A | grep -vx -e .out -e .err'", dir);
  EXPECT_EQ(ls.out, "a\nb\nc\nd\ne\nempty\nf\ng\nhard-a\nlink-to-a\nold.out\n");
}

TEST(MergeTool, HelpNamesTheOptions) {
  testutil::tempdir dir;
  const toolresult r = runtool(ORIGINPROB_MERGE_BIN, "--help", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* word : {"Usage: originprob-merge [OPTIONS] OUTPUT...", "-o,--output", "-h,--help", "Exit status"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
