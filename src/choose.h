// Which instance receives a delivery, and the terminal chooser.
#pragma once

#include <string>
#include <vector>

#include "app.h"
#include "base/error.h"
#include "config.h"
#include "instances.h"

namespace dth {

// Every instance with the mod, remembered first; the "no instance" error when there is none.
Result<std::vector<Instance>> foundInstances(const Platform& p, const Config& c);
// The instance that receives the delivery: the --instance folder alone decides; else the
// remembered folder when found (unless --ask); else chooseInstance.
Result<Instance> pickInstance(App& app, const Platform& p, const Config& c, const Options& o);
// The chooser's row for an instance; its text() is "label — dir".
ChooserRow chooserEntry(const Instance& i);
// One instance without asking; else the native chooser, falling back to the terminal
// chooser only with a console. kErrCancelled itself when the user declines.
Result<Instance> chooseInstance(App& app, const std::vector<Instance>& list);
// The native chooser even for one instance, falling back to the terminal chooser only with
// a console; kErrCancelled itself when the user declines.
Result<Instance> askInstance(App& app, const std::vector<Instance>& list);
// The numbered list on the error stream and one line from app.in; kErrCancelled for
// anything but a number in range.
Result<Instance> consoleChoose(App& app, const std::vector<Instance>& list);

}  // namespace dth
