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

// Reads a launcher_profiles.json and keeps each profile's gameDir. It accepts what a strict
// JSON parser accepts (as the launcher's own does), with the nesting bounded, and keeps
// only the keys of the two levels it looks at and the gameDir values. Every other string,
// the icons of hundreds of KiB among them, is checked and passed over eight bytes at a
// time, straight in the block as read.
class ProfileScanner {
 public:
  explicit ProfileScanner(TextSource& source) : source_(source) {}

  // Whether the text is one JSON object; its profiles' gameDirs are then in take().
  bool document() {
    if (peek() == 0xEF && !(get() == 0xEF && get() == 0xBB && get() == 0xBF)) return false;
    skipSpace();
    if (get() != '{' || !object(1, Level::Top)) return false;
    skipSpace();
    // A NUL byte ends the text, as it does for the JSON library the launchers' files were
    // checked against.
    return peek() <= 0;
  }
  std::vector<std::string> take() { return std::move(found_); }

 private:
  // What an object is by its place: the file, its "profiles", one profile, or anything else.
  enum class Level { Top, Profiles, Profile, Other };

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

  // After "{", up to its "}". The object is at nesting `depth`.
  bool object(int depth, Level level) {
    std::optional<std::string> gameDir;
    skipSpace();
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skipSpace();
      if (get() != '"') return false;
      bool named = false;
      if (level == Level::Top || level == Level::Profile) {
        key_.clear();
        if (!string(&key_, 8)) return false;
        named = key_ == (level == Level::Top ? "profiles" : "gameDir");
      } else if (!string(nullptr, 0)) {
        return false;
      }
      skipSpace();
      if (get() != ':') return false;
      skipSpace();
      if (level == Level::Profile && named) {
        // The last gameDir counts, and one that is no text takes an earlier one back.
        if (peek() == '"') {
          ++pos_;
          gameDir.emplace();
          if (!string(&*gameDir, kProfilesFileLimit)) return false;
        } else {
          gameDir.reset();
          if (!value(depth, Level::Other)) return false;
        }
      } else {
        Level inner = Level::Other;
        if (level == Level::Top && named) inner = Level::Profiles;
        if (level == Level::Profiles) inner = Level::Profile;
        if (!value(depth, inner)) return false;
      }
      skipSpace();
      const int c = get();
      if (c == '}') break;
      if (c != ',') return false;
    }
    if (level == Level::Profile && gameDir && isWholePath(*gameDir)) {
      found_.push_back(std::move(*gameDir));
    }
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
      if (!value(depth, Level::Other)) return false;
      skipSpace();
      const int c = get();
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  // A value inside a container at `depth`; `level` is what an object here would be.
  bool value(int depth, Level level) {
    switch (peek()) {
      case '{':
        ++pos_;
        return depth < kProfileDepthLimit && object(depth + 1, level);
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
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  std::string key_;
  std::string number_;
  std::vector<std::string> found_;
};

}  // namespace

std::string cfgInstanceDir(std::string_view text) {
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
    if (!foldEqual(trimSpace(line.substr(0, eq)), "InstanceDir")) continue;
    // The last assignment wins, as it does for the launchers.
    result = unescapeValue(trimSpace(line.substr(eq + 1))).value_or("");
    if (!isWholePath(result)) result.clear();
  }
  return result;
}

std::vector<std::string> profileGameDirs(std::string_view text) {
  TextBlock block(text);
  ProfileScanner scanner(block);
  if (!scanner.document()) return {};
  return scanner.take();
}

std::vector<std::string> readProfileGameDirs(const std::string& path) {
  // The status first, so a FIFO is never opened and a large file never read.
  auto st = statPath(path);
  if (!st || st->type != EntryType::Regular || st->size > kProfilesFileLimit) return {};
  auto fd = openRead(path);
  if (!fd) return {};
  auto opened = fileInfo(fd->get(), path);
  if (!opened || opened->type != EntryType::Regular) return {};
  FileBlocks blocks(fd->get(), kProfilesFileLimit);
  ProfileScanner scanner(blocks);
  if (!scanner.document() || blocks.failed()) return {};
  return scanner.take();
}

}  // namespace dth
