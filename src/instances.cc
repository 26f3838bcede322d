#include "instances.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/fs.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/unicode.h"
#include "launcher_files.h"

namespace dth {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool startsWithLower(std::string_view s, std::string_view lowerPrefix) {
  if (s.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    if (asciiLower(s[i]) != lowerPrefix[i]) return false;
  }
  return true;
}

// Equal to testing the Unicode lower-case mapping of the whole name, without mapping it:
// the only non-ASCII letters that lower-case to ASCII ones are KELVIN SIGN (k) and
// CAPITAL I WITH DOT ABOVE (i), and neither letter is in the prefix or the suffix, so
// both must be there in ASCII, in any case.
bool isModJar(std::string_view name) {
  static constexpr std::string_view prefix = "luma_tune-";
  static constexpr std::string_view suffix = ".jar";
  return name.size() >= prefix.size() + suffix.size() && startsWithLower(name, prefix) &&
         startsWithLower(name.substr(name.size() - suffix.size()), suffix);
}

bool modsHoldJar(const std::string& mods) {
  // The answer does not depend on the order, so the names are tested as they are read.
  return hasEntry(mods, [](std::string_view name, EntryType type) {
    return type != EntryType::Directory && isModJar(name);
  });
}

class Scan {
 public:
  // `clean`: the caller built the path from a clean absolute root and a listed name. `name`:
  // what the root calls its game folder, "" to name it by its files.
  void add(std::string_view launcher, std::string_view path, bool remembered, bool clean,
           std::string_view name = {}) {
    if (clean || (isAbsolute(path) && isCleanPath(path))) {
      buf_.assign(path);
    } else if (isAbsolute(path)) {
      buf_ = cleanPath(path);
    } else {
      if (!cwd_) cwd_ = workingDir();  // asked once per scan
      if (!*cwd_) return;
      buf_ = joinPath(**cwd_, path);
    }
    // Before the mod test: a folder met under this very spelling costs no second listing.
    if (auto met = spellings_.find(buf_); met != spellings_.end()) {
      placed(met->second, launcher, remembered, name);
      return;
    }
    // hasMod of the clean path, joined with "mods" in a reused buffer.
    mods_.assign(buf_);
    if (mods_.size() > 1) mods_ += '/';
    mods_ += "mods";
    if (!modsHoldJar(mods_)) return;
    // One folder, one row, whatever the spelling it is reached by: letter case, composed or
    // decomposed letters, links on the way. A folder whose status cannot be read is listed.
    if (auto st = statPath(buf_); st) {
      auto [at, added] = folders_.insert({{st->device, st->file}, found_.size()});
      if (!added) {
        spellings_.emplace(buf_, at->second);
        placed(at->second, launcher, remembered, name);
        return;
      }
    }
    spellings_.emplace(buf_, found_.size());
    found_.push_back({name.empty() ? gameName(buf_) : std::string(name), std::string(launcher),
                      buf_, remembered, remembered ? "" : std::string(launcher)});
  }

  std::vector<Instance> take() { return std::move(found_); }

 private:
  // A root reaches the listed folder `k` again: a remembered folder takes the first such
  // root's launcher, and the name the root gives its game folder.
  void placed(std::size_t k, std::string_view launcher, bool remembered, std::string_view name) {
    Instance& i = found_[k];
    if (remembered || !i.remembered || !i.placeLauncher.empty()) return;
    i.placeLauncher = launcher;
    if (!name.empty()) i.name = name;
  }

  struct FolderHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const {
      return std::hash<std::uint64_t>()(id.second * 0x9E3779B97F4A7C15 ^ id.first);
    }
  };

  std::string buf_;
  std::string mods_;
  std::optional<Result<std::string>> cwd_;
  // The spellings of the folders listed or passed over as listed already, each with the
  // position of its folder's row.
  std::unordered_map<std::string, std::size_t> spellings_;
  // The listed folders by device and file number, each with the position of its row.
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::size_t, FolderHash> folders_;
  std::vector<Instance> found_;
};

// One key throughout keeps the order transitive; ordering by lower-cased names while
// calling names equal by folding would not be (U+017F folds to s but lower-cases to itself).
bool keyBefore(bool remA, std::string_view foldA, std::string_view dirA, bool remB,
               std::string_view foldB, std::string_view dirB) {
  if (remA != remB) return remA;
  if (int c = foldA.compare(foldB); c != 0) return c < 0;
  return dirA < dirB;
}

}  // namespace

std::vector<Instance> discover(const std::vector<SearchRoot>& roots,
                               const std::vector<std::string>& known) {
  Scan scan;
  for (const std::string& k : known) {
    if (!k.empty()) scan.add("", k, true, false);
  }
  std::string candidate;
  for (const SearchRoot& root : roots) {
    switch (root.mode) {
      case RootMode::GameDir:
        scan.add(root.launcher, root.path, false, false, root.name);
        break;
      case RootMode::InstancesDir: {
        auto entries = listDir(root.path);
        if (!entries) break;
        // A listed name is neither empty, "." nor "..", and holds no separator.
        const bool clean = isAbsolute(root.path) && isCleanPath(root.path);
        for (const DirEntry& e : *entries) {
          if (e.type != EntryType::Directory) continue;
          // The folder itself, its .minecraft and its minecraft, built in one buffer.
          candidate.assign(root.path);
          if (candidate.empty() || candidate.back() != '/') candidate += '/';
          candidate += e.name;
          const std::size_t base = candidate.size();
          scan.add(root.launcher, candidate, false, clean);
          candidate += "/.minecraft";
          scan.add(root.launcher, candidate, false, clean);
          candidate.resize(base);
          candidate += "/minecraft";
          scan.add(root.launcher, candidate, false, clean);
        }
        break;
      }
      default:
        break;
    }
  }

  std::vector<Instance> found = scan.take();
  sortInstances(found);
  return found;
}

bool instanceBefore(const Instance& a, const Instance& b) {
  return keyBefore(a.remembered, foldCase(a.name), a.dir, b.remembered, foldCase(b.name), b.dir);
}

void sortInstances(std::vector<Instance>& list) {
  struct Keyed {
    std::string folded;
    Instance* inst;
  };
  std::vector<Keyed> keys;
  keys.reserve(list.size());
  for (Instance& inst : list) keys.push_back({foldCase(inst.name), &inst});
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    return keyBefore(a.inst->remembered, a.folded, a.inst->dir, b.inst->remembered, b.folded,
                     b.inst->dir);
  });
  std::vector<Instance> sorted;
  sorted.reserve(list.size());
  for (const Keyed& k : keys) sorted.push_back(std::move(*k.inst));
  list = std::move(sorted);
}

bool hasMod(const std::string& dir) { return modsHoldJar(joinPath(dir, "mods")); }

std::string instanceName(const std::string& dir) {
  // A clean path, as every folder a scan lists, is taken apart where it stands.
  if (dir.size() > 1 && isCleanPath(dir)) {
    const std::size_t slash = dir.rfind('/');
    const std::string_view base =
        std::string_view(dir).substr(slash == std::string::npos ? 0 : slash + 1);
    if ((base == ".minecraft" || base == "minecraft") && slash != std::string::npos && slash > 0) {
      const std::size_t before = dir.rfind('/', slash - 1);
      const std::size_t from = before == std::string::npos ? 0 : before + 1;
      return dir.substr(from, slash - from);
    }
    return std::string(base);
  }
  std::string base = baseName(dir);
  if (base == ".minecraft" || base == "minecraft") {
    std::string_view trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::string parent = baseName(parentPath(trimmed));
    if (!parent.empty() && parent != "." && parent != "/") return parent;
  }
  return base;
}

std::string instanceFolder(const std::string& dir) {
  const std::string base = baseName(dir);
  if (base != ".minecraft" && base != "minecraft") return dir;
  std::string parent = parentPath(dir);
  return parent.empty() || parent == dir ? dir : parent;
}

std::string gameName(const std::string& dir) {
  std::string name = readInstanceName(instanceFolder(dir));
  return name.empty() ? instanceName(dir) : name;
}

std::string Instance::label() const {
  if (launcher.empty()) return name;
  return name + " (" + launcher + ")";
}

std::string Instance::displayLabel() const {
  if (launcher.empty()) return displayPath(name);
  return displayPath(name) + " (" + displayPath(launcher) + ")";
}

}  // namespace dth
