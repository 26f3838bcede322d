// The Linux chooser and alert: zenity, or kdialog where zenity is missing, started only
// when the session has a graphical display.
#pragma once

#include <string>
#include <vector>

#include "dialog.h"

namespace dth {

extern const char* const kChooserPrompt;

enum class DialogKind { Zenity, Kdialog };

struct DialogTool {
  DialogKind kind;
  std::string path;
};

// zenity on the environment's PATH, else kdialog. "no graphical display (neither DISPLAY
// nor WAYLAND_DISPLAY is set)" without a display, "neither zenity nor kdialog was found on
// PATH" without either tool.
Result<DialogTool> findDialogTool(const std::vector<std::string>& environment);

// What the dialogs get: the same environment with a UTF-8 character type, and without
// the variables through which zenity would change its exit codes.
std::vector<std::string> dialogEnvironment(std::vector<std::string> environment);

// A text the dialogs show as written: invalid UTF-8 and control characters become U+FFFD
// (line feeds and tabs stay when `keepLines`).
std::string displayText(std::string_view text, bool keepLines);

// zenity's list rows on its standard input: per row a line with its position (the hidden
// column) and a line with the row made displayable.
std::string zenityRows(const std::vector<std::string>& rows);

class LinuxDialogs : public Chooser, public Alert {
 public:
  // `environment` ("NAME=value" each) decides whether there is a display and where the
  // tools are, and is what they are started with.
  explicit LinuxDialogs(std::vector<std::string> environment) : env_(std::move(environment)) {}

  // The position picked; errCancelled when the user cancels (exit status 1) or answers
  // nothing; "the chooser returned an unknown answer" for a position outside the rows;
  // findDialogTool's error, "zenity: cannot open display: …" and any other failure as it is.
  Result<int> nativeChoose(const std::vector<std::string>& rows) override;
  // A warning with `title` and `message` as plain text; failures are swallowed.
  void showMessage(std::string_view title, std::string_view message) override;

 private:
  std::vector<std::string> env_;
};

}  // namespace dth
