#include "mimeapps.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "base/strings.h"

namespace dth {

namespace {

constexpr std::string_view defaultGroup = "Default Applications";
constexpr std::string_view addedGroup = "Added Associations";
constexpr std::string_view removedGroup = "Removed Associations";

std::string_view trimAscii(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n";
  std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

struct Doc {
  std::vector<std::string> lines;
  bool finalNewline = true;
};

Doc splitLines(std::string_view text) {
  Doc d;
  d.finalNewline = text.empty() || text.back() == '\n';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    d.lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return d;
}

std::string joinLines(const Doc& d) {
  std::string out;
  for (std::size_t k = 0; k < d.lines.size(); ++k) {
    if (k > 0) out += '\n';
    out += d.lines[k];
  }
  if (!d.lines.empty() && d.finalNewline) out += '\n';
  return out;
}

std::optional<std::string_view> groupName(std::string_view line) {
  std::string_view t = trimAscii(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return t.substr(1, t.size() - 2);
}

bool blank(std::string_view line) { return trimAscii(line).empty(); }

// "key=value": the key, trimmed; "" for anything else.
std::string_view keyOf(std::string_view line) {
  std::string_view t = trimAscii(line);
  if (t.empty() || t.front() == '#' || t.front() == '[') return {};
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  return trimAscii(t.substr(0, eq));
}

// The line split after "key =" and its blanks, so the value can change alone.
std::pair<std::string, std::string> splitValue(const std::string& line) {
  std::size_t v = line.find('=') + 1;
  while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
  return {line.substr(0, v), line.substr(v)};
}

}  // namespace

std::vector<std::string> desktopIds(std::string_view value) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view id = trimAscii(value.substr(start, end - start));
    if (!id.empty()) out.emplace_back(id);
    start = end + 1;
  }
  return out;
}

namespace {

bool naming(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

std::string joinIds(const std::vector<std::string>& list, bool trailing) {
  std::string out;
  for (std::size_t k = 0; k < list.size(); ++k) out += (k > 0 ? ";" : "") + list[k];
  return trailing ? out + ";" : out;
}

// The value without `ours`, or nothing when nothing else is left in it. Removing what
// addition prepended gives back the text as it was before.
std::optional<std::string> without(const std::string& ours, const std::string& value) {
  std::vector<std::string> list = desktopIds(value);
  if (!naming(list, ours)) return value;
  if (value.starts_with(ours + ";")) {
    std::string rest = value.substr(ours.size() + 1);
    std::vector<std::string> others = desktopIds(rest);
    if (others.empty()) return std::nullopt;
    if (!naming(others, ours)) return rest;
  }
  std::erase(list, ours);
  if (list.empty()) return std::nullopt;
  return joinIds(list, trimAscii(value).ends_with(';'));
}

// The value with `ours` first.
std::string withFirst(const std::string& ours, const std::string& value, bool trailing) {
  std::vector<std::string> list = desktopIds(value);
  if (list.empty()) return trailing ? ours + ";" : ours;
  if (list.front() == ours) return value;
  if (!naming(list, ours)) return ours + ";" + value;
  std::erase(list, ours);
  list.insert(list.begin(), ours);
  return joinIds(list, trimAscii(value).ends_with(';'));
}

// The [group] sections of the document: the header line and the end of its lines.
struct Section {
  std::size_t header, end;
};

std::vector<Section> sections(const Doc& d, std::string_view group) {
  std::vector<Section> out;
  for (std::size_t k = 0; k < d.lines.size(); ++k) {
    auto name = groupName(d.lines[k]);
    if (!name) continue;
    if (!out.empty() && out.back().end == d.lines.size()) out.back().end = k;
    if (*name == group) out.push_back({k, d.lines.size()});
  }
  return out;
}

// Changes the value of every `key` line of `group`; a line whose new value is nothing
// goes. Returns the number of lines found.
template <class Edit>
int editKey(Doc& d, std::string_view group, std::string_view key, Edit edit) {
  int found = 0;
  for (std::size_t k = 0; k < d.lines.size(); ++k) {
    // Sections are recomputed because lines go.
    bool inGroup = false;
    for (const Section& s : sections(d, group)) inGroup = inGroup || (k > s.header && k < s.end);
    if (!inGroup || keyOf(d.lines[k]) != key) continue;
    ++found;
    auto [prefix, value] = splitValue(d.lines[k]);
    std::optional<std::string> next = edit(value);
    if (next) {
      d.lines[k] = prefix + *next;
    } else {
      d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(k));
      --k;
    }
  }
  return found;
}

void addKey(Doc& d, std::string_view group, std::string_view key, const std::string& ours,
            bool trailing) {
  if (editKey(d, group, key,
              [&](const std::string& v) { return std::optional(withFirst(ours, v, trailing)); }) > 0) {
    return;
  }
  const std::string line = concat(key, "=", ours, trailing ? ";" : "");
  std::vector<Section> found = sections(d, group);
  if (found.empty()) {
    if (!d.lines.empty() && !blank(d.lines.back())) d.lines.emplace_back();
    d.lines.push_back(concat("[", group, "]"));
    d.lines.push_back(line);
    d.finalNewline = true;
    return;
  }
  std::size_t at = found.front().header;
  for (std::size_t k = found.front().header + 1; k < found.front().end; ++k) {
    if (!blank(d.lines[k])) at = k;
  }
  d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(at + 1), line);
  if (at + 1 == d.lines.size() - 1) d.finalNewline = true;
}

// Addition appends the groups it creates at the end, so trailing groups of ours that
// removal emptied go, each with the blank line put before it. An emptied group elsewhere, or
// one that was empty before, was there before and stays.
void dropEmptiedTail(Doc& d, const std::vector<std::size_t>& defaultsBefore,
                     const std::vector<std::size_t>& addedBefore) {
  for (;;) {
    std::size_t h = d.lines.size();
    for (std::size_t k = 0; k < d.lines.size(); ++k) {
      if (groupName(d.lines[k])) h = k;
    }
    if (h == d.lines.size()) return;
    const std::string_view name = *groupName(d.lines[h]);
    if (name != defaultGroup && name != addedGroup) return;
    const std::vector<Section> found = sections(d, name);
    const std::vector<std::size_t>& before = name == defaultGroup ? defaultsBefore : addedBefore;
    const std::size_t index = found.size() - 1;
    if (index >= before.size() || before[index] == 0) return;
    for (std::size_t k = h + 1; k < d.lines.size(); ++k) {
      if (!blank(d.lines[k])) return;
    }
    std::size_t first = h;
    if (first > 0 && blank(d.lines[first - 1])) --first;
    d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(first), d.lines.end());
  }
}

// The number of lines in each `group` section.
std::vector<std::size_t> sectionSizes(const Doc& d, std::string_view group) {
  std::vector<std::size_t> sizes;
  for (const Section& s : sections(d, group)) {
    std::size_t n = 0;
    for (std::size_t k = s.header + 1; k < s.end; ++k) n += blank(d.lines[k]) ? 0 : 1;
    sizes.push_back(n);
  }
  return sizes;
}

}  // namespace

std::string addHandler(std::string_view mimeapps, const Handler& h) {
  Doc d = splitLines(mimeapps);
  for (std::string_view group : {defaultGroup, addedGroup}) {
    for (const std::string& type : h.types) addKey(d, group, type, h.id, group == addedGroup);
  }
  // An association the user once removed would hide the one being made.
  for (const std::string& type : h.types) {
    editKey(d, removedGroup, type, [&](const std::string& v) { return without(h.id, v); });
  }
  return joinLines(d);
}

std::string removeHandler(std::string_view mimeapps, const Handler& h) {
  Doc d = splitLines(mimeapps);
  const std::vector<std::size_t> defaultsBefore = sectionSizes(d, defaultGroup);
  const std::vector<std::size_t> addedBefore = sectionSizes(d, addedGroup);
  for (std::string_view group : {defaultGroup, addedGroup}) {
    for (const std::string& type : h.types) {
      editKey(d, group, type, [&](const std::string& v) { return without(h.id, v); });
    }
  }
  dropEmptiedTail(d, defaultsBefore, addedBefore);
  return joinLines(d);
}

bool blankText(std::string_view text) { return trimAscii(text).empty(); }

std::optional<std::string> keyValue(std::string_view text, std::string_view group,
                                    std::string_view key) {
  Doc d = splitLines(text);
  std::optional<std::string> value;
  bool in = false;
  for (const std::string& line : d.lines) {
    if (auto name = groupName(line)) {
      in = *name == group;
    } else if (in && keyOf(line) == key) {
      value = splitValue(line).second;
    }
  }
  return value;
}

}  // namespace dth
