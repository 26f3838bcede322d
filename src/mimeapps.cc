#include "mimeapps.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "base/strings.h"

namespace dth {

namespace {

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

// The value without `ours`, or nothing when nothing else is left in it: for a value that
// another program changed after this one was added.
std::optional<std::string> without(const std::string& ours, const std::string& value) {
  std::vector<std::string> list = desktopIds(value);
  if (!naming(list, ours)) return value;
  std::erase(list, ours);
  if (list.empty()) return std::nullopt;
  return joinIds(list, trimAscii(value).ends_with(';'));
}

// The value of a line that addition writes where a group has no line for the type: a single
// id for the default, a list for the association.
std::string freshValue(const std::string& ours, bool added) { return added ? ours + ";" : ours; }

// An existing value with `ours` first. Prepending "ours;" keeps the old bytes behind it, so
// removal gives them back; the one value that would look like a fresh line (an empty
// association) is kWritten without the ";".
std::string withFirst(const std::string& ours, const std::string& value, bool added) {
  std::vector<std::string> list = desktopIds(value);
  if (!list.empty() && list.front() == ours) return value;
  if (naming(list, ours)) {
    std::erase(list, ours);
    list.insert(list.begin(), ours);
    return joinIds(list, trimAscii(value).ends_with(';'));
  }
  if (value.empty()) return added ? ours : ours + ";";
  return ours + ";" + value;
}

// The inverse of freshValue and withFirst; nothing when the line goes.
std::optional<std::string> withoutFirst(const std::string& ours, const std::string& value,
                                        bool added) {
  if (value == freshValue(ours, added)) return std::nullopt;
  if (value == withFirst(ours, "", added)) return std::string();
  if (value.starts_with(ours + ";")) {
    std::string rest = value.substr(ours.size() + 1);
    if (!naming(desktopIds(rest), ours)) return rest;
  }
  return without(ours, value);
}

enum Group { Default, Added, Removed, Other };
constexpr Group kWritten[] = {Default, Added};
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::string header(Group g) { return concat("[", g == Default ? kDefaultGroup : kAddedGroup, "]"); }

// One scan: the group of every line (Other outside the three), whether it is a header, and
// the end of the body: after the last line that is neither blank nor a header. Addition
// writes only into groups whose header lies in the body and appends its own groups after
// everything, so an empty group the user left at the end stays apart from them.
struct Layout {
  std::vector<Group> group;
  std::vector<char> isHeader;
  std::size_t bodyEnd = 0;
  std::size_t firstHeader[2] = {kNone, kNone};  // of Default and Added, within the body
};

Layout layout(const std::vector<std::string>& lines) {
  Layout l;
  l.group.reserve(lines.size());
  l.isHeader.reserve(lines.size());
  Group g = Other;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    auto name = groupName(lines[k]);
    if (name) {
      g = *name == kDefaultGroup   ? Default
          : *name == kAddedGroup   ? Added
          : *name == kRemovedGroup ? Removed
                                   : Other;
    }
    l.group.push_back(g);
    l.isHeader.push_back(name ? 1 : 0);
    if (!name && !blank(lines[k])) l.bodyEnd = k + 1;
  }
  for (std::size_t k = 0; k < l.bodyEnd; ++k) {
    if (l.isHeader[k] && (l.group[k] == Default || l.group[k] == Added) &&
        l.firstHeader[l.group[k]] == kNone) {
      l.firstHeader[l.group[k]] = k;
    }
  }
  return l;
}

// The position of the type a line's key names among the handler's types, or kNone.
std::size_t typeOf(const Handler& h, std::string_view line) {
  std::string_view key = keyOf(line);
  if (key.empty()) return kNone;
  for (std::size_t t = 0; t < h.types.size(); ++t) {
    if (key == h.types[t]) return t;
  }
  return kNone;
}

}  // namespace

std::string addHandler(std::string_view mimeapps, const Handler& h) {
  Doc d = splitLines(mimeapps);
  const Layout l = layout(d.lines);
  // Where each kWritten group's missing lines go: after the last non-blank line of its
  // first group in the body.
  std::size_t insertAfter[2] = {l.firstHeader[Default], l.firstHeader[Added]};
  std::vector<bool> has[2] = {std::vector<bool>(h.types.size()), std::vector<bool>(h.types.size())};
  std::vector<char> drop(d.lines.size(), 0);
  std::size_t section = kNone;  // the header of the group the line is in
  for (std::size_t k = 0; k < d.lines.size(); ++k) {
    if (l.isHeader[k]) {
      section = k;
      continue;
    }
    const Group g = l.group[k];
    if (g == Other) continue;
    if (g != Removed && section == l.firstHeader[g] && !blank(d.lines[k])) insertAfter[g] = k;
    const std::size_t t = typeOf(h, d.lines[k]);
    if (t == kNone) continue;
    auto [prefix, value] = splitValue(d.lines[k]);
    if (g == Removed) {
      // An association the user once removed would hide the one being made.
      std::optional<std::string> next = without(h.id, value);
      if (next) d.lines[k] = prefix + *next;
      drop[k] = next ? 0 : 1;
      continue;
    }
    has[g][t] = true;
    d.lines[k] = prefix + withFirst(h.id, value, g == Added);
  }

  auto freshLines = [&](Group g, std::vector<std::string>& out) {
    for (std::size_t t = 0; t < h.types.size(); ++t) {
      if (!has[g][t]) out.push_back(concat(h.types[t], "=", freshValue(h.id, g == Added)));
    }
  };
  std::vector<std::string> out;
  out.reserve(d.lines.size() + 4 * h.types.size() + 4);
  for (std::size_t k = 0; k < d.lines.size(); ++k) {
    if (!drop[k]) out.push_back(std::move(d.lines[k]));
    for (Group g : kWritten) {
      if (insertAfter[g] == k) freshLines(g, out);
    }
  }
  for (Group g : kWritten) {
    if (insertAfter[g] != kNone || h.types.empty()) continue;
    // Always a blank line before, whatever ends the text, so removal knows to take one.
    if (!out.empty()) out.emplace_back();
    out.push_back(header(g));
    freshLines(g, out);
  }
  d.lines = std::move(out);
  return joinLines(d);
}

std::string removeHandler(std::string_view mimeapps, const Handler& h) {
  Doc d = splitLines(mimeapps);
  const Layout l = layout(d.lines);
  // Per header: its group's non-blank lines, and how many of them go.
  struct Count {
    std::size_t lines = 0, gone = 0;
  };
  std::vector<Count> counts;
  std::vector<std::string> out;
  std::vector<std::size_t> countOf;  // per kept line: its entry in counts, or kNone
  out.reserve(d.lines.size());
  countOf.reserve(d.lines.size());
  for (std::size_t k = 0; k < d.lines.size(); ++k) {
    if (l.isHeader[k]) {
      counts.emplace_back();
      out.push_back(std::move(d.lines[k]));
      countOf.push_back(counts.size() - 1);
      continue;
    }
    if (!counts.empty() && !blank(d.lines[k])) ++counts.back().lines;
    const Group g = l.group[k];
    if ((g == Default || g == Added) && typeOf(h, d.lines[k]) != kNone) {
      auto [prefix, value] = splitValue(d.lines[k]);
      std::optional<std::string> next = withoutFirst(h.id, value, g == Added);
      if (!next) {
        ++counts.back().gone;
        continue;
      }
      d.lines[k] = prefix + *next;
    }
    out.push_back(std::move(d.lines[k]));
    countOf.push_back(kNone);
  }

  // The groups addition appended are those the body lacks, last in the text, each emptied
  // now and before only lines of this handler, each after one blank line unless first.
  const Layout rest = layout(out);
  std::size_t end = out.size();
  for (auto g = std::rbegin(kWritten); g != std::rend(kWritten); ++g) {
    if (rest.firstHeader[*g] != kNone) continue;
    if (end == 0) break;
    const std::size_t at = end - 1;
    if (out[at] != header(*g) || countOf[at] == kNone) break;
    const Count& c = counts[countOf[at]];
    if (c.lines == 0 || c.gone != c.lines) break;
    if (at > 0 && !blank(out[at - 1])) break;
    end = at > 0 ? at - 1 : 0;
  }
  out.resize(end);
  d.lines = std::move(out);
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

namespace {

// Sets the value of `key` in `group` where keyValue reads it (its last definition), or
// adds the line at the end of the group's first section, or a new group at the end.
void setValue(Doc& d, std::string_view group, std::string_view key, const std::string& value) {
  std::size_t last = kNone, firstHeader = kNone;
  bool in = false;
  for (std::size_t k = 0; k < d.lines.size(); ++k) {
    if (auto name = groupName(d.lines[k])) {
      in = *name == group;
      if (in && firstHeader == kNone) firstHeader = k;
    } else if (in && keyOf(d.lines[k]) == key) {
      last = k;
    }
  }
  if (last != kNone) {
    d.lines[last] = splitValue(d.lines[last]).first + value;
    return;
  }
  std::string line = concat(key, "=", value);
  if (firstHeader != kNone) {
    std::size_t at = firstHeader;
    for (std::size_t k = firstHeader + 1; k < d.lines.size() && !groupName(d.lines[k]); ++k) {
      if (!blank(d.lines[k])) at = k;
    }
    d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(line));
    return;
  }
  if (!d.lines.empty()) d.lines.emplace_back();
  d.lines.push_back(concat("[", group, "]"));
  d.lines.push_back(std::move(line));
}

}  // namespace

std::string restoreHandler(std::string_view text, std::string_view before, const Handler& h) {
  Doc d = splitLines(text);
  for (std::string_view group : {kDefaultGroup, kAddedGroup, kRemovedGroup}) {
    for (const std::string& type : h.types) {
      const std::optional<std::string> was = keyValue(before, group, type);
      if (!was || !naming(desktopIds(*was), h.id)) continue;
      const std::optional<std::string> now = keyValue(joinLines(d), group, type);
      if (now && naming(desktopIds(*now), h.id)) continue;
      std::vector<std::string> rest = desktopIds(*was);
      std::erase(rest, h.id);
      if (!now || desktopIds(*now) == rest) {
        setValue(d, group, type, *was);
      } else {
        std::vector<std::string> ids = desktopIds(*now);
        ids.push_back(h.id);
        setValue(d, group, type, joinIds(ids, true));
      }
    }
  }
  return joinLines(d);
}

}  // namespace dth
