// The atomic-file pieces that every platform shares, written on its twin's calls.
#include "base/atomic_file.h"

#include <algorithm>
#include <optional>

#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"

namespace dth {

// Writes each byte as two lowercase hex digits, high half first, so 0x3f adds "3f" and the eight
// bytes give the 16 digits that isTempName expects.
std::string tempName(const unsigned char (&random)[8]) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kTempPrefix);
  for (unsigned char b : random) {
    name += kHex[b >> 4];
    name += kHex[b & 0xF];
  }
  name += kTempSuffix;
  return name;
}

bool isTempName(std::string_view name) {
  // The exact length is checked first, so the prefix and suffix cannot overlap and the 16
  // characters between them are there to cut out.
  if (name.size() != kTempPrefix.size() + 16 + kTempSuffix.size() ||
      !name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix))
    return false;
  std::string_view digits = name.substr(kTempPrefix.size(), 16);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string TempFile::path() const { return joinPath(folder_->path(), name_); }

Status writeFileAtomic(const Folder& folder, const std::string& name, std::string_view data,
                       std::uint32_t mode) {
  TRY_ASSIGN(TempFile tmp, tempFile(folder, mode));
  TRY(tmp.write(data));
  TRY(tmp.finish());
  // The rename comes after finish, so the final name is not given to a half-written file; commit
  // follows only once the rename has succeeded.
  TRY(renameReplace(folder, tmp.name(), name));
  tmp.commit();
  return {};
}

Status writeFileAtomic(const std::string& target, std::string_view data, std::uint32_t mode) {
  TRY_ASSIGN(Folder folder, openFolder(parentPath(target), FinalLink::Follow));
  return writeFileAtomic(folder, baseName(target), data, mode);
}

Result<std::string> copyAtomic(const Folder& folder, NativeHandle source,
                               std::string_view sourceName, std::int64_t limit,
                               const Placer& place) {
  const std::string name(sourceName);
  // A regular file must yield exactly what its size promised and must not change
  // meanwhile; a pipe promises nothing.
  std::optional<FileInfo> before;
  std::int64_t start = 0;
  if (auto st = fileInfo(source, name); st && st->type == EntryType::Regular) {
    before = *st;
    // The source may already be partly read: with size 100 and position 30, only 70 bytes are due.
    // An unreadable position counts as 0.
    start = filePosition(source, name).value_or(0);
  }
  TRY_ASSIGN(TempFile tmp, tempFile(folder, 0644));
  // Asking for one byte beyond the limit tells a source that just fits from one that is too long:
  // with limit 10, copying 10 passes and 11 fails. The limit must therefore be below the largest
  // int64.
  TRY_ASSIGN(std::int64_t copied, tmp.copyFrom(source, sourceName, limit + 1));
  if (copied > limit) {
    return failure(Error::wrap(
        kErrNotPackage, concat(": the file grew past the ", limit, " byte limit while copying")));
  }
  if (before) {
    auto after = fileInfo(source, name);
    // The size alone would miss a rewrite of equal length, so changeNs is compared too.
    if (!after || copied != before->size - start || after->size != before->size ||
        after->changeNs != before->changeNs) {
      return failure(
          concat("copy ", displayPath(sourceName), ": the file changed while it was being copied"));
    }
  }
  TRY(tmp.finish());
  // The placer picks the final name and moves the finished file there; if it fails, tmp stays
  // uncommitted.
  TRY_ASSIGN(std::string placed, place(tmp.name()));
  tmp.commit();
  return placed;
}

Status copyAtomic(const std::string& target, NativeHandle source, std::string_view sourceName,
                  std::int64_t limit) {
  TRY_ASSIGN(Folder folder, openFolder(parentPath(target), FinalLink::Follow));
  auto placed = copyAtomic(folder, source, sourceName, limit,
                           [&](const std::string& tempName) -> Result<std::string> {
                             TRY(renameReplace(folder, tempName, baseName(target)));
                             return target;
                           });
  if (!placed) return failure(placed.error());
  return {};
}

}  // namespace dth
