// A limit on the number of processes (ulimit -u, as cluster nodes set it)
// that lets fewer threads start than --threads asks for: the run goes on with
// the threads it can start, says so in one warning and writes what a run on
// one thread writes.
//
// The limit is real: as the superuser, whom RLIMIT_NPROC does not bind, the
// program runs as the unprivileged user 65534 (setpriv), who has no other
// processes; otherwise it runs under the user's own limit, set a few threads
// above what the user runs already.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testutil.h"

using testutil::runprogram;
using testutil::tempdir;

namespace {

// One chromosome of 800 markers 0.1 cM apart (the correction asks for 50
// threads) and one family of 60 F2 (the analysis asks for 60).
constexpr int MARKERS = 800, F2 = 60;

std::string bigmap() {
  std::string m = "1 " + std::to_string(MARKERS) + "\n" + std::to_string(MARKERS);
  for (int i = 1; i <= MARKERS; i++) {
    m += ' ';
    m += std::to_string(i);
  }
  m += "\n0 0";
  for (int i = 1; i < MARKERS; i++) m += " 0.1";
  return m + "\n";
}

std::string bigpedigree() {
  std::string p = std::to_string(F2) + "\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n";
  for (int i = 0; i < F2; i++)
    p += std::to_string(7 + i) + (i % 2 ? " 4 3 " : " 6 5 ") + std::to_string(1 + i % 2) + "\n";
  return p;
}

// Inbred founders, heterozygous F1, F2 genotypes of a fixed pseudo-random
// sequence (every F2 genotype is consistent with its parents).
std::string bigdata() {
  auto row = [](int id, const char* pair) {
    std::string r = std::to_string(id);
    for (int j = 0; j < MARKERS; j++) r += pair;
    return r + "\n";
  };
  std::string d = row(1, " 1 1") + row(2, " 2 2");
  for (int id = 3; id <= 6; id++) d += row(id, " 1 2");
  unsigned int x = 12345;
  const char* const pairs[] = {" 1 1", " 1 2", " 2 2"};
  for (int i = 0; i < F2; i++) {
    std::string r = std::to_string(7 + i);
    for (int j = 0; j < MARKERS; j++) {
      x = x * 1103515245u + 12345u;
      r += pairs[(x >> 16) % 3];
    }
    d += r + "\n";
  }
  return d;
}

const std::string ARGS =
    " --map map.txt --pedigree ped.txt --genotypes data.txt --output out.txt --step 1";

// The threads of processes of user `uid` now running.
long threadsof(uid_t uid) {
  long n = 0;
  DIR* d = opendir("/proc");
  if (!d) return 0;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream status(std::string("/proc/") + e->d_name + "/status");
    std::string key;
    long uid0 = -1, threads = 0;
    while (status >> key) {
      if (key == "Uid:") status >> uid0;
      if (key == "Threads:") status >> threads;
    }
    if (uid0 == (long)uid) n += threads;
  }
  closedir(d);
  return n;
}

// A script that runs the program with --threads 200 under a limit that lets
// about `extra` threads start beside its own.
std::string limitedrun(const tempdir& dir, int extra) {
  const std::string prog = std::string("'") + ORIGINPROB_BIN + "'" + ARGS + " --threads 200";
  std::string script = "#!/bin/bash\n";
  if (geteuid() == 0) {
    script += "exec setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'ulimit -u " +
              std::to_string(1 + extra) + " && exec \"$0\" \"$@\"' " + prog + "\n";
  } else {
    script += "ulimit -u " + std::to_string(threadsof(geteuid()) + 1 + extra) + " && exec " +
              prog + "\n";
  }
  const std::string path = dir.write("limited.sh", script);
  chmod(path.c_str(), 0755);
  return path;
}

}  // namespace

TEST(ThreadLimit, TheRunGoesOnWithTheThreadsItCanStartAndWritesTheSameBytes) {
  if (geteuid() == 0 && system("command -v setpriv > /dev/null") != 0)
    GTEST_SKIP() << "no setpriv to run as an unprivileged user, whom the limit binds";
  tempdir dir;
  chmod(dir.path.c_str(), 0777);
  dir.write("map.txt", bigmap());
  dir.write("ped.txt", bigpedigree());
  dir.write("data.txt", bigdata());
  const std::string one = dir.write("one.sh", std::string("#!/bin/sh\nexec '") + ORIGINPROB_BIN +
                                                  "'" + ARGS + " --threads 1\n");
  chmod(one.c_str(), 0755);
  const auto single = runprogram(dir.path, "", one);
  ASSERT_EQ(single.status, 0) << single.err;
  const std::string output = testutil::slurp(dir.file("out.txt"));
  ASSERT_FALSE(output.empty());

  // No thread beside the calling one, and a few.
  for (int extra : {0, 5}) {
    SCOPED_TRACE("threads beside the program's own: " + std::to_string(extra));
    // The files of the run as root, which the other user may not replace.
    unlink(dir.file("out.txt").c_str());
    unlink(dir.file("out.txt.run.json").c_str());
    const auto r = runprogram(dir.path, "", limitedrun(dir, extra));
    if (r.status == 126 || r.status == 127)
      GTEST_SKIP() << "the program cannot be run as another user: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, single.out);
    EXPECT_EQ(testutil::slurp(dir.file("out.txt")), output);
    // Standard error: what one thread writes, and one warning among it (at
    // the first pass that could not start its threads).
    const size_t at = r.err.find("warning: only ");
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_TRUE(at == 0 || r.err[at - 1] == '\n') << r.err;
    const size_t end = r.err.find('\n', at);
    ASSERT_NE(end, std::string::npos) << r.err;
    const std::string warning = r.err.substr(at, end - at);
    // The correction asks for 50 threads, the analysis for 60.
    EXPECT_NE(warning.find(" threads asked for could be started (Resource temporarily "
                           "unavailable; a limit on the number of processes, as ulimit -u sets?): "
                           "the run goes on with the threads it can start, which gives the same "
                           "results"),
              std::string::npos)
        << warning;
    EXPECT_EQ(r.err.substr(0, at) + r.err.substr(end + 1), single.err);
  }
}
