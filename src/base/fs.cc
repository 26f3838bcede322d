#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dth {

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Fd::close() {
  if (fd_ < 0) return 0;
  int rc = ::close(fd_);
  fd_ = -1;
  // EINTR on close still releases the descriptor on Linux and macOS.
  return rc == 0 || errno == EINTR ? 0 : errno;
}

Result<struct stat> lstatPath(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return failure(sysError("lstat", path, errno));
  return st;
}

Result<struct stat> statPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failure(sysError("stat", path, errno));
  return st;
}

namespace {

EntryType typeOfMode(mode_t m) {
  if (S_ISREG(m)) return EntryType::Regular;
  if (S_ISDIR(m)) return EntryType::Directory;
  if (S_ISLNK(m)) return EntryType::Symlink;
  return EntryType::Other;
}

}  // namespace

Result<std::vector<DirEntry>> listDir(const std::string& path) {
  // O_NONBLOCK: a FIFO in place of the folder must not hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failure(sysError("open", path, errno));
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int e = errno;
    ::close(fd);
    return failure(sysError("fdopendir", path, e));
  }
  std::vector<DirEntry> entries;
  for (;;) {
    errno = 0;
    struct dirent* d = ::readdir(dir);
    if (d == nullptr) {
      if (errno != 0) {
        int e = errno;
        ::closedir(dir);
        return failure(sysError("readdirent", path, e));
      }
      break;
    }
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    EntryType type;
    switch (d->d_type) {
      case DT_REG: type = EntryType::Regular; break;
      case DT_DIR: type = EntryType::Directory; break;
      case DT_LNK: type = EntryType::Symlink; break;
      case DT_UNKNOWN: {
        struct stat st;
        if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = typeOfMode(st.st_mode);
        break;
      }
      default: type = EntryType::Other;
    }
    entries.push_back({std::string(name), type});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Status mkdirAll(const std::string& path, mode_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return failure(sysError("mkdir", path, ENOTDIR));
  }
  // Create the parent first; "/" and "." always exist.
  std::size_t slash = path.find_last_not_of('/');
  if (slash != std::string::npos) slash = path.rfind('/', slash);
  if (slash != std::string::npos && slash > 0) {
    TRY(mkdirAll(path.substr(0, slash), mode));
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    int e = errno;
    // Someone else may have made it meanwhile.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return failure(sysError("mkdir", path, e));
  }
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

Result<std::string> readAll(int fd, const std::string& name) {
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

}  // namespace dth
