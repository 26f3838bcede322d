#include "inbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "target.h"

namespace dth {

namespace {

constexpr std::string_view kPackageExt = kPackageExtension;
constexpr std::string_view kRequestExt = ".lumamap-request";
constexpr std::size_t kMaxSafeName = 120;
constexpr int kMaxCopies = 99;
constexpr std::string_view kTooMany = "the inbox already holds too many files with this name";

Error notPackage(std::string_view rest) { return Error::wrap(kErrNotPackage, concat(": ", rest)); }

bool keptAsIs(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '(' || c == ')' || c == '#';
}

void trimBlanksAndDots(std::string& s) {
  std::size_t end = s.find_last_not_of(" .");
  if (end == std::string::npos) {
    s.clear();
    return;
  }
  s.erase(end + 1);
  s.erase(0, s.find_first_not_of(" ."));
}

// The length of the device name that begins `name`, or 0: Windows opens the device for a
// file whose name up to its first dot, trailing blanks aside, is CON, PRN, AUX, NUL, or
// COM or LPT with a digit, in any letter case.
std::size_t deviceNameLength(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  std::string upper;
  for (char c : stem) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return 3;
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
      upper[3] >= '0' && upper[3] <= '9')
    return 4;
  return 0;
}

// Reads exactly the signature's length from the start of the open file.
Status readSignature(NativeHandle fd, const std::string& path,
                     unsigned char (&buf)[sizeof kZipSignature]) {
  TRY_ASSIGN(std::size_t got, readFully(fd, buf, sizeof buf, path));
  // The file shrank since its size was tested.
  if (got < sizeof buf)
    return failure(concat("read ", displayPath(path), ": unexpected end of file"));
  return {};
}

// Whether the open file of `size` bytes ends like a zip archive: an end-of-central-directory
// record (its signature, 22 bytes in all, then a comment of the length it gives, which
// must lie within the file) among its last 65535 + 22 bytes. Read from the end in small
// blocks; the first one holds the record of nearly every archive. Leaves the position
// anywhere. An error when the file shrank since its size was taken.
Result<bool> endsLikeZip(NativeHandle fd, std::int64_t size, const std::string& path) {
  static constexpr std::int64_t kRecord = 22;
  static constexpr std::int64_t kReach = 65535 + kRecord;
  static constexpr std::int64_t kBlock = 4096;
  const std::int64_t first = std::max<std::int64_t>(0, size - kReach);
  unsigned char buf[kBlock + kRecord];
  // Records that begin in [from, end) are looked for, each block reading up to kRecord - 1
  // bytes past it so that a record across the boundary is whole.
  for (std::int64_t end = size - kRecord + 1; end > first;) {
    const std::int64_t from = std::max(first, end - kBlock);
    const std::int64_t len = std::min(end - 1 + kRecord, size) - from;
    TRY(seekTo(fd, from, path));
    TRY_ASSIGN(std::size_t got, readFully(fd, buf, static_cast<std::size_t>(len), path));
    if (static_cast<std::int64_t>(got) < len)
      return failure(concat("read ", displayPath(path), ": unexpected end of file"));
    for (std::int64_t i = end - from - 1; i >= 0; --i) {
      const unsigned char* r = buf + i;
      if (r[0] != 0x50 || r[1] != 0x4B || r[2] != 0x05 || r[3] != 0x06) continue;
      const std::int64_t comment = r[20] | (r[21] << 8);
      if (from + i + kRecord + comment <= size) return true;
    }
    end = from;
  }
  return false;
}

}  // namespace

std::string inboxPath(const std::string& gameDir) {
  return joinPath({gameDir, "music_battle_tracks", "tessark_inbox"});
}

Result<Folder> ensureInbox(const std::string& gameDir) {
  std::string inbox = inboxPath(gameDir);
  auto isLink = [&] { return failure(concat(displayPath(inbox), " is a symbolic link")); };
  // A link could lead the writes anywhere; the folders above it are the user's to arrange.
  auto st = lstatPath(inbox);
  if (st && st->type == EntryType::Symlink) return isLink();
  if (!st || st->type != EntryType::Directory) TRY(mkdirAll(inbox, 0755));
  // Opened once, its last step not followed: every write then goes by name into this very
  // folder, so a link swapped in for it after this cannot lead them elsewhere.
  auto folder = openFolder(inbox, FinalLink::Refuse);
  if (!folder && folder.error().errnum() == ELOOP) return isLink();
  if (!folder) return failure(folder.error());
  sweepTempFiles(*folder);
  return std::move(*folder);
}

Status insideInbox(const std::string& inbox, const std::string& target) {
  TRY_ASSIGN(std::string absInbox, absolutePath(inbox));
  TRY_ASSIGN(std::string absTarget, absolutePath(target));
  if (parentPath(absTarget) != absInbox)
    return failure(concat("refusing to write outside ", displayPath(absInbox)));
  return {};
}

Result<std::string> writeRequest(const std::string& gameDir, const std::string& setID,
                                 std::chrono::system_clock::time_point at) {
  if (!isSetID(setID)) return failure(concat(quote(setID), " is not a set id"));
  TRY_ASSIGN(Folder inbox, ensureInbox(gameDir));
  const std::string name = concat(setID, kRequestExt);
  std::string target = joinPath(inbox.path(), name);
  TRY(insideInbox(inbox.path(), target));
  // The id goes in unquoted and unconverted: it may exceed any integer type here.
  std::string line = concat(R"({"v":1,"setId":)", setID, R"(,"source":"helper","at":)",
                            quote(rfc3339UTC(at)), "}\n");
  TRY(writeFileAtomic(inbox, name, line, 0644));
  return target;
}

Result<std::string> copyPackage(const std::string& gameDir, const std::string& packagePath) {
  TRY_ASSIGN(FileInfo st, lstatPath(packagePath));
  if (st.type != EntryType::Regular) return failure(notPackage("not a regular file"));
  if (!hasPackageExtension(packagePath)) {
    return failure(notPackage(concat("the name must end in ", kPackageExt)));
  }
  if (st.size > kPackageSizeLimit) {
    return failure(
        notPackage(concat(st.size, " bytes is over the ", kPackageSizeLimit, " byte limit")));
  }
  if (st.size < static_cast<std::int64_t>(sizeof kZipSignature))
    return failure(notPackage("the file is empty"));

  // Not following a link and not waiting on a FIFO: the path may have been swapped since
  // the status test, so the open file itself is tested again.
  TRY_ASSIGN(Fd file, openRead(packagePath, /*noFollow=*/true));
  TRY_ASSIGN(FileInfo opened, fileInfo(file.get(), packagePath));
  if (opened.type != EntryType::Regular) return failure(notPackage("not a regular file"));

  unsigned char head[sizeof kZipSignature];
  if (auto read = readSignature(file.get(), packagePath, head); !read) {
    return failure(notPackage(read.error().message()));
  }
  if (std::memcmp(head, kZipSignature, sizeof head) != 0) {
    return failure(notPackage("it is not a zip archive"));
  }
  // A download cut short begins like a zip archive but does not end like one. Read on the
  // descriptor the copy uses; the copy then checks that the file stayed as it was tested.
  TRY_ASSIGN(bool whole, endsLikeZip(file.get(), opened.size, packagePath));
  if (!whole)
    return failure(notPackage("the file is incomplete; the download may not have finished"));
  TRY(rewind(file.get(), packagePath));

  TRY_ASSIGN(Folder inbox, ensureInbox(gameDir));
  const std::string safe = safePackageName(baseName(packagePath));
  TRY_ASSIGN(std::string name, freeName(inbox, safe));
  TRY(insideInbox(inbox.path(), joinPath(inbox.path(), name)));

  // The rename never replaces: a file that took the name after freeName looked belongs
  // to someone else, so the copy moves on to the next free name instead.
  auto place = [&](const std::string& tempName) -> Result<std::string> {
    // The copy checked the file against itself from its start; this ties it to the tests above.
    TRY_ASSIGN(FileInfo now, fileInfo(file.get(), packagePath));
    if (now.size != opened.size || now.changeNs != opened.changeNs) {
      return failure(concat("copy ", displayPath(packagePath),
                            ": the file changed while it was being copied"));
    }
    for (int attempt = 0; attempt < kMaxCopies; ++attempt) {
      auto renamed = renameNoReplace(inbox, tempName, name);
      if (renamed) return joinPath(inbox.path(), name);
      if (renamed.error().errnum() != EEXIST) return failure(renamed.error());
      TRY_ASSIGN(name, freeName(inbox, safe));
      TRY(insideInbox(inbox.path(), joinPath(inbox.path(), name)));
    }
    return failure(std::string(kTooMany));
  };
  return copyAtomic(inbox, file.get(), packagePath, kPackageSizeLimit, place);
}

std::string safePackageName(std::string_view name) {
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string out;
  bool afterBlank = false;
  for (std::size_t i = 0; i < name.size();) {
    Rune r = decodeRune(name, i);
    i += r.len;
    if (!r.valid) continue;
    if (keptAsIs(r.cp)) {
      out += static_cast<char>(r.cp);
      afterBlank = false;
    } else if (r.cp == ' ' || r.cp == '\t') {
      if (!afterBlank && !out.empty()) out += ' ';
      afterBlank = true;
    }
  }
  trimBlanksAndDots(out);
  if (out.empty()) out = "beatmap";
  // On every system, as the inbox may be a folder that Windows reads too.
  if (std::size_t device = deviceNameLength(out); device > 0) {
    out =
        concat(std::string_view(out).substr(0, device), "_", std::string_view(out).substr(device));
  }
  if (out.size() > kMaxSafeName) {
    out.resize(kMaxSafeName);
    trimBlanksAndDots(out);
  }
  out += kPackageExt;
  return out;
}

Result<std::string> freeName(const Folder& inbox, const std::string& name) {
  std::string_view base = name;
  if (base.ends_with(kPackageExt)) base.remove_suffix(kPackageExt.size());
  for (int n = 1; n <= kMaxCopies; ++n) {
    std::string candidate =
        n == 1 ? concat(base, kPackageExt) : concat(base, " (", n, ")", kPackageExt);
    // Only "nothing there" is free: a dangling link or an unreadable entry is taken.
    if (auto st = lstatIn(inbox, candidate); !st && st.error().errnum() == ENOENT) return candidate;
  }
  return failure(std::string(kTooMany));
}

}  // namespace dth
