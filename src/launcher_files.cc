#include "launcher_files.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "base/fs.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/unicode.h"

namespace dth {

namespace {

// Far deeper than any launcher writes; a deeper file is refused before it costs anything.
constexpr int kProfileDepthLimit = 32;

// Reads the hexadecimal digits after "\x" at `i`; nothing when there are none or too many.
std::optional<char32_t> hexUnit(std::string_view s, std::size_t& i) {
  char32_t v = 0;
  std::size_t digits = 0;
  while (i < s.size() && hexValue(s[i]) >= 0) {
    if (++digits > 8) return std::nullopt;
    v = v * 16 + static_cast<char32_t>(hexValue(s[i]));
    ++i;
  }
  if (digits == 0) return std::nullopt;
  return v;
}

// Undoes both settings formats the launchers have written: the older escapes (\\, \n, \t,
// \#) and the INI form with optional double quotes and \xHHHH UTF-16 units for characters
// outside ASCII. Nothing when the value could only name a different folder.
std::optional<std::string> unescapeValue(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  std::string out;
  std::size_t i = 0;
  while (i < v.size()) {
    char c = v[i++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i == v.size()) break;  // a lone trailing backslash is dropped, as the launchers do
    char e = v[i++];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        auto unit = hexUnit(v, i);
        if (!unit) return std::nullopt;
        char32_t cp = *unit;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A character beyond the BMP comes as two escaped UTF-16 units.
          if (i + 1 >= v.size() || v[i] != '\\' || v[i + 1] != 'x') return std::nullopt;
          i += 2;
          auto low = hexUnit(v, i);
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
        appendUtf8(out, cp);
        break;
      }
      case '0':
        out += '\0';
        break;
      default:
        out += e;  // \\, \", \# and anything else stand for the character itself
        break;
    }
  }
  return out;
}

// Where a JSON text comes from: its next block, or false at its end.
class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual bool next(const char*& begin, const char*& end) = 0;
};

// The whole text as one block.
class TextBlock : public TextSource {
 public:
  explicit TextBlock(std::string_view text) : text_(text) {}
  bool next(const char*& begin, const char*& end) override {
    if (given_) return false;
    given_ = true;
    begin = text_.data();
    end = text_.data() + text_.size();
    return true;
  }

 private:
  std::string_view text_;
  bool given_ = false;
};

// An open file a block at a time, never past `limit`: a file that grows beyond it while
// being read counts as damaged.
class FileBlocks : public TextSource {
 public:
  FileBlocks(NativeHandle fd, std::int64_t limit) : fd_(fd), left_(limit) {}
  bool next(const char*& begin, const char*& end) override {
    if (done_) return false;
    auto got = readFully(fd_, buf_.get(), kBlock, "");
    const std::int64_t n = got ? static_cast<std::int64_t>(*got) : -1;
    if (n <= 0 || n > left_) {
      failed_ = n != 0;
      done_ = true;
      return false;
    }
    left_ -= n;
    begin = buf_.get();
    end = begin + n;
    return true;
  }
  bool failed() const { return failed_; }

 private:
  // Each fresh page of a larger buffer costs about as much as the reads it would save.
  static constexpr std::size_t kBlock = 32768;
  NativeHandle fd_;
  std::int64_t left_;
  std::unique_ptr<char[]> buf_ = std::make_unique_for_overwrite<char[]>(kBlock);
  bool done_ = false;
  bool failed_ = false;
};

// Where the wanted strings of a JSON file lie: the keys that lead to the objects holding
// them ("" stands for any key), and the keys wanted in those objects.
struct JsonShape {
  std::vector<std::string_view> path;
  std::vector<std::string_view> leaves;
};

// One object at the end of a shape's path: the string value of each wanted key, in the
// order of the shape's leaves.
using JsonRecord = std::vector<std::optional<std::string>>;

// Reads a launcher's JSON file and keeps the wanted strings of the objects a shape leads to.
// It accepts what a strict JSON parser accepts (as the launchers' own do), with the nesting
// bounded, and keeps only the keys on the shape's path and the wanted values. Every other
// string, the icons of hundreds of KiB among them, is checked and passed over eight bytes at
// a time, straight in the block as read.
class JsonScanner {
 public:
  JsonScanner(TextSource& source, const JsonShape& shape) : source_(source), shape_(shape) {
    for (std::string_view k : shape.path) keyCap_ = std::max(keyCap_, k.size());
    for (std::string_view k : shape.leaves) keyCap_ = std::max(keyCap_, k.size());
  }

  // Whether the text is one JSON object; the records are then in take().
  bool document() {
    if (peek() == 0xEF && !(get() == 0xEF && get() == 0xBB && get() == 0xBF)) return false;
    skipSpace();
    if (get() != '{' || !object(1, 0)) return false;
    skipSpace();
    // A NUL byte ends the text, as it does for the JSON library the launchers' files were
    // checked against.
    return peek() <= 0;
  }
  std::vector<JsonRecord> take() { return std::move(found_); }

 private:
  // An object's place on the shape's path: how many of its keys lead to it, or kOff.
  static constexpr int kOff = -1;

  bool fill() {
    const char* begin;
    const char* end;
    while (source_.next(begin, end)) {
      if (begin == end) continue;
      pos_ = begin;
      end_ = end;
      return true;
    }
    pos_ = end_ = nullptr;
    return false;
  }
  // The next byte, or -1 at the end of the text.
  int peek() {
    if (pos_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(*pos_);
  }
  int get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  void skipSpace() {
    for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) ++pos_;
  }

  // After "{", up to its "}". The object is at nesting `depth`, `step` keys down the path.
  bool object(int depth, int step) {
    const std::size_t steps = shape_.path.size();
    const bool leaf = step == static_cast<int>(steps);
    JsonRecord record(leaf ? shape_.leaves.size() : 0);
    skipSpace();
    if (peek() == '}') {
      ++pos_;
      if (leaf) found_.push_back(std::move(record));
      return true;
    }
    for (;;) {
      skipSpace();
      if (get() != '"') return false;
      // The wanted leaf this key names, or the path's next step it follows.
      std::optional<std::size_t> wanted;
      bool follows = false;
      if (step != kOff && (leaf || !shape_.path[static_cast<std::size_t>(step)].empty())) {
        key_.clear();
        if (!string(&key_, keyCap_)) return false;
        if (leaf) {
          auto at = std::ranges::find(shape_.leaves, std::string_view(key_));
          if (at != shape_.leaves.end()) {
            wanted = static_cast<std::size_t>(at - shape_.leaves.begin());
          }
        } else {
          follows = key_ == shape_.path[static_cast<std::size_t>(step)];
        }
      } else {
        if (!string(nullptr, 0)) return false;
        follows = step != kOff;  // any key is the next step
      }
      skipSpace();
      if (get() != ':') return false;
      skipSpace();
      if (wanted) {
        // The last value counts, and one that is no text takes an earlier one back.
        std::optional<std::string>& slot = record[*wanted];
        if (peek() == '"') {
          ++pos_;
          slot.emplace();
          if (!string(&*slot, kProfilesFileLimit)) return false;
        } else {
          slot.reset();
          if (!value(depth, kOff)) return false;
        }
      } else if (!value(depth, follows ? step + 1 : kOff)) {
        return false;
      }
      skipSpace();
      const int c = get();
      if (c == '}') break;
      if (c != ',') return false;
    }
    if (leaf) found_.push_back(std::move(record));
    return true;
  }

  // After "[", up to its "]".
  bool array(int depth) {
    skipSpace();
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      skipSpace();
      if (!value(depth, kOff)) return false;
      skipSpace();
      const int c = get();
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  // A value inside a container at `depth`; `step` is where an object here would be.
  bool value(int depth, int step) {
    switch (peek()) {
      case '{':
        ++pos_;
        return depth < kProfileDepthLimit && object(depth + 1, step);
      case '[':
        ++pos_;
        return depth < kProfileDepthLimit && array(depth + 1);
      case '"':
        ++pos_;
        return string(nullptr, 0);
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  bool word(std::string_view w) {
    for (char c : w) {
      if (get() != static_cast<unsigned char>(c)) return false;
    }
    return true;
  }

  bool digits() {
    const std::size_t before = number_.size();
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
      number_ += static_cast<char>(c);
      ++pos_;
    }
    return number_.size() > before;
  }

  // A number by JSON's grammar; one whose value is beyond the range of double is refused,
  // as the JSON library refuses it.
  bool number() {
    number_.clear();
    if (peek() == '-') number_ += static_cast<char>(get());
    if (peek() == '0') {
      number_ += static_cast<char>(get());
    } else if (!digits()) {
      return false;
    }
    bool small = number_.size() <= 18;
    if (peek() == '.') {
      number_ += static_cast<char>(get());
      if (!digits()) return false;
      small = false;
    }
    if (peek() == 'e' || peek() == 'E') {
      number_ += static_cast<char>(get());
      if (peek() == '+' || peek() == '-') number_ += static_cast<char>(get());
      if (!digits()) return false;
      small = false;
    }
    return small || std::isfinite(std::strtod(number_.c_str(), nullptr));
  }

  // Whether all eight bytes stand for themselves in a string: 0x20 to 0x7F but the quote and
  // the backslash. Exact as a yes or no, whatever the byte order.
  static bool plain8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    constexpr std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
    const std::uint64_t q = w ^ (ones * '"'), b = w ^ (ones * '\\');
    return ((((q - ones) & ~q) | ((b - ones) & ~b) | (w - ones * 0x20) | w) & high) == 0;
  }
  static bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

  // Appends to `out`, when given, while it holds at most `cap` bytes: a text longer than
  // `cap` is known to be longer without being kept whole.
  static void keep(std::string* out, std::size_t cap, const char* from, const char* to) {
    if (out == nullptr || out->size() > cap) return;
    out->append(from, std::min(static_cast<std::size_t>(to - from), cap + 1 - out->size()));
  }
  static void keep(std::string* out, std::size_t cap, char c) {
    if (out != nullptr && out->size() <= cap) *out += c;
  }

  // After the opening quote, up to the closing one, checked as the JSON library checks a
  // string: escapes, UTF-8, no control character.
  bool string(std::string* out, std::size_t cap) {
    for (;;) {
      const char* run = pos_;
      while (end_ - pos_ >= 8 && plain8(pos_)) pos_ += 8;
      while (pos_ != end_ && plain(static_cast<unsigned char>(*pos_))) ++pos_;
      keep(out, cap, run, pos_);
      if (pos_ == end_) {
        if (!fill()) return false;
        continue;
      }
      const int c = static_cast<unsigned char>(*pos_++);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (!(c == '\\' ? escape(out, cap) : utf8(c, out, cap))) return false;
    }
  }

  // Four hexadecimal digits, or -1.
  int hex4() {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = get();
      const int d = c < 0 ? -1 : hexValue(static_cast<char>(c));
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  }

  // After a backslash.
  bool escape(std::string* out, std::size_t cap) {
    // The one-letter escapes and what each stands for, position by position.
    static constexpr char kLetters[] = "\"\\/bfnrt";
    static constexpr char kMeant[] = "\"\\/\b\f\n\r\t";
    const int c = get();
    if (c > 0) {
      if (const char* at = std::strchr(kLetters, c)) {
        keep(out, cap, kMeant[at - kLetters]);
        return true;
      }
    }
    if (c != 'u') return false;
    // A character beyond the BMP comes as two escaped UTF-16 units; a lone one is damage.
    const int unit = hex4();
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    char32_t cp = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (get() != '\\' || get() != 'u') return false;
      const int low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
    }
    if (out != nullptr && out->size() <= cap) appendUtf8(*out, cp);
    return true;
  }

  // The rest of a UTF-8 sequence whose first byte is `lead`, by RFC 3629: no overlong form,
  // no surrogate, nothing beyond U+10FFFF.
  bool utf8(int lead, std::string* out, std::size_t cap) {
    int more, lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    keep(out, cap, static_cast<char>(lead));
    for (int i = 0; i < more; ++i) {
      const int c = get();
      if (c < lo || c > hi) return false;
      keep(out, cap, static_cast<char>(c));
      lo = 0x80;
      hi = 0xBF;
    }
    return true;
  }

  TextSource& source_;
  const JsonShape& shape_;
  std::size_t keyCap_ = 0;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  std::string key_;
  std::string number_;
  std::vector<JsonRecord> found_;
};

}  // namespace

namespace {

// The value of `key` in the general section of a Prism Launcher or MultiMC settings text,
// with the launchers' quoting and escapes undone; "" when it is absent, or the text or the
// value is damaged. The last assignment wins, as it does for the launchers.
std::string cfgValue(std::string_view text, std::string_view key) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.find('\0') != std::string_view::npos || !validUtf8(text)) return "";
  std::string result;
  bool general = true;  // keys before any section belong to the general one
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = trimSpace(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      std::size_t end = line.find(']');
      general = end != std::string_view::npos && foldEqual(line.substr(1, end - 1), "General");
      continue;
    }
    std::size_t eq = line.find('=');
    if (!general || eq == std::string_view::npos) continue;
    if (!foldEqual(trimSpace(line.substr(0, eq)), key)) continue;
    result = unescapeValue(trimSpace(line.substr(eq + 1))).value_or("");
  }
  return result;
}

}  // namespace

std::string cfgInstanceDir(std::string_view text) {
  std::string dir = cfgValue(text, "InstanceDir");
  return isWholePath(dir) ? dir : "";
}

namespace {

// A launcher_profiles.json: each profile of "profiles", its gameDir and its name.
const JsonShape kProfilesShape{{"profiles", ""}, {"gameDir", "name"}};

std::vector<ProfileDir> profilesOf(std::vector<JsonRecord> records) {
  std::vector<ProfileDir> out;
  for (JsonRecord& r : records) {
    if (!r[0] || !isWholePath(*r[0])) continue;
    out.push_back({std::move(*r[0]), r[1] ? std::move(*r[1]) : std::string()});
  }
  return out;
}

// The records of the JSON text at `path`, read as a stream in blocks; nothing when the file
// is missing, not a regular file (a FIFO is never opened), larger than `limit`, unreadable
// or not one JSON object.
std::vector<JsonRecord> readJson(const std::string& path, std::int64_t limit,
                                 const JsonShape& shape) {
  // The status first, so a FIFO is never opened and a large file never read.
  auto st = statPath(path);
  if (!st || st->type != EntryType::Regular || st->size > limit) return {};
  auto fd = openRead(path);
  if (!fd) return {};
  auto opened = fileInfo(fd->get(), path);
  if (!opened || opened->type != EntryType::Regular) return {};
  FileBlocks blocks(fd->get(), limit);
  JsonScanner scanner(blocks, shape);
  if (!scanner.document() || blocks.failed()) return {};
  return scanner.take();
}

std::vector<JsonRecord> scanJson(std::string_view text, const JsonShape& shape) {
  TextBlock block(text);
  JsonScanner scanner(block, shape);
  if (!scanner.document()) return {};
  return scanner.take();
}

// Where each launcher keeps an instance's name in its JSON file.
const JsonShape& nameShape(InstanceFile file) {
  static const JsonShape kTop{{}, {"name"}};
  static const JsonShape kAtLauncher{{"launcher"}, {"name"}};
  static const JsonShape kModrinth{{"metadata"}, {"name"}};
  switch (file) {
    case InstanceFile::AtLauncher:
      return kAtLauncher;
    case InstanceFile::Modrinth:
      return kModrinth;
    default:
      return kTop;
  }
}

// The last wanted name that is one line of text, or "".
std::string lastName(const std::vector<JsonRecord>& records) {
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if ((*r)[0]) return usableName(*(*r)[0]);
  }
  return "";
}

}  // namespace

std::vector<std::string> profileGameDirs(std::string_view text) {
  std::vector<std::string> out;
  for (ProfileDir& d : profileDirs(text)) out.push_back(std::move(d.gameDir));
  return out;
}

std::vector<ProfileDir> profileDirs(std::string_view text) {
  return profilesOf(scanJson(text, kProfilesShape));
}

std::vector<std::string> readProfileGameDirs(const std::string& path) {
  std::vector<std::string> out;
  for (ProfileDir& d : readProfileDirs(path)) out.push_back(std::move(d.gameDir));
  return out;
}

std::vector<ProfileDir> readProfileDirs(const std::string& path) {
  return profilesOf(readJson(path, kProfilesFileLimit, kProfilesShape));
}

std::string usableName(std::string_view name) {
  const std::string_view trimmed = trimSpace(name);
  if (trimmed.empty() || trimmed.size() > kInstanceNameLimit || !validUtf8(trimmed) ||
      trimmed.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) {
    return "";
  }
  return std::string(trimmed);
}

std::string cfgInstanceName(std::string_view text) { return usableName(cfgValue(text, "name")); }

std::string jsonInstanceName(std::string_view text, InstanceFile file) {
  return lastName(scanJson(text, nameShape(file)));
}

std::string readInstanceName(const std::string& folder) {
  if (auto text = readSmallFile(joinPath(folder, "instance.cfg"), kLauncherCfgLimit)) {
    if (std::string name = cfgInstanceName(*text); !name.empty()) return name;
  }
  for (auto [file, fileName] : {std::pair{InstanceFile::CurseForge, "minecraftinstance.json"},
                                std::pair{InstanceFile::AtLauncher, "instance.json"},
                                std::pair{InstanceFile::Modrinth, "profile.json"}}) {
    std::string name =
        lastName(readJson(joinPath(folder, fileName), kInstanceFileLimit, nameShape(file)));
    if (!name.empty()) return name;
  }
  return "";
}

}  // namespace dth
