/*
 * Refuses each call with one fixed error, reading neither argument.
 */
#include "delivery.h"

namespace dth {

Status install(App&, const options&) { return failure("delivery is not available in this build yet"); }

}  // namespace dth
