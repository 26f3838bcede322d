#include "xdg_notifier.h"

#include "base/environ.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "desktop_entry.h"
#include "product.h"
#include "xdg_dialogs.h"

namespace dth {

std::string variantString(std::string_view text) {
  // The display form is valid UTF-8 without control characters, so quotes and
  // backslashes are all that need escaping.
  std::string out = "\"";
  for (char c : displayText(text, true)) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string bodyText(std::string_view text) { return escapeMarkup(text, MarkupEscape::Entities); }

std::vector<std::string> notifyArgs(std::string_view summary, std::string_view body,
                                    std::chrono::milliseconds limit) {
  std::string entry = kDesktopFileId;
  entry.resize(entry.size() - std::string_view(".desktop").size());
  return {"call", "--session", "--dest=org.freedesktop.Notifications",
          "--object-path=/org/freedesktop/Notifications",
          "--method=org.freedesktop.Notifications.Notify",
          concat("--timeout=", std::chrono::ceil<std::chrono::seconds>(limit).count()),
          variantString(kTitle),  // app_name
          "uint32 0",             // replaces_id
          // The icon by its theme name, also as the hint: some servers read only one.
          variantString(kProgramName),  // app_icon
          variantString(summary), variantString(bodyText(body)),
          "@as []",  // actions
          // The desktop entry lets the desktop show the notification as this program's.
          concat("{\"desktop-entry\": <", variantString(entry), ">, \"image-path\": <",
                 variantString(kProgramName), ">}"),
          "int32 -1"};  // the server's own display time
}

std::optional<std::string> sessionBus(const std::vector<std::string>& environment) {
  std::string address = envValue(environment, "DBUS_SESSION_BUS_ADDRESS");
  if (!address.empty()) return address;
  // Only a runtime folder no one else can enter holds a bus of this user's session.
  auto runtime = privateRuntimeFolder(environment);
  if (!runtime) return std::nullopt;
  if (auto st = lstatIn(*runtime, "bus"); st && st->type == EntryType::Other)
    return "unix:path=" + joinPath(runtime->path(), "bus");
  return std::nullopt;
}

void XdgNotifier::notify(std::string_view summary, std::string_view body) {
  auto bus = sessionBus(env_);
  if (!bus) return;
  auto gdbus = findProgram("gdbus", envValue(env_, "PATH"));
  if (!gdbus) return;
  // The address is passed on explicitly, so gdbus never falls back to starting a bus.
  std::vector<std::string> environment =
      withEnv(dialogEnvironment(env_), "DBUS_SESSION_BUS_ADDRESS", *bus);
  runCommand({*gdbus, notifyArgs(summary, body, limit_), Capture::Nothing, std::nullopt,
              std::move(environment), limit_});
}

}  // namespace dth
