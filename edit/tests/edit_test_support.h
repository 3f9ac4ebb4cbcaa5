#pragma once
// Shared pieces of the edit tests: a fixture with the engine installed and the job, the undo history
// and the hooks back at rest afterwards, builders of selected elements and groups, and the job file's
// bytes for comparisons before and after an edit.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "edit/edit_engine.h"
#include "geometry/polygon_group.h"
#include "model/el_handle.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"
#include "model/text_block.h"
#include "model/undo.h"
#include "platform/cancel_port.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/testing/test_files.h"

// Answers Escape at the k-th poll.
class ESCAPE_AT_POLL : public platform::CANCEL_PORT {
 public:
  explicit ESCAPE_AT_POLL(int k) : k_(k) {}
  bool escape_pressed() override { return ++polls_ == k_; }
  void request_cancel() override {}
  int polls() const { return polls_; }

 private:
  int k_;
  int polls_ = 0;
};

class EditTest : public JobTest {
 protected:
  // Messages go to the status line, as in camtool.
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
  void SetUp() override { install_edit_engine(); }
  void TearDown() override {
    undo_clear();
    shown_layer_range = {};
    selection_filter.restore_defaults();
    hooks::reset_all();
    model_hooks::reset_all();
    JobTest::TearDown();
  }
};

// A group bucket (a text in the font) with pads at the points, on level 1 of the layer.
inline TEXT_BLOCK* add_group(int db, int layer, uint32_t aperture, const char* font,
                             std::initializer_list<lPOINT> pads) {
  SUBLAYER* s = element_dbs[db].layers[layer].sublayer_for_ordinal(1);
  if (layer > element_dbs[db].highest) element_dbs[db].highest = layer;
  EL_BUCKET* g = push_new_bucket(s, EL_GROUP, aperture);
  auto* t = new TEXT_BLOCK;
  t->owner = g;
  t->spec.text = "AB";
  t->spec.font = font;
  g->block = t;
  override_sublayer = t;
  for (const lPOINT& p : pads) add_pad(db, layer, 1, aperture, p.x, p.y);
  override_sublayer = nullptr;
  return t;
}

// The job as a job file writes it (every layer, nets and blocks kept). The window's view, which a save
// from the window also records, is left as it was: clicks move the crosshair, not the job.
inline std::string job_file_bytes(const TEST_FOLDER& folder) {
  const std::string path = folder / "job.bin";
  struct VIEW_LEFT_OUT {
    void (*const live)() = model_hooks::store_view_window;
    VIEW_LEFT_OUT() {
      model_hooks::store_view_window = [] {};
    }
    ~VIEW_LEFT_OUT() { model_hooks::store_view_window = live; }
  } view_left_out;
  EXPECT_TRUE(save_job_file(path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int records_in_list(const BUCKET_HEAD* head, uint8_t type, uint32_t aperture) {
  int n = 0;
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) n += records_in_list(b->block, type, aperture);
    else if (b->type == type && b->aperture == aperture) n += records_in(b);
  }
  return n;
}

// Records of one type and aperture in one table, over every layer and level, groups included.
inline int records_of(int db, uint8_t type, uint32_t aperture) {
  int n = 0;
  for (int l = 1; l <= MAX_LAYER; ++l)
    for (SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next) n += records_in_list(s, type, aperture);
  return n;
}

// The area of the polygons of one table's layer (every layer for layer 0), each group measured alone.
inline double polygon_area(int db, int layer = 0) {
  double area = 0;
  for (int l = layer ? layer : 1; l <= (layer ? layer : MAX_LAYER); ++l)
    for (SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_POLYGON)
          for (EL_REC* r = b->first; r; r = r->next) {
            POLYGROUP_LIST one;
            one.init_from_group_copy(static_cast<POLY_REC*>(r)->group);
            area += std::fabs(one.area());
          }
  return area;
}

// An arc record measured with atan2 apart from the record's own code. A record holds its arc
// clockwise from its first end to its second (the reversed bit says it is travelled the other way):
// the sweep in degrees (360 for a full circle), the clockwise turn from the first end to the given
// point (below the sweep when the arc passes it), how far the point lies off the circle, and the
// end the arc is travelled from.
struct ARC_WALK {
  double sweep = 0, to_point = 0, off_circle = 0;
  lPOINT travel_start;
};
inline ARC_WALK walk_arc(const ARC_WORDS& a, const lPOINT& p) {
  int32_t ends[4];
  arc_abs_ends(a, ends);
  const auto angle = [&](double x, double y) { return std::atan2(y - a.cy, x - a.cx) * 180 / M_PI; };
  const auto clockwise_turn = [&](double to) {
    double d = angle(ends[0], ends[1]) - to;
    while (d < 0) d += 360;
    while (d >= 360) d -= 360;
    return d;
  };
  ARC_WALK w;
  w.sweep = (a.quadrants & 31) == 31 ? 360 : clockwise_turn(angle(ends[2], ends[3]));
  w.to_point = clockwise_turn(angle(p.x, p.y));
  w.off_circle = std::fabs(std::hypot(static_cast<double>(p.x) - a.cx, static_cast<double>(p.y) - a.cy) - a.radius);
  w.travel_start = (a.quadrants & QUAD_REVERSED) ? lPOINT{ends[2], ends[3]} : lPOINT{ends[0], ends[1]};
  return w;
}
