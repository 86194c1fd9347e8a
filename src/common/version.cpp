/*
 * Returns the version text that the HALVORN_VERSION macro supplies at build time.
 */
#include "common/version.h"

namespace halvorn {

const char* HalvornVersion() { return HALVORN_VERSION; }

}  // namespace halvorn
