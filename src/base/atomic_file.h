// Files are only ever created or replaced through a temporary file in the target's own
// folder that is written, flushed to the storage device and then renamed, so a reader sees
// the old file or the complete new one, never a part. Everything happens by name inside an
// open Folder (fs.h), so a folder swapped for a link meanwhile cannot lead the writes
// elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/fs.h"

namespace dth {

// A temporary file that removes itself unless committed. While it exists it is locked
// (flock on Linux and macOS, no delete sharing on Windows), so sweepTempFiles leaves it
// alone; on Linux and macOS SIGINT, SIGTERM and SIGHUP remove it before the program ends.
// The folder must outlive it.
class TempFile {
 public:
  // `mode`, when not 0, is what finish() gives the file: it is created private, so that no
  // one else can open it, lock it or read a part of it while it is written.
  TempFile(const Folder& folder, Fd fd, std::string name, std::uint32_t mode = 0)
      : folder_(&folder), fd_(std::move(fd)), name_(std::move(name)), mode_(mode) {}
  // The moved-from file has nothing left to remove.
  TempFile(TempFile&& o) noexcept
      : folder_(o.folder_),
        fd_(std::move(o.fd_)),
        name_(std::move(o.name_)),
        mode_(o.mode_),
        committed_(std::exchange(o.committed_, true)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();

  NativeHandle fd() const { return fd_.get(); }
  // Its name in the folder, and the whole path for messages.
  const std::string& name() const { return name_; }
  std::string path() const;
  Status write(std::string_view data);
  // Appends at most `max` bytes from `source`'s position; returns the count.
  // `sourceName` labels the source's errors.
  Result<std::int64_t> copyFrom(NativeHandle source, std::string_view sourceName, std::int64_t max);
  // Gives the file its mode and flushes it to the storage device. Where a rename needs the
  // file closed (Windows) it closes; elsewhere it stays open, and locked, until committed
  // or removed.
  Status finish();
  // The file has taken its final name: nothing to remove any more.
  void commit();

 private:
  const Folder* folder_;
  Fd fd_;
  std::string name_;
  std::uint32_t mode_;
  bool committed_ = false;
};

// The name of a temporary file: kTempPrefix, 16 hex digits from 8 random bytes, kTempSuffix.
inline constexpr std::string_view kTempPrefix = ".dovrik-helper-";
inline constexpr std::string_view kTempSuffix = ".tmp";
std::string tempName(const unsigned char (&random)[8]);
// Whether `name` is exactly of that form, digits in lower case: the sweep removes nothing else.
bool isTempName(std::string_view name);

// ".dovrik-helper-<16 hex digits>.tmp" created exclusively and write-only in `folder`, at
// first readable by this user only; finish() gives it `mode` (less the umask). On Linux
// and macOS it is locked at once, without waiting: a file someone else got hold of first
// is removed and another name drawn, a few times. Errors: the random source's, the
// creation's, "flock PATH: …" when every name was taken hold of.
Result<TempFile> tempFile(const Folder& folder, std::uint32_t mode);

// Removes the folder's temporary files (isTempName) whose writers are gone (a run that
// was killed): only regular files, only when no live writer holds them; a file still
// empty is left until it is a minute old. Returns how many went; failures only skip a file.
int sweepTempFiles(const Folder& folder);

// Replaces `name` in `folder` with `data`. Returns the first error; never leaves a
// temporary file.
Status writeFileAtomic(const Folder& folder, const std::string& name, std::string_view data,
                       std::uint32_t mode);
// The same for a path, in its parent folder (links above the file followed).
Status writeFileAtomic(const std::string& target, std::string_view data, std::uint32_t mode);

// Gives the finished temporary file (`tempName` in the copy's folder) its final name;
// returns the final path.
using Placer = std::function<Result<std::string>(const std::string& tempName)>;

// Copies `source` (an open descriptor, from its position to its end) into a new file of
// mode 0644 in `folder`, then lets `place` name it. More than `limit` bytes fail with
// kErrNotPackage; a regular file that changes size or change time meanwhile, or yields
// other than its size, fails ("copy NAME: the file changed while it was being copied").
// The source stays open. `sourceName` labels the source's errors.
Result<std::string> copyAtomic(const Folder& folder, NativeHandle source,
                               std::string_view sourceName, std::int64_t limit,
                               const Placer& place);
// The same, renamed onto `target` (replacing a file there).
Status copyAtomic(const std::string& target, NativeHandle source, std::string_view sourceName,
                  std::int64_t limit);

// Renames `from` to `to` inside the folder, replacing `to`. Error: "rename OLD NEW: reason".
Status renameReplace(const Folder& folder, const std::string& from, const std::string& to);
// A rename inside the folder that never replaces: when `to` is taken it fails with
// errnum() EEXIST.
Status renameNoReplace(const Folder& folder, const std::string& from, const std::string& to);

}  // namespace dth
