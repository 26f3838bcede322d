// The status report: what the program would work with. It only reads.
#pragma once

#include "app.h"

namespace dth {

void printStatus(App& app);

}  // namespace dth
