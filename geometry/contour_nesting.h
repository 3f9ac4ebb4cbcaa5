#pragma once
// Nesting of the traced-contour tree: the flat root list of rings left by tracing becomes a tree of
// outlines, holes and islands. Every ring is cleaned, nested into the smallest larger ring that
// contains it, duplicates are dropped, outline flags follow the depth, self-touching outlines are
// split into their loops and self-crossing holes are uncrossed.

#include <cstdint>

#include "geometry/traced_contours.h"

// The kind of a contour's D code: 0 Auto, 1 exterior, 2 interior. Rings of the same nonzero kind
// never nest into each other.
using CONTOUR_KIND_FN = int (*)(int32_t dcode);

// Mode 0 only normalises; any other mode groups; mode 2 also tests convex containers by the corners
// of the inner ring's box. kind_of may be null (every ring of kind 0).
void group_traced_contours(int mode, CONTOUR_KIND_FN kind_of);

// Unlinks the node from the list or from any child list below it; false when it is not there.
bool unlink_contour(TRACED_CONTOUR* node, TRACED_CONTOUR** link);
void remove_empty_contours(TRACED_CONTOUR** link);
void split_self_touching_contour(TRACED_CONTOUR* contour);
bool split_contour_loop(int32_t p, int32_t q, TRACED_CONTOUR* contour);
bool adopt_if_inside(TRACED_CONTOUR* child, TRACED_CONTOUR* container);
