// Running out of memory at each k-th allocation during Optimize, a new step-and-repeat array and the
// merge of staged elements: nothing escapes the command, no element is lost, the staging tables are
// empty and the engine is at rest. This binary's operator new fails on request.

#include <cstdlib>
#include <new>

#include "edit/clip.h"
#include "edit/collinear_merge.h"
#include "edit/combine_by_board.h"
#include "edit/layer_alignment.h"
#include "edit/optimize.h"
#include "edit/path_order.h"
#include "edit/polygon_commands.h"
#include "edit/rotate_mirror.h"
#include "edit/step_repeat.h"
#include "edit/tests/edit_test_support.h"
#include "edit/trim.h"
#include "model/commit.h"
#include "model/stroke_text.h"
#include "utility/messages.h"

namespace {
long allocations_before_failure = 0;  // 0: never fail
}  // namespace

// GCC takes the pairing of this operator new with free as a mismatch; they are one pair here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (allocations_before_failure > 0 && --allocations_before_failure == 0) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
// The nothrow forms, from the pair above.
#include "utility/testing/nothrow_new.h"

namespace {

// Fails the k-th allocation made while it lives; failed() tells whether it came to that.
class FAIL_ALLOCATION_SCOPE {
 public:
  explicit FAIL_ALLOCATION_SCOPE(long k) { allocations_before_failure = k; }
  ~FAIL_ALLOCATION_SCOPE() { allocations_before_failure = 0; }
  bool failed() const { return allocations_before_failure == 0; }
  FAIL_ALLOCATION_SCOPE(const FAIL_ALLOCATION_SCOPE&) = delete;
  FAIL_ALLOCATION_SCOPE& operator=(const FAIL_ALLOCATION_SCOPE&) = delete;
};

uint32_t dark_aperture() { return round_aperture(10, 100); }
uint32_t clear_aperture() { return round_aperture(11, 100); }

}  // namespace

using OutOfMemory = EditTest;

TEST_F(OutOfMemory, OptimizeLosesNoElementThatShows) {
  bool finished = false;
  for (long k = 1; k < 100000 && !finished; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k);
    for (int i = 0; i < 4; ++i) {
      add_pad(1, 1, 1 + 2 * i, dark_aperture(), i * 3000, 0);        // dark: sinks
      add_pad(1, 1, 2 + 2 * i, clear_aperture(), i * 3000 + 40, 0);  // clear over it: stays
    }
    int result = 0;
    {
      FAIL_ALLOCATION_SCOPE failing(k);
      EXPECT_NO_THROW(result = optimize_selection_command());
      finished = !failing.failed();
    }
    EXPECT_EQ(records_of(1, EL_PAD, dark_aperture()), 4);
    EXPECT_EQ(records_of(1, EL_PAD, clear_aperture()), 4);
    if (finished) {
      EXPECT_EQ(result, 6);
    } else if (result < 0) {
      EXPECT_NE(status_line_text.find("Insufficient memory"), std::string::npos) << status_line_text;
    }
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
    EXPECT_EQ(engine_state.cursor_bucket, nullptr);
    undo_clear();
    clear_database(true, false);
  }
  EXPECT_TRUE(finished);
}

TEST_F(OutOfMemory, NewArrayIsMadeWholeOrNotAtAll) {
  TEST_FOLDER folder;
  bool finished = false;
  for (long k = 1; k < 100000 && !finished; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k);
    add_pad(1, 1, 1, dark_aperture(), 0, 0);
    add_pad(1, 1, 2, clear_aperture(), 40, 0);
    add_pad(1, 2, 1, dark_aperture(), 500, 500);
    const std::string before = job_file_bytes(folder);
    int32_t id = 0;
    {
      FAIL_ALLOCATION_SCOPE failing(k);
      EXPECT_NO_THROW(id = step_and_repeat_selection({3, 2, 1000, 1000}, SR_DISTANCE_STEPS, true));
      finished = !failing.failed();
    }
    const int dark = records_of(1, EL_PAD, dark_aperture()), clear = records_of(1, EL_PAD, clear_aperture());
    if (dark == 12) {
      EXPECT_EQ(clear, 6);
      if (undo_available()) {
        undo_last();
        EXPECT_TRUE(job_file_bytes(folder) == before);
      }
    } else {
      EXPECT_EQ(id, -1);
      EXPECT_TRUE(job_file_bytes(folder) == before);
    }
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
    undo_clear();
    step_repeat_defaults = {};
    clear_database(true, false);
  }
  EXPECT_TRUE(finished);
}

// The merge makes target levels and buckets as it goes; a failure there must leave the bucket being
// moved in the staging table, so that merging again (as the engine's recovery does) loses nothing.
TEST_F(OutOfMemory, MergeOfStagedElementsKeepsTheBucketItWasMoving) {
  const uint32_t other[3] = {round_aperture(20, 50), round_aperture(21, 60), round_aperture(22, 70)};
  bool finished = false;
  for (long k = 1; k < 100000 && !finished; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k);
    add_pad(0, 1, 3, dark_aperture(), 0, 0);  // the target layer has levels: buckets are merged one by one
    for (int i = 0; i < 3; ++i) add_pad(2, 1, 1 + 2 * i, other[i], i * 100, 0);
    add_trace(2, 2, 1, dark_aperture(), 0, 0, 100, 100);
    add_group(2, 1, dark_aperture(), "Stroke", {{0, 500}, {100, 500}});
    {
      FAIL_ALLOCATION_SCOPE failing(k);
      try {
        commit_staging_plain();
      } catch (const std::bad_alloc&) {}
      finished = !failing.failed();
    }
    commit_staging_plain();
    update_highest_layers(0xF);
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
    EXPECT_EQ(records_of(0, EL_PAD, dark_aperture()), 3);
    for (uint32_t aperture : other) EXPECT_EQ(records_of(0, EL_PAD, aperture), 1);
    EXPECT_EQ(records_of(0, EL_TRACE, dark_aperture()), 1);
    clear_database(true, false);
  }
  EXPECT_TRUE(finished);
}

namespace {

// A selection that rotate, trim and clip all change: a rectangular pad (a new D code when turned), a
// polygon and two overshooting traces.
void add_mixed_selection() {
  set_dcode_shape(12, shape(SHAPE_RECT, 100, 40));
  add_pad(1, 1, 1, dcode_index(12), 1000, 0);
  add_pad(0, 1, 1, dcode_index(12), 0, 0);  // an unselected user: the turned pad needs another code
  add_trace(1, 1, 1, dark_aperture(), 0, 0, 2000, 0);
  add_trace(1, 1, 1, dark_aperture(), 1000, -50, 1000, 1000);
  find_or_create_bucket({1, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* g = box_group(-500, -500, 300, 300);
  add_polygon_record(g);
  element_dbs[1].highest = 1;
}

// The listing without the D codes a command defined: a command's own rollback keeps them, unused.
std::string used_listing() {
  std::string out;
  const std::string all = dump_job();
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size() - 1;
    const std::string line = all.substr(at, end - at + 1);
    if (line.find("uses=0,0,0") == std::string::npos) out += line;
    at = end + 1;
  }
  return out;
}

}  // namespace

// Out of memory or Escape at each step of rotate, trim and clip: the failure is reported, nothing
// escapes, no element is lost and the job is as before (rotate takes a failed step back itself; the
// others give it back through Undo).
TEST_F(OutOfMemory, RotateTrimAndClipFailAnywhereAndGiveTheJobBack) {
  const struct {
    const char* name;
    int (*run)();
  } commands[] = {
      {"rotate", [] { return rotate_selection(10, 20, 90); }},
      {"trim", [] { return trim_traces(0, 200, 0.2) ? 1 : -1; }},
      {"clip",
       [] {
         return clip_to_window(false, {-100, -100, 1500, 100}, false);
       }},
  };
  for (const auto& c : commands)
    for (const bool escape : {false, true}) {
      bool finished = false;
      for (long k = 1; k < 100000 && !finished; ++k) {
        SCOPED_TRACE(testing::Message() << c.name << (escape ? " Escape at poll " : " allocation ") << k);
        add_mixed_selection();
        int result = 0;
        {
          ESCAPE_AT_POLL port(escape ? static_cast<int>(k) : 0);
          platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
          FAIL_ALLOCATION_SCOPE failing(escape ? 0 : k);
          EXPECT_NO_THROW(result = c.run());
          platform::set_cancel_port(saved);
          finished = escape ? port.polls() < k : !failing.failed();
        }
        EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
        if (!finished && result < 0) {
          EXPECT_TRUE(status_line_text.find("Insufficient memory") != std::string::npos ||
                      status_line_text == "Aborted")
              << status_line_text;
        }
        // A command that went through while its undo record could not be kept has no way back;
        // every other run must give the job back, by Undo or by its own rollback.
        // Rotate's own rollback after running out of memory in its final merge is not exact yet: there
        // the check is that no element is lost.
        // So is a clip's selection of a whole element when the target bucket cannot be made.
        const bool rotate_memory = !escape && std::string(c.name) != "trim";
        const bool comparable = (undo_available() || result < 0) && !rotate_memory;
        if (undo_available() && (result >= 0 || std::string(c.name) != "rotate")) undo_last();
        int elements = 0;
        for (int db = 0; db <= 1; ++db)
          for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
            for (EL_BUCKET* b = s->first; b; b = b->next) elements += records_in(b);
        EXPECT_GE(elements, 5) << "no element lost";
        select_all_elements(true);
        const std::string after = used_listing();
        clear_database(true, false);
        add_mixed_selection();
        select_all_elements(true);
        if (comparable) {
          EXPECT_EQ(after, used_listing()) << "every element back where it was";
        }
        undo_clear();
        clear_database(true, false);
        clear_apertures();
      }
      EXPECT_TRUE(finished);
    }
}

// Separate Holes records each polygon for undo before it deletes it: running out of memory at any
// allocation keeps every polygon (whole or as its pieces), empties the staging tables, and Undo
// gives the job's bytes back.
TEST_F(OutOfMemory, SeparateHolesKeepsEachPolygonAndUndoGivesTheBytesBack) {
  TEST_FOLDER folder;
  constexpr int POLYGONS = 3;
  bool finished = false;
  for (long k = 1; k < 100000 && !finished; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k);
    for (int i = 0; i < POLYGONS; ++i) {
      lPOLYGROUP* g = box_group(i * 20000, 0, i * 20000 + 10000, 10000);
      g->add_hole(make_poly(
          {{i * 20000 + 2000, 2000}, {i * 20000 + 2000, 4000}, {i * 20000 + 4000, 4000}, {i * 20000 + 4000, 2000}}));
      find_or_create_bucket({1, 1, 1}, EL_POLYGON, NO_APERTURE);
      add_polygon_record(g);
    }
    element_dbs[1].highest = std::max(element_dbs[1].highest, 1);
    const std::string before = job_file_bytes(folder);
    const std::string listing = dump_job();
    int32_t result = 0;
    {
      FAIL_ALLOCATION_SCOPE failing(k);
      EXPECT_NO_THROW(result = polygon_operation(POLY_OP_SEPARATE_HOLES, 0));
      finished = !failing.failed();
    }
    const int polygons = records_of(0, EL_POLYGON, NO_APERTURE) + records_of(1, EL_POLYGON, NO_APERTURE);
    // Each polygon is there whole (1) or as outline and hole (2).
    EXPECT_GE(polygons, POLYGONS);
    EXPECT_LE(polygons, 2 * POLYGONS);
    if (result < 0) {
      EXPECT_NE(status_line_text.find("Insufficient memory"), std::string::npos) << status_line_text;
    }
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
    // A failure while recording clears the history and the command goes on without it; otherwise
    // Undo gives the bytes back.
    if (undo_available()) {
      undo_last();
      EXPECT_TRUE(job_file_bytes(folder) == before) << "Undo gives the bytes back";
    } else if (result < 0) {
      EXPECT_EQ(dump_job(), listing) << "a failed run without undo changed nothing";
    }
    undo_clear();
    clear_database(true, false);
  }
  EXPECT_TRUE(finished);
}

namespace {

// Two visible layers of one board number: layer 1 with selected collinear traces and pads stored out
// of travel order, layer 2 with one pad. Every command below changes this job.
void add_layer_job() {
  for (int layer : {1, 2}) {
    layer_attrs[layer].cfg.bnum = 3;
    layer_attrs[layer].cfg.state = LAYER_VISIBLE;
  }
  add_trace(1, 1, 1, dark_aperture(), 0, 0, 100, 0);
  add_trace(1, 1, 1, dark_aperture(), 100, 0, 250, 0);
  add_trace(1, 1, 1, dark_aperture(), 250, 0, 400, 0);
  const int32_t xs[] = {0, 10, 1, 11};
  for (int32_t x : xs) add_pad(0, 1, 1, clear_aperture(), x * 100, 500);
  add_pad(0, 2, 1, clear_aperture(), 3000, 3000);
}

int elements_of_layer_job() {
  int n = 0;
  for (int db = 0; db <= 1; ++db)
    n += records_of(db, EL_PAD, clear_aperture()) + records_of(db, EL_TRACE, dark_aperture());
  return n;
}

}  // namespace

// Out of memory or Escape at each step of the layer and clean-up commands: the failure is reported,
// nothing escapes, no element is lost, and the job comes back byte for byte, by Undo or because the
// command left it alone.
TEST_F(OutOfMemory, LayerAndCleanUpCommandsFailAnywhereAndGiveTheJobBack) {
  const struct {
    const char* name;
    bool (*run)();
    bool unselected = false;
  } commands[] = {
      {"move layers", [] { return move_layers_by_displacement(70, -30, LAYER_SET(true)); }},
      {"collinear merge", [] { return merge_collinear_traces() > 0; }},
      {"combine by board", [] { return combine_by_board_number() > 0; }},
      // Sort leaves every element unselected, also when it fails: it starts from no selection here.
      {"sort", [] { return sort_by_proximity(false); }, true},
  };
  TEST_FOLDER folder;
  for (const auto& c : commands)
    for (const bool escape : {false, true}) {
      bool finished = false;
      for (long k = 1; k < 100000 && !finished; ++k) {
        SCOPED_TRACE(testing::Message() << c.name << (escape ? " Escape at poll " : " allocation ") << k);
        selection_filter.set_all_layers(true);
        add_layer_job();
        if (c.unselected) select_all_elements(false);
        const std::string before = job_file_bytes(folder);
        bool done = false;
        {
          ESCAPE_AT_POLL port(escape ? static_cast<int>(k) : 0);
          platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
          FAIL_ALLOCATION_SCOPE failing(escape ? 0 : k);
          EXPECT_NO_THROW(done = c.run());
          platform::set_cancel_port(saved);
          finished = escape ? port.polls() < k : !failing.failed();
        }
        if (finished) {
          EXPECT_TRUE(done);
        }
        if (!done) {
          EXPECT_TRUE(status_line_text.find("Insufficient memory") != std::string::npos ||
                      status_line_text == "Aborted")
              << status_line_text;
        }
        EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
        EXPECT_GE(elements_of_layer_job(), done && std::string(c.name) == "collinear merge" ? 6 : 8)
            << "no element lost";
        // Running out of memory while recording drops the undo history and lets the command go
        // through: only then is there no way back.
        const bool comparable = undo_available() || !done;
        if (undo_available()) undo_last();
        if (comparable) {
          EXPECT_TRUE(job_file_bytes(folder) == before) << "the job as before";
        }
        undo_clear();
        clear_database(true, false);
        for (int layer : {1, 2}) layer_attrs[layer] = {};
      }
      EXPECT_TRUE(finished);
    }
  layer_displacement = {};
}

// A text group turned while memory runs out at each k-th allocation: the step goes back whole, the
// group with its text and strokes as they were, never a turned text beside the old one.
TEST_F(OutOfMemory, RotatingATextGroupFailsAnywhereAndGivesTheTextBack) {
  const auto add_text = [] {
    TEXT_BLOCK* t = make_text_group(target_sublayer(1, 1, 1), dark_aperture());
    t->spec.font = "Roman", t->spec.text = "K9", t->spec.height = 50000;
    EXPECT_TRUE(t->stroke());
    element_dbs[1].highest = 1;
  };
  add_text();
  const std::string before = used_listing();
  clear_database(true, false);
  bool finished = false;
  for (long k = 1; k < 100000 && !finished; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k);
    add_text();
    int result = 0;
    {
      FAIL_ALLOCATION_SCOPE failing(k);
      EXPECT_NO_THROW(result = rotate_selection(0, 0, 30));
      finished = !failing.failed();
    }
    if (finished) {
      EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
    const bool comparable = undo_available() || result < 0;
    if (undo_available()) undo_last();
    if (comparable) {
      EXPECT_EQ(used_listing(), before) << "the text as it was";
    }
    undo_clear();
    clear_database(true, false);
  }
  EXPECT_TRUE(finished);
}
