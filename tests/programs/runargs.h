#pragma once
// Running the built program with arguments, and the golden runs of
// tests/data/golden as runs with options.

#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace mainutil {

// `s` as one word of the shell.
inline std::string shellword(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// Runs the built program in `dir` with `args` and `input` on standard input;
// `before` is put in front of the program (taskset ..., say).
inline testutil::runresult runargs(const std::string& dir, const std::vector<std::string>& args,
                                   const std::string& input = "", const std::string& before = "") {
  const std::string in = dir + "/.stdin", out = dir + "/.stdout", err = dir + "/.stderr";
  std::ofstream(in, std::ios::binary) << input;
  // Appended piece by piece: g++ 12 takes "literal" + a string temporary for
  // an overlapping copy in release builds.
  std::string cmd = "cd ";
  cmd += shellword(dir);
  cmd += " && ";
  cmd += before;
  cmd += ' ';
  cmd += shellword(ORIGINPROB_BIN);
  for (const std::string& a : args) {
    cmd += ' ';
    cmd += shellword(a);
  }
  cmd += " < ";
  cmd += shellword(in);
  cmd += " > ";
  cmd += shellword(out);
  cmd += " 2> ";
  cmd += shellword(err);
  const int rc = system(cmd.c_str());
  testutil::runresult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = testutil::slurp(out);
  r.err = testutil::slurp(err);
  return r;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

// The six questions of the dialogue, in the order they are asked.
inline const std::vector<std::string>& prompts() {
  static const std::vector<std::string> p = {"Discretization step: ", "Number of sexes in map: ",
                                             "Marker info file: ",    "Pedigree file: ",
                                             "Marker data file: ",    "Output file: "};
  return p;
}

// Standard output of a dialogue run without its six questions: each is taken
// out where it first stands after the one before. Empty when one is missing.
inline std::string withoutprompts(std::string out) {
  size_t at = 0;
  for (const std::string& p : prompts()) {
    const size_t i = out.find(p, at);
    if (i == std::string::npos) return "";
    out.erase(i, p.size());
    at = i;
  }
  return out;
}

// A golden run of tests/data/golden: its files copied into a fresh folder, its
// answers as options, and what the dialogue run gave.
struct goldenrun {
  testutil::tempdir dir;
  std::vector<std::string> answers;  // the six answers
  std::string output, out, err;      // expected output file, stdout, stderr

  explicit goldenrun(const std::string& name) {
    const std::string from = std::string(TESTDATA_DIR) + "/golden/" + name + "/";
    answers = lines(testutil::slurp(from + "answers.txt"));
    for (int i = 2; i <= 4; i++) dir.write(answers[i], testutil::slurp(from + answers[i]));
    output = testutil::slurp(from + "expected.output");
    out = testutil::slurp(from + "expected.stdout");
    err = testutil::slurp(from + "expected.stderr");
  }
  std::string answertext() const {
    std::string t;
    for (const std::string& a : answers) t += a + "\n";
    return t;
  }
  // The run's settings as options, without --sexes when `sexes` is false, and
  // `more` after them.
  std::vector<std::string> options(bool sexes = true, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> a = {"--map", answers[2], "--pedigree", answers[3], "--genotypes", answers[4],
                                  "--output", answers[5], "--step", answers[0]};
    if (sexes) {
      a.push_back("--sexes");
      a.push_back(answers[1]);
    }
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  std::string written() const { return testutil::slurp(dir.file(answers[5])); }
};

// A line of the log-likelihood of an individual on a chromosome ("7,000: -23.1\t-23.1").
inline bool loglikelihoodline(const std::string& l) {
  const size_t comma = l.find(',');
  return comma != std::string::npos && comma > 0 && l.compare(comma, 6, ",000: ") == 0 &&
         l.find('\t') != std::string::npos && l.find_first_not_of("0123456789") == comma;
}

}  // namespace mainutil
