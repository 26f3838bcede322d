#include "base/file_changes.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"

namespace dth {

namespace {

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return failure(sysError("remove", path, errno));
  return {};
}

// The folders from `folder` upwards that do not exist yet, deepest first.
std::vector<std::string> missingFolders(std::string folder) {
  std::vector<std::string> missing;
  struct stat st;
  while (!folder.empty() && folder != "/" && folder != "." &&
         ::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) {
    missing.push_back(folder);
    std::string up = parentPath(folder);
    if (up == folder) break;
    folder = std::move(up);
  }
  return missing;
}

// rmdir refuses a folder that holds anything, so what others put there stays.
void removeEmptyFolders(const std::vector<std::string>& deepestFirst) {
  for (const std::string& f : deepestFirst) ::rmdir(f.c_str());
}

}  // namespace

Result<std::optional<FileText>> readIfExists(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<FileText>();
    return failure(sysError("open", path, errno));
  }
  Fd f(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return failure(sysError("fstat", path, errno));
  TRY_ASSIGN(std::string text, readAll(fd, path));
  return std::optional<FileText>(FileText{std::move(text), static_cast<mode_t>(st.st_mode & 07777)});
}

Result<std::string> resolvedTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return failure(sysError("resolve", path, errno));
  return std::string(buf);
}

Status FileChanges::write(const std::string& path, std::string_view text, mode_t mode) {
  TRY_ASSIGN(std::optional<FileText> before, readIfExists(path));
  std::vector<std::string> created = missingFolders(parentPath(path));
  Status st = mkdirAll(parentPath(path), 0755);
  if (st) st = writeFileAtomic(path, text, before ? before->mode : mode);
  if (!st) {
    removeEmptyFolders(created);
    return st;
  }
  done_.push_back({path, std::move(before), std::move(created)});
  return {};
}

Status FileChanges::remove(const std::string& path) {
  TRY_ASSIGN(std::optional<FileText> before, readIfExists(path));
  if (!before) return {};
  TRY(removeFile(path));
  done_.push_back({path, std::move(before), {}});
  return {};
}

void FileChanges::undo() {
  for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
    if (it->before) {
      (void)writeFileAtomic(it->path, it->before->text, it->before->mode);
    } else {
      (void)removeFile(it->path);
    }
    removeEmptyFolders(it->createdFolders);
  }
  done_.clear();
}

}  // namespace dth
