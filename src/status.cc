#include "status.h"

namespace dth {

void printStatus(App& app) {
  std::fputs("Dovrik Tessark Helper 0.1.0\n", app.out);
  std::fflush(app.out);
}

}  // namespace dth
