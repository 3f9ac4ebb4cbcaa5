#include "edit/rotate_mirror.h"

bool shave_pad(const POLYGROUP_LIST&, int, const lPOINT&, const lPOINT&) { return false; }
double snapped_shave_angle(const lPOINT&, const lPOINT&) { return 0.0; }
int32_t shave_line_length() { return 0; }
bool set_shave_width(double, lPOINT&) { return false; }
int rotate_or_mirror_selection(int32_t, int32_t, bool, double, bool) { return -1; }
