// A run stopped by a signal while it writes its output file: the earlier
// output file stays exactly as it was and no temporary file is left. The run
// is caught while the output is open: its standard output is a pipe that the
// test does not read, so the program waits in a write of the log-likelihood
// lines of the analysis, with the temporary file beside the output, until the
// test sends the signal.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

namespace {

const char* const EARLIER = "earlier output\n";

std::set<std::string> filesin(const std::string& path) {
  std::set<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (const dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// One chromosome of two markers and a family of 3000 F2: some 100 kB of
// log-likelihood lines, more than a pipe holds.
void writecross(const testutil::tempdir& dir) {
  const int n = 3000;
  std::string ped = std::to_string(n) + "\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n";
  std::string data = "1 1 1 1 1\n2 2 2 2 2\n3 1 2 1 2\n4 1 2 1 2\n5 1 2 1 2\n6 1 2 1 2\n";
  const char* const genotypes[] = {"1 1", "1 2", "2 2"};
  for (int i = 0; i < n; i++) {
    const int id = 7 + i;
    ped += std::to_string(id) + (i % 2 ? " 3 4 " : " 5 6 ") + std::to_string(1 + i % 2) + "\n";
    data += std::to_string(id) + " " + genotypes[i % 3] + " " + genotypes[i / 3 % 3] + "\n";
  }
  dir.write("map.txt", "1 2\n2 1 2\n0 0 10\n");
  dir.write("ped.txt", ped);
  dir.write("data.txt", data);
  dir.write("answers.txt", "1\n1\nmap.txt\nped.txt\ndata.txt\nout.txt\n");
}

struct killcase {
  const char* name;
  int sig;
  bool dialogue;  // the answers on standard input, or the options
};

void PrintTo(const killcase& c, std::ostream* os) { *os << c.name; }

class KilledRun : public testing::TestWithParam<killcase> {};

TEST_P(KilledRun, LeavesTheEarlierOutputAndNoTemporaryFile) {
  const killcase& c = GetParam();
  testutil::tempdir dir;
  writecross(dir);
  dir.write("out.txt", EARLIER);
  const std::set<std::string> before = filesin(dir.path);

  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The signals as a shell started in the foreground leaves them.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    const int in = open(c.dialogue ? "answers.txt" : "/dev/null", O_RDONLY);
    const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0) _exit(121);
    dup2(in, 0);
    dup2(pipefd[1], 1);
    dup2(err, 2);
    close(pipefd[0]);
    if (c.dialogue)
      execl(ORIGINPROB_BIN, ORIGINPROB_BIN, (char*)nullptr);
    else
      execl(ORIGINPROB_BIN, ORIGINPROB_BIN, "--map", "map.txt", "--pedigree", "ped.txt", "--genotypes", "data.txt",
            "--output", "out.txt", "--step", "1", (char*)nullptr);
    _exit(122);
  }
  close(pipefd[1]);

  // Wait for the temporary file beside the output.
  std::string temporary;
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 6000 && temporary.empty() && !ended; i++) {
    for (const std::string& name : filesin(dir.path))
      if (name.rfind(".out.txt.part-", 0) == 0) temporary = name;
    if (temporary.empty()) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!ended) {
    if (temporary.empty()) kill(pid, SIGKILL);
    else kill(pid, c.sig);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  close(pipefd[0]);
  ASSERT_FALSE(temporary.empty()) << "no temporary file appeared beside the output; standard error:\n"
                                  << testutil::slurp(dir.file(".stderr"));

  // Stopped by the signal itself, so that the caller sees it.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "status " << status;
  EXPECT_EQ(testutil::slurp(dir.file("out.txt")), EARLIER);
  std::set<std::string> after = filesin(dir.path);
  after.erase(".stderr");
  EXPECT_EQ(after, before) << "the temporary file " << temporary << " is left";
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledRun,
                         testing::Values(killcase{"DialogueSIGINT", SIGINT, true},
                                         killcase{"DialogueSIGTERM", SIGTERM, true},
                                         killcase{"DialogueSIGHUP", SIGHUP, true},
                                         killcase{"OptionsSIGINT", SIGINT, false},
                                         killcase{"OptionsSIGTERM", SIGTERM, false},
                                         killcase{"OptionsSIGHUP", SIGHUP, false}),
                         [](const testing::TestParamInfo<killcase>& info) { return std::string(info.param.name); });

}  // namespace
