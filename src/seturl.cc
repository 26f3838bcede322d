/*
 * Turns down each argument with the not-a-link error, whatever its text.
 */
#include "seturl.h"

namespace dth {

void compileSetIDPattern() {}

Result<Target> ParseArgument(std::string_view) { return failure(errNotLink); }

}  // namespace dth
