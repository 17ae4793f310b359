#pragma once
// Writing an output file so that it is either whole or not there at all.
//
// The text goes to a temporary file beside the output (same folder, so the
// same file system) that is renamed over the output name only when all of it
// has been written, flushed and closed without error. Until then an existing
// output file stays exactly as it was: on a refusal or an exception (the
// object is destroyed without commit), on a write error, and when the process
// is stopped by SIGINT, SIGTERM or SIGHUP, the temporary file is removed.
//
// - A new file gets the permissions that fopen(name, "w") would give it
//   (0666 less the umask); a file that is replaced keeps its permissions (and
//   its owner and group where the process may set them).
// - A name that is a symbolic link is written through: the file the link
//   points to is replaced, the link stays.
// - Output that is not a regular file (a FIFO, a terminal, /dev/null,
//   /dev/stdout, anything under /dev or /proc) is written directly, in place.
// - A regular file (new or existing) that cannot be written whole is refused
//   before anything is written: its folder takes no new file (the temporary
//   file cannot be made there), or the file is someone else's in a folder
//   with the sticky bit (such as /tmp), where only its owner may replace it.
//   The message names the folder and the reason. An existing regular file
//   that the process may not write is not replaced either: opening it fails
//   as fopen would.
// - Messages: "cannot open output file \"NAME\": REASON" when the file cannot
//   be opened, "writing output file \"NAME\" failed: REASON" when the writing,
//   the closing or the renaming fails ("output file" is the `what` of the
//   constructor). REASON is that of the call that failed first (a full disk
//   says "No space left on device", however late the writing noticed it).
//
// While a temporary file exists the facility handles SIGINT, SIGTERM and
// SIGHUP (those that are not ignored): the handler removes every temporary
// file of the process and raises the signal again with the default action, so
// that the exit status shows the signal. The previous actions are restored
// when the last temporary file is gone.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class safeoutput {
 public:
  // Opens `path` for writing; throws `inputerror` when it cannot be opened.
  explicit safeoutput(const std::string& path, const std::string& what = "output file");
  // Without commit: the same as discard().
  ~safeoutput();
  safeoutput(const safeoutput&) = delete;
  safeoutput& operator=(const safeoutput&) = delete;

  // The stream to write to; null after commit or discard.
  FILE* stream() const { return f_; }

  // Flushes and closes the stream and puts the file in place. Throws
  // `inputerror` when anything failed; the temporary file is then removed and
  // an existing output is left as it was.
  void commit();
  // The first half of commit(): flushes, syncs and closes the stream, so that
  // only the renaming is left. Throws as commit() does. Called by commit()
  // when it has not been called before.
  void complete();
  // Gives the output up: closes the stream and removes the temporary file
  // (or, written directly, a regular file that was begun). Safe to call twice.
  void discard() noexcept;

  // Whether the output is written directly rather than through a temporary file.
  bool direct() const { return !viatemp_; }
  // The file that the output replaces (the end of a chain of symbolic links),
  // and the temporary file (empty when written directly).
  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temp_; }

 private:
  struct sink;  // the file descriptor under the stream and its first error
  static FILE* openstream(int fd, std::unique_ptr<sink>& s);
  [[noreturn]] void fail(int err);

  std::string path_, what_, target_, temp_;
  std::unique_ptr<sink> sink_;
  FILE* f_ = nullptr;
  int slot_ = -1;
  bool viatemp_ = false, completed_ = false;
};

// Several output files of one run that are put in place together: each is
// written to its temporary file, and the files are renamed only when every
// one of them has been written, flushed and closed without error. A refusal,
// an error or an exception before commit() leaves every existing file as it
// was.
class safeoutputset {
 public:
  // Opens one more file (as safeoutput does) and returns its stream.
  FILE* add(const std::string& path, const std::string& what = "output file");
  // Completes every file, then puts them all in place; throws `inputerror`
  // (and removes every temporary file) when one of them cannot be completed.
  void commit();
  // Gives every file up.
  void discard() noexcept;
  size_t size() const { return files_.size(); }
  safeoutput& operator[](size_t i) { return *files_[i]; }

 private:
  std::vector<std::unique_ptr<safeoutput>> files_;
};

// The refusal that opening `path` through safeoutput would give because the
// file could not be written whole (its folder takes no new file; someone
// else's file in a sticky folder), for a check before any work is done.
// Throws `inputerror` with the message of safeoutput; does nothing for a path
// that safeoutput writes directly or cannot open for another reason (those are
// reported when it is opened). Leaves nothing behind.
void checkoutput(const std::string& path, const std::string& what = "output file");

// Whether `a` and `b` name the same file (the same device and inode), also
// through another name, a hard link or a symbolic link. False when either
// cannot be looked at (does not exist, say).
bool samefile(const std::string& a, const std::string& b);
// The index of the first of `inputs` that is the same file as `output`, or -1.
// For the check before anything is opened for writing.
int sameinput(const std::string& output, const std::vector<std::string>& inputs);
