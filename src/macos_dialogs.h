// The macOS chooser and alert: AppKit windows the program shows itself (NSAlert), the
// application brought to the front first. They run on the main thread, in app mode and in a
// start without a console alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialog.h"
#include "macos_runtime.h"

namespace dth {

// NSAlert's answer for its first button (NSAlertFirstButtonReturn); the next ones count up.
inline constexpr long kAlertFirstButton = 1000;

class MacosDialogs : public Chooser, public Alert {
 public:
  // The runtime is loaded when a dialog is first shown, never for a run that shows none;
  // tests pass a fake.
  explicit MacosDialogs(ObjcLoader load) : load_(std::move(load)) {}

  // An NSAlert whose accessory view is a pop-up button of the rows' text(), the first one
  // selected; OK answers with the selected position, Cancel with kErrCancelled; a runtime
  // that cannot be loaded fails with its error.
  Result<int> nativeChoose(const std::vector<ChooserRow>& rows) override;
  // The same, its message the prompt that names what is coming (an alert shows no title).
  Result<int> nativeChooseFor(const std::vector<ChooserRow>& rows,
                              const ChooserPrompt& prompt) override;
  // A warning with one OK button; failures swallowed.
  void showMessage(std::string_view title, std::string_view message) override;
  // An informational alert with `buttons` in order, the first the default: the position of
  // the one pressed.
  Result<int> ask(std::string_view message, std::string_view detail,
                  const std::vector<std::string>& buttons);

 private:
  Result<const ObjcRuntime*> runtime();
  Result<int> choose(const std::vector<ChooserRow>& rows, std::string_view message);
  Result<int> show(long style, std::string_view message, std::string_view detail,
                   const std::vector<std::string>& buttons);

  ObjcLoader load_;
  std::optional<Result<ObjcRuntime>> rt_;
};

// An NSString of `text` (autoreleased), invalid UTF-8 shown as U+FFFD rather than lost:
// stringWithUTF8String: answers nil for it.
ObjcId makeNsString(const ObjcRuntime& rt, std::string_view text);

// Makes the program a regular window owner without a Dock icon and brings it to the front:
// `activate` where the system has it (macOS 14 and later), else activateIgnoringOtherApps:.
void bringToFront(const ObjcRuntime& rt);

}  // namespace dth
