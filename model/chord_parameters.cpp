/*
 * Registers a check for, and a reset to, the default values of the shared parameters.
 */
#include "model/chord_parameters.h"

#include "utility/process_state.h"

CHORD_PARAMETERS chord_parameters;

namespace {

const bool registered = register_process_state(
    "chord parameters", [] { return chord_parameters == CHORD_PARAMETERS(); },
    [] { chord_parameters = CHORD_PARAMETERS(); });

}  // namespace
