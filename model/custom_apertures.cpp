#include "model/custom_apertures.h"

void install_custom_aperture_hooks() {}
