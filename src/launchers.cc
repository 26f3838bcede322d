#include "launchers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>
#include <utility>

#include "base/fs.h"
#include "base/path.h"
#include "base/unicode.h"

namespace dth {

namespace {

constexpr std::string_view minecraftLauncher = "Minecraft Launcher";
constexpr std::string_view prism = "Prism Launcher";
constexpr std::string_view multiMC = "MultiMC";
constexpr std::string_view atLauncher = "ATLauncher";

// Far deeper than any launcher writes; a deeper file is refused before it costs anything.
constexpr int profileDepthLimit = 32;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
        appendUtf8(out, cp);
        break;
      }
      case '0':
        return std::nullopt;  // a NUL would cut the path short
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
    return ++depth_ <= profileDepthLimit;
  }
  bool close() {
    if (depth_ == 3 && inProfile_) {
      if (current_) found_.push_back(std::move(*current_));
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

// Joins a relative value to `base`; "" for a value that names no folder.
std::string resolveAgainst(std::string_view base, std::string_view value) {
  if (trimSpace(value).empty() || value.find('\0') != std::string_view::npos) return "";
  if (isAbsolute(value)) return cleanPath(value);
  return joinPath(base, value);
}

// Letter case counts: atlauncher beside ATLauncher is another folder where case matters.
std::string rootKey(rootMode mode, std::string_view path) {
  std::string key(1, mode == rootGameDir ? 'g' : 'i');
  key += cleanPath(path);
  return key;
}

class RootList {
 public:
  explicit RootList(const std::vector<searchRoot>& defaults) {
    for (const searchRoot& r : defaults) seen_.insert(rootKey(r.mode, r.path));
  }

  void add(std::string_view launcher, const std::string& path, rootMode mode) {
    if (path.empty()) return;
    std::string cleaned = cleanPath(path);
    if (!seen_.insert(rootKey(mode, cleaned)).second) return;
    roots_.push_back({std::string(launcher), std::move(cleaned), mode});
  }

  // The file's text unless it was read before in this call, or cannot be read.
  std::optional<std::string> readOnce(const std::string& path) {
    if (!read_.insert(path).second) return std::nullopt;
    return readSmallFile(path, launcherFileLimit);
  }

  std::vector<searchRoot> take() { return std::move(roots_); }

 private:
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> read_;
  std::vector<searchRoot> roots_;
};

// InstanceDir from `cfgName` in the data folder above each of the launcher's instances roots.
void addMovedInstances(RootList& list, const std::vector<searchRoot>& defaults,
                       std::string_view launcher, std::string_view cfgName) {
  for (const searchRoot& r : defaults) {
    if (r.launcher != launcher || r.mode != rootInstancesDir) continue;
    const std::string data = parentPath(r.path);
    auto text = list.readOnce(joinPath(data, cfgName));
    if (!text) continue;
    list.add(launcher, resolveAgainst(data, cfgInstanceDir(*text)), rootInstancesDir);
  }
}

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
  }
  return result;
}

std::vector<std::string> profileGameDirs(std::string_view text) {
  ProfileReader reader;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) return {};
  return reader.take();
}

std::vector<searchRoot> LauncherRoots(const Platform& p, const std::vector<searchRoot>& defaults) {
  RootList list(defaults);
  addMovedInstances(list, defaults, prism, "prismlauncher.cfg");
  addMovedInstances(list, defaults, multiMC, "multimc.cfg");

  const bool xdg = p.id != "darwin" && p.id != "windows";
  const std::string flatpakGame =
      xdg && !p.home.empty()
          ? joinPath({p.home, ".var", "app", "com.mojang.Minecraft", ".minecraft"})
          : "";

  std::vector<std::string> gameFolders;
  for (const searchRoot& r : defaults) {
    if (r.launcher == minecraftLauncher && r.mode == rootGameDir) gameFolders.push_back(r.path);
  }
  if (!flatpakGame.empty()) gameFolders.push_back(flatpakGame);
  for (const std::string& game : gameFolders) {
    for (std::string_view name :
         {"launcher_profiles.json", "launcher_profiles_microsoft_store.json"}) {
      auto text = list.readOnce(joinPath(game, name));
      if (!text) continue;
      for (const std::string& dir : profileGameDirs(*text)) {
        list.add(minecraftLauncher, resolveAgainst(game, dir), rootGameDir);
      }
    }
  }

  if (xdg) {
    std::string data = xdgDataHome(p, RelativeXdg::Keep);
    list.add(minecraftLauncher, flatpakGame, rootGameDir);
    if (!data.empty())
      list.add(atLauncher, joinPath({data, "atlauncher", "instances"}), rootInstancesDir);
  }
  return list.take();
}

std::vector<searchRoot> SearchRoots(const Platform& p) {
  std::vector<searchRoot> roots = DefaultRoots(p);
  std::vector<searchRoot> more = LauncherRoots(p, roots);
  roots.insert(roots.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  return roots;
}

}  // namespace dth
