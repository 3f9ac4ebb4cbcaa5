#include "edit/swell_scale.h"
