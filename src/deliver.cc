#include "deliver.h"

#include <cerrno>
#include <chrono>

#include "base/fs.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "choose.h"
#include "config.h"
#include "inbox.h"
#include "roots.h"
#include "target.h"
#include "words.h"

namespace dth {

namespace {

// The terminal prints it as it is; a notification shows it translated.
const char* const kNextStep =
    trLater("Open Lumatune in Minecraft (Alt+B) \u2014 the map appears within a few seconds.");
const char* const kChosenNextStep =
    trLater("Lumatune links and beatmap files open in this game until you choose again.");

}  // namespace

// No text of their own: each marks a failure whose text is its cause's, unchanged.
const Sentinel kErrInboxWrite{""};
const Sentinel kErrFileGone{""};

namespace {

// `e` marked with `mark`, its text and error number as they are.
Error marked(const Error& e, const Sentinel& mark) {
  return Error::wrap(Error(mark), e.message()).withErrnum(e.errnum());
}

// A title holds few characters on some desktops (63 on Windows).
constexpr std::size_t kShortTitleWidth = 48;

}  // namespace

std::string comingName(const Target& target) {
  // TRANSLATORS: {id} is the beatmap's number on its web page.
  if (!target.setID.empty()) return trFill("Beatmap {id}", {{"id", target.setID}});
  std::string name = baseName(target.packagePath);
  if (hasPackageExtension(name)) name.resize(name.size() - kPackageExtension.size());
  return name;
}

std::string gameLabel(const Instance& chosen) {
  if (chosen.placeLauncher.empty()) return chosen.name;
  return concat(chosen.name, " (", chosen.placeLauncher, ")");
}

std::string chooseAgainLine(std::string_view platformId) {
  if (platformId == "darwin") {
    return trFill("To send beatmaps to another game, open {app} again.", {{"app", kTitle}});
  }
  // TRANSLATORS: {name} is the name of the menu entry, as the menu shows it.
  if (platformId == "windows") {
    return trFill("To send beatmaps to another game, open \u201C{name}\u201D in the Start menu.",
                  {{"name", tr(kChooseShortcutName)}});
  }
  return trFill("To send beatmaps to another game, open \u201C{name}\u201D in your apps menu.",
                {{"name", tr(kChooseEntryName)}});
}

DeliveryNotice deliveryNotice(const Target& target, const Instance& chosen,
                              std::string_view platformId) {
  const std::string what = comingName(target);
  const std::string game = gameLabel(chosen);
  // TRANSLATORS: {what} is "Beatmap 42" or a beatmap file's name, {game} a game's name
  // with its launcher in brackets.
  return {trFill("{what} added to {game}", {{"what", what}, {"game", game}}),
          trFill("{what} sent", {{"what", shortened(what, kShortTitleWidth)}}), game,
          std::string(tr(kNextStep)), chooseAgainLine(platformId)};
}

Status deliver(App& app, const Options& o) {
  TRY_ASSIGN(Target target, parseArgument(o.target));
  Platform platform = app.osEnv();
  Result<std::string> settingsPath = configPath(platform);
  Config config;
  if (settingsPath) config = loadConfig(*settingsPath);

  if (!target.packagePath.empty()) {
    // Before asking which game: a file that is gone needs no game.
    if (auto st = lstatPath(target.packagePath); !st && st.error().errnum() == ENOENT) {
      return failure(marked(st.error(), kErrFileGone));
    }
  }
  TRY_ASSIGN(Instance chosen, pickInstance(app, platform, config, o, comingName(target)));

  Result<std::string> wrote = target.setID.empty() ? copyPackage(chosen.dir, target.packagePath)
                                                   : writeRequest(chosen.dir, target.setID,
                                                                  std::chrono::system_clock::now());
  if (!wrote) {
    // What is wrong with the package has its own mark; the rest is the inbox's.
    if (wrote.error().is(kErrNotPackage)) return failure(wrote.error());
    return failure(marked(wrote.error(), kErrInboxWrite));
  }
  const std::string written = std::move(*wrote);

  if (settingsPath && !validUtf8(chosen.dir)) {
    // The settings hold text: the name would come back changed, and the folder not found.
    const std::string note =
        concat("note: could not save ", displayPath(*settingsPath), ": the path ",
               displayPath(chosen.dir), " is not valid UTF-8, so it was not remembered\n");
    std::fputs(note.c_str(), app.err);
    std::fflush(app.err);
  } else if (settingsPath) {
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
    app.notifier->notifyDelivery(deliveryNotice(target, chosen, platform.id));
  }
  return {};
}

Status chooseGame(App& app, const Options& o) {
  Platform platform = app.osEnv();
  // Without a place to keep the answer, asking would be for nothing.
  TRY_ASSIGN(std::string settingsPath, configPath(platform));
  const Config config = loadConfig(settingsPath);
  TRY_ASSIGN(std::vector<Instance> found, foundInstances(platform, config));
  // Shown even for one game, so the player sees where links go.
  TRY_ASSIGN(Instance chosen, askInstance(app, found, {"", platform.home, config.chosen}));
  if (Status saved = rememberAndSave(settingsPath, chosen.dir); !saved) {
    return failure(Error::wrapAfter(concat("could not save ", displayPath(settingsPath), ": "),
                                    saved.error()));
  }
  if (o.quiet) return {};
  const std::string label = gameLabel(chosen);
  if (app.hasConsole && app.hasConsole()) {
    std::fputs(concat("Links and files now go to ", label, "\n     ", displayPath(chosen.dir), "\n")
                   .c_str(),
               app.out);
    std::fflush(app.out);
  } else if (app.notifier != nullptr) {
    app.notifier->notify(trFill("Beatmaps now go to {game}", {{"game", label}}),
                         tr(kChosenNextStep));
  }
  return {};
}

}  // namespace dth
