// The macOS chooser and alert: AppleScript texts run by the system's script runner, each
// brought to the front first.
#pragma once

#include <string>
#include <vector>

#include "dialog.h"

namespace dth {

extern const char* const kChooserScript;
extern const char* const kAlertScript;

class MacosDialogs : public Chooser, public Alert {
 public:
  // The runner's full path is a seam: tests pass a fake script.
  explicit MacosDialogs(std::string scriptRunner = "/usr/bin/osascript")
      : runner_(std::move(scriptRunner)) {}

  // Each row is one argument of the script, the first one preselected; the script answers
  // with the chosen row's position counted from 1. "cancelled" or an empty answer:
  // kErrCancelled; anything but a position among the rows: "the chooser returned an unknown
  // answer"; a runner that cannot start or fails: its error.
  Result<int> nativeChoose(const std::vector<ChooserRow>& rows) override;
  void showMessage(std::string_view title, std::string_view message) override;

 private:
  std::string runner_;
};

}  // namespace dth
