#include "macos_notifier.h"

#include "app.h"
#include "base/process.h"

namespace dth {

const char* const kNotifyScript =
    "on run argv\n"
    "\tdisplay notification (item 3 of argv) with title (item 1 of argv) subtitle (item 2 of "
    "argv)\n"
    "end run";

void MacosNotifier::notify(std::string_view summary, std::string_view body) {
  runCommand({runner_,
              {"-e", kNotifyScript, kTitle, std::string(summary), std::string(body)},
              Capture::Nothing,
              std::nullopt,
              std::nullopt,
              kNotifyTimeLimit});
}

}  // namespace dth
