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

}  // namespace

safeoutput::safeoutput(const std::string& path, const std::string& what) : path_(path), what_(what) {
  struct stat st;
  kind k = resolve(path, target_, st);
  if (k != kind::direct) {
    // The file is named by its folder's full path, so that neither the
    // renaming nor the removal by a signal depends on the working folder.
    char* dir = realpath(dirname(target_).c_str(), nullptr);
    if (dir) {
      target_ = std::string(dir) + (dir[1] ? "/" : "") + basename(target_);
      free(dir);
    } else {
      k = kind::direct;
    }
  }
  // A file that may not be written is not replaced behind its back; one of
  // another owner in a folder with the sticky bit (/tmp) cannot be replaced,
  // only written.
  bool writable = true;
  if (k == kind::replace) {
    struct stat dir;
    writable = faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) == 0 &&
               !(geteuid() != 0 && st.st_uid != geteuid() && stat(dirname(target_).c_str(), &dir) == 0 &&
                 (dir.st_mode & S_ISVTX) && dir.st_uid != geteuid());
  }
  if (k != kind::direct && writable) {
    std::string base = basename(target_);
    if (base.size() > 200) base.resize(200);
    std::string name = dirname(target_) + "/." + base + ".part-XXXXXX";
    signalblock block;
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      slot_ = registerpath(name);
      if (slot_ < 0) {
        unlink(name.c_str());
        close(fd);
      } else {
        if (k == kind::replace) {
          // Owner and group first: changing them may clear set-id bits.
          if (st.st_uid != geteuid() || st.st_gid != getegid())
            if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            }
          fchmod(fd, st.st_mode & 07777);
        } else {
          fchmod(fd, 0666 & ~currentumask());
        }
        f_ = fdopen(fd, "w");
        if (!f_) {
          const int err = errno;
          unlink(name.c_str());
          close(fd);
          unregisterpath(slot_);
          slot_ = -1;
          throw inputerror(formatmessage("cannot open %s \"%s\": %s", what_.c_str(), path_.c_str(), strerror(err)));
        }
        temp_ = name;
        return;
      }
    }
  }
  // Written directly, as fopen(name, "w") does.
  f_ = fopen(path.c_str(), "w");
  if (!f_) throw inputerror(formatmessage("cannot open %s \"%s\": %s", what_.c_str(), path_.c_str(), strerror(errno)));
  struct stat now;
  removeonfailure_ = k != kind::direct && fstat(fileno(f_), &now) == 0 && S_ISREG(now.st_mode);
}

safeoutput::~safeoutput() { discard(); }

void safeoutput::commit() {
  if (!f_) throw inputerror(formatmessage("writing %s \"%s\" failed: it was given up", what_.c_str(), path_.c_str()));
  int err = 0;
  errno = 0;
  if (fflush(f_) != 0 || ferror(f_)) err = errno ? errno : EIO;
  // The data must be on the disk before the name leads to it.
  if (!err && !direct() && fsync(fileno(f_)) != 0 && errno != EINVAL) err = errno;
  errno = 0;
  if (fclose(f_) != 0 && !err) err = errno ? errno : EIO;
  f_ = nullptr;
  if (!err && !direct()) {
    signalblock block;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
      err = errno;
      unlink(temp_.c_str());
    }
    unregisterpath(slot_);
    slot_ = -1;
    temp_.clear();
  }
  if (err) {
    discard();
    throw inputerror(formatmessage("writing %s \"%s\" failed: %s", what_.c_str(), path_.c_str(), strerror(err)));
  }
  removeonfailure_ = false;
}

void safeoutput::discard() noexcept {
  if (f_) {
    fclose(f_);
    f_ = nullptr;
  }
  if (!temp_.empty()) {
    signalblock block;
    unlink(temp_.c_str());
    unregisterpath(slot_);
    slot_ = -1;
    temp_.clear();
  } else if (removeonfailure_) {
    // Begun directly in a regular file: leave no partial file behind.
    unlink(target_.c_str());
    removeonfailure_ = false;
  }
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
