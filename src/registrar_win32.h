// The Windows registrar: the lumatune: scheme and the .lumamap type for the current user,
// under HKEY_CURRENT_USER\Software\Classes, with no administrator rights needed.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "product.h"
#include "registrar.h"

namespace dth {

// The marker that open commands written by earlier versions pass where they now pass
// kFromDesktopOption; read the same way.
inline constexpr const char* kLegacyShellStartOption = "--no-console";

// The open command written for `executable`: "<exe>" --from-desktop "%1".
std::string openCommand(const std::string& executable);

class WindowsRegistrar : public Registrar {
 public:
  // Writes the scheme, the file type and its pointer, the link type, the Applications
  // entry and the Default Apps capabilities under HKEY_CURRENT_USER, each command starting
  // `executable` by its full path, then tells the shell. What each value held before, and
  // each key it creates, is recorded first under Software\Dovrik\TessarkHelper (kept
  // from an earlier run of any copy while the values are still this program's: another
  // copy's values are this program's, never recorded as what to give back). An error names
  // the key that failed; what was written is given back as by unregisterHandlers.
  Status registerHandlers(const std::string& executable) override;
  // Gives back what registerHandlers recorded, whichever copies registered and whichever
  // holds the registration now, for the values that still hold what this program writes,
  // and removes the keys the copies created once empty; a value another program changed
  // since stays. Without a record (an earlier version's registration) the values under
  // this program's open command go. Nothing there is fine.
  Status unregisterHandlers(const std::string& executable) override;
  // What opens lumatune: links and .lumamap files now (the system's answer), and whose
  // registration that is: this user's, the machine's, or another program's.
  std::vector<std::string> registrationStatus(const Result<std::string>& executable) override;
};

}  // namespace dth
