/*
 * Stores what the caller says of each D code and answers the passes' questions about it: its use,
 * its size and position, and how its pad is written in a netlist. Filling an entry derives its box
 * and round feature once, and the queries then read entries through one lookup, which gives a
 * shared blank entry for an index outside the table. An entry must be filled before the queries
 * that depend on it, since until then it answers as a D code without shape.
 */
#include "netlist_engine/dcode_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/polygon_group.h"
#include "netlist_engine/run_state.h"

void POLYGROUP_CHAIN_DELETER::operator()(lPOLYGROUP* chain) const { free_polygroup_list(chain); }

namespace {

// Groups without polygons are passed over, and a chain without any leaves the empty box. Only the
// first polygon of a group is added, as those after it are its holes.
lRECT outline_box(const lPOLYGROUP* chain) {
  lRECT box = lRECT::empty();
  for (const lPOLYGROUP* g = chain; g; g = g->next)
    if (g->polygons) box.add(g->polygons->box);
  return box;
}

// An obround drawn upright or lying: its outline covers its box but for the four corners of its
// round ends. Turned otherwise its box is larger than that.
bool is_upright_obround(const lPOLYGROUP* chain) {
  const lRECT box = outline_box(chain);
  if (!box.is_ordered()) return false;
  const double w = static_cast<double>(box.xmax) - box.xmin, h = static_cast<double>(box.ymax) - box.ymin;
  const double r = std::min(w, h) / 2;
  // The box less what its four corners lose to the round ends. For 100 by 40, r is 20 and the area
  // expected is 4000 - 0.858 * 400, about 3657; the 1% tolerance is then about 37, so a full
  // rectangle of 4000 does not pass.
  const double expected = w * h - (4 - M_PI) * r * r;
  double area = 0;
  for (const lPOLYGROUP* g = chain; g; g = g->next) area += g->area();
  return std::fabs(area - expected) <= 0.01 * expected;
}

// The round feature of a pad (see round_feature_diameter): none for round pads and tools, and none
// for an upright obround, which the pad letter reduces or widens as the export asks.
uint32_t round_feature_of(const KRX_DCODE_DATA& data, const lPOLYGROUP* outline) {
  if (!outline || data.shape == SHAPE_CIRCLE || data.shape == SHAPE_NC_TOOL) return 0;
  if (data.shape == SHAPE_OBROUND && is_upright_obround(outline)) return 0;
  return round_feature_diameter(outline, data.offset_x, data.offset_y);
}

// One static entry with the default values, so a reference to it stays valid as long as one into
// the table.
const TLK_DCODE& never_given_entry() {
  static const TLK_DCODE entry;
  return entry;
}

}  // namespace

void TLK_DCODE_TABLE::put(const KRX_DCODE_DATA& data, bool export_mode) {
  // The outline is ours from here on, whatever happens.
  std::unique_ptr<lPOLYGROUP, POLYGROUP_CHAIN_DELETER> outline(data.outline);
  // Both checks come before the entry is touched, so a rejected call leaves the table as it was,
  // and the outline is freed as the exception leaves.
  if (data.index < 0 || data.index >= TLK_DCODE_COUNT)
    throw_net_error(TLK_BAD_ARGUMENT, "Internal error: D-code index.");
  if (data.kind < DCODE_PLATED || data.kind > DCODE_NO_SHAPE)
    throw_net_error(TLK_BAD_ARGUMENT, "Internal error: D-code use.");
  TLK_DCODE& e = entries_[data.index];
  e.number = data.number;
  e.kind = data.kind;
  e.shape = data.shape;
  e.size_x = data.size_x;
  e.size_y = data.size_y;
  e.extra = data.extra;
  e.offset_x = data.offset_x;
  e.offset_y = data.offset_y;
  e.outline.reset();
  // Must be worked out while the local pointer still holds the outline: it is moved into the entry
  // further down, or freed on return.
  e.round_feature = data.kind <= DCODE_APERTURE ? round_feature_of(data, outline.get()) : 0;
  if (export_mode) {
    // The offset counts on both sides of the centre: a size of 100 with an offset of -10 becomes
    // 80.
    if (e.offset_x != 0) e.size_x -= 2 * std::abs(e.offset_x);
    if (e.offset_y != 0) e.size_y -= 2 * std::abs(e.offset_y);
  }
  if (!export_mode && data.kind <= DCODE_APERTURE) {
    e.probe_x = data.probe_x;
    e.probe_y = data.probe_y;
    e.box = outline_box(outline.get());
    e.outline = std::move(outline);
  } else {
    // Centred on zero and without the offset. The halves are whole numbers, so a size of 25 gives
    // -12 to 12.
    e.box = {-(e.size_x / 2), -(e.size_y / 2), e.size_x / 2, e.size_y / 2};
  }
}

const TLK_DCODE& TLK_DCODE_TABLE::at(int64_t index) const {
  if (index < 0 || index >= TLK_DCODE_COUNT) return never_given_entry();
  return entries_[static_cast<size_t>(index)];
}

bool TLK_DCODE_TABLE::is_copper_bearing(int64_t index) const {
  const int32_t k = kind(index);
  return k == DCODE_PLATED || k == DCODE_VIA || k == DCODE_APERTURE;
}

bool TLK_DCODE_TABLE::is_hole_without_copper(int64_t index) const {
  const int32_t k = kind(index);
  return k == DCODE_NON_PLATED || k == DCODE_TOOLING;
}

// A range test that relies on the order of the DCODE_ values, as do the kind tests made when an
// entry is filled.
bool TLK_DCODE_TABLE::is_drill_tool(int64_t index) const {
  const int32_t k = kind(index);
  return k >= DCODE_PLATED && k <= DCODE_VIA;
}

bool TLK_DCODE_TABLE::plane_net_pad_excluded(int64_t index) const {
  if (index < 0 || index >= TLK_DCODE_COUNT) return false;
  const TLK_DCODE& e = at(index);
  return (e.shape == SHAPE_CIRCLE || e.shape == SHAPE_SQUARE) && e.probe_x >= 1 && e.probe_y >= 1;
}

// Strict in both sizes: 50 by 80 is not smaller than 60 by 80, so two D codes can each be not
// smaller than the other.
bool TLK_DCODE_TABLE::is_smaller(int64_t b, int64_t a) const {
  return at(b).size_x < at(a).size_x && at(b).size_y < at(a).size_y;
}

lPOINT TLK_DCODE_TABLE::shape_position(int64_t index, lPOINT flash) const {
  const TLK_DCODE& e = at(index);
  return {flash.x + e.offset_x, flash.y + e.offset_y};
}

PAD_LETTER TLK_DCODE_TABLE::pad_letter(int64_t index, uint16_t export_word) const {
  const TLK_DCODE& e = at(index);
  if (e.shape == SHAPE_CIRCLE || e.shape == SHAPE_NC_TOOL) return {'C', e.size_x, e.size_y};
  if (e.shape == SHAPE_SQUARE) return {'S', e.size_x, e.size_y};
  if (e.shape != SHAPE_OBROUND) return {'R', e.size_x, e.size_y};
  if (e.size_x == e.size_y) return {'C', e.size_x, e.size_y};
  if (export_word & TLK_EXP_OBROUND_OUTSIDE) return {'R', e.size_x, e.size_y};
  // The inside rectangle: the straight part between the two round ends.
  const bool wide = e.size_x > e.size_y;
  const int32_t width = wide ? e.size_y : e.size_x;
  const int32_t straight = (wide ? e.size_x : e.size_y) - width;
  // The rectangle is used only when the straight part is at least pi times the width; below that
  // the pad is written as a circle of the width. 100 by 40 leaves 60, under 125.7, and gives C 40;
  // 200 by 40 leaves 160 and gives R 160 by 40. The products are taken in double, as they can
  // exceed 32 bits.
  if (static_cast<double>(straight) * width < M_PI * static_cast<double>(width) * width) return {'C', width, width};
  return wide ? PAD_LETTER{'R', straight, width} : PAD_LETTER{'R', width, straight};
}

PAD_LETTER TLK_DCODE_TABLE::test_feature(int64_t index, uint16_t export_word) const {
  const TLK_DCODE& e = at(index);
  if (e.round_feature == 0) return pad_letter(index, export_word);
  const int32_t d = static_cast<int32_t>(e.round_feature);
  return {'C', d, d};
}

int pad_kind_of_shape(int shape) {
  switch (shape) {
    case 0: return 0;
    case 15: return 1;
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
    case 14:
    case 16:
    case 17: return 3;
    // SHAPE_UNKNOWN ends here, so an entry never given has no position.
    default: return 4;
  }
}

PAD_CLASS TLK_DCODE_TABLE::pad_class(int64_t index, lPOINT flash) const {
  const TLK_DCODE& e = at(index);
  PAD_CLASS out;
  out.kind = pad_kind_of_shape(e.shape);
  // The centre and sizes keep their defaults here, so callers must look at kind before using them.
  if (out.kind == 4) return out;
  out.centre = shape_position(index, flash);
  out.size_x = e.size_x;
  out.size_y = e.size_y;
  return out;
}
