/*
 * Registers the program as a per-user handler by writing a desktop entry, a MIME package and lines
 * in mimeapps.list, then refreshing the desktop's caches. Registration and removal work out paths
 * first and then make each change through Changes, which puts the old contents back unless the
 * refresh succeeds. The list is edited as lines in a Doc, so lines that do not concern this
 * program keep their text. The status side writes nothing: it parses the entry's Exec line back
 * and searches the list files in order to say what would open each type.
 */
#include "register_linux.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/atomic_file.h"
#include "base/environ.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "cli.h"

namespace dth {

// Run by sh -c with the executable as $0 and the link or file as $@. The empty command before the
// pipe gives the program a standard input that ends at once. execTarget compares with this exact
// text: after a change here, entries written earlier would be reported as running /bin/sh.
const char* const launchScript = ": | exec \"$0\" \"$@\"";

// The type and pattern are spelled out here and again in the globs2 search of RegistrationStatus,
// so they have to change together. The zip parent type lets programs that open zip archives still
// accept these files.
const char* const mimePackageText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-lumamap\">\n"
    "    <comment>Lumatune beatmap package</comment>\n"
    "    <sub-class-of type=\"application/zip\"/>\n"
    "    <glob pattern=\"*.lumamap\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

namespace {

constexpr const char* mimePackageName = "dovrik-tessark-helper.xml";
constexpr std::string_view defaultGroup = "Default Applications";
constexpr std::string_view addedGroup = "Added Associations";
constexpr std::string_view removedGroup = "Removed Associations";
// The id by which the association lists name this program; addition, removal and the status check
// all look for exactly this text.
const std::string ours = desktopFileId;

std::string env(const Platform& p, std::string_view name) { return p.env ? p.env(name) : ""; }

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
Result<std::string> baseDir(const Platform& p, std::string_view var, std::string_view fallback) {
  std::string v = env(p, var);
  if (isAbsolute(v)) return cleanPath(v);
  if (p.home.empty()) return failure("no home directory");
  return joinPath(p.home, fallback);
}

// The absolute folders of a colon-separated list, or of `fallback` when it is empty.
std::vector<std::string> dirList(const Platform& p, std::string_view var,
                                 std::string_view fallback) {
  std::string v = env(p, var);
  std::string_view list = v.empty() ? fallback : std::string_view(v);
  std::vector<std::string> dirs;
  std::size_t start = 0;
  // The last entry sets start to size() + 1, which is what ends the loop; "<=" is needed so that
  // an entry beginning at the very end is still visited.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view d = list.substr(start, end - start);
    if (isAbsolute(d)) dirs.push_back(cleanPath(d));
    start = end + 1;
  }
  return dirs;
}

std::string_view trimAscii(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n";
  std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// ---- files, with a way back ----

struct FileText {
  std::string text;
  mode_t mode;
};

// The file's text and permission bits, nothing when it does not exist.
Result<std::optional<FileText>> readIfExists(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_CLOEXEC
  // keeps the descriptor out of the tools run later.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Only a missing file counts as "nothing". Other errors must stop the caller, which would
    // otherwise take an unreadable list for an empty one and write over it.
    if (errno == ENOENT) return std::optional<FileText>();
    return failure(sysError("open", path, errno));
  }
  Fd f(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return failure(sysError("fstat", path, errno));
  TRY_ASSIGN(std::string text, readAll(fd, path));
  // The mask drops the file type bits and leaves what a later write can use as a mode.
  return std::optional<FileText>(FileText{std::move(text), st.st_mode & 07777});
}

Status removeFile(const std::string& path) {
  // A file that is already gone is the wanted result, so it is no error, for removal and for undo
  // alike.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return failure(sysError("remove", path, errno));
  return {};
}

// The files changed so far, each with what it held before; undone unless kept.
class Changes {
 public:
  Changes() = default;
  // A copy would hold the same records and undo the same files a second time.
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;
  // This is what makes an early return through TRY roll back the files changed before it.
  ~Changes() {
    if (!kept_) undo();
  }

  // The mode of an existing file wins over the argument, which applies only to a file created
  // here. The old contents are read before anything is written, so a file that cannot be read back
  // is not replaced.
  Status write(const std::string& path, std::string_view text, mode_t mode) {
    TRY_ASSIGN(std::optional<FileText> before, readIfExists(path));
    TRY(mkdirAll(parentPath(path), 0755));
    TRY(writeFileAtomic(path, text, before ? before->mode : mode));
    // Recorded only after the write succeeded, so undo does not touch a file this object has not
    // changed.
    done_.push_back({path, std::move(before)});
    return {};
  }

  Status remove(const std::string& path) {
    TRY_ASSIGN(std::optional<FileText> before, readIfExists(path));
    // With nothing to remove there is nothing to record, and undo will not create the file.
    if (!before) return {};
    TRY(removeFile(path));
    done_.push_back({path, std::move(before)});
    return {};
  }

  // Puts every changed file back, newest first; failures here have nowhere to go.
  void undo() {
    // The reverse order matters when a path was changed twice: its earliest contents are then the
    // last to be written back. A file that did not exist before is removed instead.
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
      if (it->before) {
        (void)writeFileAtomic(it->path, it->before->text, it->before->mode);
      } else {
        (void)removeFile(it->path);
      }
    }
    // With the records gone, the destructor's own undo does nothing after an explicit one.
    done_.clear();
  }

  void keep() { kept_ = true; }

 private:
  struct Done {
    std::string path;
    std::optional<FileText> before;
  };
  std::vector<Done> done_;
  bool kept_ = false;
};

// mimeapps.list may be a link into a folder of dotfiles: the link stays, its target changes.
Result<std::string> resolvedTarget(const std::string& path) {
  struct stat st;
  // A path that is missing or cannot be examined is returned as it is; readIfExists then decides
  // whether that is an error.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char buf[PATH_MAX];
  // A link whose target does not exist fails here, before the callers have changed a file.
  if (::realpath(path.c_str(), buf) == nullptr) return failure(sysError("resolve", path, errno));
  return std::string(buf);
}

// ---- mimeapps.list ----

struct Doc {
  // The lines hold no line feeds. finalNewline remembers whether the last one ended with one, so
  // splitLines followed by joinLines gives back the same text: "a" and "a\n" both have the single
  // line "a" and differ only in the flag.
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
  // An emptied document gives "" and not a lone line feed, which lets the caller see that nothing
  // is left.
  if (!d.lines.empty() && d.finalNewline) out += '\n';
  return out;
}

std::optional<std::string_view> groupName(std::string_view line) {
  std::string_view t = trimAscii(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  // The name is a view into the line and is not trimmed inside the brackets: "[ x ]" gives " x ",
  // which matches no group called "x".
  return t.substr(1, t.size() - 2);
}

bool blank(std::string_view line) { return trimAscii(line).empty(); }

// "key=value": the key, trimmed; "" for anything else.
std::string_view keyOf(std::string_view line) {
  std::string_view t = trimAscii(line);
  // Without this test a commented-out "#key=value" would be taken for a definition.
  if (t.empty() || t.front() == '#' || t.front() == '[') return {};
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  return trimAscii(t.substr(0, eq));
}

// The line split after "key =" and its blanks, so the value can change alone.
std::pair<std::string, std::string> splitValue(const std::string& line) {
  // The line must contain "=", which callers ensure by matching keyOf first. "a = b;c" splits into
  // "a = " and "b;c", so the spacing around the sign survives an edit.
  std::size_t v = line.find('=') + 1;
  while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
  return {line.substr(0, v), line.substr(v)};
}

std::vector<std::string> ids(std::string_view value) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Empty items drop out, so a closing semicolon adds no id: "a;;b;" gives a and b.
  while (start <= value.size()) {
    std::size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view id = trimAscii(value.substr(start, end - start));
    if (!id.empty()) out.emplace_back(id);
    start = end + 1;
  }
  return out;
}

bool naming(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

std::string joinIds(const std::vector<std::string>& list, bool trailing) {
  std::string out;
  for (std::size_t k = 0; k < list.size(); ++k) out += (k > 0 ? ";" : "") + list[k];
  return trailing ? out + ";" : out;
}

// The value without this program, or nothing when nothing else is left in it. Removing
// what addition prepended gives back the text as it was before.
std::optional<std::string> withoutUs(const std::string& value) {
  std::vector<std::string> list = ids(value);
  // Returning the value untouched leaves lines that never named this program as they were, even an
  // empty one.
  if (!naming(list, ours)) return value;
  if (value.starts_with(ours + ";")) {
    std::string rest = value.substr(ours.size() + 1);
    std::vector<std::string> others = ids(rest);
    if (others.empty()) return std::nullopt;
    // The rest is returned as text, spacing included. If this program is named again further on,
    // the list is rebuilt below instead.
    if (!naming(others, ours)) return rest;
  }
  std::erase(list, ours);
  if (list.empty()) return std::nullopt;
  // A rebuilt list keeps the closing semicolon only if there was one: with this program last in
  // "a.desktop;<id>;" the result is "a.desktop;".
  return joinIds(list, trimAscii(value).ends_with(';'));
}

// The value with this program first.
std::string withUsFirst(const std::string& value, bool trailing) {
  // The trailing argument matters only for an empty value; otherwise the value's own ending is
  // kept. Being first already returns the same text, so registering twice changes nothing. Being
  // named further back moves the id to the front instead of listing it twice.
  std::vector<std::string> list = ids(value);
  if (list.empty()) return trailing ? ours + ";" : ours;
  if (list.front() == ours) return value;
  if (!naming(list, ours)) return ours + ";" + value;
  std::erase(list, ours);
  list.insert(list.begin(), ours);
  return joinIds(list, trimAscii(value).ends_with(';'));
}

// The [group] sections of the document: the header line and the end of its lines.
struct Section {
  // Section lines are those with header < k < end; end is the next header's index, or the number
  // of lines for the last section.
  std::size_t header, end;
};

std::vector<Section> sections(const Doc& d, std::string_view group) {
  std::vector<Section> out;
  for (std::size_t k = 0; k < d.lines.size(); ++k) {
    auto name = groupName(d.lines[k]);
    if (!name) continue;
    // An end equal to the line count marks a section still open, and the next header of whatever
    // name closes it. A group that appears twice gives two sections.
    if (!out.empty() && out.back().end == d.lines.size()) out.back().end = k;
    if (*name == group) out.push_back({k, d.lines.size()});
  }
  return out;
}

// Changes the value of every `key` line of `group`; a line whose new value is nothing
// goes. Returns the number of lines found.
template <class Edit>
int editKey(Doc& d, std::string_view group, std::string_view key, Edit edit) {
  // A line is counted as found even when the edit leaves it unchanged or removes it, so the result
  // says whether the key was there, not whether the text changed.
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
      // The next line has moved into this index. The step back cannot wrap below zero, because a
      // line inside a group has its header before it.
      --k;
    }
  }
  return found;
}

void addKey(Doc& d, std::string_view group, std::string_view key, bool trailing) {
  // Lines that already define the key are edited in place, all of them if it is repeated; a new
  // line is added only when there is none.
  if (editKey(d, group, key,
              [&](const std::string& v) { return std::optional(withUsFirst(v, trailing)); }) > 0) {
    return;
  }
  const std::string line = concat(key, "=", ours, trailing ? ";" : "");
  std::vector<Section> found = sections(d, group);
  if (found.empty()) {
    // The blank line separates the new group from the text before it; dropEmptiedTail takes it
    // away again with the group.
    if (!d.lines.empty() && !blank(d.lines.back())) d.lines.emplace_back();
    d.lines.push_back(concat("[", group, "]"));
    d.lines.push_back(line);
    d.finalNewline = true;
    return;
  }
  // The new line goes after the last line of the section that is not blank, ahead of the gap
  // before the next group. With the header at 0, a key at 1, a blank at 2 and another header at 3,
  // it is inserted at 2. In an empty section it follows the header.
  std::size_t at = found.front().header;
  for (std::size_t k = found.front().header + 1; k < found.front().end; ++k) {
    if (!blank(d.lines[k])) at = k;
  }
  d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(at + 1), line);
  // When the new line became the last of the file it gets a line feed, even if the old last line
  // had none.
  if (at + 1 == d.lines.size() - 1) d.finalNewline = true;
}

// Addition appends the groups it creates at the end, so trailing groups of ours that
// removal emptied go, each with the blank line put before it. An emptied group elsewhere, or
// one that was empty before, was there before and stays.
void dropEmptiedTail(Doc& d, const std::vector<std::size_t>& defaultsBefore,
                     const std::vector<std::size_t>& addedBefore) {
  // Repeats because dropping one group can leave another emptied one at the end: the added
  // associations go first, then the defaults before them.
  for (;;) {
    std::size_t h = d.lines.size();
    for (std::size_t k = 0; k < d.lines.size(); ++k) {
      if (groupName(d.lines[k])) h = k;
    }
    if (h == d.lines.size()) return;
    // A view into the header line, so it must not be used once that line has been erased below.
    const std::string_view name = *groupName(d.lines[h]);
    if (name != defaultGroup && name != addedGroup) return;
    const std::vector<Section> found = sections(d, name);
    const std::vector<std::size_t>& before = name == defaultGroup ? defaultsBefore : addedBefore;
    // The last header of the file is also the last section of its name. Edits remove no headers
    // and this loop cuts only from the end, so the index still fits the counts taken before the
    // edits.
    const std::size_t index = found.size() - 1;
    // A count of zero means that the group was empty before the removal began, so it was not
    // emptied by it.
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
    // Blank lines do not count but comment lines do.
    for (std::size_t k = s.header + 1; k < s.end; ++k) n += blank(d.lines[k]) ? 0 : 1;
    sizes.push_back(n);
  }
  return sizes;
}

// ---- what the desktop would open ----

// The desktop file of an id in the applications folders: "a-b.desktop" may also live
// at a/b.desktop.
std::optional<std::string> installedEntry(const std::string& id,
                                          const std::vector<std::string>& appDirs) {
  for (const std::string& dir : appDirs) {
    // Dashes turn into slashes one at a time from the left: "a-b-c.desktop" is tried as it is,
    // then as a/b-c.desktop, then as a/b/c.desktop. All forms are tried in one folder before the
    // next folder, so an earlier folder wins.
    std::string rel = id;
    for (;;) {
      std::string path = joinPath(dir, rel);
      if (auto st = statPath(path); st && st->type == EntryType::Regular) return path;
      std::size_t dash = rel.find('-');
      if (dash == std::string::npos) break;
      rel[dash] = '/';
    }
  }
  return std::nullopt;
}

// The value of `key` in `group` of a mimeapps.list text (the last definition wins).
std::optional<std::string> lookup(std::string_view text, std::string_view group,
                                  std::string_view key) {
  Doc d = splitLines(text);
  std::optional<std::string> value;
  bool in = false;
  for (const std::string& line : d.lines) {
    if (auto name = groupName(line)) {
      in = *name == group;
    } else if (in && keyOf(line) == key) {
      // Overwriting without stopping is what lets a later definition win, including one in a
      // repeated group.
      value = splitValue(line).second;
    }
  }
  return value;
}

// Registered through one link and started through another: still this binary.
bool sameFile(const std::string& a, const std::string& b) {
  auto sa = statPath(a), sb = statPath(b);
  return sa && sb && sa->sameFileAs(*sb);
}

std::string execTarget(const std::vector<std::string>& argv) {
  // For an entry of the form desktopExec writes, the five arguments are the shell, -c, the script,
  // the executable and %u, so the program is the fourth. For another command the first argument is
  // the program.
  if (argv.size() == 5 && argv[0] == "/bin/sh" && argv[1] == "-c" && argv[2] == launchScript)
    return argv[3];
  return argv.empty() ? "" : argv[0];
}

// Keeps the changes once the caches agree with them; otherwise puts every file back and
// refreshes the caches again, so nothing half-done stays.
template <class Refresh>
Status keepIfRefreshed(Changes& changes, Refresh refresh) {
  if (Status st = refresh(); !st) {
    // The files go back first so that the second refresh reads the old state. Its own result is
    // dropped, and the caller gets the error that caused the return.
    changes.undo();
    (void)refresh();
    return st;
  }
  changes.keep();
  return {};
}

}  // namespace

Result<DesktopPaths> desktopPaths(const Platform& p) {
  // The home folder is needed only for a variable that is unset or relative; with both set to
  // absolute paths this succeeds without one.
  TRY_ASSIGN(std::string data, baseDir(p, "XDG_DATA_HOME", ".local/share"));
  TRY_ASSIGN(std::string config, baseDir(p, "XDG_CONFIG_HOME", ".config"));
  DesktopPaths d;
  d.applicationsDir = joinPath(data, "applications");
  d.desktopFile = joinPath(d.applicationsDir, desktopFileId);
  d.mimeDir = joinPath(data, "mime");
  d.mimePackage = joinPath({d.mimeDir, "packages", mimePackageName});
  d.mimeappsList = joinPath(config, "mimeapps.list");
  return d;
}

// Quotes one argument as the Exec key requires. A percent sign is doubled, quoted or not, because
// a single one starts a field code: the argument "a b%" becomes "a b%%" inside double quotes.
std::string execArgument(std::string_view arg) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quoted = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
  std::string out = quoted ? "\"" : "";
  for (char c : arg) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return quoted ? out + "\"" : out;
}

Result<std::string> desktopExec(const std::string& executable) {
  bool printable = validUtf8(executable);
  // The bytes are read as unsigned, so those of multi-byte characters pass the lower bound while
  // control characters, line feeds among them, are refused.
  for (unsigned char c : executable) printable = printable && c >= 0x20 && c != 0x7F;
  if (!printable) {
    return failure(
        concat("the executable path cannot be written in a desktop entry: ", quote(executable)));
  }
  // The %u is added outside execArgument because its percent sign must stay single: the desktop
  // puts the link or file there.
  std::string exec =
      concat("/bin/sh -c ", execArgument(launchScript), " ", execArgument(executable), " %u");
  // The key value's own escapes come on top of the quoting.
  std::string stored;
  // A dollar sign that was quoted as \$ is stored as \\$; the first pass of parseExec takes this
  // layer off again.
  for (char c : exec) {
    if (c == '\\') stored += '\\';
    stored += c;
  }
  return stored;
}

// Reverses desktopExec in three passes: the value's escapes, then quotes and blanks, then doubled
// percent signs. The order matters, since the first pass uncovers the backslashes that the second
// one interprets. Field codes such as %u stay as arguments, and execTarget counts on that.
Result<std::vector<std::string>> parseExec(std::string_view stored) {
  std::string exec;
  for (std::size_t k = 0; k < stored.size(); ++k) {
    if (stored[k] != '\\' || k + 1 == stored.size()) {
      exec += stored[k];
      continue;
    }
    switch (stored[++k]) {
      case 's':
        exec += ' ';
        break;
      case 'n':
        exec += '\n';
        break;
      case 't':
        exec += '\t';
        break;
      case 'r':
        exec += '\r';
        break;
      case '\\':
        exec += '\\';
        break;
      // An unknown escape keeps its backslash, so a \" or \$ stored with only one is still
      // understood by the quoting pass.
      default:
        exec += '\\';
        exec += stored[k];
    }
  }
  std::vector<std::string> argv;
  std::string arg;
  bool inArg = false, quoted = false;
  for (std::size_t k = 0; k < exec.size(); ++k) {
    char c = exec[k];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && k + 1 < exec.size() &&
                 std::string_view("\"`$\\").find(exec[k + 1]) != std::string_view::npos) {
        arg += exec[++k];
      } else {
        arg += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inArg) argv.push_back(std::exchange(arg, {}));
      inArg = false;
    } else if (c == '"') {
      // Setting inArg here makes an empty pair of quotes count as an empty argument.
      quoted = inArg = true;
    } else {
      arg += c;
      inArg = true;
    }
  }
  if (quoted) return failure("unterminated quote in Exec");
  if (inArg) argv.push_back(arg);
  for (std::string& a : argv) {
    std::string plain;
    for (std::size_t k = 0; k < a.size(); ++k) {
      plain += a[k];
      // Skips the second sign of a pair, so "100%%" becomes "100%", while the single one in %u
      // stays.
      if (a[k] == '%' && k + 1 < a.size() && a[k + 1] == '%') ++k;
    }
    a = plain;
  }
  return argv;
}

Result<std::string> desktopEntry(const std::string& executable) {
  TRY_ASSIGN(std::string exec, desktopExec(executable));
  return concat(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=",
      kTitle,
      "\n"
      "Comment=Sends a beatmap to the Lumatune mod\n"
      "Exec=",
      exec,
      "\n"
      "MimeType=",
      linkMimeType, ";", packageMimeType,
      ";\n"
      "NoDisplay=true\n"
      "Terminal=false\n");
}

// Names this program first for both types in the default and added groups. An empty text becomes
// seven lines: two groups of a header and two keys, with a blank line between them. Only new or
// empty values in the added group are given a closing semicolon.
std::string addHandler(std::string_view mimeapps) {
  Doc d = splitLines(mimeapps);
  for (std::string_view group : {defaultGroup, addedGroup}) {
    for (std::string_view type : {linkMimeType, packageMimeType})
      addKey(d, group, type, group == addedGroup);
  }
  // An association the user once removed would hide the one being made.
  for (std::string_view type : {linkMimeType, packageMimeType}) {
    editKey(d, removedGroup, type, withoutUs);
  }
  return joinLines(d);
}

std::string removeHandler(std::string_view mimeapps) {
  Doc d = splitLines(mimeapps);
  // Counted before the edits, because afterwards a group emptied here looks the same as one that
  // was always empty.
  const std::vector<std::size_t> defaultsBefore = sectionSizes(d, defaultGroup);
  const std::vector<std::size_t> addedBefore = sectionSizes(d, addedGroup);
  for (std::string_view group : {defaultGroup, addedGroup}) {
    for (std::string_view type : {linkMimeType, packageMimeType}) {
      editKey(d, group, type, withoutUs);
    }
  }
  dropEmptiedTail(d, defaultsBefore, addedBefore);
  return joinLines(d);
}

Status LinuxRegistrar::refreshCaches(const DesktopPaths& paths) {
  struct Step {
    const char* tool;
    std::vector<std::string> args;
    const std::string& dir;
  };
  const Step steps[] = {
      {"update-mime-database", {paths.mimeDir}, paths.mimeDir},
      {"update-desktop-database", {"-q", paths.applicationsDir}, paths.applicationsDir}};
  for (const Step& s : steps) {
    auto tool = findProgram(s.tool, env(p_, "PATH"));
    // A system without the tool, or a folder that does not exist, is passed over and does not fail
    // the registration.
    if (!tool || !statPath(s.dir)) continue;
    // Both output streams are captured so that the tool's own words can go into the error message.
    Outcome out = runCommand({*tool, s.args, Capture::Combined, std::nullopt, std::nullopt});
    if (!out.status) {
      return failure(
          concat(s.tool, ": ", out.status.error().message(), ": ", trimSpace(out.output)));
    }
  }
  return {};
}

Status LinuxRegistrar::RegisterHandlers(const std::string& executable) {
  TRY_ASSIGN(DesktopPaths paths, desktopPaths(p_));
  TRY_ASSIGN(std::string entry, desktopEntry(executable));
  TRY_ASSIGN(std::string mimeapps, resolvedTarget(paths.mimeappsList));
  TRY_ASSIGN(std::optional<FileText> list, readIfExists(mimeapps));
  // Everything that can fail without touching a file comes before this point. From here on a
  // failed step undoes the earlier ones.
  Changes changes;
  // The entry is written before the list that names it, so the list does not point to a missing
  // entry in between; undo runs in the opposite order and keeps to the same rule.
  TRY(changes.write(paths.desktopFile, entry, 0644));
  TRY(changes.write(paths.mimePackage, mimePackageText, 0644));
  TRY(changes.write(mimeapps, addHandler(list ? list->text : ""), 0644));
  return keepIfRefreshed(changes, [&] { return refreshCaches(paths); });
}

Status LinuxRegistrar::UnregisterHandlers(const std::string& /*executable*/) {
  TRY_ASSIGN(DesktopPaths paths, desktopPaths(p_));
  TRY_ASSIGN(std::string mimeapps, resolvedTarget(paths.mimeappsList));
  TRY_ASSIGN(std::optional<FileText> list, readIfExists(mimeapps));
  Changes changes;
  // The list is changed before the entry is deleted, the reverse of registration. The executable
  // is not consulted: the entry goes whichever binary it runs.
  if (list) {
    std::string rest = removeHandler(list->text);
    if (rest != list->text) {
      // A list that registration created from nothing comes back as "" once both groups are
      // dropped, and the file then goes too.
      if (trimAscii(rest).empty()) {
        TRY(changes.remove(mimeapps));
      } else {
        TRY(changes.write(mimeapps, rest, list->mode));
      }
    }
  }
  TRY(changes.remove(paths.desktopFile));
  TRY(changes.remove(paths.mimePackage));
  return keepIfRefreshed(changes, [&] { return refreshCaches(paths); });
}

std::string LinuxRegistrar::linkVerdict(const std::string& type, bool entryRunsThis) {
  auto paths = desktopPaths(p_);
  std::vector<std::string> appDirs;
  // Without a known data folder only the system's application folders are searched. The user's
  // folder comes first, so its entries win.
  if (paths) appDirs.push_back(paths->applicationsDir);
  for (const std::string& d : dirList(p_, "XDG_DATA_DIRS", "/usr/local/share:/usr/share")) {
    appDirs.push_back(joinPath(d, "applications"));
  }
  // The mimeapps.list files in the order the desktop reads them, desktop-specific first.
  std::vector<std::string> desktops;
  // The list files carry the desktop's name in lower case: "ubuntu:GNOME" gives
  // ubuntu-mimeapps.list and gnome-mimeapps.list, tried in that order before mimeapps.list in each
  // folder.
  const std::string current = toLower(env(p_, "XDG_CURRENT_DESKTOP"));
  for (std::size_t start = 0; start < current.size();) {
    std::size_t end = std::min(current.find(':', start), current.size());
    if (end > start) desktops.push_back(current.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> files;
  auto addFiles = [&](const std::string& dir) {
    for (const std::string& de : desktops) files.push_back(joinPath(dir, de + "-mimeapps.list"));
    files.push_back(joinPath(dir, "mimeapps.list"));
  };
  if (auto c = baseDir(p_, "XDG_CONFIG_HOME", ".config")) addFiles(*c);
  for (const std::string& d : dirList(p_, "XDG_CONFIG_DIRS", "/etc/xdg")) addFiles(d);
  for (const std::string& d : appDirs) addFiles(d);

  std::vector<std::string> texts;
  for (const std::string& f : files) {
    if (auto t = readIfExists(f); t && *t) texts.push_back((*t)->text);
  }
  std::optional<std::string> chosen;
  bool isDefault = true;
  // The group is the outer loop, so a default in the last file still beats an added association in
  // the first.
  for (std::string_view group : {defaultGroup, addedGroup}) {
    for (const std::string& text : texts) {
      auto value = lookup(text, group, type);
      if (!value) continue;
      for (const std::string& id : ids(*value)) {
        // An id whose desktop file is not installed is passed over, and the search goes on with
        // the next id and then the next file.
        if (installedEntry(id, appDirs)) {
          chosen = id;
          break;
        }
      }
      if (chosen) break;
    }
    if (chosen) break;
    // Reached only when no default was found, so a choice made in the first group leaves the flag
    // true.
    isDefault = false;
  }
  if (!chosen) return "no application is set to open them";
  const std::string how = isDefault ? "" : " (associated, no default is set)";
  if (*chosen != ours) return concat("open ", *chosen, ", not this helper", how);
  if (!entryRunsThis) return concat("open ", ours, ", which runs another binary", how);
  return "open this helper" + how;
}

// Failures become lines of text. The result is a single line when the binary or the base folders
// are unknown, otherwise three: the entry, the links and the files.
std::vector<std::string> LinuxRegistrar::RegistrationStatus(const Result<std::string>& executable) {
  if (!executable) return {"could not locate the running binary: " + executable.error().message()};
  auto paths = desktopPaths(p_);
  if (!paths) return {concat("desktop entry: unavailable (", paths.error().message(), ")")};

  std::vector<std::string> lines;
  bool runsThis = false;
  auto entry = readIfExists(paths->desktopFile);
  if (!entry) {
    lines.push_back(concat("desktop entry: ", paths->desktopFile, " is unreadable (",
                           entry.error().message(), ")"));
  } else if (!*entry) {
    lines.push_back(concat("desktop entry: none (--register writes ", paths->desktopFile, ")"));
  } else {
    // A desktop entry has the same groups and keys as mimeapps.list, so the same lookup reads it.
    // A missing or malformed Exec leaves the target empty, which is reported as nothing usable.
    auto stored = lookup((*entry)->text, "Desktop Entry", "Exec");
    auto argv = stored ? parseExec(*stored) : Result<std::vector<std::string>>(failure("no Exec"));
    std::string target = argv ? execTarget(*argv) : "";
    // Equal text is accepted first, so the check does not depend on being able to examine the
    // file.
    runsThis = !target.empty() && (target == *executable || sameFile(target, *executable));
    if (runsThis) {
      lines.push_back(concat("desktop entry: ", paths->desktopFile, " (runs this binary)"));
    } else {
      lines.push_back(concat("desktop entry: ", paths->desktopFile, " (runs ",
                             target.empty() ? "nothing usable" : target, ", not this binary)"));
    }
  }
  lines.push_back("lumatune:// links: " + linkVerdict(linkMimeType, runsThis));

  // Without a *.lumamap pattern in a MIME database the files are plain zip archives.
  bool known = false;
  std::vector<std::string> dataDirs;
  if (auto d = baseDir(p_, "XDG_DATA_HOME", ".local/share")) dataDirs.push_back(*d);
  for (const std::string& d : dirList(p_, "XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    dataDirs.push_back(d);
  for (const std::string& d : dataDirs) {
    auto globs = readIfExists(joinPath({d, "mime", "globs2"}));
    // Lines of globs2 read weight:type:pattern, as in "50:application/x-lumamap:*.lumamap";
    // starting the search at the colon accepts whatever weight is given. The file is generated by
    // update-mime-database, so a package that was written but not yet processed does not count as
    // known.
    known = known || (globs && *globs &&
                      (*globs)->text.find(":application/x-lumamap:*.lumamap") != std::string::npos);
  }
  if (known) {
    lines.push_back(".lumamap files: " + linkVerdict(packageMimeType, runsThis));
  } else {
    lines.push_back(".lumamap files: not recognised (no MIME database knows *.lumamap)");
  }
  return lines;
}

}  // namespace dth
