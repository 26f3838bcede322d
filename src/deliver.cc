#include "deliver.h"

#include <chrono>

#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "choose.h"
#include "config.h"
#include "inbox.h"
#include "target.h"

namespace dth {

namespace {

const char* const kNextStep =
    "Open Lumatune in Minecraft (Alt+B) \u2014 the map appears within a few seconds.";

}  // namespace

std::string successSummary(const Target& target, const Instance& chosen) {
  const std::string what = target.setID.empty() ? baseName(target.packagePath)
                                                : concat("Set ", target.setID);
  return concat(what, " sent to ", chosen.label());
}

Status deliver(App& app, const Options& o) {
  TRY_ASSIGN(Target target, parseArgument(o.target));
  Platform platform = app.osEnv ? app.osEnv() : osEnv();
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
    // folders; neither a lock nor a save failure undoes the delivery.
    SaveOutcome outcome = rememberAndSave(*settingsPath, chosen.dir);
    std::string notes;
    if (!outcome.locked) {
      notes += concat("note: could not lock ", displayPath(*settingsPath), ": ",
                      outcome.locked.error().message(), "\n");
    }
    if (!outcome.saved) {
      notes += concat("note: could not save ", displayPath(*settingsPath), ": ",
                      outcome.saved.error().message(), "\n");
    }
    if (!notes.empty()) {
      std::fputs(notes.c_str(), app.err);
      std::fflush(app.err);
    }
  }
  if (o.quiet) return {};
  if (app.hasConsole && app.hasConsole()) {
    std::fputs(concat("Wrote ", displayPath(written), "\n", kNextStep, "\n").c_str(), app.out);
    std::fflush(app.out);
  } else if (app.notifier != nullptr) {
    // A click shows nothing else on screen; without a word users click again.
    app.notifier->notify(successSummary(target, chosen), kNextStep);
  }
  return {};
}

}  // namespace dth
