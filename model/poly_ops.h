#pragma once
// The polygon operations the job model uses on the outlines of polygon records, handles and paths,
// gathered in one place over the geometry library's lPOLY and lPOLYGROUP.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/segment.h"

// Box of one outline; the empty box for none.
lRECT poly_box(const lPOLY* poly);
// Frees one group node with its outlines (not the groups linked behind it).
inline void free_polygroup(lPOLYGROUP* group) { delete group; }
// Deep copy of a chain; the copies keep the serial numbers of their originals.
lPOLY* copy_poly_chain(const lPOLY* chain);
// A copy of one outline (not the outlines linked behind it), keeping its serial number.
lPOLY* copy_poly_chain_head(const lPOLY* poly);
// Outline by outline the same vertex words, the same chain length.
bool poly_chains_equal(const lPOLY* a, const lPOLY* b);
inline bool polygroup_is_degenerate(const lPOLYGROUP* group) { return lPOLYGROUP::is_degenerate(group); }
void translate_poly_chain(lPOLY* chain, int32_t dx, int32_t dy);
// Bytes of a chain as the undo budget counts them: a 44-byte header plus 4 per vertex word each.
uint32_t poly_chain_bytes(const lPOLY* chain);
// First vertex of an outline; false when it has none.
bool poly_first_vertex(const lPOLY* poly, lPOINT& out);
// "closed x,y x,y A(cx,cy,r,cw) x,y ..." (canonical listings).
std::string poly_text(const lPOLY* poly);
// A new outline through the points exactly as given (closed unless open), with a new serial number.
lPOLY* make_poly(const std::vector<lPOINT>& points, bool open = false);
// A new group that takes a whole chain of outlines (outline, then holes) with the net word.
lPOLYGROUP* new_polygroup(lPOLY* chain, int32_t net);
// An outline without vertices that only carries a box (a dot placeholder), with a new serial number.
lPOLY* make_box_only_poly(const lRECT& box);
// The box's corners through the current point transform, re-ordered.
lRECT transformed_box(const lRECT& box);
// 0 the groups are apart, otherwise they touch or overlap. Until prepared-polygon relations exist
// this answers by the outer outlines' boxes.
int polygroup_relation(const lPOLYGROUP* a, const lPOLYGROUP* b);

// The eight arc words of a record as a normalised segment-and-arc record, and back.
struct ARC_WORDS;
lSEG arc_segment(const ARC_WORDS& a);
void set_arc_words(ARC_WORDS& a, const lSEG& s);
// The arc words of an arc from s to e about c: ends stored clockwise, the reversed bit set when ccw.
ARC_WORDS arc_words_from(const lPOINT& s, const lPOINT& e, const lPOINT& c, bool ccw);
