// The Linux chooser and alert: zenity, or kdialog where zenity is missing, started only
// when the session has a graphical display.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "dialog.h"
#include "product.h"

namespace dth {

// The label of the alert's button that shows the terminal's text of an error.
extern const char* const kDetailsButton;

enum class DialogKind { Zenity, Kdialog };

struct DialogTool {
  DialogKind kind;
  std::string path;
};

// zenity on the environment's PATH, else kdialog. "no graphical display (neither DISPLAY
// nor WAYLAND_DISPLAY is set)" without a display, "neither zenity nor kdialog was found on
// PATH" without either tool.
Result<DialogTool> findDialogTool(const std::vector<std::string>& environment);
// findDialogTool without the display check.
Result<DialogTool> findDialogProgram(const std::vector<std::string>& environment);
// XDG_RUNTIME_DIR, open, when it is absolute and private to this user (openPrivateFolder):
// only then may what the dialogs and notifications use be taken from it.
Result<Folder> privateRuntimeFolder(const std::vector<std::string>& environment);
// Whether DISPLAY or WAYLAND_DISPLAY is set.
bool hasDisplay(const std::vector<std::string>& environment);

// What the dialogs get: the same environment with a UTF-8 character type, and without
// the variables through which zenity would change its exit codes.
std::vector<std::string> dialogEnvironment(std::vector<std::string> environment);

// A text the dialogs show as written: invalid UTF-8 and control characters become U+FFFD
// (line feeds and tabs stay when `keepLines`).
std::string displayText(std::string_view text, bool keepLines);

// A text as one zenity argument: displayable, and with a leading dash behind an invisible
// word joiner, so zenity cannot take it for an option.
std::string zenityCell(std::string_view text);
// A text as zenity's list shows it above the rows: it reads markup and backslash escapes.
std::string zenityPrompt(std::string_view text);
// zenity's list arguments: the options, then per row its name, launcher, folder and
// position (the hidden column it answers with).
std::vector<std::string> zenityListArgs(const std::vector<ChooserRow>& rows,
                                        const ChooserPrompt& prompt = {kTitle, kChooserPrompt});
// zenity's dialog file without the focus its list takes when the file is loaded; nothing
// when the list or that property is not where it is expected.
std::optional<std::string> listWithoutFocus(std::string_view ui);

class XdgDialogs : public Chooser, public Alert {
 public:
  // `environment` ("NAME=value" each) decides whether there is a display and where the
  // tools are, and is what they are started with.
  explicit XdgDialogs(std::vector<std::string> environment) : env_(std::move(environment)) {}

  // The position picked, the first row for OK with nothing selected; kErrCancelled when the
  // user cancels (exit status 1); "the chooser returned an unknown answer" for a position
  // outside the rows; findDialogTool's error, "zenity: cannot open display: …" and any
  // other failure as it is. zenity shows the rows in columns with the first one
  // preselected; it runs in a private folder under a private XDG_RUNTIME_DIR (see
  // chooserFolder), else from "/".
  Result<int> nativeChoose(const std::vector<ChooserRow>& rows) override;
  // nativeChoose under `prompt`'s title and text.
  Result<int> nativeChooseFor(const std::vector<ChooserRow>& rows,
                              const ChooserPrompt& prompt) override;
  // A warning with `title` and `message` as plain text; failures are swallowed.
  void showMessage(std::string_view title, std::string_view message) override;
  // The warning with a Details button (zenity) or a details section (kdialog) that shows
  // `details`; failures are swallowed.
  void showProblem(std::string_view title, std::string_view message,
                   std::string_view details) override;
  // The tool the dialogs use, by PATH, and a warning when there is none.
  std::vector<std::string> dialogStatus() const override;

 private:
  // The working folder for zenity's list: one holding the adjusted dialog file, else
  // nothing (then "/").
  std::optional<Folder> chooserFolder(const std::string& zenity) const;

  std::vector<std::string> env_;
};

}  // namespace dth
