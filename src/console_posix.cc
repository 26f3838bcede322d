/*
 * Judges standard input by descriptor 0's file type alone.
 */
#include "console.h"

#include <sys/stat.h>

namespace dth {

bool hasConsole() {
  struct stat st;
  // A closed descriptor 0 fails here and counts as no console.
  if (::fstat(0, &st) != 0) return false;
  return S_ISCHR(st.st_mode);
}

}  // namespace dth
