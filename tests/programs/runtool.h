#pragma once
// Running a companion tool in a temporary folder, for the tests of the tools.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "testutil.h"

struct toolresult {
  int status;
  std::string out, err;
};

// Runs a tool with the given (already quoted) arguments in `dir`.
inline toolresult runtool(const char* bin, const std::string& args, const testutil::tempdir& dir) {
  const std::string out = dir.file(".out"), err = dir.file(".err");
  const std::string cmd = "cd '" + dir.path + "' && '" + bin + "' " + args + " > '" + out + "' 2> '" + err + "'";
  const int rc = system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testutil::slurp(out), testutil::slurp(err)};
}
