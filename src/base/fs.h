// The file-system calls the program makes, with errors in the house form
// ("lstat /x/a.lumamap: no such file or directory"). Every descriptor is O_CLOEXEC.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/native_handle.h"

namespace dth {

// An owned open file (a descriptor, or a handle on Windows), closed on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(NativeHandle fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  NativeHandle get() const { return fd_; }
  bool valid() const { return fd_ != kNoHandle; }
  NativeHandle release() {
    NativeHandle f = fd_;
    fd_ = kNoHandle;
    return f;
  }
  void reset();
  // Closes now and returns close's error number (0 on success).
  int close();

 private:
  NativeHandle fd_ = kNoHandle;
};

enum class EntryType { Regular, Directory, Symlink, Other };

// An open folder in which files are made, renamed and removed by name. Once it is open,
// its path can be swapped for a link elsewhere and the names still lead into this folder:
// on Linux and macOS every call is relative to the descriptor; on Windows the names go
// through the path, but the handle, held without delete sharing, keeps the folder from
// being renamed or replaced meanwhile. `path` labels messages.
class Folder {
 public:
  Folder(Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  NativeHandle handle() const { return fd_.get(); }
  const std::string& path() const { return path_; }

 private:
  Fd fd_;
  std::string path_;
};

// What the program asks of a file's status.
struct FileInfo {
  EntryType type = EntryType::Other;
  std::int64_t size = 0;
  // Identity: two names are the same file when both numbers agree.
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  // Status change time (ctime on POSIX systems), in nanoseconds since the epoch.
  std::int64_t changeNs = 0;
  // Permission bits as POSIX writes them (0644); systems without them report 0.
  std::uint32_t mode = 0;

  bool sameFileAs(const FileInfo& o) const { return device == o.device && file == o.file; }
};

// For two paths equal but for letter case: whether they name one folder. Where both can
// be asked, only when they are the same file (device and inode), since a case-sensitive
// file system holds "Fabric" beside "fabric"; where either cannot, they count as one.
bool sameFolder(const std::string& a, const std::string& b);

// The path itself, or, when it is a symbolic link, the file it leads to: a change goes to
// the target and the link stays. "resolve PATH: …" when the link cannot be followed.
Result<std::string> resolvedTarget(const std::string& path);

struct DirEntry {
  std::string name;
  EntryType type;
};

// A path's status without following a final link (lstat), or following it (stat).
Result<FileInfo> lstatPath(const std::string& path);
Result<FileInfo> statPath(const std::string& path);
// The open file's status; `name` only labels the error ("fstat NAME: …").
Result<FileInfo> fileInfo(NativeHandle fd, const std::string& name);

// The folder's entries but "." and "..", sorted by name byte-wise, each with the type
// stored in the folder (links not followed); where the file system stores no type the
// entry's own status is asked, again without following links.
Result<std::vector<DirEntry>> listDir(const std::string& path);

// Whether the folder holds an entry that `match` accepts, among the same entries as
// listDir's, handed over in the order the file system keeps them, without copying or
// sorting them, up to the first one accepted. False also when the folder cannot be listed:
// no error is built, since a scan asks this of thousands of folders that may not exist.
bool hasEntry(const std::string& path,
              const std::function<bool(std::string_view name, EntryType type)>& match);

// Creates the folder and every missing parent with `mode` (permission bits, less the
// umask); an existing folder is fine.
Status mkdirAll(const std::string& path, std::uint32_t mode);

enum class FinalLink { Follow, Refuse };
// Opens the folder at `path`; links above its last component are followed. With Refuse, a
// symbolic link (on Windows any reparse point) as the last component fails with errnum()
// ELOOP; anything but a folder fails with errnum() ENOTDIR. "open PATH: reason".
Result<Folder> openFolder(const std::string& path, FinalLink last);
// The status of `name` in the folder, a link not followed. "lstat PATH/NAME: reason".
Result<FileInfo> lstatIn(const Folder& folder, const std::string& name);
// Removes the file `name` from the folder; one already gone is no error. "remove PATH: reason".
Status removeIn(const Folder& folder, const std::string& name);

// The folder at `path` when it is private to this user, as the XDG runtime folder must
// be: not a symbolic link, owned by the effective user, mode 0700. "open PATH: reason", or
// "PATH is not private to this user". Not on Windows, where it always fails.
Result<Folder> openPrivateFolder(const std::string& path);
// The folder `name` in `parent`, created (0700) where missing and never reached through
// a link, when it is this user's own and no one else may enter it; errors as
// openPrivateFolder's.
Result<Folder> privateFolderIn(const Folder& parent, const std::string& name);

// Opens for reading without following a final symbolic link when `noFollow`, and never
// blocks on a FIFO.
Result<Fd> openRead(const std::string& path, bool noFollow = false);

// The text of a regular file (links followed) of at most `limit` bytes; nothing for
// anything else or any failure. A FIFO or device never blocks the open, and a file
// swapped in after the status query is caught on the open descriptor.
std::optional<std::string> readSmallFile(const std::string& path, std::int64_t limit);

// Reads until `size` bytes or the end of the file; returns the count read.
Result<std::size_t> readFully(NativeHandle fd, void* buf, std::size_t size,
                              const std::string& name);
// The open file's position. Error: "seek NAME: reason".
Result<std::int64_t> filePosition(NativeHandle fd, const std::string& name);
// Moves the file's position back to its start. Error: "seek NAME: reason".
Status rewind(NativeHandle fd, const std::string& name);
// Moves the file's position to `offset` from its start. Error: "seek NAME: reason".
Status seekTo(NativeHandle fd, std::int64_t offset, const std::string& name);

// Reads everything from the descriptor's current position.
Result<std::string> readAll(NativeHandle fd, const std::string& name);

}  // namespace dth
