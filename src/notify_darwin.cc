/*
 * Posts a macOS notification by handing a fixed AppleScript and three texts to a command that runs
 * under a time limit.
 */
#include "notify_darwin.h"

#include "base/process.h"
#include "app.h"

namespace dth {

// The texts arrive as argv items, so quotes in them never become script source.
const char* const notifyScript =
    "on run argv\n"
    "\tdisplay notification (item 3 of argv) with title (item 1 of argv) subtitle (item 2 of "
    "argv)\n"
    "end run";

void DarwinNotifier::notify(std::string_view summary, std::string_view body) {
  runCommand({runner_,
              {"-e", notifyScript, kTitle, std::string(summary), std::string(body)},
              Capture::Nothing,
              std::nullopt,
              std::nullopt,
              notifyTimeLimit});
}

}  // namespace dth
