#include "outputfile/safeoutput.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "model/inputerror.h"

namespace {

// ---- Removal of the temporary files when a signal stops the process ----

// The paths are stored before they are needed, so that the handler does
// nothing but unlink() and raise(), both async-signal-safe.
constexpr int SLOTS = 32;
struct tempslot {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
tempslot slots[SLOTS];
int inuse = 0;  // slots in use, under `slotlock`
std::mutex slotlock;

const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int NSIGNALS = sizeof SIGNALS / sizeof SIGNALS[0];
struct sigaction previous[NSIGNALS];
bool handled[NSIGNALS];

extern "C" void removetemporaries(int sig) {
  for (tempslot& s : slots)
    if (s.used) unlink(s.path);
  // Stop with the signal's default action: it stays blocked until this
  // handler returns, and then ends the process.
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

// Blocks the three signals for the lifetime of the object, so that a
// temporary file is never created or renamed without being registered.
class signalblock {
 public:
  signalblock() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : SIGNALS) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~signalblock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Stores `path`; returns the slot, or -1 when all slots are taken or the
// path is too long (the file is then written directly). Signals are blocked.
int registerpath(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> lock(slotlock);
  for (int i = 0; i < SLOTS; i++) {
    if (slots[i].used) continue;
    memcpy(slots[i].path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the path is there before the mark
    slots[i].used = 1;
    if (inuse++ == 0) {
      struct sigaction act;
      memset(&act, 0, sizeof act);
      act.sa_handler = removetemporaries;
      sigemptyset(&act.sa_mask);
      for (int s : SIGNALS) sigaddset(&act.sa_mask, s);
      for (int j = 0; j < NSIGNALS; j++) {
        handled[j] = false;
        if (sigaction(SIGNALS[j], nullptr, &previous[j]) != 0) continue;
        // A signal that is ignored (nohup, say) stays ignored.
        if (!(previous[j].sa_flags & SA_SIGINFO) && previous[j].sa_handler == SIG_IGN) continue;
        handled[j] = sigaction(SIGNALS[j], &act, nullptr) == 0;
      }
    }
    return i;
  }
  return -1;
}

// Frees a slot (signals are blocked); the last one gives the signals their
// previous actions back.
void unregisterpath(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> lock(slotlock);
  slots[slot].used = 0;
  if (--inuse == 0)
    for (int j = 0; j < NSIGNALS; j++)
      if (handled[j]) sigaction(SIGNALS[j], &previous[j], nullptr);
}

// ---- Where the output goes ----

std::string dirname(const std::string& p) {
  const size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string basename(const std::string& p) {
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Whether the folder of `p` lies under /dev or /proc, whose entries (devices,
// /dev/stdout, /proc/self/fd/N) are never replaced, whatever they lead to.
bool special(const std::string& p) {
  char* real = realpath(dirname(p).c_str(), nullptr);
  if (!real) return true;  // no such folder: opening it directly says why
  const std::string dir = real;
  free(real);
  for (const char* top : {"/dev", "/proc"}) {
    const size_t n = strlen(top);
    if (dir.compare(0, n, top) == 0 && (dir.size() == n || dir[n] == '/')) return true;
  }
  return false;
}

enum class kind { direct, create, replace };

// Follows the symbolic links of `path` to the file that the output replaces
// or creates; `st` is that file's status when it exists.
kind resolve(const std::string& path, std::string& target, struct stat& st) {
  target = path;
  for (int hops = 0; hops < 40; hops++) {
    if (target.empty() || target.back() == '/' || special(target)) return kind::direct;
    if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? kind::create : kind::direct;
    if (S_ISREG(st.st_mode)) return kind::replace;
    if (!S_ISLNK(st.st_mode)) return kind::direct;
    std::string link((size_t)st.st_size > 0 ? (size_t)st.st_size + 1 : PATH_MAX, '\0');
    const ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || (size_t)n >= link.size()) return kind::direct;
    link.resize((size_t)n);
    target = link[0] == '/' ? link : dirname(target) + "/" + link;
  }
  return kind::direct;  // a loop of links: opening it directly says so
}

// The process's umask, read without changing it where the system tells it.
mode_t currentumask() {
  if (FILE* f = fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) found = sscanf(line, "Umask: %o", &mask) == 1;
    fclose(f);
    if (found) return (mode_t)mask;
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// Where the output of `path` goes and whether it can be written whole.
struct destination {
  kind how = kind::direct;
  std::string target;  // the file replaced or created, named by its folder's full path
  struct stat st;      // the target's status when it is replaced
  bool writable = true;
  std::string refusal;  // why the file cannot be written whole, when it cannot
};

std::string folderrefusal(const std::string& dir, int err) {
  return formatmessage("no temporary file can be made in its folder \"%s\" (%s); the file is written to one "
                       "beside it and renamed when complete",
                       dir.c_str(), strerror(err));
}

destination locate(const std::string& path) {
  destination d;
  d.how = resolve(path, d.target, d.st);
  if (d.how == kind::direct) return d;
  // The file is named by its folder's full path, so that neither the
  // renaming nor the removal by a signal depends on the working folder.
  char* dir = realpath(dirname(d.target).c_str(), nullptr);
  if (!dir) {
    d.how = kind::direct;
    return d;
  }
  d.target = std::string(dir) + (dir[1] ? "/" : "") + basename(d.target);
  free(dir);
  if (d.how != kind::replace) return d;
  // A file that may not be written is not replaced behind its back (opening
  // it fails as fopen would); one of another owner in a folder with the
  // sticky bit (/tmp) cannot be replaced by anyone else.
  d.writable = faccessat(AT_FDCWD, d.target.c_str(), W_OK, AT_EACCESS) == 0;
  struct stat folder;
  if (d.writable && geteuid() != 0 && d.st.st_uid != geteuid() && stat(dirname(d.target).c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) && folder.st_uid != geteuid())
    d.refusal = formatmessage("it belongs to another user in the folder \"%s\", whose sticky bit lets only its "
                              "owner replace it; the file is written to a temporary file beside it and renamed "
                              "when complete",
                              dirname(d.target).c_str());
  return d;
}

// The name of the temporary file beside `target`, as a mkostemp pattern.
std::string temporaryname(const std::string& target) {
  std::string base = basename(target);
  if (base.size() > 200) base.resize(200);
  return dirname(target) + "/." + base + ".part-XXXXXX";
}

}  // namespace

// The stream writes through these functions, so that the reason of the first
// failed call is kept: the standard streams report a late failure only as a
// flag, and errno is long gone by then.
struct safeoutput::sink {
  int fd = -1;
  int err = 0;

  static ssize_t write(void* cookie, const char* buf, size_t size) {
    sink& s = *static_cast<sink*>(cookie);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(s.fd, buf + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (!s.err) s.err = n < 0 ? errno : EIO;
        return done > 0 ? (ssize_t)done : -1;
      }
      done += (size_t)n;
    }
    return (ssize_t)done;
  }
  static int close(void* cookie) {
    sink& s = *static_cast<sink*>(cookie);
    const int rc = s.fd >= 0 ? ::close(s.fd) : 0;
    if (rc != 0 && !s.err) s.err = errno;
    s.fd = -1;
    return rc;
  }
};

safeoutput::safeoutput(const std::string& path, const std::string& what) : path_(path), what_(what) {
  destination d = locate(path);
  target_ = d.target;
  if (!d.refusal.empty())
    throw inputerror(formatmessage("cannot open %s \"%s\": %s", what_.c_str(), path_.c_str(), d.refusal.c_str()));
  int fd = -1;
  if (d.how != kind::direct && d.writable) {
    std::string name = temporaryname(target_);
    signalblock block;
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
      throw inputerror(formatmessage("cannot open %s \"%s\": %s", what_.c_str(), path_.c_str(),
                                     folderrefusal(dirname(target_), errno).c_str()));
    slot_ = registerpath(name);
    if (slot_ < 0) {
      unlink(name.c_str());
      ::close(fd);
      throw inputerror(formatmessage("cannot open %s \"%s\": too many output files are open at once", what_.c_str(),
                                     path_.c_str()));
    }
    if (d.how == kind::replace) {
      // Owner and group first: changing them may clear set-id bits.
      if (d.st.st_uid != geteuid() || d.st.st_gid != getegid())
        if (fchown(fd, d.st.st_uid, d.st.st_gid) != 0) {
        }
      fchmod(fd, d.st.st_mode & 07777);
    } else {
      fchmod(fd, 0666 & ~currentumask());
    }
    temp_ = name;
    viatemp_ = true;
  } else {
    // Written directly, as fopen(name, "w") does.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
      throw inputerror(formatmessage("cannot open %s \"%s\": %s", what_.c_str(), path_.c_str(), strerror(errno)));
  }
  f_ = openstream(fd, sink_);
  if (!f_) {
    const int err = errno;
    discard();
    throw inputerror(formatmessage("cannot open %s \"%s\": %s", what_.c_str(), path_.c_str(), strerror(err)));
  }
}

// A stream over `fd` that writes through `s`; closes `fd` when it cannot be made.
FILE* safeoutput::openstream(int fd, std::unique_ptr<sink>& s) {
  s = std::make_unique<sink>();
  s->fd = fd;
  cookie_io_functions_t io{};
  io.write = &sink::write;
  io.close = &sink::close;
  FILE* f = fopencookie(s.get(), "w", io);
  if (!f) {
    const int err = errno;
    ::close(fd);
    s->fd = -1;
    errno = err;
    return nullptr;
  }
  // Buffered as fopen buffers: by lines on a terminal, in blocks otherwise.
  if (isatty(fd))
    setvbuf(f, nullptr, _IOLBF, BUFSIZ);
  else
    setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return f;
}

safeoutput::~safeoutput() { discard(); }

void safeoutput::fail(int err) {
  discard();
  throw inputerror(formatmessage("writing %s \"%s\" failed: %s", what_.c_str(), path_.c_str(), strerror(err)));
}

void safeoutput::complete() {
  if (completed_) return;
  if (!f_) throw inputerror(formatmessage("writing %s \"%s\" failed: it was given up", what_.c_str(), path_.c_str()));
  // The first failure of the writing, whenever it happened, and otherwise that
  // of the flushing, the syncing or the closing.
  errno = 0;
  const bool flushed = fflush(f_) == 0 && !ferror(f_);
  int err = sink_->err ? sink_->err : flushed ? 0 : errno ? errno : EIO;
  // The data must be on the disk before the name leads to it.
  if (!err && viatemp_ && fsync(sink_->fd) != 0 && errno != EINVAL) err = errno;
  errno = 0;
  if (fclose(f_) != 0 && !err) err = sink_->err ? sink_->err : errno ? errno : EIO;
  f_ = nullptr;
  if (err) fail(err);
  completed_ = true;
}

void safeoutput::commit() {
  complete();
  if (viatemp_ && !temp_.empty()) {
    signalblock block;
    int err = 0;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
      err = errno;
      unlink(temp_.c_str());
    }
    unregisterpath(slot_);
    slot_ = -1;
    temp_.clear();
    if (err) fail(err);
  }
  completed_ = false;  // a second commit is refused as after discard()
}

void safeoutput::discard() noexcept {
  if (f_) {
    fclose(f_);
    f_ = nullptr;
  }
  completed_ = false;
  if (!temp_.empty()) {
    signalblock block;
    unlink(temp_.c_str());
    unregisterpath(slot_);
    slot_ = -1;
    temp_.clear();
  }
}

FILE* safeoutputset::add(const std::string& path, const std::string& what) {
  files_.push_back(std::make_unique<safeoutput>(path, what));
  return files_.back()->stream();
}

void safeoutputset::commit() {
  try {
    for (const auto& f : files_) f->complete();
  } catch (...) {
    discard();
    throw;
  }
  for (const auto& f : files_) f->commit();
}

void safeoutputset::discard() noexcept {
  for (const auto& f : files_) f->discard();
}

void checkoutput(const std::string& path, const std::string& what) {
  const destination d = locate(path);
  if (!d.refusal.empty())
    throw inputerror(formatmessage("cannot open %s \"%s\": %s", what.c_str(), path.c_str(), d.refusal.c_str()));
  if (d.how == kind::direct || !d.writable) return;
  std::string name = temporaryname(d.target);
  signalblock block;
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    throw inputerror(formatmessage("cannot open %s \"%s\": %s", what.c_str(), path.c_str(),
                                   folderrefusal(dirname(d.target), errno).c_str()));
  unlink(name.c_str());
  close(fd);
}

bool samefile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int sameinput(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat so;
  if (stat(output.c_str(), &so) != 0) return -1;
  for (size_t i = 0; i < inputs.size(); i++) {
    struct stat si;
    if (stat(inputs[i].c_str(), &si) == 0 && si.st_dev == so.st_dev && si.st_ino == so.st_ino) return (int)i;
  }
  return -1;
}
