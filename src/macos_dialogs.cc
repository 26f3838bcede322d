#include "macos_dialogs.h"

#include "base/process.h"
#include "base/unicode.h"

namespace dth {

// `activate` brings the runner's dialog in front of the browser that started the run (the
// system may only grant it as a request); without a `tell` it asks for no Automation
// permission. The answer is the row's position, compared inside the script, so nothing depends
// on how the runner encodes the row's text on its output.
const char* const kChooserScript =
    "on run argv\n"
    "\tactivate\n"
    "\tset choices to {}\n"
    "\trepeat with a in argv\n"
    "\t\tset end of choices to (a as text)\n"
    "\tend repeat\n"
    "\tset picked to choose from list choices with title \"Dovrik Tessark Helper\" with prompt "
    "\"Which Minecraft instance should this beatmap go to?\" default items {item 1 of choices} "
    "without multiple selections allowed\n"
    "\tif picked is false then return \"cancelled\"\n"
    "\tconsidering case\n"
    "\t\trepeat with k from 1 to count of choices\n"
    "\t\t\tif item k of choices is item 1 of picked then return k\n"
    "\t\tend repeat\n"
    "\tend considering\n"
    "\treturn 0\n"
    "end run";

const char* const kAlertScript =
    "on run argv\n"
    "\tactivate\n"
    "\tdisplay alert (item 1 of argv) message (item 2 of argv) as warning\n"
    "end run";

Result<int> MacosDialogs::nativeChoose(const std::vector<ChooserRow>& rows) {
  Command cmd{runner_, {"-e", kChooserScript}, Capture::Stdout, std::nullopt, std::nullopt};
  for (const ChooserRow& row : rows) cmd.args.push_back(row.text());
  Outcome out = runCommand(cmd);
  if (!out.status) return failure(out.status.error());
  std::string_view answer = trimSpace(out.output);
  if (answer.empty() || answer == "cancelled") return failure(kErrCancelled);
  // A position counted from 1: digits only, within the rows.
  std::size_t position = 0;
  for (char c : answer) {
    if (c < '0' || c > '9' || position > rows.size()) {
      return failure("the chooser returned an unknown answer");
    }
    position = position * 10 + static_cast<std::size_t>(c - '0');
  }
  if (position < 1 || position > rows.size()) {
    return failure("the chooser returned an unknown answer");
  }
  return static_cast<int>(position - 1);
}

void MacosDialogs::showMessage(std::string_view title, std::string_view message) {
  runCommand({runner_, {"-e", kAlertScript, std::string(title), std::string(message)},
              Capture::Nothing, std::nullopt, std::nullopt});
}

}  // namespace dth
