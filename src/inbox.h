// Delivering into a game folder's inbox: set requests and package copies, never
// anywhere but directly inside the inbox.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fs.h"

namespace dth {

inline constexpr std::int64_t kPackageSizeLimit = 177274880;
inline constexpr unsigned char kZipSignature[4] = {0x50, 0x4B, 0x03, 0x04};

// gameDir/music_battle_tracks/tessark_inbox, cleaned; touches nothing.
std::string inboxPath(const std::string& gameDir);
// Creates the inbox (0755) when needed and opens it; refuses one that is a symbolic
// link. Removes the temporary files that runs which died left there.
Result<Folder> ensureInbox(const std::string& gameDir);
// Nothing when `target` lies directly inside `inbox` (lexically); else
// "refusing to write outside <absolute inbox>".
Status insideInbox(const std::string& inbox, const std::string& target);
// Writes <setID>.lumamap-request (0644) atomically; returns its path.
Result<std::string> writeRequest(const std::string& gameDir, const std::string& setID,
                                 std::chrono::system_clock::time_point at);
// Tests the package and copies it under a safe, free name; returns the copy's path.
Result<std::string> copyPackage(const std::string& gameDir, const std::string& packagePath);
// The safe form of a file name, with ".lumamap" appended; never fails. A name Windows
// would take for a device (CON, nul.x, LPT1 …) gets "_" after that word: "CON_".
std::string safePackageName(std::string_view name);
// The first of "name", "name (2)" … "name (99)" that does not exist in the inbox (a name,
// not a path).
Result<std::string> freeName(const Folder& inbox, const std::string& name);

}  // namespace dth
