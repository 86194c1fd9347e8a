// A usage error: see common/errors.h, which holds every error type that ends
// a command and its exit status.
#pragma once

#include "common/errors.h"
