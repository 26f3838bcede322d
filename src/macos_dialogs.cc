#include "macos_dialogs.h"

#include "base/process.h"
#include "base/unicode.h"

namespace dth {

const char* const kChooserScript =
    "on run argv\n"
    "\tset choices to {}\n"
    "\trepeat with a in argv\n"
    "\t\tset end of choices to (a as text)\n"
    "\tend repeat\n"
    "\tset picked to choose from list choices with title \"Dovrik Tessark Helper\" with prompt "
    "\"Which Minecraft instance should this beatmap go to?\" without multiple selections allowed\n"
    "\tif picked is false then return \"cancelled\"\n"
    "\treturn item 1 of picked\n"
    "end run";

const char* const kAlertScript =
    "on run argv\n"
    "\tdisplay alert (item 1 of argv) message (item 2 of argv) as warning\n"
    "end run";

Result<int> MacosDialogs::nativeChoose(const std::vector<ChooserRow>& rows) {
  Command cmd{runner_, {"-e", kChooserScript}, Capture::Stdout, std::nullopt, std::nullopt};
  std::vector<std::string> texts;
  for (const ChooserRow& row : rows) texts.push_back(row.text());
  cmd.args.insert(cmd.args.end(), texts.begin(), texts.end());
  Outcome out = runCommand(cmd);
  if (!out.status) return failure(out.status.error());
  std::string_view answer = trimSpace(out.output);
  if (answer.empty() || answer == "cancelled") return failure(kErrCancelled);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (texts[k] == answer) return static_cast<int>(k);
  }
  return failure("the chooser returned an unknown answer");
}

void MacosDialogs::showMessage(std::string_view title, std::string_view message) {
  runCommand({runner_, {"-e", kAlertScript, std::string(title), std::string(message)},
              Capture::Nothing, std::nullopt, std::nullopt});
}

}  // namespace dth
