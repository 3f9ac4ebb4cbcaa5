#pragma once
// The polygon operations the job model uses on the outlines of polygon records, handles and blocks.
// They sit in one place so that the element databases depend on the polygon records' layout only
// through this file.

#include <cstdint>
#include <string>
#include <vector>

#include "model/stopgap_geometry.h"

// Box of one outline; the empty box for none.
lRECT poly_box(const lPOLY* poly);
// Frees a chain of outlines (each outline and its vertices).
void free_poly_chain(lPOLY* chain);
// Frees one group node with its chain (not the groups linked behind it).
void free_polygroup(lPOLYGROUP* group);
// Deep copy of a chain; the copies keep the serial numbers of their originals.
lPOLY* copy_poly_chain(const lPOLY* chain);
// Outline by outline: same flags and the same vertex words, same chain length.
bool poly_chains_equal(const lPOLY* a, const lPOLY* b);
// A null group, a group without outlines, or an outer outline that encloses nothing.
bool polygroup_is_degenerate(const lPOLYGROUP* group);
void translate_poly_chain(lPOLY* chain, int32_t dx, int32_t dy);
// Bytes of a chain as the undo budget counts it: a 44-byte header plus 4 per vertex word each.
uint32_t poly_chain_bytes(const lPOLY* chain);
// First vertex of an outline; false when it has none.
bool poly_first_vertex(const lPOLY* poly, lPOINT& out);
// Number of outlines of a chain.
int poly_chain_length(const lPOLY* chain);
// "x,y x,y ..." of the outline's vertices, "open" or "closed" first (canonical listings).
std::string poly_text(const lPOLY* poly);
// A new outline through the points (closed unless open), with a new serial number.
lPOLY* make_poly(const std::vector<lPOINT>& points, bool open = false);
// A new group of one outline.
lPOLYGROUP* make_polygroup(lPOLY* outline, int32_t value = -64);
// A copy of one outline (not the outlines linked behind it).
lPOLY* copy_poly_chain_head(const lPOLY* poly);
// An outline without vertices that only carries a box (a dot placeholder), with a new serial number.
lPOLY* make_box_only_poly(const lRECT& box);
// The box's corners through the current point transform, re-ordered.
lRECT transformed_box(const lRECT& box);
// 0 apart, 3 the boundaries cross, 1 or 2 one inside the other.
int polygroup_relation(const lPOLYGROUP* a, const lPOLYGROUP* b);
// Every vertex and box of a chain scaled by the factor (rounded); false when an outline keeps fewer
// vertices than it needs (a closed outline three, an open one two).
bool scale_poly_chain(lPOLY* chain, double factor);
// Vertices of an outline.
int poly_vertex_count(const lPOLY* poly);
