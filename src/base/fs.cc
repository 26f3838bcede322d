// The file-system helpers that every platform shares, written on top of its twin's calls.
#include "base/fs.h"

namespace dth {

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

bool sameFolder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  Result<FileInfo> sa = statPath(a);
  if (!sa) return true;
  Result<FileInfo> sb = statPath(b);
  if (!sb) return true;
  return sa->sameFileAs(*sb);
}

}  // namespace dth
