#pragma once
// Small job builders for the writer tests: apertures, pads, traces, arcs, polygons, text groups
// and marked layers in the unselected table, added through the adders so that the counts, boxes
// and levels are those of a real job. Adders put new records in front, so a bucket lists its
// records newest first.
//
// FixedUtcClock fixes the dated lines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nets.h"
#include "model/poly_ops.h"
#include "model/text_block.h"
#include "utility/clock.h"
#include "utility/testing/comma_locale.h"
#include "utility/testing/test_files.h"

namespace writer_job {

inline APERTURE_SHAPE shape(uint8_t type, int32_t first, int32_t second = 0) {
  APERTURE_SHAPE s(type, first);
  s.second_size = second;
  return s;
}

inline uint32_t aperture(int32_t dcode, const APERTURE_SHAPE& s) {
  set_dcode_shape(dcode, s);
  return dcode_index(dcode);
}

inline PAD_REC* pad(int layer, int32_t ordinal, uint32_t ap, int32_t x, int32_t y, int32_t net = NET_NONE) {
  find_or_create_bucket({0, layer, ordinal}, EL_PAD, ap);
  add_pad_record(x, y);
  auto* rec = static_cast<PAD_REC*>(current_element.record);
  rec->net = net_word_of(net);
  return rec;
}

inline void trace(int layer, int32_t ordinal, uint32_t ap, lPOINT a, lPOINT b, int32_t net = NET_NONE) {
  find_or_create_bucket({0, layer, ordinal}, EL_TRACE, ap);
  add_trace_record(a.x, a.y, b.x, b.y);
  static_cast<TRACE_REC*>(current_element.record)->net = net_word_of(net);
}

// A clockwise arc about the centre from start to end, both absolute.
inline void arc(int layer, uint32_t ap, lPOINT centre, lPOINT start, lPOINT end) {
  lSEG seg;
  seg.x1 = start.x - centre.x, seg.y1 = start.y - centre.y;
  seg.x2 = end.x - centre.x, seg.y2 = end.y - centre.y;
  seg.cx = centre.x, seg.cy = centre.y;
  seg.fit_radius();
  seg.flags = SEG_ARC | SEG_NORMALIZED;
  seg.compute_quadrant_mask();
  ARC_WORDS w;
  set_arc_words(w, seg);
  find_or_create_bucket({0, layer, 1}, EL_ARC, ap);
  add_arc_record(w);
}

// A polygon record of outlines (outer first, then holes) in the level.
inline void polygon(int layer, int32_t ordinal, const std::vector<std::vector<lPOINT>>& outlines,
                    int32_t net = NET_NONE) {
  lPOLY* chain = nullptr;
  lPOLY** tail = &chain;
  for (const auto& o : outlines) {
    *tail = make_poly(o);
    tail = &(*tail)->next;
  }
  current_el_handle.layer = layer;
  current_el_handle.ordinal = ordinal;
  const int8_t saved_target = target_database;
  target_database = 0;
  add_polygon_element(new_polygroup(chain, net_word_of(net)), nullptr);
  target_database = saved_target;
}

// A text group at the front of level 1 of the layer; build() adds its strokes (the adders put them
// into the group while it runs).
template <class BUILD>
TEXT_BLOCK* text_group(int layer, uint32_t ap, const TEXT_SPEC& spec, BUILD build) {
  EL_BUCKET* b = push_new_bucket(target_sublayer(0, layer, 1), EL_GROUP, ap);
  auto* t = new TEXT_BLOCK;
  t->owner = b;
  t->spec = spec;
  b->block = t;
  override_sublayer = t;
  build();
  override_sublayer = nullptr;
  b->recompute_bbox();
  return t;
}

inline void mark(int layer) { layer_attrs[layer].cfg.state |= LAYER_MARKED; }

inline void unmark_all() {
  for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
}

}  // namespace writer_job

// The shared comma-locale scope under the name these tests have used.
using CommaLocaleScope = COMMA_LOCALE_SCOPE;

// The clock fixed at a moment whose local time is the same on every machine (the zone is UTC).
class FixedUtcClock {
 public:
  explicit FixedUtcClock(std::time_t when) : clock_(when) { tzset(); }

 private:
  struct ZONE_RESET {
    ~ZONE_RESET() { tzset(); }
  } zone_reset_;  // destroyed last, after the zone variable is back
  ENV_SCOPE zone_{"TZ", "UTC0"};
  FIXED_CLOCK_SCOPE clock_;
};
