// The file-system helpers that every platform shares, written on top of its twin's calls.
#include "base/fs.h"

#include <algorithm>

#include "base/fs_scan.h"

namespace dth {

Fd& Fd::operator=(Fd&& o) noexcept {
  // In a self-move, reset() would drop the very handle about to be taken. Otherwise release()
  // leaves `o` with kNoHandle, so the handle has one owner.
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

bool sameFolder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // statPath follows links, so a link and the folder it leads to count as one.
  Result<FileInfo> sa = statPath(a);
  if (!sa) return true;
  Result<FileInfo> sb = statPath(b);
  if (!sb) return true;
  return sa->sameFileAs(*sb);
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
  std::vector<DirEntry> entries;
  detail::EntrySink collect{
      [](void* context, std::string_view name, EntryType type) {
        static_cast<std::vector<DirEntry>*>(context)->push_back({std::string(name), type});
        // Accepting no entry makes the scan run through the whole folder.
        return false;
      },
      &entries};
  bool matched;
  const char* op;
  if (std::uint32_t e = detail::scanFolder(path, collect, matched, op); e != 0)
    return failure(detail::scanError(op, path, e));
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

bool hasEntry(const std::string& path,
              const std::function<bool(std::string_view name, EntryType type)>& match) {
  using Match = std::function<bool(std::string_view, EntryType)>;
  // The context pointer is not const, so the cast drops the const of `match` and the callback
  // restores it before calling.
  detail::EntrySink ask{[](void* context, std::string_view name, EntryType type) {
                          return (*static_cast<const Match*>(context))(name, type);
                        },
                        const_cast<Match*>(&match)};
  bool matched;
  const char* op;
  // `matched` has no initial value, so it is read only after the scan has returned 0.
  return detail::scanFolder(path, ask, matched, op) == 0 && matched;
}

}  // namespace dth
