// The status report: what the program would work with. It only reads.
#pragma once

#include "cli.h"

namespace dth {

void printStatus(App& app);

}  // namespace dth
