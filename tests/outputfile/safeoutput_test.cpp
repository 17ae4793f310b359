// The safe output file: a file that is either written whole or left as it
// was, also when the writer fails, gives up or is stopped by a signal; its
// permissions, symbolic links, outputs that are not regular files, and the
// check whether an output is one of the inputs.

#include "outputfile/safeoutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/inputerror.h"
#include "testutil.h"

namespace {

// The names in a folder (hidden ones too), sorted.
std::vector<std::string> listdir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

using names = std::vector<std::string>;

struct stat statof(const std::string& path) {
  struct stat st;
  memset(&st, 0, sizeof st);
  if (lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

mode_t modeof(const std::string& path) { return statof(path).st_mode & 07777; }

void writeall(safeoutput& out, const std::string& text) {
  ASSERT_NE(out.stream(), nullptr);
  ASSERT_EQ(fwrite(text.data(), 1, text.size(), out.stream()), text.size());
}

// Runs `fn` in a child process and hands back its wait status and the text it
// returned (or the message of what it threw).
template <class F>
std::pair<int, std::string> inchild(F fn) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "no pipe"};
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(60);
    std::string msg;
    try {
      msg = fn();
    } catch (const std::exception& e) {
      msg = std::string("threw: ") + e.what();
    }
    if (write(fds[1], msg.data(), msg.size()) < 0) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  std::string msg;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, (size_t)n);
  close(fds[0]);
  int status = -1;
  waitpid(pid, &status, 0);
  return {status, msg};
}

// The uid and gid a root process takes on to be refused what others are refused.
constexpr uid_t NOBODY = 65534;

// Drops root's privileges in a child process (a no-op for anyone else).
void unprivileged() {
  if (geteuid() == 0) {
    if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) throw std::runtime_error("cannot drop privileges");
  }
}

TEST(SafeOutput, NewFileGetsThePermissionsOfFopenAndNothingElseIsLeft) {
  struct umaskcase {
    mode_t mask, mode;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {0277, 0400}};
  const mode_t saved = umask(022);
  for (const umaskcase& c : cases) {
    SCOPED_TRACE(c.mask);
    testutil::tempdir dir;
    umask(c.mask);
    {
      safeoutput out(dir.file("out.txt"));
      EXPECT_FALSE(out.direct());
      // Until the commit only a hidden temporary file beside the output exists.
      const names during = listdir(dir.path);
      ASSERT_EQ(during.size(), 1u);
      EXPECT_EQ(during[0].rfind(".out.txt.", 0), 0u) << during[0];
      EXPECT_EQ(out.temporary(), dir.file(during[0]));
      writeall(out, "1 2\n");
      out.commit();
      EXPECT_EQ(out.stream(), nullptr);
    }
    umask(saved);
    EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "1 2\n");
    EXPECT_EQ(modeof(dir.file("out.txt")), c.mode);
    EXPECT_EQ(listdir(dir.path), names{"out.txt"});
  }
  umask(saved);
}

TEST(SafeOutput, ReplacedFileKeepsItsPermissions) {
  for (mode_t mode : {0640, 0600, 0604, 0664, 0755}) {
    SCOPED_TRACE(mode);
    testutil::tempdir dir;
    dir.write("out.txt", "old\n");
    ASSERT_EQ(chmod(dir.file("out.txt").c_str(), mode), 0);
    const ino_t before = statof(dir.file("out.txt")).st_ino;
    {
      safeoutput out(dir.file("out.txt"));
      writeall(out, "new\n");
      // The old file is there, as it was, until the commit.
      EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "old\n");
      out.commit();
    }
    EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "new\n");
    EXPECT_EQ(modeof(dir.file("out.txt")), mode);
    EXPECT_NE(statof(dir.file("out.txt")).st_ino, before);
    EXPECT_EQ(listdir(dir.path), names{"out.txt"});
  }
}

// Given up in any way before the commit: no temporary file, the old output as it was.
TEST(SafeOutput, GivingUpLeavesTheOldFileAsItWas) {
  enum how { destroyed, discarded, thrown };
  for (bool existing : {true, false}) {
    for (how h : {destroyed, discarded, thrown}) {
      SCOPED_TRACE(std::to_string(existing) + " " + std::to_string(h));
      testutil::tempdir dir;
      if (existing) dir.write("out.txt", "old\n");
      try {
        safeoutput out(dir.file("out.txt"));
        writeall(out, std::string(100000, 'x'));
        fflush(out.stream());
        if (h == discarded) {
          out.discard();
          EXPECT_EQ(out.stream(), nullptr);
          out.discard();
        }
        if (h == thrown) throw inputerror("refused");
      } catch (const inputerror&) {
      }
      if (existing) {
        EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "old\n");
        EXPECT_EQ(listdir(dir.path), names{"out.txt"});
      } else {
        EXPECT_EQ(listdir(dir.path), names{});
      }
    }
  }
}

TEST(SafeOutput, CommitAfterDiscardIsRefused) {
  testutil::tempdir dir;
  dir.write("out.txt", "old\n");
  safeoutput out(dir.file("out.txt"));
  out.discard();
  EXPECT_THROW(out.commit(), inputerror);
  EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "old\n");
}

// A write error (here: the file size limit of the process) is reported by the
// commit; the temporary file goes, the old file stays.
TEST(SafeOutput, WriteErrorLeavesTheOldFileAsItWas) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing);
    testutil::tempdir dir;
    if (existing) dir.write("out.txt", "old\n");
    const std::string name = dir.file("out.txt");
    const auto [status, msg] = inchild([&] {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {8192, 8192};
      setrlimit(RLIMIT_FSIZE, &lim);
      safeoutput out(name);
      const std::string block(4096, 'x');
      for (int i = 0; i < 10; i++) fwrite(block.data(), 1, block.size(), out.stream());
      out.commit();
      return std::string("committed");
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(msg, "threw: writing output file \"" + name + "\" failed: " + strerror(EFBIG));
    if (existing) {
      EXPECT_EQ(testutil::slurp(name), "old\n");
      EXPECT_EQ(listdir(dir.path), names{"out.txt"});
    } else {
      EXPECT_EQ(listdir(dir.path), names{});
    }
  }
}

// The messages are those of fopen(name, "w") for a file that cannot be opened.
TEST(SafeOutput, RefusesWhatCannotBeOpenedAsFopenWould) {
  testutil::tempdir dir;
  mkdir(dir.file("sub").c_str(), 0755);
  struct refusal {
    std::string path, what, message;
  } cases[] = {
      {dir.file("nodir/out.txt"), "output file",
       "cannot open output file \"" + dir.file("nodir/out.txt") + "\": " + strerror(ENOENT)},
      {dir.file("sub"), "output file", "cannot open output file \"" + dir.file("sub") + "\": " + strerror(EISDIR)},
      {dir.file("sub/"), "merged file", "cannot open merged file \"" + dir.file("sub/") + "\": " + strerror(EISDIR)},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      safeoutput out(c.path, c.what);
      ADD_FAILURE() << "opened";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(listdir(dir.path), names{"sub"});
  EXPECT_EQ(listdir(dir.file("sub")), names{});
}

// A device that is full: the message gives the reason of the failed write,
// also when the writing noticed it long before the commit.
TEST(SafeOutput, ReportsTheReasonOfTheFirstFailedWrite) {
  for (size_t size : {(size_t)10, (size_t)200000}) {
    SCOPED_TRACE(size);
    try {
      safeoutput out("/dev/full");
      EXPECT_TRUE(out.direct());
      const std::string text(size, 'x');
      fwrite(text.data(), 1, text.size(), out.stream());
      fputs("more\n", out.stream());
      out.commit();
      ADD_FAILURE() << "committed";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), std::string("writing output file \"/dev/full\" failed: ") + strerror(ENOSPC));
    }
  }
}

// Files put in place together: all of them when all are complete; none when
// one of them fails or when the set is given up.
TEST(SafeOutput, SetPutsAllFilesInPlaceOrNone) {
  testutil::tempdir dir;
  const std::string a = dir.write("a.txt", "old a\n"), b = dir.write("b.txt", "old b\n");
  {
    safeoutputset set;
    fputs("new a\n", set.add(a, "positions table"));
    fputs("new b\n", set.add(b, "peaks table"));
    fputs("lost\n", set.add("/dev/full", "picture"));
    try {
      set.commit();
      ADD_FAILURE() << "committed";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), std::string("writing picture \"/dev/full\" failed: ") + strerror(ENOSPC));
    }
  }
  EXPECT_EQ(testutil::slurp(a), "old a\n");
  EXPECT_EQ(testutil::slurp(b), "old b\n");
  EXPECT_EQ(listdir(dir.path), (names{"a.txt", "b.txt"}));
  {
    safeoutputset set;
    fputs("new a\n", set.add(a));
    fputs("new b\n", set.add(b));
    EXPECT_EQ(set.size(), 2u);
    EXPECT_FALSE(set[1].direct());
  }  // given up by its destructor
  EXPECT_EQ(testutil::slurp(a), "old a\n");
  EXPECT_EQ(listdir(dir.path), (names{"a.txt", "b.txt"}));
  safeoutputset set;
  fputs("new a\n", set.add(a));
  fputs("new b\n", set.add(dir.file("c.txt")));
  set.commit();
  EXPECT_EQ(testutil::slurp(a), "new a\n");
  EXPECT_EQ(testutil::slurp(dir.file("c.txt")), "new b\n");
  EXPECT_EQ(listdir(dir.path), (names{"a.txt", "b.txt", "c.txt"}));
}

// A file that its owner may not write is not replaced behind its back, and a
// file in a folder that allows no new file is refused before anything is
// written (it could only be written in place), for a new file and for an
// existing one alike; checkoutput() gives the same refusal and leaves nothing.
TEST(SafeOutput, FollowsThePermissionsOfTheFileAndItsFolder) {
  testutil::tempdir dir;
  const std::string sub = dir.file("sub"), locked = dir.file("locked");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  dir.write("sub/readonly.txt", "old\n");
  dir.write("locked/out.txt", "old\n");
  ASSERT_EQ(chmod((sub + "/readonly.txt").c_str(), 0444), 0);
  ASSERT_EQ(chmod((locked + "/out.txt").c_str(), 0666), 0);
  if (geteuid() == 0) {
    for (const std::string& p : {dir.path, sub, locked, sub + "/readonly.txt", locked + "/out.txt"})
      ASSERT_EQ(chown(p.c_str(), NOBODY, NOBODY), 0);
  }
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  const ino_t lockedino = statof(locked + "/out.txt").st_ino;

  const auto [s1, m1] = inchild([&] {
    unprivileged();
    safeoutput out(sub + "/readonly.txt");
    return std::string("opened");
  });
  EXPECT_EQ(m1, "threw: cannot open output file \"" + sub + "/readonly.txt\": " + strerror(EACCES));
  EXPECT_EQ(testutil::slurp(sub + "/readonly.txt"), "old\n");

  const std::string refusal = "no temporary file can be made in its folder \"" + locked + "\" (" +
                              strerror(EACCES) + "); the file is written to one beside it and renamed when complete";
  for (const char* name : {"out.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = locked + "/" + name;
    const auto [s2, m2] = inchild([&] {
      unprivileged();
      std::string how;
      try {
        checkoutput(path, "merged file");
        how = "checked";
      } catch (const inputerror& e) {
        how = e.what();
      }
      try {
        safeoutput out(path);
        return how + " | opened";
      } catch (const inputerror& e) {
        return how + " | " + e.what();
      }
    });
    EXPECT_EQ(m2, "cannot open merged file \"" + path + "\": " + refusal + " | cannot open output file \"" + path +
                      "\": " + refusal);
  }
  EXPECT_EQ(testutil::slurp(locked + "/out.txt"), "old\n");
  EXPECT_EQ(statof(locked + "/out.txt").st_ino, lockedino);
  EXPECT_EQ(listdir(locked), names{"out.txt"});
  chmod(locked.c_str(), 0755);
}

// Someone else's file in a folder with the sticky bit (as in /tmp) may be
// written but not replaced: it is refused, with the folder and the reason;
// a file of one's own there is replaced as usual.
TEST(SafeOutput, RefusesSomeoneElsesFileInAStickyFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner than the writer";
  testutil::tempdir dir;
  const std::string sticky = dir.file("sticky");
  ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  dir.write("sticky/shared.txt", "old\n");
  ASSERT_EQ(chmod((sticky + "/shared.txt").c_str(), 0666), 0);
  const ino_t ino = statof(sticky + "/shared.txt").st_ino;
  const auto [status, msg] = inchild([&] {
    unprivileged();
    safeoutput mine(sticky + "/mine.txt");
    const std::string how = mine.direct() ? "direct" : "replaced";
    fputs("mine\n", mine.stream());
    mine.commit();
    try {
      checkoutput(sticky + "/shared.txt");
    } catch (const inputerror& e) {
      return how + " | " + e.what();
    }
    return how + " | checked";
  });
  EXPECT_EQ(msg, "replaced | cannot open output file \"" + sticky + "/shared.txt\": it belongs to another user in "
                 "the folder \"" + sticky + "\", whose sticky bit lets only its owner replace it; the file is "
                 "written to a temporary file beside it and renamed when complete");
  const auto [status2, msg2] = inchild([&] {
    unprivileged();
    safeoutput out(sticky + "/shared.txt");
    return std::string("opened");
  });
  EXPECT_EQ(msg2.substr(0, 7), "threw: ");
  EXPECT_EQ(msg2.substr(7), msg.substr(11));
  EXPECT_EQ(testutil::slurp(sticky + "/shared.txt"), "old\n");
  EXPECT_EQ(statof(sticky + "/shared.txt").st_ino, ino);
  EXPECT_EQ(statof(sticky + "/mine.txt").st_uid, NOBODY);
  EXPECT_EQ(listdir(sticky), (names{"mine.txt", "shared.txt"}));
}

// A symbolic link is written through: the file it leads to is replaced, the
// link stays a link.
TEST(SafeOutput, WritesThroughSymbolicLinks) {
  testutil::tempdir dir;
  ASSERT_EQ(mkdir(dir.file("data").c_str(), 0755), 0);
  dir.write("data/real.txt", "old\n");
  ASSERT_EQ(chmod(dir.file("data/real.txt").c_str(), 0640), 0);
  ASSERT_EQ(symlink("data/real.txt", dir.file("link.txt").c_str()), 0);      // relative
  ASSERT_EQ(symlink(dir.file("link.txt").c_str(), dir.file("chain.txt").c_str()), 0);  // to a link
  ASSERT_EQ(symlink("new.txt", dir.file("data/dangling.txt").c_str()), 0);   // to nothing yet
  struct linkcase {
    std::string name, target, text;
  } cases[] = {
      {dir.file("link.txt"), dir.file("data/real.txt"), "through the link\n"},
      {dir.file("chain.txt"), dir.file("data/real.txt"), "through two links\n"},
      {dir.file("data/dangling.txt"), dir.file("data/new.txt"), "a new file\n"},
  };
  for (const linkcase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      safeoutput out(c.name);
      EXPECT_FALSE(out.direct());
      EXPECT_EQ(out.target(), c.target);
      EXPECT_EQ(out.temporary().rfind(dir.file("data/."), 0), 0u) << out.temporary();
      writeall(out, c.text);
      out.commit();
    }
    EXPECT_TRUE(S_ISLNK(statof(c.name).st_mode));
    EXPECT_EQ(testutil::slurp(c.target), c.text);
  }
  EXPECT_EQ(modeof(dir.file("data/real.txt")), 0640u);
  EXPECT_EQ(listdir(dir.file("data")), (names{"dangling.txt", "new.txt", "real.txt"}));
  EXPECT_EQ(listdir(dir.path), (names{"chain.txt", "data", "link.txt"}));
}

// A relative name keeps working when the working folder changes.
TEST(SafeOutput, RelativeNameIsBoundToItsFolder) {
  testutil::tempdir dir, elsewhere;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  {
    safeoutput out("out.txt");
    ASSERT_EQ(chdir(elsewhere.path.c_str()), 0);
    writeall(out, "here\n");
    out.commit();
  }
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "here\n");
  EXPECT_EQ(listdir(elsewhere.path), names{});
}

// What is not a regular file is written directly and stays what it is.
TEST(SafeOutput, WritesDevicesAndPipesDirectly) {
  {
    safeoutput out("/dev/null");
    EXPECT_TRUE(out.direct());
    writeall(out, "nothing\n");
    out.commit();
  }
  EXPECT_TRUE(S_ISCHR(statof("/dev/null").st_mode));

  testutil::tempdir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = testutil::slurp(fifo); });
  {
    safeoutput out(fifo);
    EXPECT_TRUE(out.direct());
    writeall(out, "through the pipe\n");
    out.commit();
  }
  reader.join();
  EXPECT_EQ(got, "through the pipe\n");
  EXPECT_TRUE(S_ISFIFO(statof(fifo).st_mode));
  EXPECT_EQ(listdir(dir.path), names{"fifo"});

  // /dev/stdout leads to whatever standard output is, here a regular file:
  // it is opened again (and emptied, as fopen does), not replaced.
  dir.write("stdout.txt", "before\n");
  const std::string file = dir.file("stdout.txt");
  const ino_t ino = statof(file).st_ino;
  const auto [status, msg] = inchild([&] {
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
    dup2(fd, 1);
    close(fd);
    safeoutput out("/dev/stdout");
    const std::string how = out.direct() ? "direct" : "replaced";
    fputs("after\n", out.stream());
    out.commit();
    return how;
  });
  EXPECT_EQ(msg, "direct");
  EXPECT_EQ(testutil::slurp(file), "after\n");
  EXPECT_EQ(statof(file).st_ino, ino);
  EXPECT_EQ(listdir(dir.path), (names{"fifo", "stdout.txt"}));
  EXPECT_TRUE(S_ISLNK(statof("/dev/stdout").st_mode));
}

// A writer stopped by a signal: it dies of that signal, the temporary file
// is gone and the old output is as it was.
TEST(SafeOutput, KilledWriterLeavesTheOldFileAsItWas) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (existing ? ", existing file" : ", new file"));
      testutil::tempdir dir;
      if (existing) dir.write("out.txt", "old\n");
      dir.write("other.txt", "old other\n");
      int ready[2], hold[2];
      ASSERT_EQ(pipe(ready), 0);
      ASSERT_EQ(pipe(hold), 0);
      fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        // Default actions, whatever the test runner was started with.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        alarm(60);
        close(ready[0]);
        close(hold[1]);
        safeoutput out(dir.file("out.txt")), other(dir.file("other.txt"));
        const std::string block(65536, 'x');
        fwrite(block.data(), 1, block.size(), out.stream());
        fwrite(block.data(), 1, block.size(), other.stream());
        fflush(nullptr);
        if (write(ready[1], "r", 1) != 1) _exit(3);
        char c;
        if (read(hold[0], &c, 1) < 0) _exit(4);  // blocks until killed
        _exit(5);
      }
      close(ready[1]);
      close(hold[0]);
      char c = 0;
      ASSERT_EQ(read(ready[0], &c, 1), 1);
      // Both temporary files are there while the child writes.
      EXPECT_EQ(listdir(dir.path).size(), existing ? 4u : 3u);
      kill(pid, sig);
      int status = 0;
      waitpid(pid, &status, 0);
      close(ready[0]);
      close(hold[1]);
      EXPECT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(testutil::slurp(dir.file("other.txt")), "old other\n");
      if (existing) {
        EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "old\n");
        EXPECT_EQ(listdir(dir.path), (names{"other.txt", "out.txt"}));
      } else {
        EXPECT_EQ(listdir(dir.path), names{"other.txt"});
      }
    }
  }
}

// A signal that the process ignores (nohup, for SIGHUP) stays ignored.
TEST(SafeOutput, IgnoredSignalStaysIgnored) {
  testutil::tempdir dir;
  dir.write("out.txt", "old\n");
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    alarm(60);
    close(ready[0]);
    close(hold[1]);
    safeoutput out(dir.file("out.txt"));
    fputs("new\n", out.stream());
    if (write(ready[1], "r", 1) != 1) _exit(3);
    char c;
    if (read(hold[0], &c, 1) != 1) _exit(4);  // goes on when told
    out.commit();
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(pid, SIGHUP);
  usleep(100000);
  ASSERT_EQ(write(hold[1], "g", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  close(ready[0]);
  close(hold[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "new\n");
  EXPECT_EQ(listdir(dir.path), names{"out.txt"});
}

extern "C" void markerhandler(int) {}

// The signals are handled only while a temporary file exists; then the
// program's own actions are back.
TEST(SafeOutput, HandlesTheSignalsOnlyWhileATemporaryFileExists) {
  struct sigaction mine, seen;
  memset(&mine, 0, sizeof mine);
  mine.sa_handler = markerhandler;
  sigemptyset(&mine.sa_mask);
  struct sigaction saved[3];
  const int sigs[3] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; i++) sigaction(sigs[i], &mine, &saved[i]);
  testutil::tempdir dir;
  for (bool commit : {true, false}) {
    {
      safeoutput a(dir.file("a.txt"));
      {
        safeoutput b(dir.file("b.txt"));
        for (int s : sigs) {
          sigaction(s, nullptr, &seen);
          EXPECT_NE(seen.sa_handler, markerhandler);
        }
        if (commit) b.commit();
      }
      // a's temporary file is still there.
      sigaction(SIGTERM, nullptr, &seen);
      EXPECT_NE(seen.sa_handler, markerhandler);
      if (commit) a.commit();
    }
    for (int s : sigs) {
      sigaction(s, nullptr, &seen);
      EXPECT_EQ(seen.sa_handler, markerhandler);
    }
    // Direct output needs no handler.
    safeoutput d("/dev/null");
    sigaction(SIGINT, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, markerhandler);
  }
  for (int i = 0; i < 3; i++) sigaction(sigs[i], &saved[i], nullptr);
}

TEST(SafeOutput, TellsWhetherTheOutputIsOneOfTheInputs) {
  testutil::tempdir dir;
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  dir.write("map.txt", "m");
  dir.write("ped.txt", "p");
  dir.write("sub/dat.txt", "d");
  ASSERT_EQ(link(dir.file("ped.txt").c_str(), dir.file("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub/dat.txt", dir.file("soft.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub", dir.file("subdir").c_str()), 0);
  const std::vector<std::string> inputs = {dir.file("map.txt"), dir.file("ped.txt"), dir.file("sub/dat.txt")};
  struct samecase {
    std::string output;
    int index;
  } cases[] = {
      {dir.file("map.txt"), 0},
      {dir.path + "/./map.txt", 0},
      {dir.file("sub/../ped.txt"), 1},
      {dir.file("hard.txt"), 1},
      {dir.file("soft.txt"), 2},
      {dir.file("subdir/dat.txt"), 2},
      {dir.file("out.txt"), -1},     // does not exist yet
      {dir.file("sub"), -1},         // a folder
      {"/dev/null", -1},
  };
  for (const samecase& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(sameinput(c.output, inputs), c.index);
    for (size_t i = 0; i < inputs.size(); i++) EXPECT_EQ(samefile(c.output, inputs[i]), (int)i == c.index);
  }
  // Relative and absolute names of one file.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  EXPECT_TRUE(samefile("map.txt", dir.file("map.txt")));
  EXPECT_EQ(sameinput("soft.txt", {"map.txt", "missing.txt", "subdir/dat.txt"}), 2);
  EXPECT_FALSE(samefile("missing.txt", "missing.txt"));
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
