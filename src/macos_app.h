// App mode: the program started by LaunchServices with no target. It becomes an
// NSApplication without a Dock icon, receives links and files as the system hands them over,
// and runs itself once per item, one item at a time.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app.h"
#include "base/error.h"
#include "dialog.h"
#include "macos_runtime.h"

namespace dth {

// How long app mode stays with nothing to do before it quits, and how often it looks.
inline constexpr std::chrono::milliseconds kAppIdleTime{2000};
inline constexpr std::chrono::milliseconds kAppTickTime{100};

// Whether a start is LaunchServices starting the app with nothing on the command line: no
// argument (or only the process serial number "-psn_…" that older systems pass), and no
// terminal on standard input. A person who types the bare name in a terminal gets the usage.
bool isAppModeStart(const std::vector<std::string>& args, bool stdinIsTerminal);

struct AppModeSettings {
  // The program each item runs as `self --from-desktop ITEM`, standard input an empty pipe.
  std::string self;
  // Shows the no-item message, and a run that ended without reporting for itself (it could
  // not start, was killed, or exited with a status the program never uses).
  Alert* alert = nullptr;
  std::chrono::milliseconds idleTime = kAppIdleTime;
  std::chrono::milliseconds tickTime = kAppTickTime;
  // The clock idle time is measured on; tests pass their own.
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// Defines the application delegate class, makes it NSApplication's delegate and runs the
// application until nothing is left to do. With the system's runtime it does not return:
// NSApplication's terminate: ends the process with status 0. Fails, before anything is shown,
// with "app mode: cannot define the application delegate" or "app mode: no NSApplication".
Status runAppMode(const ObjcRuntime& rt, AppModeSettings settings);

// App mode as the entry starts it: `runtime` is loadObjcRuntime's answer, each item runs the
// program at the start-up facts' executable path, and `app`'s alert shows what a run could
// not. Returns the exit code: 0, or 1 once the failure is written to the error stream and
// shown in the alert (nobody reads a terminal in a start by LaunchServices).
int appMode(App& app, const Result<ObjcRuntime>& runtime);

}  // namespace dth
