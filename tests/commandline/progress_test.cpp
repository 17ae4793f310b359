// The progress line on standard error: shown on a terminal or with
// --progress, never in the middle of other text, cleared at the end, nothing
// of it on standard output, and nothing of it without a terminal or in the
// dialogue unless asked for.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs/runargs.h"
#include "testutil.h"

using mainutil::goldenrun;
using mainutil::lines;
using mainutil::runargs;

namespace {

std::string rstrip(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What a terminal shows of `raw`: every line as the carriage returns let later
// text overwrite earlier text, without trailing spaces; `last` is what stands
// after the last line end.
std::vector<std::string> screen(const std::string& raw, std::string& last) {
  std::vector<std::string> shown;
  std::string line;
  size_t col = 0;
  for (char c : raw) {
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      shown.push_back(rstrip(line));
      line.clear();
      col = 0;
    } else {
      if (col < line.size()) line[col] = c;
      else line.push_back(c);
      col++;
    }
  }
  last = rstrip(line);
  return shown;
}

std::vector<std::string> rstripped(const std::vector<std::string>& v) {
  std::vector<std::string> r;
  for (const std::string& s : v) r.push_back(rstrip(s));
  return r;
}

// The texts the progress line showed, one per drawing, repeats of the same
// text merged: what follows a carriage return up to the next one, where no
// line end comes between.
std::vector<std::string> drawn(const std::string& raw) {
  std::vector<std::string> texts;
  size_t at = raw.find('\r');
  while (at != std::string::npos) {
    const size_t next = raw.find('\r', at + 1);
    const std::string piece = raw.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    const std::string t = rstrip(piece);
    if (piece.find('\n') == std::string::npos && !t.empty() && (texts.empty() || texts.back() != t))
      texts.push_back(t);
    at = next;
  }
  return texts;
}

// Checks standard error of a run with the progress line against that of the
// same run without it.
void checkline(const std::string& raw, const std::string& plain, const std::vector<std::string>& firsttexts) {
  std::string last;
  EXPECT_EQ(screen(raw, last), rstripped(lines(plain))) << "other text and the progress line are mixed";
  EXPECT_EQ(last, "") << "the progress line is not cleared at the end";
  const std::vector<std::string> texts = drawn(raw);
  ASSERT_GE(texts.size(), firsttexts.size()) << raw;
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + (long)firsttexts.size()), firsttexts);
}

const std::vector<std::string> READING = {"reading inbred.map", "reading inbred.ped", "reading inbred66.dat"};

// Without a terminal there is no progress line; the warning of the run shows
// that standard error is written all the same.
TEST(Progress, NoneWhenStandardErrorIsNoTerminal) {
  goldenrun g("inbred66");
  ASSERT_NE(g.err.find("warning: "), std::string::npos);
  auto r = runargs(g.dir.path, g.options());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, g.err);
  r = runargs(g.dir.path, {}, g.answertext());
  EXPECT_EQ(r.err, g.err);
}

TEST(Progress, AskedForOnAFileItNeverMixesWithOtherText) {
  goldenrun g("inbred66");
  const auto r = runargs(g.dir.path, g.options(true, {"--progress"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(g.written() == g.output);
  // Nothing on standard output.
  EXPECT_EQ(r.out, mainutil::withoutprompts(g.out));
  checkline(r.err, g.err, READING);
  // The warning of the marker data file stands on a line of its own.
  EXPECT_NE(r.err.find("\rwarning: inbred66.dat, line 1: "), std::string::npos);
}

TEST(Progress, AskedForWithTheDialogue) {
  goldenrun g("inbred66");
  const auto r = runargs(g.dir.path, {"--progress"}, g.answertext());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(g.written() == g.output);
  EXPECT_EQ(r.out, g.out);
  checkline(r.err, g.err, READING);
}

// A refused run clears the line before its message.
TEST(Progress, ClearedBeforeTheMessageOfARefusal) {
  goldenrun g("inbred66");
  g.dir.write("inbred.ped", "2\n0 0 0 1 1\n");
  const auto r = runargs(g.dir.path, g.options(true, {"--progress"}));
  EXPECT_EQ(r.status, 1);
  std::string last;
  const std::vector<std::string> shown = screen(r.err, last);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().compare(0, 16, "inbred.ped, line"), 0) << shown.back();
  EXPECT_EQ(last, "");
}

struct ptyresult {
  int status = -1;
  std::string terminal;  // what the program wrote to the terminal
};

// Runs the program in `dir` with standard error (and standard output too,
// with `bothonterminal`) on a terminal of `columns` columns; standard input
// is `input`, standard output otherwise goes to `stdoutfile`.
ptyresult runonterminal(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                        const std::string& stdoutfile, bool bothonterminal = false, int columns = 200) {
  ptyresult res;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  if (master < 0) return res;
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  const std::string slavename = ptsname(master);
  struct winsize ws = {};
  ws.ws_row = 24;
  ws.ws_col = (unsigned short)columns;
  ioctl(master, TIOCSWINSZ, &ws);
  std::ofstream(dir + "/.ptyin", std::ios::binary) << input;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slavename.c_str(), O_RDWR);
    if (slave < 0 || chdir(dir.c_str()) != 0) _exit(120);
    struct termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);  // the bytes as written: no CR before LF
    tcsetattr(slave, TCSANOW, &t);
    const int in = open(".ptyin", O_RDONLY);
    const int out = bothonterminal ? slave : open(stdoutfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(121);
    dup2(in, 0);
    dup2(out, 1);
    dup2(slave, 2);
    close(master);
    std::vector<char*> argv = {(char*)ORIGINPROB_BIN};
    for (const std::string& a : args) argv.push_back((char*)a.c_str());
    argv.push_back(nullptr);
    execv(ORIGINPROB_BIN, argv.data());
    _exit(122);
  }
  char buf[4096];
  while (true) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) res.terminal.append(buf, (size_t)n);
    else if (n < 0 && errno == EINTR) continue;
    else break;  // EIO: the program has closed the terminal
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  res.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return res;
}

TEST(Progress, ShownWhenStandardErrorIsATerminal) {
  goldenrun g("inbred66");
  const ptyresult r = runonterminal(g.dir.path, g.options(), "", "stdout.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(g.written() == g.output);
  EXPECT_EQ(testutil::slurp(g.dir.file("stdout.txt")), mainutil::withoutprompts(g.out));
  checkline(r.terminal, g.err, READING);
}

// The dialogue stays as it always was, also on a terminal.
TEST(Progress, NotInTheDialogueOnATerminal) {
  goldenrun g("inbred66");
  const ptyresult r = runonterminal(g.dir.path, {}, g.answertext(), "stdout.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.terminal, g.err);
  EXPECT_EQ(testutil::slurp(g.dir.file("stdout.txt")), g.out);
}

// Standard output on the same terminal: every line of it stands whole, and
// the lines of both come in their order.
TEST(Progress, StandardOutputOnTheSameTerminalStandsWhole) {
  goldenrun g("inbred66");
  const ptyresult r = runonterminal(g.dir.path, g.options(), "", "", true);
  EXPECT_EQ(r.status, 0);
  std::string last;
  const std::vector<std::string> shown = screen(r.terminal, last);
  EXPECT_EQ(last, "");
  const std::vector<std::string> out = rstripped(lines(mainutil::withoutprompts(g.out)));
  const std::vector<std::string> err = rstripped(lines(g.err));
  size_t o = 0, e = 0;
  for (const std::string& l : shown) {
    if (o < out.size() && l == out[o]) o++;
    else if (e < err.size() && l == err[e]) e++;
    else ADD_FAILURE() << "a line that is neither the next of standard output nor of standard error: \"" << l << "\"";
  }
  EXPECT_EQ(o, out.size());
  EXPECT_EQ(e, err.size());
}

// On a narrow terminal the line is cut to fit: it never wraps.
TEST(Progress, CutToTheWidthOfTheTerminal) {
  goldenrun g("inbred66");
  const std::string longname = "the-map-of-the-cross-under-a-long-name.txt";
  g.dir.write(longname, testutil::slurp(g.dir.file("inbred.map")));
  std::vector<std::string> args = g.options();
  args[1] = longname;
  const ptyresult r = runonterminal(g.dir.path, args, "", "stdout.txt", false, 20);
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> texts = drawn(r.terminal);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], ("reading " + longname).substr(0, 19));
  for (const std::string& t : texts) EXPECT_LE(t.size(), 19u) << t;
}

}  // namespace
