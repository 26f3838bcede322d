// The Windows chooser and alert: a message box, and a dialog with a list box built in
// memory, so the program ships as one file with no resources beside it.
#pragma once

#include <string>
#include <vector>

#include "dialog.h"

namespace dth {

// An information box with an OK button; returns once it is dismissed.
void showInformation(std::string_view title, std::string_view message);

class WindowsDialogs : public Chooser, public Alert {
 public:
  // The position picked (Enter, OK or a double click); kErrCancelled on Escape, Cancel or
  // closing the window; "cannot show the chooser: …" when the window cannot be made.
  Result<int> nativeChoose(const std::vector<ChooserRow>& rows) override;
  // nativeChoose under `prompt`'s title and text.
  Result<int> nativeChooseFor(const std::vector<ChooserRow>& rows,
                              const ChooserPrompt& prompt) override;
  // A warning box with an OK button; returns once it is dismissed.
  void showMessage(std::string_view title, std::string_view message) override;
};

}  // namespace dth
