#pragma once
// Helpers shared by the test programs: temporary files, streams on strings,
// running the built program, and the run data and engine state of a test.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "model/globals.h"

namespace testutil {

// A fresh temporary directory, removed with its files when the object goes.
struct tempdir {
  std::string path;
  tempdir() {
    char tmpl[] = "/tmp/originprob-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~tempdir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A readable stream holding `text` (closed by the caller with fclose).
inline FILE* stream(const std::string& text) {
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

// Runs `fn` with standard output (or standard error) captured; the stream is
// restored also when `fn` throws.
template <class F>
std::string capture(F fn, bool err = false) {
  FILE* target = err ? stderr : stdout;
  fflush(target);
  FILE* tmp = tmpfile();
  int saved = dup(fileno(target));
  dup2(fileno(tmp), fileno(target));
  struct restore {
    FILE* target;
    FILE* tmp;
    int saved;
    std::string text;
    ~restore() {
      fflush(target);
      dup2(saved, fileno(target));
      close(saved);
      fclose(tmp);
    }
  } guard{target, tmp, saved, {}};
  fn();
  fflush(target);
  rewind(tmp);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
  return out;
}

struct runresult {
  int status;
  std::string out, err;
};

// Runs the built program in `dir` with `input` on its standard input.
inline runresult runprogram(const std::string& dir, const std::string& input,
                            const std::string& program = ORIGINPROB_BIN) {
  const std::string in = dir + "/.stdin", out = dir + "/.stdout", err = dir + "/.stderr";
  std::ofstream(in, std::ios::binary) << input;
  const std::string cmd = "cd '" + dir + "' && '" + program + "' < '" + in + "' > '" + out +
                          "' 2> '" + err + "'";
  int rc = system(cmd.c_str());
  runresult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Back to a fresh run: the data and the engine state as main makes them.
inline void resetstate(rundata& run, enginestate& engine) {
  run.reset();
  engine.reset();
}

// A test on the run data and the engine state of a fresh run, as main makes
// them, and the bundle of that engine state.
class runtest : public ::testing::Test {
 protected:
  rundata run;
  enginestate engine;

  threadblock bundle() { return makethreadblock(engine, run); }
  individ* getind(int n) { return run.getind(n); }
  // For tests that run several cases.
  void resetstate() { testutil::resetstate(run, engine); }
};

}  // namespace testutil
