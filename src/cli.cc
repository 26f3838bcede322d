#include "cli.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "base/quote.h"
#include "base/strings.h"
#include "deliver.h"
#include "player_messages.h"
#include "registration.h"
#include "status.h"

namespace dth {

const char* const kUsageText =
    "Dovrik Tessark Helper " DTH_VERSION
    "\n"
    "\n"
    "Sends a beatmap to the Lumatune mod. It writes one small file into the game's\n"
    "inbox folder and exits: it never downloads anything, never opens a network socket\n"
    "and never needs an account.\n"
    "\n"
    "Usage:\n"
    "  dovrik-tessark-helper lumatune://install/42      queue set 42 for the mod to download\n"
    "  dovrik-tessark-helper https://host/beatmapsets/42   the same, from a set page link\n"
    "  dovrik-tessark-helper \"some map.lumamap\"            copy a package you already "
    "downloaded\n"
    "\n"
    "  dovrik-tessark-helper --register                    claim .lumamap and lumatune:// for this "
    "user\n"
    "  dovrik-tessark-helper --unregister                  give them back\n"
    "  dovrik-tessark-helper --choose                      choose the game that links and files go "
    "to\n"
    "  dovrik-tessark-helper --status                      what is registered, and which instances "
    "were found\n"
    "  dovrik-tessark-helper --version\n"
    "  dovrik-tessark-helper --help\n"
    "\n"
    "Options:\n"
    "  --instance <dir>   use this game directory instead of asking\n"
    "  --ask              ask which instance to use even if one is remembered\n"
    "  --quiet            say nothing on success (the default when there is no terminal)\n"
    "  --from-desktop <link or file>\n"
    "                     how the desktop starts it, with the one link or file last: errors\n"
    "                     in a window, a notification on success, never the terminal\n";

namespace {

int showHelp(App& app, const Options&) {
  std::fputs(kUsageText, app.out);
  std::fflush(app.out);
  return 0;
}

int showVersion(App& app, const Options&) {
  std::fputs(concat(kTitleVersion, "\n").c_str(), app.out);
  std::fflush(app.out);
  return 0;
}

int showStatus(App& app, const Options&) {
  printStatus(app);
  return 0;
}

int reported(App& app, Status result, std::string_view target = {}) {
  if (result) return 0;
  fail(app, result.error(), target);
  return 1;
}

int registerHandlers(App& app, const Options&) { return reported(app, registerAction(app)); }

int unregisterHandlers(App& app, const Options&) { return reported(app, unregisterAction(app)); }

int chooseAgain(App& app, const Options& o) {
  Status chosen = chooseGame(app, o);
  if (!chosen && chosen.error().is(kErrCancelled)) return 0;
  return reported(app, std::move(chosen));
}

int deliverTarget(App& app, const Options& o) {
  Status delivered = deliver(app, o);
  if (!delivered && delivered.error().is(kErrCancelled)) return 0;
  return reported(app, std::move(delivered), o.target);
}

// One row per action: how the command line spells it ("" pads) and what runs it.
struct ActionEntry {
  std::array<std::string_view, 3> spellings;
  Action action;
  int (*handler)(App&, const Options&);
};

constexpr ActionEntry kActions[] = {
    {{"--help", "-h", "/?"}, Action::Help, showHelp},
    {{"--version", "-v"}, Action::Version, showVersion},
    {{"--register"}, Action::Register, registerHandlers},
    {{"--unregister"}, Action::Unregister, unregisterHandlers},
    {{"--status"}, Action::Status, showStatus},
    {{kChooseOption}, Action::Choose, chooseAgain},
    // Not spelt: what a target alone asks for.
    {{}, Action::Deliver, deliverTarget},
};

const ActionEntry* spelt(std::string_view arg) {
  if (arg.empty()) return nullptr;
  for (const ActionEntry& e : kActions) {
    if (std::ranges::find(e.spellings, arg) != e.spellings.end()) return &e;
  }
  return nullptr;
}

const ActionEntry& entry(Action action) {
  return *std::ranges::find(kActions, action, &ActionEntry::action);
}

}  // namespace

Result<Options> parseArgs(const std::vector<std::string>& args) {
  Options o;
  std::optional<Action> action;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (const ActionEntry* e = spelt(a)) {
      action = e->action;
    } else if (a == "--ask") {
      o.ask = true;
    } else if (a == "--quiet" || a == "-q") {
      o.quiet = true;
    } else if (a == kFromDesktopOption) {
      // What the desktop passes after it is the target as it is, never an option, and the
      // last argument.
      // A menu's start of --choose has nothing to open.
      if (i + 1 == args.size() && action == Action::Choose) {
        o.fromDesktop = true;
        continue;
      }
      if (i + 1 == args.size()) return failure("--from-desktop needs a link or a file");
      if (!o.target.empty() || i + 2 != args.size()) {
        return failure("give one link or one file at a time");
      }
      o.fromDesktop = true;
      o.target = args[++i];
    } else if (a == "--instance") {
      if (i + 1 == args.size()) return failure("--instance needs a directory");
      o.instanceDir = args[++i];
    } else if (a.starts_with("--instance=")) {
      o.instanceDir = a.substr(std::string_view("--instance=").size());
    } else if (!a.empty() && a.front() == '-') {
      return failure(concat("unknown option ", quote(a), " (try --help)"));
    } else {
      if (!o.target.empty()) return failure("give one link or one file at a time");
      o.target = a;
    }
  }
  if (action == Action::Choose && !o.target.empty()) {
    return failure("--choose takes no link or file");
  }
  if (action) {
    o.action = *action;
  } else {
    o.action = o.target.empty() && !o.fromDesktop ? Action::Help : Action::Deliver;
  }
  return o;
}

void fail(App& app, const Error& e, std::string_view target) {
  // Failures to write are of no consequence: there is nowhere else to say it.
  std::fputs(concat(kTitle, ": ", e.message(), "\n").c_str(), app.err);
  std::fflush(app.err);
  if (app.hasConsole && app.hasConsole()) return;
  if (app.alert == nullptr) return;
  // A window is read by a player: plain words, with the terminal's text as the details.
  const PlayerMessage m = playerMessage(e, target);
  app.alert->showProblem(concat(m.title, " \u2014 ", kTitle), m.text, e.message());
}

namespace {

// The one place a start by the desktop changes a run: whatever standard input the desktop
// left, nobody reads a terminal, so errors go to a window; and only such a start tells of
// its success in a notification. A command line from the desktop that cannot be parsed is
// reported the same way.
void applyStart(App& app, bool fromDesktop) {
  if (fromDesktop) {
    app.hasConsole = [] { return false; };
  } else {
    app.notifier = nullptr;
  }
}

}  // namespace

int run(const std::vector<std::string>& args, App& app) {
  auto parsed = parseArgs(args);
  applyStart(app, parsed ? parsed->fromDesktop
                         : std::ranges::find(args, kFromDesktopOption) != args.end());
  if (!parsed) {
    fail(app, parsed.error());
    return 2;
  }
  return entry(parsed->action).handler(app, *parsed);
}

}  // namespace dth
