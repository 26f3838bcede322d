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
  // Writes Software\Classes\lumatune (with "URL Protocol"), .lumamap and the ProgID, each
  // with shell\open\command, then tells the shell. An error names the key that failed;
  // what was written before it is removed again.
  Status registerHandlers(const std::string& executable) override;
  // Removes the ProgID, .lumamap's pointer to it (and the key when nothing else is left
  // in it), and lumatune when its command starts this program; another program's keys
  // stay. Keys already gone are fine.
  Status unregisterHandlers(const std::string& executable) override;
  // What opens lumatune: links and .lumamap files now (the system's answer), and whose
  // registration that is: this user's, the machine's, or another program's.
  std::vector<std::string> registrationStatus(const Result<std::string>& executable) override;
};

}  // namespace dth
