#include "base/file_changes.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"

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
  while (!folder.empty() && folder != "/" && folder != "." && ::lstat(folder.c_str(), &st) != 0 &&
         errno == ENOENT) {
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
  // Asked before the open, so that a device is never opened, and again on the descriptor,
  // for a file swapped in between.
  auto notRegular = [&] {
    return failure(concat("read ", displayPath(path), ": not a regular file"));
  };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<FileText>();
    return failure(sysError("stat", path, errno));
  }
  if (!S_ISREG(st.st_mode)) return notRegular();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<FileText>();
    return failure(sysError("open", path, errno));
  }
  Fd f(fd);
  if (::fstat(fd, &st) != 0) return failure(sysError("fstat", path, errno));
  if (!S_ISREG(st.st_mode)) return notRegular();
  auto tooLarge = [&] {
    return failure(concat("read ", displayPath(path), ": larger than 1 MiB"));
  };
  if (st.st_size > kTextFileLimit) return tooLarge();
  // Sized by the status, one byte more to see the end, and grown only for a file that grows
  // meanwhile, up to one byte past the limit: a buffer of the whole limit would touch 256
  // fresh pages for every small file.
  const std::size_t cap = static_cast<std::size_t>(kTextFileLimit) + 1;
  std::string text(std::min(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1, cap),
                   '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      if (got == cap) break;
      text.resize(std::min(2 * got, cap));
    }
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(sysError("read", path, errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > static_cast<std::size_t>(kTextFileLimit)) return tooLarge();
  text.resize(got);
  return std::optional<FileText>(
      FileText{std::move(text), static_cast<mode_t>(st.st_mode & 07777)});
}

Status FileChanges::write(const std::string& link, std::string_view text, mode_t mode) {
  TRY_ASSIGN(std::string path, resolvedTarget(link));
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

Status FileChanges::makeFolders(const std::string& path, mode_t mode) {
  std::vector<std::string> created = missingFolders(path);
  if (created.empty()) return {};
  if (Status st = mkdirAll(path, mode); !st) {
    removeEmptyFolders(created);
    return st;
  }
  done_.push_back({"", std::nullopt, std::move(created)});  // no file: the folders alone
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
    } else if (!it->path.empty()) {
      (void)removeFile(it->path);
    }
    removeEmptyFolders(it->createdFolders);
  }
  done_.clear();
}

}  // namespace dth
