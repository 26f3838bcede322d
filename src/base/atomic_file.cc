// The atomic-file pieces that every platform shares, written on its twin's calls.
#include "base/atomic_file.h"

#include "base/path.h"

namespace dth {

Status copyAtomic(const std::string& target, NativeHandle source, std::string_view sourceName,
                  std::int64_t limit) {
  auto placed = copyAtomic(parentPath(target), source, sourceName, limit,
                           [&](const std::string& tempPath) -> Result<std::string> {
                             TRY(renameReplace(tempPath, target));
                             return target;
                           });
  if (!placed) return failure(placed.error());
  return {};
}

}  // namespace dth
