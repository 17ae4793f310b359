// The scanner under the readers: block reads give what reading character by
// character gave, across the ends of the blocks; a pipe is read as far as
// the read at hand needs and no further; a byte order mark is skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "input/scanner.h"
#include "testutil.h"

namespace {

constexpr size_t BLOCKSIZE = 1 << 20;  // the size of the scanner's block reads

// What a read gave, with the line counts after it.
struct token {
  scanner::result r;
  long value;  // the int read, or the double times 1000
  long line, lastline;
  bool operator==(const token& o) const {
    return r == o.r && value == o.value && line == o.line && lastline == o.lastline;
  }
};

std::ostream& operator<<(std::ostream& os, const token& t) {
  return os << "{" << t.r << ", " << t.value << ", line " << t.line << ", last " << t.lastline
            << "}";
}

// Reads `text` as `plan` says, one letter per read: i an int, d a double, l a
// line of at most 254 characters (its length is the value).
std::vector<token> scan(const std::string& text, const std::string& plan) {
  FILE* f = testutil::stream(text);
  scanner sc(f, "t");
  std::vector<token> got;
  for (char what : plan) {
    token t{scanner::ok, 0, 0, 0};
    if (what == 'i') {
      int v = 0;
      t.r = sc.readint(v);
      t.value = v;
    } else if (what == 'd') {
      double v = 0;
      t.r = sc.readdouble(v);
      t.value = (long)(v * 1000);
    } else {
      char buf[255];
      t.r = sc.readline(buf, sizeof buf) ? scanner::ok : scanner::eof;
      t.value = (long)strlen(buf);
    }
    t.line = sc.line();
    t.lastline = sc.lastline();
    got.push_back(t);
  }
  fclose(f);
  return got;
}

}  // namespace

TEST(Scanner, ReadsAcrossTheEndsOfItsBlocksAsWithinThem) {
  // The same short text is read at the start of a stream and again behind
  // padding that puts the block end at every place of it: before a sign,
  // between a sign and its digits, inside a number, before a line end, inside
  // a real number that is given back in part ("12.5e-x" takes "12.5"),
  // unsigned numbers of up to nine digits and more.
  const std::string text = "-17 +3\n2147483647 -x\n12.5e-x 4\nab 7\n5 123456789 0012 1234567890\n";
  const std::string plan = "iiiildililiiii";
  const std::vector<token> alone = scan(text, plan);
  ASSERT_EQ(alone.size(), plan.size());
  EXPECT_EQ(alone[0], (token{scanner::ok, -17, 1, 1}));
  EXPECT_EQ(alone[1], (token{scanner::ok, 3, 1, 1}));
  EXPECT_EQ(alone[2], (token{scanner::ok, 2147483647, 2, 2}));
  EXPECT_EQ(alone[3], (token{scanner::nonumber, 0, 2, 2}));  // the sign is taken, "x" stays
  EXPECT_EQ(alone[4], (token{scanner::ok, 2, 3, 2}));        // the line piece "x\n"
  EXPECT_EQ(alone[5], (token{scanner::ok, 12500, 3, 3}));
  EXPECT_EQ(alone[6], (token{scanner::nonumber, 0, 3, 3}));  // "e" is no number
  EXPECT_EQ(alone[7], (token{scanner::ok, 6, 4, 3}));        // the line piece "e-x 4\n"
  EXPECT_EQ(alone[8], (token{scanner::nonumber, 0, 4, 4}));
  EXPECT_EQ(alone[9], (token{scanner::ok, 5, 5, 4}));  // the line piece "ab 7\n"
  EXPECT_EQ(alone[10], (token{scanner::ok, 5, 5, 5}));
  EXPECT_EQ(alone[11], (token{scanner::ok, 123456789, 5, 5}));
  EXPECT_EQ(alone[12], (token{scanner::ok, 12, 5, 5}));
  EXPECT_EQ(alone[13], (token{scanner::ok, 1234567890, 5, 5}));
  for (size_t cut = 0; cut <= text.size(); cut++) {
    // Padding of white space and one line end, so that the block ends `cut`
    // characters into the text.
    const std::string pad = "\n" + std::string(BLOCKSIZE - cut - 1, ' ');
    std::vector<token> behind = scan(pad + text, plan);
    for (auto& t : behind) {
      t.line -= 1;
      if (t.lastline) t.lastline -= 1;
    }
    EXPECT_EQ(behind, alone) << "block end " << cut << " characters into the text";
  }
}

namespace {

// Numbers of every width up to 10 digits, signs, line ends: 3 MB.
std::string manynumbers(std::vector<long>& want) {
  std::string text;
  long x = 1;
  for (int i = 0; text.size() < 3 * BLOCKSIZE; i++) {
    x = (x * 48271) % 2147483647;
    const long v = (i % 3 == 0 ? -1 : 1) * (x >> (i % 31));
    want.push_back(v);
    text += std::to_string(v) + (i % 7 == 0 ? "\n" : " ");
  }
  return text;
}

void readsall(FILE* f, const std::string& text, const std::vector<long>& want) {
  scanner sc(f, "t");
  std::vector<long> got;
  int v;
  while (sc.readint(v) == scanner::ok) got.push_back(v);
  EXPECT_EQ(got, want);
  EXPECT_EQ(sc.line(), (long)std::count(text.begin(), text.end(), '\n') + 1);
}

}  // namespace

TEST(Scanner, ReadsAStreamOfManyBlocksCompletely) {
  std::vector<long> want;
  const std::string text = manynumbers(want);
  {
    SCOPED_TRACE("a file");
    FILE* f = testutil::stream(text);
    readsall(f, text, want);
    fclose(f);
  }
  {
    // Without a descriptor, and so of unknown size: the blocks grow.
    SCOPED_TRACE("a stream in memory");
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    readsall(f, text, want);
    fclose(f);
  }
  {
    SCOPED_TRACE("a pipe");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fds[1], text.data() + at, std::min<size_t>(100000, text.size() - at));
        if (n <= 0) break;
        at += (size_t)n;
      }
      close(fds[1]);
    });
    FILE* f = fdopen(fds[0], "r");
    readsall(f, text, want);
    writer.join();
    fclose(f);
  }
}

TEST(Scanner, OverflowIsReportedWithItsLineAlsoAtTheEndOfABlock) {
  for (size_t cut : {0ul, 3ul, 11ul}) {
    const std::string text = "\n" + std::string(BLOCKSIZE - cut - 1, ' ') + "99999999999\n1\n";
    FILE* f = testutil::stream(text);
    scanner sc(f, "t");
    int v;
    try {
      sc.readint(v);
      ADD_FAILURE() << "no refusal";
    } catch (const inputerror& e) {
      EXPECT_STREQ(e.what(), "t, line 2: the number 99999999999 does not fit in a 32-bit integer")
          << cut;
    }
    fclose(f);
  }
}

TEST(Scanner, SkipsAByteOrderMarkAtTheStartOnly) {
  struct {
    std::string text;
    std::vector<token> want;
  } cases[] = {
      {"\xEF\xBB\xBF" "12 3", {{scanner::ok, 12, 1, 1}, {scanner::ok, 3, 1, 1}}},
      {"\xEF\xBB\xBF", {{scanner::eof, 0, 1, 0}, {scanner::eof, 0, 1, 0}}},
      {"\xEF\xBB\xBF\n5", {{scanner::ok, 5, 2, 2}, {scanner::eof, 0, 2, 2}}},
      // Not at the start, or only a part of one: text like any other.
      {"1 \xEF\xBB\xBF" "2", {{scanner::ok, 1, 1, 1}, {scanner::nonumber, 0, 1, 1}}},
      {"\xEF\xBB" "7", {{scanner::nonumber, 0, 1, 1}, {scanner::nonumber, 0, 1, 1}}},
  };
  for (auto& c : cases) EXPECT_EQ(scan(c.text, "ii"), c.want) << c.text;
}

namespace {

// A pipe whose reading end a scanner reads in a thread of its own; the test
// writes into it piece by piece.
struct pipescan {
  int fds[2];
  FILE* in;
  pipescan() {
    if (pipe(fds) != 0) abort();
    in = fdopen(fds[0], "r");
  }
  ~pipescan() {
    if (fds[1] >= 0) close(fds[1]);
    fclose(in);
  }
  void write(const std::string& s) { ASSERT_EQ(::write(fds[1], s.data(), s.size()), (ssize_t)s.size()); }
  // Waits for `f` to finish; when it is still waiting for input after some
  // seconds (it reads more than it needs), the pipe is closed to end it.
  template <class T>
  bool finishes(std::future<T>& f) {
    if (f.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    close(fds[1]);
    fds[1] = -1;
    f.wait();
    return false;
  }
};

}  // namespace

TEST(Scanner, ReadsAPipeNoFurtherThanTheReadAtHandNeeds) {
  pipescan p;
  scanner sc(p.in, "standard input");
  // The byte order mark comes in two pieces, the first answer after it.
  p.write("\xEF\xBB");
  p.write("\xBF" "0.5\n");
  double step = 0;
  auto r1 = std::async(std::launch::async, [&] { return sc.readdouble(step); });
  ASSERT_TRUE(p.finishes(r1)) << "the read of the step waited for more input";
  EXPECT_EQ(r1.get(), scanner::ok);
  EXPECT_EQ(step, 0.5);

  p.write("2\n");
  int sexes = 0;
  auto r2 = std::async(std::launch::async, [&] { return sc.readint(sexes); });
  ASSERT_TRUE(p.finishes(r2)) << "the read of the number of sexes waited for more input";
  EXPECT_EQ(r2.get(), scanner::ok);
  EXPECT_EQ(sexes, 2);

  char rest[255];
  auto r3 = std::async(std::launch::async, [&] { return sc.readline(rest, sizeof rest); });
  ASSERT_TRUE(p.finishes(r3)) << "the rest of the line waited for more input";
  EXPECT_TRUE(r3.get());
  EXPECT_STREQ(rest, "\n");

  p.write("map.txt\n");
  char name[255];
  auto r4 = std::async(std::launch::async, [&] { return sc.readline(name, sizeof name); });
  ASSERT_TRUE(p.finishes(r4)) << "the file name waited for more input";
  EXPECT_TRUE(r4.get());
  EXPECT_STREQ(name, "map.txt\n");
  EXPECT_EQ(sc.line(), 4);
}

TEST(Scanner, AFailedReadIsRefusedNotTakenForTheEnd) {
  testutil::tempdir dir;
  FILE* f = fopen(dir.path.c_str(), "r");  // a directory opens, but cannot be read
  ASSERT_NE(f, nullptr);
  scanner sc(f, "adir");
  int v;
  try {
    sc.readint(v);
    ADD_FAILURE() << "no refusal";
  } catch (const inputerror& e) {
    EXPECT_STREQ(e.what(), "adir, line 1: the file cannot be read: Is a directory");
  }
  EXPECT_TRUE(sc.readfailed());
  fclose(f);
}
