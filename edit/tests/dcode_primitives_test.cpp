/*
 * Checks how the primitives of a custom aperture become plain pads, traces and polygons. The first
 * tests feed single primitives to primitive_to_element and read the outcome from the staging
 * table; the later ones run the commands that replace whole pads and look at the loaded tables,
 * the counts, the status line and the undo. Tables 2 and 3 are the staging area and have to be
 * empty again after a command that fails. Lack of memory is brought about by replacing a model
 * hook, which the test has to put back itself.
 */
#include "edit/dcode_primitives.h"

#include <gtest/gtest.h>

#include <new>

#include "edit/dcode_batch.h"
#include "edit/tests/edit_test_support.h"
#include "model/dump.h"
#include "model/model_hooks.h"
#include "model/undo.h"
#include "utility/numbered_messages.h"

namespace {

class DcodePrimitivesTest : public EditTest {
 protected:
  void TearDown() override {
    dcode_batch_values = {};
    EditTest::TearDown();
  }
  // The elements a placer made, in the unselected staging table of layer 1.
  struct MADE {
    uint8_t type;
    int32_t ordinal;
    APERTURE_SHAPE shape;
    // Holds x and y for a pad, both ends for a trace and nothing for other types.
    std::vector<int32_t> coords;
  };
  static std::vector<MADE> made(int db = 2) {  // layer 1 of the table
    std::vector<MADE> out;
    for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        for (EL_REC* r = b->first; r; r = r->next) {
          // A polygon has no aperture, so its bucket's index must not be used to read the table;
          // it gets an empty shape.
          MADE m{b->type, s->ordinal, b->type == EL_POLYGON ? APERTURE_SHAPE() : apertures[b->aperture].shape, {}};
          if (b->type == EL_PAD) m.coords = {static_cast<PAD_REC*>(r)->x, static_cast<PAD_REC*>(r)->y};
          if (b->type == EL_TRACE) {
            const auto* t = static_cast<TRACE_REC*>(r);
            m.coords = {t->x1, t->y1, t->x2, t->y2};
          }
          out.push_back(m);
        }
    return out;
  }
  // The element lines of the dump (undo gives elements back; the D codes made stay defined).
  static std::string elements_of_dump() {
    std::string out;
    std::istringstream in(dump_job_for_test());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("EL ", 0) == 0) out += line + "\n";
    return out;
  }
};

TEST_F(DcodePrimitivesTest, EachPrimitiveBecomesItsElement) {
  struct CASE {
    const char* name;
    PRIMITIVE primitive;
    bool rounded_ends_ok;
    uint8_t type;
    APERTURE_SHAPE shape;
    std::vector<int32_t> coords;  // pad x, y or trace ends, moved by the pad at (1000, 2000)
  };
  const CASE cases[] = {
      {"circle", circle(300, 1, 10, 20), false, EL_PAD, shape(SHAPE_ROUND, 300), {1010, 2020}},
      {"square rectangle", rect(400, 400, -5, 5), false, EL_PAD, shape(SHAPE_SQUARE, 400), {995, 2005}},
      {"round line",
       line(PRIM_LINE_ROUND, 50, 0, 0, 100, 0),
       false,
       EL_TRACE,
       shape(SHAPE_ROUND, 50),
       {1000, 2000, 1100, 2000}},
      {"round line of one point",
       line(PRIM_LINE_ROUND, 50, 7, 7, 7, 7),
       false,
       EL_PAD,
       shape(SHAPE_ROUND, 50),
       {1007, 2007}},
      {"square line longer than wide: ends pulled in",
       line(PRIM_LINE_SQUARE, 100, 0, 0, 1000, 0),
       false,
       EL_TRACE,
       shape(SHAPE_SQUARE, 100),
       {1050, 2000, 1950, 2000}},
      {"square line as long as wide: a pad",
       line(PRIM_LINE_SQUARE, 100, 0, 0, 0, 100),
       false,
       EL_PAD,
       shape(SHAPE_SQUARE, 100),
       {1000, 2050}},
      {"square line wider than long: across",
       line(PRIM_LINE_SQUARE, 1000, 0, 0, 100, 0),
       false,
       EL_TRACE,
       shape(SHAPE_SQUARE, 100),
       {1050, 1550, 1050, 2450}},
      {"oblique square line, rounded ends ok",
       line(PRIM_LINE_SQUARE, 100, 0, 0, 300, 400),
       true,
       EL_TRACE,
       shape(SHAPE_ROUND, 100),
       {1000, 2000, 1300, 2400}},
      {"oblique square line: four corners",
       line(PRIM_LINE_SQUARE, 100, 0, 0, 300, 400),
       false,
       EL_POLYGON,
       APERTURE_SHAPE(),
       {}},
      {"polygon", polygon({{0, 0}, {100, 0}, {0, 100}}), false, EL_POLYGON, APERTURE_SHAPE(), {}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    PRIMITIVE_COUNTS counts;
    PRIMITIVE_PLACER placer;
    placer.offset = {1000, 2000};
    placer.rounded_ends_ok = c.rounded_ends_ok;
    placer.counts = &counts;
    ASSERT_TRUE(primitive_to_element(c.primitive, placer));
    const std::vector<MADE> m = made();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].type, c.type);
    EXPECT_EQ(m[0].ordinal, 1);
    if (c.type != EL_POLYGON) {
      EXPECT_TRUE(shapes_equal(m[0].shape, c.shape, 0)) << m[0].shape.description();
      EXPECT_EQ(m[0].coords, c.coords);
    }
    EXPECT_EQ(counts.elements_created, 1);
    clear_database(true, false);
  }
}

TEST_F(DcodePrimitivesTest, ScratchGoesClearAndAClearPadSwapsThePolarities) {
  for (bool pad_in_clear : {false, true}) {
    SCOPED_TRACE(pad_in_clear);
    PRIMITIVE_PLACER placer;
    // With two levels present the next dark one is 3 and the next clear one 4. In a clear pad the
    // paint must be clear and goes to 4, which puts the scratch on 5, dark again.
    placer.base_ordinal = placer.top_ordinal = 2;  // the layer holds levels 1 and 2
    placer.pad_in_clear = pad_in_clear;
    ASSERT_TRUE(primitive_to_element(circle(300), placer));
    ASSERT_TRUE(primitive_to_element(circle(200), placer));
    ASSERT_TRUE(primitive_to_element(circle(100, 0), placer));
    const std::vector<MADE> m = made();
    std::vector<int32_t> levels;
    for (const MADE& e : m) levels.push_back(e.ordinal);
    std::sort(levels.begin(), levels.end());
    // Paint twice on one dark level, the scratch on the clear level above; swapped in a clear pad.
    EXPECT_EQ(levels, pad_in_clear ? (std::vector<int32_t>{4, 4, 5}) : (std::vector<int32_t>{3, 3, 4}));
    clear_database(true, false);
  }
}

TEST_F(DcodePrimitivesTest, ReplaceWithPrimitivesOverTwoDcodesAndUndo) {
  set_dcode_shape(10, custom_of({circle(2000, 1, 500, 0), rect(3000, 1000, -1000, 0)}));
  set_dcode_shape(11, custom_of({circle(4000), circle(1000, 0)}));  // scratches: replaced by its outline
  add_pad(0, 1, 1, dcode_index(10), 0, 0);
  add_pad(0, 1, 1, dcode_index(10), 10000, 0);
  add_pad(0, 1, 1, dcode_index(11), 20000, 0);
  const std::string before = elements_of_dump();

  PRIMITIVE_COUNTS counts;
  // D10 has no scratch, so its two pads give two elements each; D11's pad gives one outline: 2 * 2
  // + 1 = 5. The new D codes are the round 2000 and the 3000 by 1000 rectangle.
  ASSERT_TRUE(replace_pads_with_primitives({10, 11}, counts));
  EXPECT_EQ(counts.pads_replaced, 3);
  EXPECT_EQ(counts.elements_created, 5);
  EXPECT_EQ(counts.new_dcodes, 2);
  EXPECT_EQ(status_line_text, "3 pads replaced with 5 elements 2 new D Codes created");
  EXPECT_EQ(records_of(0, EL_PAD, dcode_index(10)), 0);
  EXPECT_EQ(records_of(0, EL_PAD, dcode_index(11)), 0);
  const uint32_t round = dcode_index(dcode_for_round(2000, 0));
  EXPECT_EQ(records_of(0, EL_PAD, round), 2);
  // Each pad's circle sits at the pad moved by the circle's centre.
  std::vector<int32_t> xs;
  for (const MADE& e : made(0))
    if (e.type == EL_PAD && shapes_equal(e.shape, shape(SHAPE_ROUND, 2000), 0)) xs.push_back(e.coords[0]);
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<int32_t>{500, 10500}));
  EXPECT_EQ(records_of(0, EL_POLYGON, NO_APERTURE), 1);

  // A single undo takes back the replacement of both D codes, since the command is one step.
  undo_last();
  EXPECT_EQ(elements_of_dump(), before);
}

// Fails the k-th aperture lookup of an explosion as if memory ran out there.
int lookups_before_failure = 0;
// Holds the real hook while the failing one is installed; it must be set first, since
// failing_dcode_hint calls it for the lookups that succeed.
int32_t (*working_dcode_hint)() = nullptr;
int32_t failing_dcode_hint() {
  // With 3 the first two calls reach the real hook and the third throws; later calls take the
  // counter below 0 and succeed again.
  if (--lookups_before_failure == 0) throw std::bad_alloc();
  return working_dcode_hint();
}

TEST_F(DcodePrimitivesTest, RunningOutOfMemoryInAPadLeavesItsDcodeAsItWas) {
  struct CASE {
    const char* name;
    std::vector<int32_t> dcodes;
    int failing_lookup;  // D10's pads look up two apertures each
    int pads_left_of_10, pads_left_of_11;
  };
  // In the first case D10 fails at its first pad and D11 is not replaced. In the second D11
  // becomes an outline without a lookup, D10's first pad uses lookups 1 and 2, and lookup 3 fails
  // in its second pad; both pads of D10 stay all the same.
  const CASE cases[] = {
      {"first pad of D10", {10, 11}, 1, 2, 1},
      {"second pad of D10, after D11 was replaced", {11, 10}, 3, 2, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    set_dcode_shape(10, custom_of({circle(2000, 1, 500, 0), rect(3000, 1000, -1000, 0)}));
    set_dcode_shape(11, custom_of({circle(4000), circle(1000, 0)}));  // replaced by its outline
    add_pad(0, 1, 1, dcode_index(10), 0, 0);
    add_pad(1, 1, 1, dcode_index(10), 10000, 0);
    add_pad(0, 1, 1, dcode_index(11), 20000, 0);
    const std::string before = elements_of_dump();

    lookups_before_failure = c.failing_lookup;
    working_dcode_hint = model_hooks::insert_dcode_hint;
    model_hooks::insert_dcode_hint = failing_dcode_hint;
    PRIMITIVE_COUNTS counts;
    bool replaced = true;
    EXPECT_NO_THROW(replaced = replace_pads_with_primitives(c.dcodes, counts));
    // Put back right after the call, so that the lookups below and other tests do not run into the
    // failing hook.
    model_hooks::insert_dcode_hint = working_dcode_hint;

    EXPECT_FALSE(replaced);
    EXPECT_EQ(status_line_text, "Error 43: Insufficient memory");
    EXPECT_FALSE(undo_history.group_open);
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
    EXPECT_EQ(records_of(0, EL_PAD, dcode_index(10)) + records_of(1, EL_PAD, dcode_index(10)), c.pads_left_of_10);
    EXPECT_EQ(records_of(0, EL_PAD, dcode_index(11)), c.pads_left_of_11);
    // Nothing half made: D10's primitives appear nowhere, D11's outline only where its pad went.
    EXPECT_EQ(records_of(0, EL_PAD, dcode_index(dcode_for_round(2000, 0))), 0);
    EXPECT_EQ(records_of(0, EL_POLYGON, NO_APERTURE), 1 - c.pads_left_of_11);

    undo_last();
    EXPECT_EQ(elements_of_dump(), before);
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(DcodePrimitivesTest, SelectedMtypePadsAreReplacedAndLeftUnselected) {
  set_dcode_shape(10, custom_of({circle(2000), circle(1000, 1, 3000, 0)}));
  set_dcode_shape(11, shape(SHAPE_ROUND, 500));
  add_pad(1, 1, 1, dcode_index(10), 0, 0);
  add_pad(1, 1, 1, dcode_index(11), 9000, 0);  // a standard pad stays selected
  add_pad(0, 1, 1, dcode_index(10), 5000, 0);  // not selected: stays
  // One pad is reported although two are selected: D11 is a plain round, which has nothing to
  // break up.
  EXPECT_EQ(replace_selected_mtype_pads(), 1);
  EXPECT_EQ(status_line_text, "One pad replaced with primitives");
  EXPECT_EQ(records_of(1, EL_PAD, dcode_index(10)), 0);
  EXPECT_EQ(records_of(1, EL_PAD, dcode_index(11)), 1);
  EXPECT_EQ(records_of(0, EL_PAD, dcode_index(10)), 1);
  EXPECT_EQ(records_of(0, EL_PAD, dcode_index(dcode_for_round(2000, 0))), 1);

  undo_clear();
  clear_database(true, false);
  set_dcode_shape(11, shape(SHAPE_ROUND, 500));
  add_pad(1, 1, 1, dcode_index(11), 0, 0);
  EXPECT_EQ(replace_selected_mtype_pads(), 0);
  EXPECT_EQ(status_line_text, "There are NO visible M-type pads in selection");

  // Running out of memory in the second pad leaves both selected pads and nothing half made.
  undo_clear();
  clear_database(true, false);
  set_dcode_shape(10, custom_of({circle(2000), circle(1000, 1, 3000, 0)}));
  add_pad(1, 1, 1, dcode_index(10), 0, 0);
  add_pad(1, 1, 1, dcode_index(10), 10000, 0);
  const std::string before = elements_of_dump();
  // Both circles of a pad look up an aperture, so the third lookup belongs to the second pad, when
  // the first one has already been worked through.
  lookups_before_failure = 3;
  working_dcode_hint = model_hooks::insert_dcode_hint;
  model_hooks::insert_dcode_hint = failing_dcode_hint;
  int replaced = -1;
  EXPECT_NO_THROW(replaced = replace_selected_mtype_pads());
  model_hooks::insert_dcode_hint = working_dcode_hint;
  // The result is 0 rather than 1: here the selection is handled as a whole, whereas the command
  // by D code keeps the D codes finished before the failure.
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(status_line_text, "Error 43: Insufficient memory");
  EXPECT_FALSE(undo_history.group_open);
  EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
  EXPECT_EQ(elements_of_dump(), before);
  undo_clear();
}

}  // namespace
