// Linked into every program that loads osmirad: the program's own geometry library asks the shared
// library for the maximum inscribed circle. Installed while the program starts, before main.

#include "medial_axis/medial_axis.h"

namespace {
const bool installed = (set_inscribed_circle_source(get_maximum_inscribed_cicle), true);
}  // namespace
