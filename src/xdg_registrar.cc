/*
 * Registers this program in the user's XDG folders as the handler of its link and package types,
 * takes that back, and reports which application the desktop would pick. Registering and
 * unregistering both sweep leftovers, read what they need, collect their edits in one FileChanges,
 * and finish by passing refreshCaches to keepIfRefreshed. A record of the earlier mimeapps.list
 * links the two: registering writes it and unregistering restores from it. resolve replays the
 * desktop's lookup through those lists; registering uses it to check its own result and the status
 * lines use it for their verdicts, so both judge by the same rules.
 */
#include "xdg_registrar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "base/atomic_file.h"
#include "base/environ.h"
#include "base/file_changes.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"

namespace dth {

namespace {

const std::string kMimePackageName = concat(kProgramName, ".xml");
const std::string kMimeappsRecordName = concat(kProgramName, ".mimeapps-before");
const std::string kOurs = kDesktopFileId;

// An XDG base folder as the desktop reads it: a relative value is no base folder.
Result<std::string> baseDir(const Platform& p,
                            std::string (*xdgHome)(const Platform&, RelativeXdg)) {
  std::string dir = xdgHome(p, RelativeXdg::Ignore);
  if (dir.empty()) return failure("no home directory");
  return dir;
}

// The desktop file of an id in the applications folders: "a-b.desktop" may also live
// at a/b.desktop.
std::optional<std::string> installedEntry(const std::string& id,
                                          const std::vector<std::string>& appDirs) {
  for (const std::string& dir : appDirs) {
    std::string rel = id;
    for (;;) {
      std::string path = joinPath(dir, rel);
      if (auto st = statPath(path); st && st->type == EntryType::Regular) return path;
      // Each round turns the leftmost remaining dash into a slash: "a-b-c.desktop" is tried as
      // written, then as "a/b-c.desktop", then as "a/b/c.desktop". Every form is tried in one
      // folder before the next folder, so an earlier folder wins.
      std::size_t dash = rel.find('-');
      if (dash == std::string::npos) break;
      rel[dash] = '/';
    }
  }
  return std::nullopt;
}

// Registered through one link and started through another: still this binary.
bool sameFile(const std::string& a, const std::string& b) {
  // A path that cannot be examined equals nothing, not even itself, which is why
  // registrationStatus compares the texts first.
  auto sa = statPath(a), sb = statPath(b);
  return sa && sb && sa->sameFileAs(*sb);
}

// A line on the program an entry names, by what the desktop's TryExec check would find.
std::string programLine(const std::string& program, const std::string& searchPath,
                        const std::string& note) {
  const std::string head = "registered program: " + displayPath(program);
  const std::string hides = note + "; the desktop hides the entry: run --register again";
  if (!isAbsolute(program)) {
    auto found = findProgram(program, searchPath);
    if (!found) return head + " is not on PATH" + hides;
    // The path found for a bare name goes through the same checks, so the line ends up showing the
    // full path and not the name.
    return programLine(*found, searchPath, note);
  }
  auto st = statPath(program);
  if (!st) return head + " is missing" + hides;
  // Folders usually carry execute permission too, so X_OK alone would accept one; the type has to
  // be a regular file as well.
  if (st->type != EntryType::Regular || ::access(program.c_str(), X_OK) != 0) {
    return head + " is not executable" + hides;
  }
  return head + " (present and executable" + note + ")";
}

}  // namespace

const Handler& helperHandler() {
  // Adding, removing and restoring in mimeapps.list all take this one object, so a type added here
  // is covered by both registering and unregistering.
  static const Handler h{kDesktopFileId, {kLinkMimeType, kPackageMimeType}};
  return h;
}

// Only works out the paths and creates nothing, so the status report can call it too. It fails
// when either base folder is unknown.
Result<DesktopPaths> desktopPaths(const Platform& p) {
  TRY_ASSIGN(std::string data, baseDir(p, xdgDataHome));
  TRY_ASSIGN(std::string config, baseDir(p, xdgConfigHome));
  DesktopPaths d;
  d.dataHome = data;
  d.configHome = config;
  d.applicationsDir = joinPath(data, "applications");
  d.desktopFile = joinPath(d.applicationsDir, kDesktopFileId);
  d.chooseFile = joinPath(d.applicationsDir, kChooseDesktopFileId);
  d.mimeDir = joinPath(data, "mime");
  d.mimePackage = joinPath({d.mimeDir, "packages", kMimePackageName});
  d.mimeappsList = joinPath(config, "mimeapps.list");
  d.mimeappsRecord = joinPath(d.applicationsDir, kMimeappsRecordName);
  return d;
}

Status XdgRegistrar::refreshCaches(const DesktopPaths& paths) {
  struct Step {
    const char* tool;
    std::vector<std::string> args;
    // A reference into `paths`, which outlives the steps.
    const std::string& dir;
  };
  const Step steps[] = {
      {"update-mime-database", {paths.mimeDir}, paths.mimeDir},
      {"update-desktop-database", {"-q", paths.applicationsDir}, paths.applicationsDir}};
  for (const Step& s : steps) {
    auto tool = findProgram(s.tool, envValue(p_, "PATH"));
    // A missing tool or folder is no failure: a system without these tools can still register, and
    // after unregistering a folder may not exist. Only a tool that ran and failed stops the
    // refresh.
    if (!tool || !statPath(s.dir)) continue;
    Outcome out = runCommand({*tool, s.args, Capture::Combined, std::nullopt, std::nullopt});
    if (!out.status) {
      return failure(
          concat(s.tool, ": ", out.status.error().message(), ": ", trimSpace(out.output)));
    }
  }
  return {};
}

namespace {

// What a killed --register or --unregister left in the folders it writes.
void sweepRegistrationFolders(const DesktopPaths& paths) {
  // Both callers sweep before their first change, so this cannot meet temporary files of the same
  // run. A folder that does not open, as before a first registration, is passed over.
  for (const std::string& dir : {paths.applicationsDir, joinPath(paths.mimeDir, "packages")}) {
    if (auto folder = openFolder(dir, FinalLink::Follow)) sweepTempFiles(*folder);
  }
}

}  // namespace

Status XdgRegistrar::registerHandlers(const std::string& executable) {
  // All reading and building comes before the first change, so an unusable executable path or an
  // unreadable list ends the call with only the sweep done.
  TRY_ASSIGN(DesktopPaths paths, desktopPaths(p_));
  sweepRegistrationFolders(paths);
  TRY_ASSIGN(std::string entry, desktopEntry(executable));
  TRY_ASSIGN(std::string menuEntry, chooseDesktopEntry(executable));
  // The file behind a link is the one read and written, so a user who links mimeapps.list to a
  // file elsewhere keeps the link.
  TRY_ASSIGN(std::string mimeapps, resolvedTarget(paths.mimeappsList));
  TRY_ASSIGN(std::optional<FileText> list, readIfExists(mimeapps));
  // Only its presence matters: an existing desktop file means the list already holds this
  // program's entries, and recording it now would lose the original.
  TRY_ASSIGN(std::optional<FileText> registered, readIfExists(paths.desktopFile));
  FileChanges changes;
  TRY(changes.makeFolders(paths.dataHome, 0700));
  TRY(changes.makeFolders(paths.configHome, 0700));
  // What the list held before this program touched it; registering again keeps that.
  if (!registered) {
    if (list) {
      TRY(changes.write(paths.mimeappsRecord, list->text, 0600));
    } else {
      // Without a list there must be no record either: unregistering takes a missing record to
      // mean that registering made the list, and a stale one would bring back old text.
      TRY(changes.remove(paths.mimeappsRecord));
    }
  }
  TRY(changes.write(paths.desktopFile, entry, 0644));
  TRY(changes.write(paths.chooseFile, menuEntry, 0644));
  TRY(changes.write(paths.mimePackage, kMimePackageText, 0644));
  TRY(changes.write(mimeapps, addHandler(list ? list->text : "", helperHandler()), 0644));
  // A list the desktop reads first may still name another handler; what --status would
  // say decides, and the files go back.
  for (const std::string& type : helperHandler().types) {
    // resolve reads from disk and accepts only ids whose desktop file is installed, so this check
    // has to follow the writes above. With XDG_CURRENT_DESKTOP=GNOME, for example, a
    // gnome-mimeapps.list in the config folder is read before the mimeapps.list just written.
    const Resolved r = resolve(type);
    if (r.id && *r.id != kOurs) {
      return failure(concat(type, " would still open ", *r.id, ": ", displayPath(r.file),
                            " names it first; remove that line there and register again"));
    }
  }
  // The tools read the files from disk, so the refresh comes after the last write.
  return keepIfRefreshed(changes, [&] { return refreshCaches(paths); });
}

// The executable is ignored: what is removed goes by path, whichever binary registered it.
Status XdgRegistrar::unregisterHandlers(const std::string& /*executable*/) {
  TRY_ASSIGN(DesktopPaths paths, desktopPaths(p_));
  sweepRegistrationFolders(paths);
  TRY_ASSIGN(std::string mimeapps, resolvedTarget(paths.mimeappsList));
  TRY_ASSIGN(std::optional<FileText> list, readIfExists(mimeapps));
  TRY_ASSIGN(std::optional<FileText> before, readIfExists(paths.mimeappsRecord));
  FileChanges changes;
  if (list) {
    std::string rest;
    // Repeating the registration on the recorded text shows whether the list was edited since. If
    // the results match, the record goes back byte for byte; otherwise the current text is the
    // base, so that later edits are not overwritten by the old record.
    if (before && list->text == addHandler(before->text, helperHandler())) {
      rest = before->text;  // as registering left it: exactly what was there
    } else {
      rest = removeHandler(list->text, helperHandler());
      if (before) rest = restoreHandler(rest, before->text, helperHandler());
    }
    if (rest != list->text) {
      // Gone only when registering made it: no record of a list, empty, and not a user's
      // file behind a link.
      auto st = lstatPath(paths.mimeappsList);
      if (!before && rest.empty() && st && st->type != EntryType::Symlink) {
        TRY(changes.remove(mimeapps));
      } else {
        TRY(changes.write(mimeapps, rest, list->mode));
      }
    }
  }
  // The record goes together with the desktop file: the next registration sees neither and records
  // the list afresh.
  TRY(changes.remove(paths.mimeappsRecord));
  TRY(changes.remove(paths.desktopFile));
  TRY(changes.remove(paths.chooseFile));
  TRY(changes.remove(paths.mimePackage));
  return keepIfRefreshed(changes, [&] { return refreshCaches(paths); });
}

std::vector<std::string> XdgRegistrar::applicationDirs() {
  std::vector<std::string> appDirs;
  // The user's folder comes first because installedEntry takes the first match. Without a home
  // folder the system folders still count.
  if (auto paths = desktopPaths(p_)) appDirs.push_back(paths->applicationsDir);
  for (const std::string& d : xdgDataDirs(p_)) {
    appDirs.push_back(joinPath(d, "applications"));
  }
  return appDirs;
}

std::vector<std::string> XdgRegistrar::programLines(const std::string& userEntry) {
  auto file = installedEntry(kOurs, applicationDirs());
  if (!file) return {};
  auto entry = readIfExists(*file);
  if (!entry || !*entry) return {};
  const std::string& text = (*entry)->text;
  // The entry in the user's folder is the one the line above names; another is named here.
  const std::string note = *file == userEntry ? "" : ", named by " + displayPath(*file);
  std::vector<std::string> programs;
  if (auto stored = keyValue(text, "Desktop Entry", "Exec")) {
    if (auto argv = parseExec(*stored); argv && !execTarget(*argv).empty()) {
      programs.push_back(execTarget(*argv));
    }
  }
  if (auto stored = keyValue(text, "Desktop Entry", "TryExec"); stored && !stored->empty()) {
    const std::string tryExec = unescapeValue(*stored);
    // Exec and TryExec usually name the same program, which then gets one line. The comparison is
    // by text, so two spellings of one path give two lines.
    if (programs.empty() || programs.front() != tryExec) programs.push_back(tryExec);
  }
  std::vector<std::string> lines;
  for (const std::string& program : programs) {
    lines.push_back(programLine(program, envValue(p_, "PATH"), note));
  }
  return lines;
}

XdgRegistrar::Resolved XdgRegistrar::resolve(const std::string& type) {
  const std::vector<std::string> appDirs = applicationDirs();
  // The mimeapps.list files in the order the desktop reads them, desktop-specific first.
  std::vector<std::string> desktops;
  const std::string current = toLower(envValue(p_, "XDG_CURRENT_DESKTOP"));
  for (std::size_t start = 0; start < current.size();) {
    // The last name has no colon after it, so the end is capped at the length: "ubuntu:GNOME"
    // gives "ubuntu" and "gnome". Empty parts are skipped.
    std::size_t end = std::min(current.find(':', start), current.size());
    if (end > start) desktops.push_back(current.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> files;
  auto addFiles = [&](const std::string& dir) {
    for (const std::string& de : desktops) files.push_back(joinPath(dir, de + "-mimeapps.list"));
    files.push_back(joinPath(dir, "mimeapps.list"));
  };
  if (auto c = baseDir(p_, xdgConfigHome)) addFiles(*c);
  for (const std::string& d : xdgConfigDirs(p_)) addFiles(d);
  for (const std::string& d : appDirs) addFiles(d);

  std::vector<std::pair<std::string, std::string>> texts;  // file, text
  for (const std::string& f : files) {
    // Each file is read once for both groups below; missing and unreadable ones are left out
    // alike.
    if (auto t = readIfExists(f); t && *t) texts.emplace_back(f, (*t)->text);
  }
  Resolved r;
  // The group is the outer loop, so a default in the last file beats an added association in the
  // first.
  for (std::string_view group : {kDefaultGroup, kAddedGroup}) {
    for (const auto& [file, text] : texts) {
      auto value = keyValue(text, group, type);
      if (!value) continue;
      for (const std::string& id : desktopIds(*value)) {
        // An id without an installed desktop file is passed over for the next id, then the next
        // file, so a leftover of a removed application does not hide a working one.
        if (installedEntry(id, appDirs)) {
          r.id = id;
          r.file = file;
          return r;
        }
      }
    }
    // Reached only when a whole group gave nothing, so a hit in the added group is reported as no
    // default. It is also false when nothing is found, so callers test `id` first.
    r.isDefault = false;
  }
  return r;
}

std::string XdgRegistrar::linkVerdict(const std::string& type, bool entryRunsThis) {
  const Resolved r = resolve(type);
  const std::optional<std::string>& chosen = r.id;
  const bool isDefault = r.isDefault;
  if (!chosen) return "no application is set to open them";
  const std::string how = isDefault ? "" : " (associated, no default is set)";
  if (*chosen != kOurs) return concat("open ", *chosen, ", not this helper", how);
  if (!entryRunsThis) return concat("open ", kOurs, ", which runs another binary", how);
  return "open this helper" + how;
}

std::vector<std::string> XdgRegistrar::registrationStatus(const Result<std::string>& executable) {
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
    auto stored = keyValue((*entry)->text, "Desktop Entry", "Exec");
    // A missing Exec becomes a failure like an unparsable one, and both leave the target empty,
    // shown as "nothing usable".
    auto argv = stored ? parseExec(*stored) : Result<std::vector<std::string>>(failure("no Exec"));
    std::string target = argv ? execTarget(*argv) : "";
    runsThis = !target.empty() && (target == *executable || sameFile(target, *executable));
    if (runsThis) {
      lines.push_back(concat("desktop entry: ", paths->desktopFile, " (runs this binary)"));
    } else {
      lines.push_back(concat("desktop entry: ", paths->desktopFile, " (runs ",
                             target.empty() ? "nothing usable" : target, ", not this binary)"));
    }
  }
  // This runs even when the user's own entry is missing, since one in a system folder may be in
  // effect.
  for (std::string& l : programLines(paths->desktopFile)) lines.push_back(std::move(l));
  lines.push_back("lumatune:// links: " + linkVerdict(kLinkMimeType, runsThis));

  // Without a *.lumamap pattern in a MIME database the files are plain zip archives.
  bool known = false;
  // A globs2 line reads weight, type, pattern, as in "50:type:*.ext"; starting at the first colon
  // matches whatever the weight.
  const std::string globLine = concat(":", kPackageMimeType, ":*", kPackageExtension);
  std::vector<std::string> dataDirs;
  if (auto d = baseDir(p_, xdgDataHome)) dataDirs.push_back(*d);
  for (const std::string& d : xdgDataDirs(p_)) dataDirs.push_back(d);
  for (const std::string& d : dataDirs) {
    auto globs = readIfExists(joinPath({d, "mime", "globs2"}));
    known = known || (globs && *globs && (*globs)->text.find(globLine) != std::string::npos);
  }
  if (known) {
    lines.push_back(".lumamap files: " + linkVerdict(kPackageMimeType, runsThis));
  } else {
    lines.push_back(".lumamap files: not recognised (no MIME database knows *.lumamap)");
  }
  return lines;
}

}  // namespace dth
