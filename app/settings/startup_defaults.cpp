/*
 * Holds the three start-value objects and registers them as process state, with a check that each
 * still equals a freshly constructed one and a reset that assigns fresh ones.
 */
#include "app/settings/startup_defaults.h"

#include "utility/process_state.h"

ARCS_TO_CHORDS_DEFAULTS arcs_to_chords_defaults;
SCALE_DEFAULTS scale_defaults;
LINK_COLOURS link_colours;

namespace {

bool startup_defaults_in_force() {
  return arcs_to_chords_defaults == ARCS_TO_CHORDS_DEFAULTS() && scale_defaults == SCALE_DEFAULTS() &&
         link_colours == LINK_COLOURS();
}

const bool registered = register_process_state("start-up defaults", startup_defaults_in_force, reset_startup_defaults);

}  // namespace

void reset_startup_defaults() {
  arcs_to_chords_defaults = {};
  scale_defaults = {};
  link_colours = {};
}
