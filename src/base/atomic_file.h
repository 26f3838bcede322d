// Files are only ever created or replaced through a temporary file in the target's own
// folder that is written, flushed to the storage device, closed and then renamed, so a
// reader sees the old file or the complete new one, never a part.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/fs.h"

namespace dth {

// A temporary file that removes itself unless committed.
class TempFile {
 public:
  TempFile(Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  // The moved-from file has nothing left to remove.
  TempFile(TempFile&& o) noexcept
      : fd_(std::move(o.fd_)), path_(std::move(o.path_)), committed_(std::exchange(o.committed_, true)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();

  NativeHandle fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  // Flushes to the storage device and closes; the file stays (and is still removed
  // on destruction unless committed).
  Status finish();
  // The file has taken its final name: nothing to remove any more.
  void commit() { committed_ = true; }

 private:
  Fd fd_;
  std::string path_;
  bool committed_ = false;
};

// ".dovrik-helper-<16 hex digits>.tmp" created exclusively, write-only, with `mode`,
// in `folder`. Errors: the random source's, or the creation's.
Result<TempFile> tempFile(const std::string& folder, std::uint32_t mode);

// Replaces `target` with `data`. Returns the first error; never leaves a temporary file.
Status writeFileAtomic(const std::string& target, std::string_view data, std::uint32_t mode);

// Gives the finished temporary file its final name; returns that name.
using Placer = std::function<Result<std::string>(const std::string& tempPath)>;

// Copies `source` (an open descriptor, from its position to its end) into a new file of
// mode 0644 in `folder`, then lets `place` name it. More than `limit` bytes fail with
// errNotPackage. The source stays open. `sourceName` only labels read errors.
Result<std::string> copyAtomic(const std::string& folder, NativeHandle source,
                               std::string_view sourceName, std::int64_t limit, const Placer& place);
// The same, renamed onto `target` (replacing a file there).
Status copyAtomic(const std::string& target, NativeHandle source, std::string_view sourceName,
                  std::int64_t limit);

// rename(2), replacing the target. Error: "rename OLD NEW: reason".
Status renameReplace(const std::string& from, const std::string& to);
// A rename that never replaces: when `to` is taken it fails with errnum() EEXIST.
Status renameNoReplace(const std::string& from, const std::string& to);

}  // namespace dth
