// App mode: the program started by LaunchServices with no target. It becomes an
// NSApplication without a Dock icon, receives links and files as the system hands them over,
// and runs each in this process, on the main thread (AppKit's windows want it), one at a time
// and in the order they came.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app.h"
#include "base/error.h"
#include "macos_dialogs.h"
#include "macos_registrar.h"
#include "macos_runtime.h"

namespace dth {

// How long app mode stays with nothing to do before it quits.
inline constexpr std::chrono::milliseconds kAppIdleTime{2000};

// Whether a start is LaunchServices starting the app with nothing on the command line: no
// argument (or only the process serial number "-psn_…" that older systems pass), and no
// terminal on standard input. A person who types the bare name in a terminal gets the usage.
bool isAppModeStart(const std::vector<std::string>& args, bool stdinIsTerminal);

struct AppModeSettings {
  // Runs one link or file, as `--from-desktop ITEM` does; it shows its own windows.
  std::function<void(const std::string& item)> runItem;
  // A start with nothing to open (a double-click), or one that brought no start event.
  std::function<void()> noItem;
  std::chrono::milliseconds idleTime = kAppIdleTime;
};

// Defines the application delegate class, makes it NSApplication's delegate and runs the
// application until nothing is left to do. The open handlers only queue, also from the
// nested event loop of a window a run shows; the queue is worked through from the run loop.
// With the system's runtime it does not return: NSApplication's terminate: ends the process
// with status 0. Fails, before anything is shown, with "app mode: cannot define the
// application delegate" or "app mode: no NSApplication".
Status runAppMode(const ObjcRuntime& rt, AppModeSettings settings);

// What a double-click says and does. Asking who opens links and packages now, making this
// app the default, naming another app and choosing the game are seams, so tests pass fakes.
class FirstOpen {
 public:
  struct Parts {
    std::function<Result<DefaultHandler>()> current;
    std::function<Status()> makeDefault;
    std::function<std::string(const std::string& bundleId)> appName;
    MacosDialogs* dialogs = nullptr;
    // Asks which game the next links go to (as --choose does); empty: only says it is ready.
    std::function<void()> chooseGame;
  };
  explicit FirstOpen(Parts parts) : p_(std::move(parts)) {}

  // No default yet: this app becomes it, and says so. Another app: asks first, naming it;
  // the answer holds for the rest of this process. This app: lets the player choose the game
  // again.
  void open();

 private:
  void makeDefault();

  Parts p_;
  std::optional<bool> useThisApp_;
};

// The name of the app with `bundleId` as the Finder shows it (NSWorkspace), else the
// identifier itself.
std::string appNameOf(const ObjcRuntime& rt, const std::string& bundleId);

// What app mode is wired to: cli's run for each item, the desktop's dialogs and registrar.
struct AppModeParts {
  std::function<int(const std::vector<std::string>& args, App& app)> run;
  MacosDialogs* dialogs = nullptr;
  MacosRegistrar* registrar = nullptr;
};

// App mode as the entry starts it: `runtime` is loadObjcRuntime's answer; each item runs
// through `parts.run` with a copy of `app`. Returns the exit code: 0, or 1 once the failure
// is written to the error stream and shown in the alert (nobody reads a terminal in a start
// by LaunchServices).
int appMode(App& app, const Result<ObjcRuntime>& runtime, const AppModeParts& parts);

}  // namespace dth
