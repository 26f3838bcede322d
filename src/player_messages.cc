#include "player_messages.h"

#include <cerrno>
#include <initializer_list>

#include "base/path.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "choose.h"
#include "deliver.h"
#include "inbox.h"
#include "target.h"

namespace dth {

namespace {

// A link longer than this is shown with "…" in its place beyond it (characters).
constexpr std::size_t kShownLinkWidth = 72;

// One failure a player can meet. In `text`, "{what}" stands for the link or file.
struct Entry {
  const Sentinel* sentinel;
  std::string_view title;
  std::string_view text;
};

const Entry kMessages[] = {
    {&kErrNotLink, "This is not a beatmap link",
     "{what} is not a Lumatune install link. Go back to the beatmap's page and click "
     "Install again."},
    {&kErrNotPackage, "This file is not a beatmap",
     "{what} is not a Lumatune beatmap, or it was not downloaded completely. Download it "
     "again, then open the new file."},
    {&kErrFileGone, "The file is gone",
     "{what} is no longer there: it may have been moved or deleted. Download the beatmap "
     "again, then open the new file."},
    {&kErrNoInstance, "No game has Lumatune",
     "None of your Minecraft games has the Lumatune mod. Add Lumatune to a game in your "
     "launcher, start that game once, then click Install again."},
};

// Why a game's inbox could not be written, by the error number behind it.
struct WriteReason {
  std::initializer_list<int> errnums;
  std::string_view why;
  std::string_view next;
};

const WriteReason kWriteReasons[] = {
    {{ENOSPC, EFBIG}, "the disk is full", "Free some space, then try again."},
    {{EROFS}, "the disk is read-only", "Check the game's folder in your launcher."},
    {{EACCES, EPERM},
     "you are not allowed to write in the game's folder",
     "Check who owns the game's folder, then try again."},
    {{ENOENT, ENOTDIR},
     "the game's folder went away",
     "Start the game once from your launcher, then try again."},
};

constexpr std::string_view kWriteTitle = "The beatmap could not be saved";
constexpr std::string_view kWriteOther = "something on the disk stopped it";
constexpr std::string_view kWriteNext = "Try again; if it keeps failing, the details say why.";

constexpr std::string_view kOtherTitle = "Something went wrong";

// The link as given, or the file by its name, in quotation marks.
std::string named(std::string_view target) {
  if (target.empty()) return "This";
  const std::string shown =
      hasPackageExtension(target) && target.find("://") == std::string_view::npos
          ? baseName(target)
          : shortened(target, kShownLinkWidth);
  return concat("\u201C", shown, "\u201D");
}

std::string replaced(std::string_view text, std::string_view what) {
  const std::size_t at = text.find("{what}");
  if (at == std::string_view::npos) return std::string(text);
  return concat(text.substr(0, at), what, text.substr(at + 6));
}

// The error's own text as a sentence: its first letter capitalised and a full stop.
std::string sentence(std::string_view text) {
  std::string s(trimSpace(text));
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  if (!s.empty() && s.back() != '.') s += '.';
  return s;
}

}  // namespace

PlayerMessage playerMessage(const Error& e, std::string_view target) {
  for (const Entry& m : kMessages) {
    if (e.is(*m.sentinel)) return {std::string(m.title), replaced(m.text, named(target))};
  }
  if (e.is(kErrInboxWrite)) {
    std::string_view why = kWriteOther, next = kWriteNext;
    for (const WriteReason& r : kWriteReasons) {
      for (int n : r.errnums) {
        if (n == e.errnum()) {
          why = r.why;
          next = r.next;
        }
      }
    }
    auto parsed = parseArgument(target);
    const std::string what = parsed ? comingName(*parsed) : "The beatmap";
    return {std::string(kWriteTitle),
            concat(what, " could not be saved into the game: ", why, ". ", next)};
  }
  return {std::string(kOtherTitle), sentence(e.message())};
}

}  // namespace dth
