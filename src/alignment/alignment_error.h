// The refusal of an alignment, of the options that select from it or of the
// sites file made from it: a RefusedInput (common/errors.h). Its message
// names what was found and what is needed; the command line shows it as
// "halvorn sites: <message>" and ends with exit status 2, having written no
// file.
#pragma once

#include "common/errors.h"

namespace halvorn {

using AlignmentError = RefusedInput;

}  // namespace halvorn
