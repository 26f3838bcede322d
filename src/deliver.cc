#include "deliver.h"

#include <chrono>

#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "choose.h"
#include "config.h"
#include "inbox.h"
#include "roots.h"
#include "target.h"

namespace dth {

namespace {

const char* const kNextStep =
    "Open Lumatune in Minecraft (Alt+B) \u2014 the map appears within a few seconds.";

}  // namespace

namespace {

// The launcher whose search place holds `dir`, or "".
std::string launcherOf(const std::string& dir, const std::vector<SearchRoot>& roots) {
  for (const SearchRoot& root : roots) {
    const std::string holder = root.mode == RootMode::GameDir ? dir : parentPath(dir);
    if (holder == root.path) return root.launcher;
  }
  return "";
}

}  // namespace

std::string successSummary(const Platform& p, const Target& target, const std::string& written,
                           const Instance& chosen) {
  const std::string what = target.setID.empty() ? baseName(written) : concat("Set ", target.setID);
  Instance named = chosen;
  if (named.remembered) {
    // The fixed places need no file read; the launchers' settings are read only if needed.
    std::vector<SearchRoot> roots = defaultRoots(p);
    named.launcher = launcherOf(named.dir, roots);
    if (named.launcher.empty()) named.launcher = launcherOf(named.dir, launcherRoots(p, roots));
  }
  return concat(what, " sent to ", named.label());
}

Status deliver(App& app, const Options& o) {
  TRY_ASSIGN(Target target, parseArgument(o.target));
  Platform platform = app.osEnv();
  Result<std::string> settingsPath = configPath(platform);
  Config config;
  if (settingsPath) config = loadConfig(*settingsPath);

  TRY_ASSIGN(Instance chosen, pickInstance(app, platform, config, o));

  std::string written;
  if (!target.setID.empty()) {
    TRY_ASSIGN(written, writeRequest(chosen.dir, target.setID, std::chrono::system_clock::now()));
  } else {
    TRY_ASSIGN(written, copyPackage(chosen.dir, target.packagePath));
  }

  if (settingsPath) {
    // Read again under the lock and merged, so runs at the same time keep each other's
    // folders (without the lock the folder waits in a record for the next run); a save
    // that fails does not undo the delivery.
    if (Status saved = rememberAndSave(*settingsPath, chosen.dir); !saved) {
      const std::string note = concat("note: could not save ", displayPath(*settingsPath), ": ",
                                      saved.error().message(), "\n");
      std::fputs(note.c_str(), app.err);
      std::fflush(app.err);
    }
  }
  if (o.quiet) return {};
  if (app.hasConsole && app.hasConsole()) {
    std::fputs(concat("Wrote ", displayPath(written), "\n", kNextStep, "\n").c_str(), app.out);
    std::fflush(app.out);
  } else if (app.notifier != nullptr) {
    // A click shows nothing else on screen; without a word users click again.
    app.notifier->notify(successSummary(platform, target, written, chosen), kNextStep);
  }
  return {};
}

}  // namespace dth
