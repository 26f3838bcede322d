// The path exec was given, from the auxiliary vector: no /proc needed, and a link to the
// program stays the link that was started.
#include <sys/auxv.h>

#include "base/self_exe.h"

namespace dth {

std::string reportedExecutablePath() {
  const char* p = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  return p != nullptr ? p : "";
}

}  // namespace dth
