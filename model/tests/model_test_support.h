#pragma once
// Shared helpers of the job-model tests: a fixture that brings the job back to a new inch job after
// every test, and small builders of apertures and elements.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/units.h"

class JobTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_unit_globals(UNIT_INCH);
    display_unit = UNIT_INCH;
    conversion_factor = 1.0;
    // A units switch converts the settings block's lengths too; the cleared job then takes the
    // default frame of the defaults.
    settings_block.reset_defaults();
    clear_database(true, false);
  }
};

// A standard shape with both sizes.
inline APERTURE_SHAPE shape(uint8_t type, int32_t first, int32_t second = 0) {
  APERTURE_SHAPE s(type, first);
  s.second_size = second;
  return s;
}

// Primitive records of custom apertures; polarity 1 paints, 0 scratches.
inline PRIMITIVE circle(int32_t diameter, uint8_t polarity = 1, int32_t x = 0, int32_t y = 0) {
  PRIMITIVE p;
  p.polarity = polarity, p.type = PRIM_CIRCLE, p.width = diameter, p.x1 = x, p.y1 = y;
  return p;
}
inline PRIMITIVE line(uint8_t type, int32_t width, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      uint8_t polarity = 1) {
  PRIMITIVE p;
  p.polarity = polarity, p.type = type, p.width = width, p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
  return p;
}
inline PRIMITIVE rect(int32_t width, int32_t height, int32_t x = 0, int32_t y = 0, uint8_t polarity = 1) {
  PRIMITIVE p;
  p.polarity = polarity, p.type = PRIM_RECT, p.width = width, p.height = height, p.x1 = x, p.y1 = y;
  return p;
}
inline PRIMITIVE polygon(std::vector<lPOINT> points, uint8_t polarity = 1, uint8_t type = PRIM_POLYGON) {
  PRIMITIVE p;
  p.polarity = polarity, p.type = type, p.points = std::move(points);
  return p;
}
inline PRIMITIVE ring(int32_t outer, int32_t inner) {
  PRIMITIVE p;
  p.type = PRIM_RING, p.width = outer, p.height = inner;
  return p;
}

// The data block of a custom aperture with these records.
inline std::vector<uint8_t> block_of(const std::vector<PRIMITIVE>& prims, const char* name = "T") {
  PRIM_LIST_BUILDER b(name, 2);
  for (const PRIMITIVE& p : prims) b.append(p);
  return b.finish();
}
// A custom aperture of these records.
inline APERTURE_SHAPE custom_of(const std::vector<PRIMITIVE>& prims) {
  PRIM_LIST_BUILDER b("T", 2);
  for (const PRIMITIVE& p : prims) b.append(p);
  APERTURE_SHAPE s;
  EXPECT_TRUE(set_custom_from_builder(b, s));
  return s;
}

// The aperture index of D<dcode>, made round with the size when needed.
inline uint32_t round_aperture(int32_t dcode, int32_t size) {
  set_dcode_shape(dcode, APERTURE_SHAPE(SHAPE_ROUND, size));
  return dcode_index(dcode);
}

inline void add_pad(int db, int layer, int32_t ordinal, uint32_t aperture, int32_t x, int32_t y) {
  find_or_create_bucket({db, layer, ordinal}, EL_PAD, aperture);
  add_pad_record(x, y);
}

// A pad on layer 1 of the database carrying the properties ("Ref=A", "Width=5", ...) in the order given.
inline PAD_REC* add_pad_with_properties(int db, std::initializer_list<const char*> props, int32_t x) {
  add_pad(db, 1, 1, round_aperture(10, 100), x, 0);
  auto* pad = static_cast<PAD_REC*>(current_element.record);
  // Each token goes in front of the list: in reverse, the list keeps the order given.
  std::vector<const char*> tokens(props);
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
    EXPECT_TRUE(set_property_from_token(pad->props, *it, true)) << *it;
  update_highest_layers(0x3);
  return pad;
}

// The properties as "name=value" texts joined with "; ".
inline std::string property_texts(const CUST_PROP* list) {
  std::string out, one;
  for (; list; list = list->next) out += (out.empty() ? "" : "; ") + list->value_text(one, false);
  return out;
}

inline void add_trace(int db, int layer, int32_t ordinal, uint32_t aperture, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2) {
  find_or_create_bucket({db, layer, ordinal}, EL_TRACE, aperture);
  add_trace_record(x1, y1, x2, y2);
}

inline lPOLYGROUP* box_group(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return make_polygroup(make_poly({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}));
}

// The ordinals of a layer's levels in one database.
inline std::vector<int32_t> ordinals(int db, int layer) {
  std::vector<int32_t> out;
  for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next) out.push_back(s->ordinal);
  return out;
}

inline int records_in(const EL_BUCKET* b) {
  int n = 0;
  for (const EL_REC* r = b->first; r; r = r->next) ++n;
  return n;
}

inline std::string dump_job_for_test() { return dump_job(); }
