// Which instance receives a delivery, and the terminal chooser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "base/error.h"
#include "config.h"
#include "instances.h"

namespace dth {

// No game folder holds the mod.
extern const Sentinel kErrNoInstance;  // "no Minecraft instance with the Lumatune mod was found"

// What the chooser says besides the instances.
struct ChooserContext {
  std::string coming;    // what is being sent: "Beatmap 456", a package's name; "" unknown
  std::string home;      // shown as "~" at the start of a folder
  std::string lastUsed;  // the folder the last delivery went to
};

// Wider names are shortened, so the launcher beside them stays in view (characters).
inline constexpr std::size_t kChooserNameWidth = 40;
// Longer folders lose their middle, so the end that tells two rows apart stays (characters).
inline constexpr std::size_t kChooserFolderWidth = 56;

// Every instance with the mod, remembered first; kErrNoInstance when there is none.
Result<std::vector<Instance>> foundInstances(const Platform& p, const Config& c);
// The instance that receives the delivery: the --instance folder alone decides; else the
// remembered folder when found (unless --ask); else chooseInstance, saying `coming`.
Result<Instance> pickInstance(App& app, const Platform& p, const Config& c, const Options& o,
                              std::string_view coming = {});
// The chooser's row for an instance, the same on every platform: the name shortened to
// kChooserNameWidth; the launcher whose place holds the folder, with "last used" for the
// folder of the last delivery; the folder from "~", shortened in its middle.
ChooserRow chooserEntry(const Instance& i, const ChooserContext& c = {});
std::vector<ChooserRow> chooserRows(const std::vector<Instance>& list, const ChooserContext& c);
// The chooser window's title and prompt, naming what is coming when it is known.
ChooserPrompt chooserPrompt(std::string_view coming);
// `text` cut to `width` characters, its last one "…", when it is longer.
std::string shortened(std::string_view text, std::size_t width);
// `dir` with the home folder as "~", and, when longer than `width` characters, its middle
// elements as "…" (its first and as many last elements as fit).
std::string shownFolder(std::string_view dir, std::string_view home, std::size_t width);
// One instance without asking; else the native chooser, falling back to the terminal
// chooser only with a console. kErrCancelled itself when the user declines.
Result<Instance> chooseInstance(App& app, const std::vector<Instance>& list,
                                const ChooserContext& c = {});
// The native chooser even for one instance, falling back to the terminal chooser only with
// a console; kErrCancelled itself when the user declines.
Result<Instance> askInstance(App& app, const std::vector<Instance>& list,
                             const ChooserContext& c = {});
// The numbered list on the error stream and one line from app.in; kErrCancelled for
// anything but a number in range.
Result<Instance> consoleChoose(App& app, const std::vector<Instance>& list);

}  // namespace dth
