// The one listing call each platform's fs twin defines, under the listing that fs.cc
// writes once for every platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace dth {
// Defined in fs.h, which is built on this header (fs.cc includes it), so only declared here.
enum class EntryType;
}  // namespace dth

namespace dth::detail {

// Receives one entry, never "." or ".."; returns true to stop the scan.
struct EntrySink {
  bool (*take)(void* context, std::string_view name, EntryType type);
  void* context;
};

// Hands the folder's entries to `sink` in the file system's order until it returns true,
// and sets `matched` when it did. Returns 0, or the system's code (errno, or Windows'
// last error) of the failing call, which `op` names; no error is built, since a scan asks
// this of thousands of folders that may not exist.
std::uint32_t scanFolder(const std::string& path, EntrySink sink, bool& matched, const char*& op);

// scanFolder's failure as this system's error: "OP PATH: reason".
Error scanError(const char* op, const std::string& path, std::uint32_t code);

}  // namespace dth::detail
