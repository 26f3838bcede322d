// Editing mimeapps.list, the desktop's record of which application opens which MIME type,
// as text in and text out: nothing here touches a file, so every edit can be fuzzed.
// Only the lines that name the handler change; every other byte stays as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dth {

// The groups that name handlers, in the order a lookup consults them.
inline constexpr std::string_view kDefaultGroup = "Default Applications";
inline constexpr std::string_view kAddedGroup = "Added Associations";
inline constexpr std::string_view kRemovedGroup = "Removed Associations";

// A desktop entry and the MIME types it is made the handler of.
struct Handler {
  std::string id;                  // the desktop file id, "name.desktop"
  std::vector<std::string> types;  // in the order their lines are added
};

// mimeapps.list with the handler first for each of its types in [Default Applications]
// and [Added Associations] and not in [Removed Associations]; every other line stays. One
// pass. A missing line goes at the end of the type's group; a group that is missing, or
// empty at the very end, is appended after a blank line.
std::string addHandler(std::string_view mimeapps, const Handler& h);
// mimeapps.list without the handler in [Default Applications] and [Added Associations]:
// a line that named only it goes, a group emptied by that goes; other lines stay.
// For a text that did not name the handler, removeHandler(addHandler(t)) == t, byte for
// byte. One pass.
std::string removeHandler(std::string_view mimeapps, const Handler& h);
// For a list that changed after `before` was recorded (removeHandler's result `text`): in
// each of the three groups, every type whose line in `before` named the handler and whose
// line in `text` does not gets it back: the line as it was when it is gone or the rest of
// it is unchanged, else the handler appended to it. A missing group is appended. Every
// other line stays.
std::string restoreHandler(std::string_view text, std::string_view before, const Handler& h);
// Whether the text holds nothing but blanks and line ends.
bool blankText(std::string_view text);

// The value of `key` in `group` of a desktop key file (mimeapps.list or a desktop entry),
// the last definition winning; nothing when there is none.
std::optional<std::string> keyValue(std::string_view text, std::string_view group,
                                    std::string_view key);
// The desktop file ids of a ";"-separated value, blanks trimmed, empty ones dropped.
std::vector<std::string> desktopIds(std::string_view value);

}  // namespace dth
