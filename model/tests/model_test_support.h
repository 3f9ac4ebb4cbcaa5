#pragma once
// Shared helpers of the job-model tests: a fixture that brings the job back to a new inch job after
// every test, and small builders of apertures and elements.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/units.h"

class JobTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_unit_globals(UNIT_INCH);
    display_unit = UNIT_INCH;
    conversion_factor = 1.0;
    clear_length_settings();
    clear_database(true, false);
  }
};

// The aperture index of D<dcode>, made round with the size when needed.
inline uint32_t round_aperture(int32_t dcode, int32_t size) {
  set_dcode_shape(dcode, APERTURE_SHAPE(SHAPE_ROUND, size));
  return dcode_index(dcode);
}

inline void add_pad(int db, int layer, int32_t ordinal, uint32_t aperture, int32_t x, int32_t y) {
  find_or_create_bucket({db, layer, ordinal}, EL_PAD, aperture);
  add_pad_record(x, y);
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
