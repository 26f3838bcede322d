#include "config.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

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
  return joinPath({base, "dovrik", kConfigFileName});
}

Config loadConfig(const std::string& path) {
  std::optional<std::string> text = readSmallFile(path, kConfigSizeLimit);
  if (!text) return Config{};
  return decodeConfig(*text);
}

Config decodeConfig(std::string_view text) {
  Config c;
  c.v = 0;
  if (!decodeInto(text, c) || c.v != 1) return Config{};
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
  // A settings file kept elsewhere and linked into place is written there; the link stays.
  TRY_ASSIGN(std::string target, resolvedTarget(path));
  // Through a link only a regular file is written: never a device or FIFO it leads to.
  if (target != path) {
    if (auto st = statPath(target); st && st->type != EntryType::Regular)
      return failure(concat("write ", displayPath(target), ": not a regular file"));
  }
  TRY(mkdirAll(parentPath(target), 0755));
  text += '\n';
  return writeFileAtomic(target, text, 0600);
}

SaveOutcome rememberAndSave(const std::string& path, const std::string& dir,
                            std::chrono::milliseconds wait) {
  SaveOutcome outcome;
  const std::string folder = parentPath(path);
  if (Status made = mkdirAll(folder, 0755); !made) {
    outcome.saved = std::move(made);
    return outcome;
  }
  Result<Fd> lock = lockFolder(folder, wait);
  if (!lock) outcome.locked = failure(lock.error());
  Config c = loadConfig(path);
  c.remember(dir);
  outcome.saved = saveConfig(path, std::move(c));
  return outcome;
}

std::vector<std::string> cleanDirs(const std::vector<std::string>& dirs) {
  std::vector<std::string> out;
  // Key (lower-cased path) -> positions in out: a few folders may share a key.
  std::unordered_map<std::string, std::vector<std::size_t>> seen;
  for (const std::string& d : dirs) {
    if (out.size() == kKnownLimit) break;  // later entries could only be dropped
    std::string_view trimmed = trimSpace(d);
    if (trimmed.empty()) continue;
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
