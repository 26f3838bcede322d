#include "launcher_files.h"

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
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

// Collects each profile's gameDir from SAX events without building the document, so
// neither the nesting nor the size of the file costs stack.
class ProfileReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return value(nullptr); }
  bool boolean(bool) override { return value(nullptr); }
  bool number_integer(number_integer_t) override { return value(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
  bool string(string_t& s) override { return value(&s); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    if (depth_ == 1) profilesKey_ = k == "profiles";
    if (depth_ == 3) gameDirKey_ = inProfile_ && k == "gameDir";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  std::vector<std::string> take() { return std::move(found_); }

 private:
  // Depths: 1 inside the top object, 2 inside "profiles", 3 inside one profile.
  bool value(std::string* s) {
    if (depth_ == 0) return false;  // the file must hold an object
    if (depth_ == 3 && gameDirKey_) current_ = s != nullptr ? std::optional(*s) : std::nullopt;
    gameDirKey_ = false;
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0 && !object) return false;
    if (depth_ == 1) inProfiles_ = object && profilesKey_;
    if (depth_ == 2 && inProfiles_) {
      inProfile_ = object;
      current_.reset();
    }
    if (depth_ == 3 && gameDirKey_) current_.reset();  // a gameDir that is no text
    gameDirKey_ = false;
    return ++depth_ <= kProfileDepthLimit;
  }
  bool close() {
    if (depth_ == 3 && inProfile_) {
      if (current_ && isWholePath(*current_)) found_.push_back(std::move(*current_));
      current_.reset();
      inProfile_ = false;
    }
    if (depth_ == 2) inProfiles_ = false;
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool profilesKey_ = false;
  bool inProfiles_ = false;
  bool inProfile_ = false;
  bool gameDirKey_ = false;
  std::optional<std::string> current_;  // the gameDir of the profile being read
  std::vector<std::string> found_;
};

// The bytes of an open file for the JSON parser, read a block at a time and never past
// `limit`: a file that grows beyond it while being read counts as damaged.
class BlockReader {
 public:
  BlockReader(NativeHandle fd, std::int64_t limit) : fd_(fd), left_(limit) {}

  bool atEnd() {
    if (pos_ < len_) return false;
    if (done_) return true;
    auto got = readFully(fd_, buf_.data(), buf_.size(), "");
    const std::int64_t n = got ? static_cast<std::int64_t>(*got) : -1;
    if (n <= 0 || n > left_) {
      failed_ = n != 0;
      done_ = true;
      return true;
    }
    left_ -= n;
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return false;
  }
  char current() const { return buf_[pos_]; }
  void advance() { ++pos_; }
  bool failed() const { return failed_; }

 private:
  NativeHandle fd_;
  std::int64_t left_;
  std::vector<char> buf_ = std::vector<char>(16384);
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

// An input iterator over a BlockReader; the default one is the end.
class BlockIterator {
 public:
  // NOLINTBEGIN(readability-identifier-naming): the names std::iterator_traits reads
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;
  // NOLINTEND(readability-identifier-naming)

  BlockIterator() = default;
  explicit BlockIterator(BlockReader* r) : r_(r) {}
  char operator*() const { return r_->current(); }
  BlockIterator& operator++() {
    r_->advance();
    return *this;
  }
  BlockIterator operator++(int) {
    BlockIterator old = *this;
    r_->advance();
    return old;
  }
  bool operator==(const BlockIterator& o) const { return atEnd() == o.atEnd(); }

 private:
  bool atEnd() const { return r_ == nullptr || r_->atEnd(); }
  BlockReader* r_ = nullptr;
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
  ProfileReader reader;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) return {};
  return reader.take();
}

std::vector<std::string> readProfileGameDirs(const std::string& path) {
  // The status first, so a FIFO is never opened and a large file never read.
  auto st = statPath(path);
  if (!st || st->type != EntryType::Regular || st->size > kProfilesFileLimit) return {};
  auto fd = openRead(path);
  if (!fd) return {};
  auto opened = fileInfo(fd->get(), path);
  if (!opened || opened->type != EntryType::Regular) return {};
  BlockReader blocks(fd->get(), kProfilesFileLimit);
  ProfileReader reader;
  if (!nlohmann::json::sax_parse(BlockIterator(&blocks), BlockIterator(), &reader) ||
      blocks.failed())
    return {};
  return reader.take();
}

}  // namespace dth
