/*
 * Decides which game folder a beatmap goes to. pickInstance tries an explicit folder first, then
 * the remembered choice among the discovered instances, and only then asks. Asking goes through
 * chooseInstance, which settles an empty or single-entry list itself, to askInstance, which tries
 * the native chooser and falls back to a numbered question on the console. Both return a position
 * in the same list, so its order must not change between showing and picking. The helpers in
 * between shorten names and folders to the chooser's column widths, counted in characters, not
 * bytes.
 */
#include "choose.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/fs.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "roots.h"
#include "words.h"

namespace dth {

const Sentinel kErrNoInstance{"no Minecraft instance with the Lumatune mod was found"};

Result<std::vector<Instance>> foundInstances(const Platform& p, const Config& c) {
  std::vector<Instance> found = discover(searchRoots(p), c.remembered());
  if (found.empty()) {
    return failure(Error::wrap(
        kErrNoInstance,
        ".\nInstall the mod and start the game once, or pass --instance <game folder>."));
  }
  return found;
}

Result<Instance> pickInstance(App& app, const Platform& p, const Config& c, const Options& o,
                              std::string_view coming) {
  // An explicit folder bypasses discovery and the remembered choice; it only has to contain the
  // mod.
  if (!o.instanceDir.empty()) {
    TRY_ASSIGN(std::string dir, absolutePath(o.instanceDir));
    if (!hasMod(dir)) return failure(concat(displayPath(dir), " has no mods/luma_tune-*.jar"));
    return Instance{gameName(dir), "", dir, false};
  }
  TRY_ASSIGN(std::vector<Instance> found, foundInstances(p, c));
  if (!o.ask && !c.chosen.empty()) {
    for (const Instance& i : found) {
      if (i.dir == c.chosen) return i;
    }
    // A second pass, so that an exact match anywhere in the list wins over one that differs only
    // in case. sameFolder then confirms it, because on a case-sensitive file system two such names
    // can be different folders.
    for (const Instance& i : found) {
      if (foldEqual(i.dir, c.chosen) && sameFolder(i.dir, c.chosen)) return i;
    }
  }
  // Reached when asking was requested, nothing was remembered, or the remembered folder is no
  // longer among those found.
  return chooseInstance(app, found, {std::string(coming), p.home, c.chosen});
}

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The number of characters of `text`; an invalid byte counts as one.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decodeRune(text, pos).len) ++n;
  return n;
}

}  // namespace

std::string shortened(std::string_view text, std::size_t width) {
  // A width of 0 means no limit.
  if (width == 0 || characters(text) <= width) return std::string(text);
  std::size_t pos = 0;
  // Keeps width - 1 characters, leaving one for the ellipsis. Blanks at the cut are trimmed, so
  // the result can be shorter than `width`.
  for (std::size_t n = 0; n + 1 < width; ++n) pos += decodeRune(text, pos).len;
  return concat(trimSpace(text.substr(0, pos)), kEllipsis);
}

std::string shownFolder(std::string_view dir, std::string_view home, std::size_t width) {
  std::string shown(dir);
  while (home.size() > 1 && isSeparator(home.back())) home.remove_suffix(1);
  // The character after the home folder must be a separator, or /home/ab would be shown as "~b"
  // when home is /home/a.
  if (home.size() > 1 && dir.starts_with(home) &&
      (dir.size() == home.size() || isSeparator(dir[home.size()]))) {
    shown = concat("~", dir.substr(home.size()));
  }
  if (characters(shown) <= width) return shown;
  // The first element stays ("~", "/home", "C:"), then "…", then whole last elements.
  const std::string_view all = shown;
  // The search starts at 1 so that the leading slash of /home/x does not count as the end of the
  // first element.
  const std::size_t first = all.find_first_of("/\\", 1);
  if (first == std::string_view::npos) return shortened(all, width);
  const std::string_view head = all.substr(0, first + 1);
  // The extra 1 is for the ellipsis. std::min keeps the unsigned subtraction from wrapping when
  // the head alone is wider than `width`.
  const std::size_t room = width - std::min(width, characters(head) + 1);
  std::size_t from = all.size();
  // Moves left from the end, one whole element at a time, while the tail with its leading
  // separator still fits. For ~/games/modpacks/alpha and width 20 the room is 17: /modpacks/alpha
  // takes 15, and the result is ~/…/modpacks/alpha, 18 characters.
  for (std::size_t at = all.size(); at > first + 1; --at) {
    if (!isSeparator(all[at - 1])) continue;
    if (characters(all.substr(at - 1)) > room) break;
    from = at;
  }
  // A last element longer than the room keeps its own end.
  if (from == all.size()) {
    std::string_view last = all.substr(all.find_last_of("/\\") + 1);
    std::size_t pos = 0;
    // Drops characters from the front until `room` are left: with 30 characters and room for 17,
    // the first 13 go.
    for (std::size_t n = characters(last); n > room && pos < last.size(); --n) {
      pos += decodeRune(last, pos).len;
    }
    return concat(head, kEllipsis, last.substr(pos));
  }
  return concat(head, kEllipsis, all.substr(from - 1));
}

ChooserRow chooserEntry(const Instance& i, const ChooserContext& c) {
  std::string launcher = i.placeLauncher;
  if (!c.lastUsed.empty() && i.dir == c.lastUsed) {
    // TRANSLATORS: in the chooser's launcher column, for the game the last beatmap went to.
    const std::string_view last = tr("last used");
    launcher = launcher.empty() ? std::string(last) : concat(launcher, ", ", last);
  }
  return {shortened(i.name, kChooserNameWidth), std::move(launcher),
          shownFolder(i.dir, c.home, kChooserFolderWidth)};
}

std::vector<ChooserRow> chooserRows(const std::vector<Instance>& list, const ChooserContext& c) {
  std::vector<ChooserRow> rows;
  rows.reserve(list.size());
  for (const Instance& i : list) rows.push_back(chooserEntry(i, c));
  return rows;
}

ChooserPrompt chooserPrompt(std::string_view coming) {
  if (coming.empty()) {
    return {kTitle,
            std::string(tr("Which game should this beatmap go to? Only games with the Lumatune "
                           "mod are listed."))};
  }
  // TRANSLATORS: {what} is "Beatmap 42" or a beatmap file's name.
  return {concat(coming, " \u2014 ", kTitle),
          trFill("Which game should {what} go to? Only games with the Lumatune mod are listed.",
                 {{"what", coming}})};
}

Result<Instance> chooseInstance(App& app, const std::vector<Instance>& list,
                                const ChooserContext& c) {
  if (list.empty()) return failure(kErrNoInstance);
  // A single instance is taken without a question, even when the user asked to choose.
  if (list.size() == 1) return list.front();
  return askInstance(app, list, c);
}

Result<Instance> askInstance(App& app, const std::vector<Instance>& list, const ChooserContext& c) {
  if (list.empty()) return failure(kErrNoInstance);
  // This error stands when there is no native chooser, so that case takes the same path to the
  // console as a chooser that failed.
  Result<int> picked = failure("no chooser on this system");
  if (app.chooser != nullptr) {
    picked = app.chooser->nativeChooseFor(chooserRows(list, c), chooserPrompt(c.coming));
  }
  if (picked) {
    // chooserRows keeps the list's order, so the row number is also the list index; a number
    // outside the list counts as cancelling.
    if (*picked < 0 || static_cast<std::size_t>(*picked) >= list.size())
      return failure(kErrCancelled);
    return list[static_cast<std::size_t>(*picked)];
  }
  // Cancelling is an answer, not a failure to show the chooser, so it must not lead to a second
  // question on the console.
  if (picked.error().is(kErrCancelled)) return failure(kErrCancelled);
  if (!(app.hasConsole && app.hasConsole())) {
    return failure(Error::wrapAfter("could not show the instance chooser: ", picked.error()));
  }
  return consoleChoose(app, list);
}

namespace {

// Bytes up to and including the first line feed, or to the end of the input; `ended`
// tells whether the read stopped on the end of the input or an error.
std::string readLine(int fd, bool& ended) {
  std::string line;
  char buf[4096];
  ended = false;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that interrupts the read is no end of input; the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      return line;
    }
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    std::size_t nl = chunk.find('\n');
    if (nl != std::string_view::npos) {
      // What the same read brought after the line feed is dropped, so a later call would not see
      // it.
      line.append(chunk.substr(0, nl + 1));
      return line;
    }
    line.append(chunk);
  }
}

// An optional sign and decimal digits, nothing else, within 64 bits.
bool parseSigned(std::string_view s, long long& v) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Checked before from_chars, which would otherwise stop quietly at the first other character. A
  // lone sign or a second one, as in "+-5", is refused here too.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  unsigned long long magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  constexpr unsigned long long kMax = 9223372036854775807ULL;
  // The negative range reaches one further than the positive: -9223372036854775808 is accepted,
  // +9223372036854775808 is not.
  if (magnitude > kMax + (negative ? 1 : 0)) return false;
  // Negating while still unsigned avoids signed overflow for the lowest value, whose magnitude
  // does not fit a long long.
  v = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  return true;
}

}  // namespace

Result<Instance> consoleChoose(App& app, const std::vector<Instance>& list) {
  std::string text = "Several Minecraft instances have the Lumatune mod:\n";
  for (std::size_t k = 0; k < list.size(); ++k) {
    text += concat("  ", k + 1, ") ", list[k].displayLabel(), "\n     ", displayPath(list[k].dir),
                   "\n");
  }
  text += concat("Which one? [1-", list.size(), ", or Enter to cancel] ");
  std::fputs(text.c_str(), app.err);
  std::fflush(app.err);

  bool ended = false;
  std::string line = readLine(app.in, ended);
  std::string_view answer = trimSpace(line);
  // An answer that the input ends without a line feed still counts: "2" and then end of input
  // picks the second entry.
  if (ended && answer.empty()) return failure(kErrCancelled);
  long long n = 0;
  if (!parseSigned(answer, n)) return failure(kErrCancelled);
  // The shown numbers start at 1. Testing n < 1 first makes the cast to unsigned harmless, as a
  // negative number would turn into a huge one.
  if (n < 1 || static_cast<unsigned long long>(n) > list.size()) return failure(kErrCancelled);
  return list[static_cast<std::size_t>(n - 1)];
}

}  // namespace dth
