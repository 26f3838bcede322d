// Which desktop layer the program wires in: the Linux chooser, alert and registrar on
// Linux, the macOS ones elsewhere or when the build asks for them (DTH_DARWIN_DIALOGS).
#pragma once

#if defined(__linux__) && !defined(DTH_DARWIN_DIALOGS)
#define DTH_LINUX_DESKTOP 1
#else
#define DTH_LINUX_DESKTOP 0
#endif

namespace dth {

inline constexpr bool kLinuxDesktop = DTH_LINUX_DESKTOP == 1;

}  // namespace dth
