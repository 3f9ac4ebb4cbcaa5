/*
 * Keeps one process-wide report level, held within 0 to 2, and registers a callback that zeroes
 * it.
 */
#include "platform/converter/converter_verbosity.h"

#include <algorithm>

#include "utility/process_state.h"

namespace {
int verbosity = 0;
const bool registered = register_reset_state("converter verbosity", [] { verbosity = 0; });
}  // namespace

void SetVerbosity(int level) { verbosity = std::clamp(level, 0, 2); }

int converter_verbosity() { return verbosity; }
