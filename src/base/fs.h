// The file-system calls the program makes, with errors in the house form
// ("lstat /x/a.lumamap: no such file or directory"). Every descriptor is O_CLOEXEC.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dth {

// An owned descriptor, closed on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  int release() { int f = fd_; fd_ = -1; return f; }
  void reset();
  // Closes now and returns close's errno (0 on success).
  int close();

 private:
  int fd_ = -1;
};

enum class EntryType { Regular, Directory, Symlink, Other };

struct DirEntry {
  std::string name;
  EntryType type;
};

Result<struct stat> lstatPath(const std::string& path);
Result<struct stat> statPath(const std::string& path);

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

// Creates the folder and every missing parent with `mode`; an existing folder is fine.
Status mkdirAll(const std::string& path, mode_t mode);

// Opens for reading without following a final symbolic link when `noFollow`, and never
// blocks on a FIFO.
Result<Fd> openRead(const std::string& path, bool noFollow = false);

// The text of a regular file (links followed) of at most `limit` bytes; nothing for
// anything else or any failure. A FIFO or device never blocks the open, and a file
// swapped in after the status query is caught on the open descriptor.
std::optional<std::string> readSmallFile(const std::string& path, std::int64_t limit);

// Reads everything from the descriptor's current position.
Result<std::string> readAll(int fd, const std::string& name);

}  // namespace dth
