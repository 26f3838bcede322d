#include "dialog_linux.h"

#include <charconv>

#include "app.h"
#include "base/environ.h"
#include "base/process.h"
#include "base/strings.h"
#include "base/unicode.h"

namespace dth {

const char* const kChooserPrompt = "Which Minecraft instance should this beatmap go to?";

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
  std::string out = "<qt>";
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "<br>";
        break;
      default:
        out += c;
    }
  }
  return out + "</qt>";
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

Result<DialogTool> findDialogTool(const std::vector<std::string>& environment) {
  if (envValue(environment, "DISPLAY").empty() &&
      envValue(environment, "WAYLAND_DISPLAY").empty()) {
    return failure("no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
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

std::string zenityRows(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    text += concat(k, "\n", displayText(rows[k], false), "\n");
  }
  return text;
}

Result<int> LinuxDialogs::nativeChoose(const std::vector<std::string>& rows) {
  TRY_ASSIGN(DialogTool tool, findDialogTool(env_));
  Command cmd{tool.path, {}, Capture::Separate, std::nullopt, dialogEnvironment(env_)};
  if (tool.kind == DialogKind::Zenity) {
    // The rows go on standard input: an entry can never be taken for an option.
    cmd.args = {"--list",
                concat("--title=", kTitle),
                concat("--text=", kChooserPrompt),
                "--column=#",
                "--column=Instance",
                "--hide-column=1",
                "--print-column=1",
                "--hide-header",
                "--width=720",
                "--height=360"};
    cmd.input = zenityRows(rows);
  } else {
    // kdialog takes its items as arguments only; after "--" none is an option.
    cmd.args = {concat("--title=", kTitle), concat("--menu=", kChooserPrompt), "--"};
    for (std::size_t k = 0; k < rows.size(); ++k) {
      cmd.args.push_back(std::to_string(k));
      cmd.args.push_back(displayText(rows[k], false));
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
      return failure(errCancelled);
    }
    return failure(concat(name, ": ", why, said.empty() ? "" : ": ", said));
  }
  std::string_view answer = trimSpace(out.output);
  if (answer.empty()) return failure(errCancelled);
  std::optional<int> k = position(answer);
  if (!k || static_cast<std::size_t>(*k) >= rows.size()) {
    return failure("the chooser returned an unknown answer");
  }
  return *k;
}

void LinuxDialogs::showMessage(std::string_view title, std::string_view message) {
  auto tool = findDialogTool(env_);
  if (!tool) return;
  const std::string heading = displayText(title, false);
  const std::string text = displayText(message, true);
  Command cmd{tool->path, {}, Capture::Nothing, std::nullopt, dialogEnvironment(env_)};
  if (tool->kind == DialogKind::Zenity) {
    // "--text=" binds the message to the option whatever it begins with.
    cmd.args = {"--warning", "--title=" + heading, "--no-markup", "--text=" + text};
  } else {
    cmd.args = {"--title=" + heading, "--sorry=" + richText(text)};
  }
  runCommand(cmd);
}

}  // namespace dth
