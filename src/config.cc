#include "config.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/file_changes.h"
#include "base/folder_lock.h"
#include "base/fs.h"
#include "base/json_writer.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"

namespace dth {

namespace {

constexpr std::string_view kConfigFileName = "tessark-helper.json";
constexpr std::string_view kXdgSettingsFolder = "dovrik";
constexpr std::string_view kLockFileName = "tessark-helper.lock";
// A pending record: the prefix, the time it was written (nanoseconds since the epoch, 16
// hex digits, so that names sort by time), "-", the 16 random hex digits of the temporary
// file it was, the suffix.
constexpr std::string_view kPendingPrefix = "tessark-helper.pending-";
constexpr std::string_view kPendingSuffix = ".json";
constexpr std::size_t kPendingLimit = 16;

bool isPendingName(std::string_view name) {
  return name.size() == kPendingPrefix.size() + 33 + kPendingSuffix.size() &&
         name.starts_with(kPendingPrefix) && name.ends_with(kPendingSuffix);
}

// The pending records beside the settings at `path`, oldest first, each with what it holds.
std::vector<std::pair<std::string, Config>> pendingRecords(const std::string& path) {
  const std::string folder = parentPath(path);
  std::vector<std::string> names;
  hasEntry(folder, [&](std::string_view name, EntryType type) {
    if (type == EntryType::Regular && isPendingName(name)) names.emplace_back(name);
    return false;
  });
  std::sort(names.begin(), names.end());
  std::vector<std::pair<std::string, Config>> records;
  for (std::string& name : names) {
    std::optional<std::string> text = readSmallFile(joinPath(folder, name), kConfigSizeLimit);
    if (!text) continue;
    Config c = decodeConfig(*text);
    if (!c.chosen.empty()) records.emplace_back(std::move(name), std::move(c));
  }
  return records;
}

// The settings folder, 0755. Where it is the XDG branch's, the base folder above it
// (~/.config) is made 0700 when missing, as the XDG rules ask.
Status makeSettingsFolder(const std::string& folder) {
  if (baseName(folder) == kXdgSettingsFolder) TRY(mkdirAll(parentPath(folder), 0700));
  return mkdirAll(folder, 0755);
}

// Remembers the folders of a pending record in `c`, its chosen one last.
void takeIn(Config& c, const Config& record) {
  for (const std::string& k : record.known) c.remember(k);
  c.remember(record.chosen);
}

// Writes `dir` into a pending record of its own in the settings folder at `path`. Past
// kPendingLimit records (the lock not had for long, or never), the new record holds the
// folders of all the others, which go once it is in place: as each goes only after its
// folders are in a record or the settings, runs that fold at once lose none.
Status writePending(const Folder& folder, const std::string& path, const std::string& dir) {
  auto taken = pendingRecords(path);
  if (taken.size() < kPendingLimit) taken.clear();
  Config record;
  for (const auto& [name, r] : taken) takeIn(record, r);
  record.remember(dir);
  if (taken.empty()) record.known.clear();
  const auto now = std::chrono::system_clock::now();
  record.updatedAt = rfc3339UTC(now);
  std::string text = encodeConfig(record) + "\n";
  // One too long to be read back would lose every folder it holds.
  if (std::ssize(text) > kConfigSizeLimit) {
    taken.clear();
    record.known.clear();
    text = encodeConfig(record) + "\n";
  }
  TRY_ASSIGN(TempFile tmp, tempFile(folder, 0600));
  TRY(tmp.write(text));
  TRY(tmp.finish());
  char time[17];
  std::snprintf(
      time, sizeof time, "%016llx",
      static_cast<unsigned long long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()));
  const std::string random = tmp.name().substr(kTempPrefix.size(), 16);
  TRY(renameReplace(folder, tmp.name(), concat(kPendingPrefix, time, "-", random, kPendingSuffix)));
  tmp.commit();
  for (const auto& [name, r] : taken) (void)removeIn(folder, name);
  return {};
}

// Decodes the settings object from SAX events, one event at a time, so that neither a
// deep nesting nor a long file costs stack. Any event of the wrong kind stops the parse.
class ConfigReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ConfigReader(Config& c) : c_(c) {}

  bool null() override { return scalar(Kind::Null); }
  bool boolean(bool) override { return scalar(Kind::Other); }
  bool number_integer(number_integer_t v) override {
    if (target_ == Field::V && skip_ == 0) {
      c_.v = v;
      target_ = Field::None;
      return true;
    }
    return scalar(Kind::Other);
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (target_ == Field::V && skip_ == 0) {
      if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
      c_.v = static_cast<std::int64_t>(v);
      target_ = Field::None;
      return true;
    }
    return scalar(Kind::Other);
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
  bool string(string_t& s) override {
    if (skip_ > 0) return true;
    if (inKnown_) {
      c_.known.push_back(std::move(s));
      return true;
    }
    if ((target_ == Field::Chosen || target_ == Field::UpdatedAt)) {
      (target_ == Field::Chosen ? c_.chosen : c_.updatedAt) = std::move(s);
      target_ = Field::None;
      return true;
    }
    return scalar(Kind::Other);
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (target_ == Field::Unknown) {
      skip_ = 1;
      return true;
    }
    return false;  // an object where a field's value or a known entry belongs
  }
  bool end_object() override {
    if (skip_ > 0) return endSkipped();
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (depth_ == 0 || inKnown_) return false;
    if (target_ == Field::Known) {
      c_.known.clear();  // a repeated key: the later list wins
      inKnown_ = true;
      return true;
    }
    if (target_ == Field::Unknown) {
      skip_ = 1;
      return true;
    }
    return false;
  }
  bool end_array() override {
    if (skip_ > 0) return endSkipped();
    inKnown_ = false;
    target_ = Field::None;
    return true;
  }
  bool key(string_t& k) override {
    if (skip_ > 0) return true;
    if (foldEqual(k, "v")) {
      target_ = Field::V;
    } else if (foldEqual(k, "chosen")) {
      target_ = Field::Chosen;
    } else if (foldEqual(k, "known")) {
      target_ = Field::Known;
    } else if (foldEqual(k, "updatedAt")) {
      target_ = Field::UpdatedAt;
    } else {
      target_ = Field::Unknown;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Field { None, V, Chosen, Known, UpdatedAt, Unknown };
  enum class Kind { Null, Other };

  // A scalar that is neither a field's own kind nor handled above.
  bool scalar(Kind kind) {
    if (skip_ > 0) return true;
    if (depth_ == 0) return kind == Kind::Null;  // a top-level null is no error
    if (inKnown_) {
      if (kind != Kind::Null) return false;
      c_.known.emplace_back();  // a null entry stays, empty
      return true;
    }
    if (target_ == Field::Unknown || kind == Kind::Null) {
      target_ = Field::None;  // skipped, or a null that sets nothing
      return true;
    }
    return false;
  }
  bool endSkipped() {
    if (--skip_ == 0) target_ = Field::None;
    return true;
  }

  Config& c_;
  int depth_ = 0;         // 1 inside the top-level object; deeper values are skipped or refused
  std::size_t skip_ = 0;  // nesting inside an unknown key's value
  Field target_ = Field::None;
  bool inKnown_ = false;
};

bool decodeInto(std::string_view text, Config& c) {
  // The reader would skip a byte-order mark; the file must hold only the JSON value.
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  ConfigReader reader(c);
  return nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
}

}  // namespace

std::string encodeConfig(const Config& c) {
  std::string out = "{\n  \"v\": ";
  out += std::to_string(c.v);
  if (!c.chosen.empty()) {
    out += ",\n  \"chosen\": ";
    appendJsonString(out, c.chosen);
  }
  if (!c.known.empty()) {
    out += ",\n  \"known\": [";
    for (std::size_t i = 0; i < c.known.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      appendJsonString(out, c.known[i]);
    }
    out += "\n  ]";
  }
  if (!c.updatedAt.empty()) {
    out += ",\n  \"updatedAt\": ";
    appendJsonString(out, c.updatedAt);
  }
  out += "\n}";
  return out;
}

void Config::remember(const std::string& dir) {
  chosen = cleanPath(dir);
  known.push_back(chosen);
  known = cleanDirs(known);
}

std::vector<std::string> Config::remembered() const {
  std::vector<std::string> dirs = known;
  if (!chosen.empty()) dirs.push_back(chosen);
  return dirs;
}

Result<std::string> configPath(const Platform& p) {
  if (p.id == "darwin") {
    if (p.home.empty()) return failure("no home directory");
    return joinPath({p.home, "Library", "Application Support", "Dovrik", kConfigFileName});
  }
  if (p.id == "windows") {
    std::string appData = envValue(p, "APPDATA");
    if (appData.empty()) return failure("APPDATA is not set");
    return joinPath({appData, "Dovrik", kConfigFileName});
  }
  std::string base = xdgConfigHome(p, RelativeXdg::Keep);
  if (base.empty()) return failure("no home directory");
  return joinPath({base, kXdgSettingsFolder, kConfigFileName});
}

namespace {

// Fails when the settings exist but cannot be read (EACCES, EIO, …). Only a missing file
// means no settings; one that is read but damaged, too large or of another version counts
// as absent, and the next save replaces it.
Status settingsReadable(const std::string& path) {
  Result<FileInfo> st = statPath(path);
  if (!st)
    return st.error().errnum() == ENOENT || st.error().errnum() == ENOTDIR ? Status{}
                                                                           : failure(st.error());
  if (st->type != EntryType::Regular || st->size > kConfigSizeLimit) return {};
  TRY_ASSIGN(Fd fd, openRead(path));
  std::string buf(static_cast<std::size_t>(kConfigSizeLimit) + 1, '\0');
  TRY(readFully(fd.get(), buf.data(), buf.size(), path));
  return {};
}

// The settings at `path` with the folders of the pending records remembered on top.
Config withPending(const std::string& path,
                   const std::vector<std::pair<std::string, Config>>& pending) {
  std::optional<std::string> text = readSmallFile(path, kConfigSizeLimit);
  Config c = text ? decodeConfig(*text) : Config{};
  for (const auto& [name, record] : pending) takeIn(c, record);
  return c;
}

}  // namespace

Config loadConfig(const std::string& path) { return withPending(path, pendingRecords(path)); }

Config decodeConfig(std::string_view text) {
  Config c;
  c.v = 0;
  if (!decodeInto(text, c) || c.v != 1) return Config{};
  if (!isWholePath(c.chosen)) c.chosen.clear();
  c.known.push_back(c.chosen);
  c.known = cleanDirs(c.known);
  if (!c.chosen.empty()) c.chosen = cleanPath(c.chosen);
  return c;
}

Status saveConfig(const std::string& path, Config c) {
  c.v = 1;
  c.known = cleanDirs(c.known);
  c.updatedAt = rfc3339UTC(std::chrono::system_clock::now());
  std::string text = encodeConfig(c);
  // A file its own reader refuses would lose every folder: the oldest known ones go
  // first, the chosen one last.
  while (std::ssize(text) + 1 > kConfigSizeLimit && !c.known.empty()) {
    auto oldest = c.known.begin();
    if (*oldest == c.chosen && c.known.size() > 1) ++oldest;
    c.known.erase(oldest);
    text = encodeConfig(c);
  }
  // A settings file kept elsewhere and linked into place is written there; the link stays.
  TRY_ASSIGN(std::string target, resolvedTarget(path));
  // Through a link only a regular file is written: never a device or FIFO it leads to.
  if (target != path) {
    if (auto st = statPath(target); st && st->type != EntryType::Regular)
      return failure(concat("write ", displayPath(target), ": not a regular file"));
  }
  TRY(makeSettingsFolder(parentPath(target)));
  text += '\n';
  return writeFileAtomic(target, text, 0600);
}

Status rememberAndSave(const std::string& path, const std::string& dir,
                       std::chrono::milliseconds wait) {
  TRY(makeSettingsFolder(parentPath(path)));
  TRY_ASSIGN(Folder folder, openFolder(parentPath(path), FinalLink::Follow));
  Result<FileLock> lock = lockFile(folder, std::string(kLockFileName), wait);
  // Another run holds the settings, or cannot let them go: nothing is lost if this run's
  // folder waits for the next run in a record of its own.
  if (!lock) return writePending(folder, path, dir);
  // A run killed before its rename left its file; no other run is writing here now.
  sweepTempFiles(folder);
  // Settings that cannot be read may hold every remembered folder: they stay as they are,
  // and this run's folder waits in a record.
  if (Status readable = settingsReadable(path); !readable) {
    TRY(writePending(folder, path, dir));
    return failure(concat(readable.error().message(), "; the file was left as it is"));
  }
  const auto pending = pendingRecords(path);
  Config c = withPending(path, pending);
  c.remember(dir);
  TRY(saveConfig(path, std::move(c)));
  // Taken in now; one that cannot go is only taken in again.
  for (const auto& [name, record] : pending) (void)removeIn(folder, name);
  return {};
}

std::vector<std::string> cleanDirs(const std::vector<std::string>& dirs) {
  std::vector<std::string> out;
  // Key (lower-cased path) -> positions in out: a few folders may share a key.
  std::unordered_map<std::string, std::vector<std::size_t>> seen;
  for (const std::string& d : dirs) {
    if (out.size() == kKnownLimit) break;  // later entries could only be dropped
    std::string_view trimmed = trimSpace(d);
    if (trimmed.empty() || !isWholePath(trimmed)) continue;
    std::string cleaned = cleanPath(trimmed);
    std::vector<std::size_t>& twins = seen[toLower(cleaned)];
    if (std::any_of(twins.begin(), twins.end(),
                    [&](std::size_t i) { return sameFolder(out[i], cleaned); })) {
      continue;
    }
    twins.push_back(out.size());
    out.push_back(std::move(cleaned));
  }
  return out;
}

}  // namespace dth
