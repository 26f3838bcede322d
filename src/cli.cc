#include "cli.h"

#include <algorithm>

#include "base/quote.h"
#include "base/strings.h"
#include "deliver.h"
#include "registration.h"
#include "status.h"

namespace dth {

const char* const kUsageText =
    "Dovrik Tessark Helper " DTH_VERSION "\n"
    "\n"
    "Sends a beatmap to the Lumatune mod. It writes one small file into the game's\n"
    "inbox folder and exits: it never downloads anything, never opens a network socket\n"
    "and never needs an account.\n"
    "\n"
    "Usage:\n"
    "  dovrik-tessark-helper lumatune://install/42      queue set 42 for the mod to download\n"
    "  dovrik-tessark-helper https://host/beatmapsets/42   the same, from a set page link\n"
    "  dovrik-tessark-helper \"some map.lumamap\"            copy a package you already downloaded\n"
    "\n"
    "  dovrik-tessark-helper --register                    claim .lumamap and lumatune:// for this user\n"
    "  dovrik-tessark-helper --unregister                  give them back\n"
    "  dovrik-tessark-helper --status                      what is registered, and which instances were found\n"
    "  dovrik-tessark-helper --version\n"
    "  dovrik-tessark-helper --help\n"
    "\n"
    "Options:\n"
    "  --instance <dir>   use this game directory instead of asking\n"
    "  --ask              ask which instance to use even if one is remembered\n"
    "  --quiet            say nothing on success (the default when there is no terminal)\n"
    "  --from-desktop     how the desktop starts it: errors in a window, a notification on\n"
    "                     success, never the terminal\n";

Result<Options> parseArgs(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h" || a == "/?") {
      o.action = "help";
    } else if (a == "--version" || a == "-v") {
      o.action = "version";
    } else if (a == "--register") {
      o.action = "register";
    } else if (a == "--unregister") {
      o.action = "unregister";
    } else if (a == "--status") {
      o.action = "status";
    } else if (a == "--ask") {
      o.ask = true;
    } else if (a == "--quiet" || a == "-q") {
      o.quiet = true;
    } else if (a == "--from-desktop") {
      o.fromDesktop = true;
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
  if (o.action.empty() && o.target.empty()) o.action = "help";
  return o;
}

void fail(App& app, const Error& e) {
  // Failures to write are of no consequence: there is nowhere else to say it.
  std::fputs(concat(kTitle, ": ", e.message(), "\n").c_str(), app.err);
  std::fflush(app.err);
  if (app.hasConsole && app.hasConsole()) return;
  if (app.alert != nullptr) app.alert->showMessage(kTitle, e.message());
}

namespace {

int runAction(App& app, Status result) {
  if (result) return 0;
  fail(app, result.error());
  return 1;
}

}  // namespace

int run(const std::vector<std::string>& args, App& app) {
  Result<Options> parsed = parseArgs(args);
  if (app.desktopTarget) {
    // Taken whole by the platform's start-up: nothing in it is an option, and an empty one
    // fails as no link.
    parsed = Options();
    parsed->fromDesktop = true;
    parsed->target = *app.desktopTarget;
  }
  // Whatever standard input the desktop left, nobody reads a terminal; that also holds
  // for a command line it passed that cannot be parsed.
  const bool fromDesktop =
      parsed ? parsed->fromDesktop : std::ranges::find(args, "--from-desktop") != args.end();
  if (fromDesktop) app.hasConsole = [] { return false; };
  if (!parsed) {
    fail(app, parsed.error());
    return 2;
  }
  const Options& o = *parsed;
  if (o.action == "help") {
    std::fputs(kUsageText, app.out);
    std::fputs(app.usageExtra.c_str(), app.out);
    std::fflush(app.out);
    return 0;
  }
  if (o.action == "version") {
    std::fputs(concat(kTitleVersion, "\n").c_str(), app.out);
    std::fflush(app.out);
    return 0;
  }
  if (o.action == "status") {
    printStatus(app);
    return 0;
  }
  if (o.action == "register") return runAction(app, registerAction(app));
  if (o.action == "unregister") return runAction(app, unregisterAction(app));

  Status delivered = deliver(app, o);
  if (!delivered && delivered.error().is(kErrCancelled)) return 0;
  return runAction(app, std::move(delivered));
}

}  // namespace dth
