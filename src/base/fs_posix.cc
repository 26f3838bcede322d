/*
 * Turns POSIX calls into the Result and Status values of the file layer. The sys helpers and
 * scanFolder hand back plain errno codes with 0 for success, while the other functions wrap a
 * failing code with sysError, naming the operation and the path. Status queries share infoOf, so a
 * path, an open descriptor and a name in a folder are described alike. Functions given a Folder
 * act relative to its open descriptor, so they stay with the folder that was opened even if its
 * path is renamed or replaced.
 */
#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/fs_scan.h"
#include "base/path.h"
#include "base/posix_sys.h"
#include "base/quote.h"
#include "base/strings.h"

namespace dth {

// Never waits: a lock held elsewhere comes back at once as flock's errno. A file system without
// flock support also yields 0, so 0 does not prove that a lock is held.
int sys::lockNow(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : errno;
  }
}

// True only for a root process in a folder that belongs to someone else. `uid` and `gid` are
// written only then, so callers must not read them after false.
bool sys::folderOwnerFor(int dirFd, uid_t& uid, gid_t& gid) {
  struct stat st;
  if (::geteuid() != 0 || ::fstat(dirFd, &st) != 0 || st.st_uid == 0) return false;
  uid = st.st_uid;
  gid = st.st_gid;
  return true;
}

int sys::giveToFolderOwner(int dirFd, int fd) {
  uid_t uid;
  gid_t gid;
  if (!folderOwnerFor(dirFd, uid, gid)) return 0;
  // EPERM and EINVAL count as success, so a file system that refuses a change of owner does not
  // fail the caller's work.
  return ::fchown(fd, uid, gid) == 0 || errno == EPERM || errno == EINVAL ? 0 : errno;
}

Result<std::string> workingDir() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) return failure(sysError("getwd", errno));
    // ERANGE means the path did not fit: the buffer goes from 256 to 512, 1024 and so on until it
    // does.
    buf.resize(buf.size() * 2);
  }
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = kNoHandle;
}

// Unlike reset, reports the result of the close. The handle is forgotten even on failure, because
// the number may already belong to another file and a second close would hit that one.
int Fd::close() {
  if (fd_ < 0) return 0;
  int rc = ::close(fd_);
  fd_ = kNoHandle;
  // EINTR on close still releases the descriptor on Linux and macOS.
  return rc == 0 || errno == EINTR ? 0 : errno;
}

namespace {

EntryType typeOfMode(mode_t m) {
  if (S_ISREG(m)) return EntryType::Regular;
  if (S_ISDIR(m)) return EntryType::Directory;
  if (S_ISLNK(m)) return EntryType::Symlink;
  return EntryType::Other;
}

FileInfo infoOf(const struct stat& st) {
  FileInfo i;
  i.type = typeOfMode(st.st_mode);
  i.size = static_cast<std::int64_t>(st.st_size);
  i.device = static_cast<std::uint64_t>(st.st_dev);
  i.file = static_cast<std::uint64_t>(st.st_ino);
  i.changeNs = sys::changeTimeNs(st);
  // Keeps the permission bits with setuid, setgid and sticky; the file type bits are dropped
  // because `type` already holds them.
  i.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  return i;
}

}  // namespace

Result<FileInfo> lstatPath(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return failure(sysError("lstat", path, errno));
  return infoOf(st);
}

Result<FileInfo> statPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failure(sysError("stat", path, errno));
  return infoOf(st);
}

Result<FileInfo> fileInfo(NativeHandle fd, const std::string& name) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return failure(sysError("fstat", name, errno));
  return infoOf(st);
}

namespace {

// Hands one entry to `sink` unless it is "." or ".."; an entry whose stored type is
// unknown and whose status cannot be read is passed over.
bool visitEntry(int dirFd, const char* name, unsigned char storedType,
                const detail::EntrySink& sink) {
  std::string_view n = name;
  if (n == "." || n == "..") return false;
  EntryType type;
  switch (storedType) {
    case DT_REG:
      type = EntryType::Regular;
      break;
    case DT_DIR:
      type = EntryType::Directory;
      break;
    case DT_LNK:
      type = EntryType::Symlink;
      break;
    case DT_UNKNOWN: {
      struct stat st;
      // Some file systems store no type with the name. The link itself is asked about, so it is
      // listed as a Symlink and not as what it points to.
      if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
      type = typeOfMode(st.st_mode);
      break;
    }
    default:
      type = EntryType::Other;
  }
  return sink.take(sink.context, n, type);
}

}  // namespace

std::uint32_t detail::scanFolder(const std::string& path, EntrySink sink, bool& matched,
                                 const char*& op) {
  matched = false;
  // O_NONBLOCK: a FIFO in place of the folder must not hang the open.
  op = "open";
  int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (dir < 0) return static_cast<std::uint32_t>(errno);
  op = "readdirent";
  // The context is the address of this call's own copy of `sink`, which is enough because
  // readEntries is done with it before returning.
  sys::EntryVisitor visitor{
      [](void* context, int dirFd, const char* name, unsigned char storedType) {
        return visitEntry(dirFd, name, storedType, *static_cast<EntrySink*>(context));
      },
      &sink};
  // readEntries takes over `dir` and closes it on success, match and failure alike, so closing it
  // here would be a second close.
  return static_cast<std::uint32_t>(sys::readEntries(dir, visitor, matched));
}

Error detail::scanError(const char* op, const std::string& path, std::uint32_t code) {
  return sysError(op, path, static_cast<int>(code));
}

// Works from the top down by recursion, and ownership follows the same order. When root makes a/b
// in a folder of user u, "a" is given to u first, so "b" then finds a parent owned by u and is
// given to u as well. Folders that already exist keep their mode and owner.
Status mkdirAll(const std::string& path, std::uint32_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return failure(sysError("mkdir", path, ENOTDIR));
  }
  // Create the parent first; "/" and "." always exist.
  std::size_t slash = path.find_last_not_of('/');
  // Trailing slashes are skipped first: in "a/b//" the last other character is at 2, the slash
  // before it at 1, and the parent is "a".
  if (slash != std::string::npos) slash = path.rfind('/', slash);
  if (slash != std::string::npos && slash > 0) {
    TRY(mkdirAll(path.substr(0, slash), mode));
  }
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    // Saved before lstat can overwrite errno, so the error reported is that of mkdir.
    int e = errno;
    // Someone else may have made it meanwhile.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return failure(sysError("mkdir", path, e));
  }
  // A root run's folder in another user's folder is that user's, as if they had made it.
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  Fd dir(sys::openFolderForAt(AT_FDCWD, parent.c_str(), false));
  uid_t uid;
  gid_t gid;
  if (!dir.valid() || !sys::folderOwnerFor(dir.get(), uid, gid)) return {};
  // Opened beneath the parent's descriptor and without following a link, so the change of owner
  // cannot land on a link's target.
  Fd made(
      ::openat(dir.get(), baseName(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!made.valid()) return failure(sysError("open", path, errno));
  if (int e = sys::giveToFolderOwner(dir.get(), made.get()); e != 0)
    return failure(sysError("chown", path, e));
  return {};
}

Result<Fd> openRead(const std::string& path, bool noFollow) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (noFollow) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return failure(sysError("open", path, errno));
  // Reads on a regular file ignore O_NONBLOCK; drop it so nothing else sees it.
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return Fd(fd);
}

// A count below `size` means the end of the file was reached, not an error. After a failure the
// buffer may be partly filled, but the count is lost.
Result<std::size_t> readFully(NativeHandle fd, void* buf, std::size_t size,
                              const std::string& name) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, static_cast<char*>(buf) + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(sysError("read", name, errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

Result<Folder> openFolder(const std::string& path, FinalLink last) {
  Fd fd(sys::openFolderForAt(AT_FDCWD, path.c_str(), last == FinalLink::Refuse));
  if (!fd.valid()) {
    int e = errno;
    // What O_NOFOLLOW reports for a link differs (ELOOP, ENOTDIR with O_DIRECTORY,
    // EMLINK). A folder found there now was a link swapped back meanwhile.
    struct stat st;
    // ENOENT and EACCES stay as they are. ENOTDIR for a link becomes ELOOP, while ENOTDIR for a
    // regular file remains, so a refused link can be told from a path that is no folder.
    if (last == FinalLink::Refuse && e != ENOENT && e != EACCES &&
        ::lstat(path.c_str(), &st) == 0 && (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)))
      e = ELOOP;
    return failure(sysError("open", path, e));
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return failure(sysError("fstat", path, errno));
  if (!S_ISDIR(st.st_mode)) return failure(sysError("open", path, ENOTDIR));
  return Folder(std::move(fd), path);
}

Result<FileInfo> lstatIn(const Folder& folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder.handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return failure(sysError("lstat", joinPath(folder.path(), name), errno));
  return infoOf(st);
}

// A name that is already gone counts as removed. With flags 0 unlinkat does not remove folders,
// and a link is removed without touching its target.
Status removeIn(const Folder& folder, const std::string& name) {
  if (::unlinkat(folder.handle(), name.c_str(), 0) != 0 && errno != ENOENT)
    return failure(sysError("remove", joinPath(folder.path(), name), errno));
  return {};
}

namespace {

// Only this user may enter or change the open folder; with `exact`, its mode is 0700.
Status checkPrivate(int fd, const std::string& path, bool exact) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return failure(sysError("fstat", path, errno));
  if (!S_ISDIR(st.st_mode)) return failure(sysError("open", path, ENOTDIR));
  // Mode 0750 fails both tests, since 0750 & 077 is 050. Mode 02700 passes the looser test but not
  // the exact one.
  const bool modeOk = exact ? (st.st_mode & 07777) == 0700 : (st.st_mode & 077) == 0;
  if (st.st_uid != ::geteuid() || !modeOk)
    return failure(concat(displayPath(path), " is not private to this user"));
  return {};
}

}  // namespace

Result<Folder> openPrivateFolder(const std::string& path) {
  Fd fd(sys::openFolderForAt(AT_FDCWD, path.c_str(), true));
  if (!fd.valid()) return failure(sysError("open", path, errno));
  // The check runs on the open descriptor, so the folder that passed is the very one returned.
  TRY(checkPrivate(fd.get(), path, true));
  return Folder(std::move(fd), path);
}

Result<Folder> privateFolderIn(const Folder& parent, const std::string& name) {
  const std::string path = joinPath(parent.path(), name);
  // An existing folder is accepted here but must still pass checkPrivate. That check is the looser
  // one because a new folder can inherit setgid from its parent and end up as 02700.
  if (::mkdirat(parent.handle(), name.c_str(), 0700) != 0 && errno != EEXIST)
    return failure(sysError("mkdir", path, errno));
  Fd fd(sys::openFolderForAt(parent.handle(), name.c_str(), true));
  if (!fd.valid()) return failure(sysError("open", path, errno));
  TRY(checkPrivate(fd.get(), path, false));
  return Folder(std::move(fd), path);
}

Result<std::int64_t> filePosition(NativeHandle fd, const std::string& name) {
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return failure(sysError("seek", name, errno));
  return static_cast<std::int64_t>(at);
}

Status rewind(NativeHandle fd, const std::string& name) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return failure(sysError("seek", name, errno));
  return {};
}

Status seekTo(NativeHandle fd, std::int64_t offset, const std::string& name) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) != offset)
    return failure(sysError("seek", name, errno));
  return {};
}

// Reads from the current position to the end with no upper limit, so a caller wanting the whole
// file must be at its start.
Result<std::string> readAll(NativeHandle fd, const std::string& name) {
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(sysError("read", name, errno));
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Every failure gives nullopt, whether the file is missing, not regular, unreadable or over
// `limit` bytes. The type is checked before the open, to leave devices and FIFOs alone, and again
// on the descriptor, since the path may name another file by then.
std::optional<std::string> readSmallFile(const std::string& path, std::int64_t limit) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
    return std::nullopt;
  // O_NONBLOCK stays: reads of a regular file ignore it, and the descriptor is not handed on.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  struct stat fst;
  if (::fstat(fd.get(), &fst) != 0 || !S_ISREG(fst.st_mode)) return std::nullopt;
  // Sized by the status and grown only for a file that grows meanwhile: a buffer of the
  // whole limit would touch fresh pages on every run.
  const std::size_t cap = static_cast<std::size_t>(limit) + 1;
  // The spare byte lets the final read report the end without growing: a file of 100 bytes gets
  // 101, and the second read returns 0. It also keeps the size above zero, so doubling works for a
  // file whose status says 0.
  std::string text(std::min(static_cast<std::size_t>(std::max<off_t>(fst.st_size, 0)) + 1, cap),
                   '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      // One byte past the limit has been read, which is enough to know that the file is too large.
      if (got == cap) break;
      text.resize(std::min(2 * got, cap));
    }
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > static_cast<std::size_t>(limit)) return std::nullopt;
  text.resize(got);
  return text;
}

// Only a link in the last component triggers resolving; any other path, even a missing one, comes
// back unchanged. A link whose target does not exist is an error.
Result<std::string> resolvedTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return failure(sysError("resolve", path, errno));
  return std::string(buf);
}

}  // namespace dth
