// Changes to several files that are kept together or not at all: each file is replaced
// atomically, and what it held before is remembered so that every change can be undone.
#pragma once

#include <sys/types.h>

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

// The file's text and permission bits; nothing when it does not exist; "open PATH: …"
// and the like for any other failure. Never blocks on a FIFO.
Result<std::optional<FileText>> readIfExists(const std::string& path);

// The path itself, or, when it is a symbolic link, the file it leads to: a change goes to
// the target and the link stays. "resolve PATH: …" when the link cannot be followed.
Result<std::string> resolvedTarget(const std::string& path);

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
  // mode, a new one gets `mode`. The first error; the file is then unchanged. Undoing
  // removes the folders it created, those left empty.
  Status write(const std::string& path, std::string_view text, mode_t mode);
  // Removes the file; a missing file is no change and no error.
  Status remove(const std::string& path);
  // Puts every changed file back, newest first; failures here have nowhere to go.
  void undo();
  void keep() { kept_ = true; }

 private:
  struct Done {
    std::string path;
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
