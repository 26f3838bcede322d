// Changes to several files that are kept together or not at all: each file is replaced
// atomically, and what it held before is remembered so that every change can be undone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dth {

// A file's text and permission bits.
struct FileText {
  std::string text;
  mode_t mode;
};

// The most readIfExists reads: the desktop's small key files, never a whole disk.
inline constexpr std::int64_t kTextFileLimit = std::int64_t{1} << 20;

// The text and permission bits of a regular file (links followed) of at most
// kTextFileLimit bytes; nothing when it does not exist. "read PATH: not a regular file" for
// a device, FIFO or folder (never opened: a device, or swapped in: caught on the
// descriptor), "read PATH: larger than 1 MiB", "open PATH: …" and the like otherwise.
Result<std::optional<FileText>> readIfExists(const std::string& path);

// The files changed so far, each with what it held before; undone on destruction unless
// kept.
class FileChanges {
 public:
  FileChanges() = default;
  FileChanges(const FileChanges&) = delete;
  FileChanges& operator=(const FileChanges&) = delete;
  ~FileChanges() {
    if (!kept_) undo();
  }

  // Writes `text` atomically, creating the folders (0755); a file that existed keeps its
  // mode, a new one gets `mode`; a symbolic link is written at its target and stays. Only
  // a regular file is replaced: anything else is readIfExists's error, and the first error
  // leaves the file unchanged. Undoing removes the folders it created, those left empty.
  Status write(const std::string& path, std::string_view text, mode_t mode);
  // Creates the folder and its missing parents with `mode` (less the umask); undoing
  // removes those it created, when they are empty.
  Status makeFolders(const std::string& path, mode_t mode);
  // Removes the file; a missing file is no change and no error.
  Status remove(const std::string& path);
  // Puts every changed file back, newest first; failures here have nowhere to go.
  void undo();
  void keep() { kept_ = true; }

 private:
  struct Done {
    std::string path;  // empty for folders made alone
    std::optional<FileText> before;
    std::vector<std::string> createdFolders;  // deepest first
  };
  std::vector<Done> done_;
  bool kept_ = false;
};

// Keeps the changes once `refresh` (which makes others agree with them) succeeds;
// otherwise puts every file back, refreshes again so nothing half-done stays, and returns
// the first refresh's error.
template <class Refresh>
Status keepIfRefreshed(FileChanges& changes, Refresh refresh) {
  if (Status st = refresh(); !st) {
    changes.undo();
    (void)refresh();
    return st;
  }
  changes.keep();
  return {};
}

}  // namespace dth
