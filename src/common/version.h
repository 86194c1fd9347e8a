// Halvorn's version, as --version shows it and the JSON record names it.
#pragma once

namespace halvorn {

const char* HalvornVersion();

}  // namespace halvorn
