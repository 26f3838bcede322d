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

namespace dth {

Result<Instance> pickInstance(App& app, const Platform& p, const Config& c, const Options& o) {
  if (!o.instanceDir.empty()) {
    TRY_ASSIGN(std::string dir, absolutePath(o.instanceDir));
    if (!hasMod(dir)) return failure(concat(displayPath(dir), " has no mods/luma_tune-*.jar"));
    return Instance{instanceName(dir), "", dir, false};
  }
  std::vector<Instance> found = discover(searchRoots(p), c.remembered());
  if (found.empty()) {
    return failure(
        "no Minecraft instance with the Lumatune mod was found.\n"
        "Install the mod and start the game once, or pass --instance <game folder>.");
  }
  if (!o.ask && !c.chosen.empty()) {
    for (const Instance& i : found) {
      if (i.dir == c.chosen) return i;
    }
    for (const Instance& i : found) {
      if (foldEqual(i.dir, c.chosen) && sameFolder(i.dir, c.chosen)) return i;
    }
  }
  return chooseInstance(app, found);
}

ChooserRow chooserEntry(const Instance& i) {
  return {i.name, i.launcher, i.dir};
}

Result<Instance> chooseInstance(App& app, const std::vector<Instance>& list) {
  if (list.empty()) return failure("no Minecraft instance with the Lumatune mod was found");
  if (list.size() == 1) return list.front();
  Result<int> picked = failure("no chooser on this system");
  if (app.chooser != nullptr) {
    std::vector<ChooserRow> rows;
    rows.reserve(list.size());
    for (const Instance& i : list) rows.push_back(chooserEntry(i));
    picked = app.chooser->nativeChoose(rows);
  }
  if (picked) {
    if (*picked < 0 || static_cast<std::size_t>(*picked) >= list.size())
      return failure(kErrCancelled);
    return list[static_cast<std::size_t>(*picked)];
  }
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
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      return line;
    }
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    std::size_t nl = chunk.find('\n');
    if (nl != std::string_view::npos) {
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
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  unsigned long long magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  constexpr unsigned long long kMax = 9223372036854775807ULL;
  if (magnitude > kMax + (negative ? 1 : 0)) return false;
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
  if (ended && answer.empty()) return failure(kErrCancelled);
  long long n = 0;
  if (!parseSigned(answer, n)) return failure(kErrCancelled);
  if (n < 1 || static_cast<unsigned long long>(n) > list.size()) return failure(kErrCancelled);
  return list[static_cast<std::size_t>(n - 1)];
}

}  // namespace dth
