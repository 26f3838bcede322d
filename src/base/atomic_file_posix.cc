#include "base/atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/path.h"
#include "base/posix_sys.h"
#include "base/strings.h"

namespace dth {

namespace {

// The temporary files being written, for the signal handler: plain data that it only
// reads, and unlinkat, which is async-signal-safe. A slot's record is complete before it is
// armed, and disarming is one store, so the handler never sees half a record.
struct PendingTemp {
  volatile sig_atomic_t armed;
  int dir;
  char name[40];
};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
PendingTemp gPending[8];
struct sigaction gPrevious[std::size(kSignals)];
bool gHandlersInstalled = false;  // guarded by gPendingLock
std::mutex gPendingLock;

extern "C" void removeTempFilesAndDie(int sig) {
  for (const PendingTemp& p : gPending) {
    if (p.armed) ::unlinkat(p.dir, p.name, 0);
  }
  // What the signal did before the handler, once it returns: the exit status is the
  // signal's.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == sig) ::sigaction(sig, &gPrevious[i], nullptr);
  }
  ::raise(sig);
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Records the file. The handlers are installed with the first file and stay for the rest
// of the run (with nothing recorded they only do what the signal did before), which saves
// installing and restoring them for every file; a signal the program ignores (nohup) stays
// ignored. The caller blocks the signals. With every slot taken the file is only left to
// the sweep.
void armTemp(int dir, const std::string& name) {
  std::lock_guard lock(gPendingLock);
  if (!gHandlersInstalled) {
    gHandlersInstalled = true;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction act{};
      act.sa_handler = removeTempFilesAndDie;
      sigfillset(&act.sa_mask);
      if (::sigaction(kSignals[i], &act, &gPrevious[i]) == 0 && gPrevious[i].sa_handler == SIG_IGN)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    }
  }
  for (PendingTemp& p : gPending) {
    if (p.armed) continue;
    p.dir = dir;
    std::memcpy(p.name, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the record before the flag
    p.armed = 1;
    return;
  }
}

void disarmTemp(int dir, const std::string& name) {
  std::lock_guard lock(gPendingLock);
  for (PendingTemp& p : gPending) {
    if (!p.armed || p.dir != dir || name != p.name) continue;
    p.armed = 0;
    return;
  }
}

Status writeAll(int fd, const char* data, std::size_t size, const std::string& name) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(sysError("write", name, errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Whether the writer of the temporary file `name` is gone: a regular file that no one
// holds the lock on. A writer creates its file empty and locks it before writing a byte,
// so an unlocked file that holds data has lost its writer, while an empty one may be a
// writer between the two steps: that one only counts once it has been left a minute.
bool abandoned(int dir, const char* name) {
  Fd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (sys::lockNow(fd.get()) != 0) return false;
  if (::fstat(fd.get(), &st) != 0) return false;
  auto age = std::chrono::system_clock::now().time_since_epoch() -
             std::chrono::nanoseconds(sys::changeTimeNs(st));
  if (st.st_size == 0 && age < std::chrono::minutes(1)) return false;
  // Only while the name still leads to the file that was found unlocked.
  struct stat now;
  return ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
         now.st_ino == st.st_ino && ::unlinkat(dir, name, 0) == 0;
}

}  // namespace

TempFile::~TempFile() {
  if (committed_) return;
  fd_.reset();
  ::unlinkat(folder_->handle(), name_.c_str(), 0);
  disarmTemp(folder_->handle(), name_);
}

Status TempFile::write(std::string_view data) {
  return writeAll(fd_.get(), data.data(), data.size(), path());
}

Result<std::int64_t> TempFile::copyFrom(NativeHandle from, std::string_view fromName,
                                        std::int64_t max) {
  std::int64_t copied = 0;
  // In the kernel first, where it can; else read and write.
  if (int e = sys::kernelCopy(from, fd_.get(), max, copied); e != ENOTSUP) {
    if (e == 0) return copied;
    // A full disk or a file-size limit is the destination's failure.
    if (e == ENOSPC || e == EFBIG || e == EDQUOT) return failure(sysError("write", path(), e));
    return failure(sysError("copy_file_range", std::string(fromName), e));
  }
  static constexpr std::size_t kBuf = 128 * 1024;
  auto buf = std::make_unique<char[]>(kBuf);
  while (copied < max) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(max - copied, kBuf));
    ssize_t n = ::read(from, buf.get(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(sysError("read", std::string(fromName), errno));
    }
    if (n == 0) break;
    TRY(writeAll(fd_.get(), buf.get(), static_cast<std::size_t>(n), path()));
    copied += n;
  }
  return copied;
}

Status TempFile::finish() {
  if (mode_ != 0 && ::fchmod(fd_.get(), static_cast<mode_t>(mode_)) != 0)
    return failure(sysError("chmod", path(), errno));
  if (int e = sys::flushToDevice(fd_.get()); e != 0) return failure(sysError("sync", path(), e));
  return {};
}

void TempFile::commit() {
  committed_ = true;
  // The data reached the device with finish(); closing only lets go of the lock.
  fd_.reset();
  disarmTemp(folder_->handle(), name_);
}

Result<TempFile> tempFile(const Folder& folder, std::uint32_t mode) {
  // The umask can only be read by setting it; the program runs one thread, and for that
  // instant it is the strictest.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  const mode_t wanted = static_cast<mode_t>(mode) & ~mask & 07777;
  static constexpr mode_t kPrivate = 0600;
  // Each try is a new random name, so someone who got hold of one cannot hold the next.
  static constexpr int kTries = 8;
  for (int attempt = 1;; ++attempt) {
    unsigned char bytes[8];
    if (::getentropy(bytes, sizeof bytes) != 0) return failure(sysError("getentropy", errno));
    std::string name = tempName(bytes);
    std::optional<TempFile> tmp;
    {
      // Recorded for the signal handler before a signal can end the program with the file there.
      SignalsBlocked blocked;
      Fd fd(::openat(folder.handle(), name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivate));
      if (!fd.valid()) return failure(sysError("open", joinPath(folder.path(), name), errno));
      tmp.emplace(folder, std::move(fd), std::move(name),
                  wanted == (kPrivate & ~mask) ? 0 : wanted);
      armTemp(folder.handle(), tmp->name());
    }
    // Before its rename: what a root run leaves in another user's folder is theirs.
    if (int e = sys::giveToFolderOwner(folder.handle(), tmp->fd()); e != 0)
      return failure(sysError("chown", tmp->path(), e));
    // Before any byte is written (see abandoned()), and never waited for.
    const int e = sys::lockNow(tmp->fd());
    if (e == 0) return std::move(*tmp);
    // A file held by someone else goes with `tmp`.
    if (e != EWOULDBLOCK || attempt == kTries) return failure(sysError("flock", tmp->path(), e));
  }
}

int sweepTempFiles(const Folder& folder) {
  std::vector<std::string> names;
  // The listing takes over a descriptor of its own.
  int dir = ::openat(folder.handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  sys::EntryVisitor visitor{[](void* context, int, const char* name, unsigned char) {
                              if (isTempName(name))
                                static_cast<std::vector<std::string>*>(context)->push_back(name);
                              return false;
                            },
                            &names};
  bool matched;
  sys::readEntries(dir, visitor, matched);
  return static_cast<int>(std::count_if(names.begin(), names.end(), [&](const std::string& n) {
    return abandoned(folder.handle(), n.c_str());
  }));
}

Status renameReplace(const Folder& folder, const std::string& from, const std::string& to) {
  if (::renameat(folder.handle(), from.c_str(), folder.handle(), to.c_str()) != 0)
    return failure(sysError(
        "rename", concat(joinPath(folder.path(), from), " ", joinPath(folder.path(), to)), errno));
  return {};
}

namespace {

int hardLink(int dir, const char* from, const char* to) {
  return ::linkat(dir, from, dir, to, 0) == 0 ? 0 : errno;
}

// The file system has neither an exclusive rename nor hard links: an exclusive create
// holds the name, and the rename replaces only that. A reservation the rename could not
// replace goes again, unless someone swapped another file in meanwhile.
int renameOverReservation(int dir, const char* from, const char* to) {
  Fd held(::openat(dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!held.valid()) return errno;
  struct stat mine;
  const bool known = ::fstat(held.get(), &mine) == 0;
  held.reset();
  if (::renameat(dir, from, dir, to) == 0) return 0;
  const int e = errno;
  struct stat now;
  if (known && ::fstatat(dir, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == mine.st_dev &&
      now.st_ino == mine.st_ino)
    ::unlinkat(dir, to, 0);
  return e;
}

}  // namespace

sys::NoReplaceCalls& sys::noReplaceCalls() {
  static NoReplaceCalls calls{sys::renameExclusive, hardLink};
  return calls;
}

Status renameNoReplace(const Folder& folder, const std::string& from, const std::string& to) {
  const int dir = folder.handle();
  const sys::NoReplaceCalls& calls = sys::noReplaceCalls();
  int e = calls.renameExclusive(dir, from.c_str(), dir, to.c_str());
  if (e == ENOTSUP) {
    // The file system cannot refuse to replace: a hard link can.
    e = calls.link(dir, from.c_str(), to.c_str());
    if (e == 0 && ::unlinkat(dir, from.c_str(), 0) != 0) {
      // Two names for one file is not a rename: take the new name back.
      int unlinkErr = errno;
      ::unlinkat(dir, to.c_str(), 0);
      return failure(sysError("unlink", joinPath(folder.path(), from), unlinkErr));
    }
    if (e == EPERM || e == ENOTSUP || e == EOPNOTSUPP)
      e = renameOverReservation(dir, from.c_str(), to.c_str());
  }
  if (e != 0)
    return failure(sysError(
        "rename", concat(joinPath(folder.path(), from), " ", joinPath(folder.path(), to)), e));
  return {};
}

}  // namespace dth
