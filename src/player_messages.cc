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
#include "words.h"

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
    // TRANSLATORS: {what} is a link or a file name in quotation marks, or "This".
    {&kErrNotLink, trLater("This is not a beatmap link"),
     trLater("{what} is not a Lumatune install link. Go back to the beatmap's page and click "
             "Install again.")},
    {&kErrNotPackage, trLater("This file is not a beatmap"),
     trLater("{what} is not a Lumatune beatmap, or it was not downloaded completely. Download "
             "it again, then open the new file.")},
    {&kErrFileGone, trLater("The file is gone"),
     trLater("{what} is no longer there: it may have been moved or deleted. Download the "
             "beatmap again, then open the new file.")},
    {&kErrNoInstance, trLater("No game has Lumatune"),
     trLater("None of your Minecraft games has the Lumatune mod. Add Lumatune to a game in "
             "your launcher, start that game once, then click Install again.")},
};

// Why a game's inbox could not be written, by the error number behind it.
struct WriteReason {
  std::initializer_list<int> errnums;
  std::string_view why;
  std::string_view next;
};

const WriteReason kWriteReasons[] = {
    // TRANSLATORS: the reasons end the sentence "… could not be saved into the game: {why}."
    {{ENOSPC, EFBIG}, trLater("the disk is full"), trLater("Free some space, then try again.")},
    {{EROFS},
     trLater("the disk is read-only"),
     trLater("Check the game's folder in your launcher.")},
    {{EACCES, EPERM},
     trLater("you are not allowed to write in the game's folder"),
     trLater("Check who owns the game's folder, then try again.")},
    {{ENOENT, ENOTDIR},
     trLater("the game's folder went away"),
     trLater("Start the game once from your launcher, then try again.")},
};

constexpr std::string_view kWriteTitle = trLater("The beatmap could not be saved");
constexpr std::string_view kWriteOther = trLater("something on the disk stopped it");
constexpr std::string_view kWriteNext =
    trLater("Try again; if it keeps failing, the details say why.");

constexpr std::string_view kOtherTitle = trLater("Something went wrong");

// The link as given, or the file by its name, in quotation marks.
std::string named(std::string_view target) {
  // TRANSLATORS: stands for {what} at the start of a sentence when no link or file is known.
  if (target.empty()) return std::string(tr("This"));
  const std::string shown =
      hasPackageExtension(target) && target.find("://") == std::string_view::npos
          ? baseName(target)
          : shortened(target, kShownLinkWidth);
  // TRANSLATORS: a link or a file name quoted, with your language's quotation marks.
  return trFill("\u201C{name}\u201D", {{"name", shown}});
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
    if (e.is(*m.sentinel))
      return {std::string(tr(m.title)), trFill(m.text, {{"what", named(target)}})};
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
    const std::string what = parsed ? comingName(*parsed) : std::string(tr("The beatmap"));
    // TRANSLATORS: {what} is "Beatmap 42", a file's name or "The beatmap"; {why} is one of
    // the reasons above, {next} the step after it.
    return {std::string(tr(kWriteTitle)),
            trFill("{what} could not be saved into the game: {why}. {next}",
                   {{"what", what}, {"why", tr(why)}, {"next", tr(next)}})};
  }
  return {std::string(tr(kOtherTitle)), sentence(e.message())};
}

}  // namespace dth
