#include "app/settings/startup_defaults.h"

STEP_REPEAT_DEFAULTS step_repeat_defaults;
ARCS_TO_CHORDS_DEFAULTS arcs_to_chords_defaults;
SCALE_DEFAULTS scale_defaults;
LINK_COLOURS link_colours;

void reset_startup_defaults() {}
