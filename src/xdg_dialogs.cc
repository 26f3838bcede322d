#include "xdg_dialogs.h"

#include <charconv>

#include "base/atomic_file.h"
#include "base/environ.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "product.h"
#include "words.h"

namespace dth {

// TRANSLATORS: the button that shows the technical text of an error.
const char* const kDetailsButton = trLater("Details");

namespace {

constexpr char32_t kReplacement = 0xFFFD;

const char* toolName(DialogKind k) { return k == DialogKind::Zenity ? "zenity" : "kdialog"; }

bool utf8Locale(std::string_view name) {
  const std::string lower = toLower(name);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// kdialog decides by itself whether a text is markup; a text marked as rich text with
// every special character escaped shows as written either way.
std::string richText(std::string_view text) {
  return "<qt>" + escapeMarkup(text, MarkupEscape::RichText) + "</qt>";
}

// The reason worth showing from a tool's error stream: its complaint about the display,
// else its last line. GTK says so only in text, so the text is the one fact there is.
struct Complaint {
  std::string text;
  bool noDisplay = false;
};
Complaint complaint(std::string_view errors) {
  std::size_t at = errors.find("cannot open display");
  if (at == std::string_view::npos) {
    std::string_view trimmed = trimSpace(errors);
    std::size_t nl = trimmed.rfind('\n');
    return {std::string(nl == std::string_view::npos ? trimmed : trimmed.substr(nl + 1))};
  }
  std::string_view rest = errors.substr(at);
  return {std::string(trimSpace(rest.substr(0, rest.find('\n')))), true};
}

// A position written by the tool: decimal digits only.
std::optional<int> position(std::string_view answer) {
  int value = 0;
  if (answer.empty() || answer.size() > 9) return std::nullopt;
  for (char c : answer) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::from_chars(answer.data(), answer.data() + answer.size(), value);
  return value;
}

}  // namespace

Result<Folder> privateRuntimeFolder(const std::vector<std::string>& environment) {
  const std::string runtime = envValue(environment, "XDG_RUNTIME_DIR");
  if (!isAbsolute(runtime)) return failure("XDG_RUNTIME_DIR is not an absolute path");
  return openPrivateFolder(runtime);
}

bool hasDisplay(const std::vector<std::string>& environment) {
  return !envValue(environment, "DISPLAY").empty() ||
         !envValue(environment, "WAYLAND_DISPLAY").empty();
}

Result<DialogTool> findDialogTool(const std::vector<std::string>& environment) {
  if (!hasDisplay(environment)) {
    return failure("no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
  return findDialogProgram(environment);
}

Result<DialogTool> findDialogProgram(const std::vector<std::string>& environment) {
  const std::string searchPath = envValue(environment, "PATH");
  if (auto z = findProgram("zenity", searchPath)) return DialogTool{DialogKind::Zenity, *z};
  if (auto k = findProgram("kdialog", searchPath)) return DialogTool{DialogKind::Kdialog, *k};
  return failure("neither zenity nor kdialog was found on PATH");
}

std::vector<std::string> dialogEnvironment(std::vector<std::string> environment) {
  // ZENITY_CANCEL and its kin renumber the exit codes this program reads.
  std::erase_if(environment, [](const std::string& e) { return e.starts_with("ZENITY_"); });
  const std::string all = envValue(environment, "LC_ALL");
  if (!all.empty()) {
    if (!utf8Locale(all)) environment = withEnv(std::move(environment), "LC_ALL", "C.UTF-8");
    return environment;
  }
  std::string ctype = envValue(environment, "LC_CTYPE");
  if (ctype.empty()) ctype = envValue(environment, "LANG");
  if (!utf8Locale(ctype)) environment = withEnv(std::move(environment), "LC_CTYPE", "C.UTF-8");
  return environment;
}

std::string displayText(std::string_view text, bool keepLines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    Rune r = decodeRune(text, pos);
    const char32_t cp = r.cp;
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
    if (!r.valid || (control && !(keepLines && (cp == '\n' || cp == '\t')))) {
      appendUtf8(out, kReplacement);
    } else {
      out.append(text.substr(pos, r.len));
    }
    pos += r.len;
  }
  return out;
}

std::string zenityCell(std::string_view text) {
  std::string cell = displayText(text, false);
  if (cell.starts_with('-')) cell.insert(0, "\u2060");
  return cell;
}

std::string zenityPrompt(std::string_view text) {
  std::string out;
  for (char c : escapeMarkup(displayText(text, false), MarkupEscape::Entities)) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::vector<std::string> zenityListArgs(const std::vector<ChooserRow>& rows,
                                        const ChooserPrompt& prompt) {
  // The name comes first: GTK's type-ahead searches the first column. The hidden last
  // column is the answer, so names that repeat or sorting by a header cannot mislead it.
  std::vector<std::string> args = {
      "--list", concat("--title=", displayText(prompt.title, false)),
      concat("--text=", zenityPrompt(prompt.prompt)),
      // TRANSLATORS: the chooser's column headers.
      concat("--column=", tr("Name")), concat("--column=", tr("Launcher")),
      concat("--column=", tr("Folder")), "--column=#", "--hide-column=4", "--print-column=4",
      "--width=720", "--height=360"};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    args.push_back(zenityCell(rows[k].name));
    args.push_back(zenityCell(rows[k].launcher));
    args.push_back(zenityCell(rows[k].folder));
    args.push_back(std::to_string(k));
  }
  return args;
}

std::optional<std::string> listWithoutFocus(std::string_view ui) {
  constexpr std::string_view list = "id=\"zenity_tree_view\"";
  constexpr std::string_view focus = "<property name=\"has_focus\">True</property>";
  const std::size_t at = ui.find(list);
  if (at == std::string_view::npos) return std::nullopt;
  // Only the list's own property, before any object inside it or its end.
  const std::size_t f = ui.find(focus, at);
  const std::size_t end = std::min(ui.find("<object", at), ui.find("</object>", at));
  if (f == std::string_view::npos || f > end) return std::nullopt;
  std::string out(ui.substr(0, f));
  out += ui.substr(f + focus.size());
  return out;
}

std::optional<Folder> XdgDialogs::chooserFolder(const std::string& zenity) const {
  // The installed list dialog gives the list its focus before any row exists, so no row
  // holds the keyboard cursor and Return does nothing until an arrow key is pressed.
  // zenity reads ./zenity.ui before its own; a copy without that focus lets the window
  // focus the list once it is shown, which puts the cursor on the first row and selects
  // it. GtkBuilder connects a file's signals to any function of the program, so the copy
  // lives only in a runtime folder that no one else can enter; without one, or without a
  // dialog file of the expected shape, zenity runs as installed, from the root folder.
  auto runtime = privateRuntimeFolder(env_);
  if (!runtime) return std::nullopt;
  const std::string exe = resolvedTarget(zenity).value_or(zenity);
  std::optional<std::string> ui;
  for (const std::string& file :
       {joinPath({parentPath(parentPath(exe)), "share", "zenity", "zenity.ui"}),
        std::string("/usr/share/zenity/zenity.ui")}) {
    if (ui = readSmallFile(file, 4 << 20); ui) break;
  }
  std::optional<std::string> changed = ui ? listWithoutFocus(*ui) : std::nullopt;
  if (!changed) return std::nullopt;
  auto folder = privateFolderIn(*runtime, kProgramName);
  if (!folder || !writeFileAtomic(*folder, "zenity.ui", *changed, 0600)) return std::nullopt;
  return std::move(*folder);
}

Result<int> XdgDialogs::nativeChoose(const std::vector<ChooserRow>& rows) {
  return nativeChooseFor(rows, {kTitle, std::string(tr(kChooserPrompt))});
}

Result<int> XdgDialogs::nativeChooseFor(const std::vector<ChooserRow>& rows,
                                        const ChooserPrompt& prompt) {
  TRY_ASSIGN(DialogTool tool, findDialogTool(env_));
  Command cmd{tool.path, {}, Capture::Separate, std::nullopt, dialogEnvironment(env_)};
  std::optional<Folder> chooser;
  if (tool.kind == DialogKind::Zenity) {
    // The rows are arguments, so they exist when the window shows and takes its focus.
    cmd.args = zenityListArgs(rows, prompt);
    chooser = chooserFolder(tool.path);
    if (chooser) {
      cmd.workingFolder = &*chooser;
    } else {
      cmd.workingDir.emplace(1, '/');
    }
  } else {
    // kdialog takes its items as arguments only; after "--" none is an option. It names
    // the preselected item by its text.
    cmd.args = {concat("--title=", displayText(prompt.title, false)),
                concat("--menu=", richText(displayText(prompt.prompt, false)))};
    if (!rows.empty()) cmd.args.push_back("--default=" + displayText(rows[0].text(), false));
    cmd.args.push_back("--");
    for (std::size_t k = 0; k < rows.size(); ++k) {
      cmd.args.push_back(std::to_string(k));
      cmd.args.push_back(displayText(rows[k].text(), false));
    }
  }
  Outcome out = runCommand(cmd);
  const char* name = toolName(tool.kind);
  if (!out.status) {
    const std::string& why = out.status.error().message();
    const Complaint c = complaint(out.errors);
    const std::string& said = c.text;
    if (out.exitStatus() == 1) {
      // zenity also ends with 1 when GTK cannot reach the display.
      if (c.noDisplay) return failure(concat(name, ": ", said));
      return failure(kErrCancelled);
    }
    return failure(concat(name, ": ", why, said.empty() ? "" : ": ", said));
  }
  std::string_view answer = trimSpace(out.output);
  // OK with no row selected (a selection undone with Ctrl+click) takes the row shown
  // first, the one the dialog preselects; Cancel and Escape are the ways to decline.
  if (answer.empty()) return rows.empty() ? failure(kErrCancelled) : Result<int>(0);
  std::optional<int> k = position(answer);
  if (!k || static_cast<std::size_t>(*k) >= rows.size()) {
    return failure("the chooser returned an unknown answer");
  }
  return *k;
}

std::vector<std::string> XdgDialogs::dialogStatus() const {
  auto tool = findDialogProgram(env_);
  if (!tool) {
    return {"dialogs: none (neither zenity nor kdialog is on PATH)",
            "warning: errors from desktop starts cannot be shown, and with several instances "
            "the helper cannot ask which one; install zenity or kdialog"};
  }
  std::string line = concat("dialogs: ", toolName(tool->kind), " (", displayPath(tool->path), ")");
  if (!hasDisplay(env_)) line += ", once there is a graphical display (none here)";
  return {line};
}

void XdgDialogs::showProblem(std::string_view title, std::string_view message,
                             std::string_view details) {
  auto tool = findDialogTool(env_);
  if (!tool) return;
  const std::string heading = displayText(title, false);
  const std::string text = displayText(message, true);
  const std::string more = displayText(details, true);
  Command cmd{tool->path, {}, Capture::Separate, std::nullopt, dialogEnvironment(env_)};
  cmd.workingDir.emplace(1, '/');  // zenity would read a zenity.ui in its working folder
  if (tool->kind == DialogKind::Kdialog) {
    cmd.args = {"--title=" + heading, "--detailedsorry", richText(text), richText(more)};
    runCommand(cmd);
    return;
  }
  // zenity prints an extra button's label and ends with status 1 when it is pressed.
  cmd.args = {"--warning", "--title=" + heading, "--no-markup", "--text=" + text,
              concat("--extra-button=", tr(kDetailsButton))};
  Outcome out = runCommand(cmd);
  if (trimSpace(out.output) != tr(kDetailsButton)) return;
  cmd.capture = Capture::Nothing;
  cmd.args = {"--info", "--title=" + heading, "--no-markup", "--text=" + more};
  runCommand(cmd);
}

void XdgDialogs::showMessage(std::string_view title, std::string_view message) {
  auto tool = findDialogTool(env_);
  if (!tool) return;
  const std::string heading = displayText(title, false);
  const std::string text = displayText(message, true);
  Command cmd{tool->path, {}, Capture::Nothing, std::nullopt, dialogEnvironment(env_)};
  cmd.workingDir.emplace(1, '/');  // zenity would read a zenity.ui in its working folder
  if (tool->kind == DialogKind::Zenity) {
    // "--text=" binds the message to the option whatever it begins with.
    cmd.args = {"--warning", "--title=" + heading, "--no-markup", "--text=" + text};
  } else {
    cmd.args = {"--title=" + heading, "--sorry=" + richText(text)};
  }
  runCommand(cmd);
}

}  // namespace dth
