/*
 * Checks both directions between drawn elements and the primitive list of a custom aperture:
 * building a shape from the elements around the crosshair, and placing a shape's primitives as
 * elements there. The fixture hooks the cursor functions to one crosshair variable, which serves
 * as the origin for both. Results are read back as short texts of primitives, contour boxes or
 * element lines. A refused build must leave the passed shape alone, so those cases compare it with
 * a copy. The frame, the walk aperture and the last error number are globals, reset between cases.
 */
#include "edit/custom_aperture_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "edit/dcode_lists.h"
#include "edit/tests/edit_test_support.h"
#include "geometry/traced_contours.h"
#include "model/poly_ops.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"

namespace {

// Both the cursor position the commands ask for and the place go_to_point writes to, so a test
// sets the origin by assigning it and can see whether a command moved it.
lPOINT crosshair;
lPOINT crosshair_at() { return crosshair; }
void move_crosshair(const lPOINT& p) { crosshair = p; }

class CustomApertureBuildTest : public EditTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the hooks assigned below are the ones in force during the
    // test.
    EditTest::SetUp();
    crosshair = {1000, 1000};
    model_hooks::cursor_position = crosshair_at;
    model_hooks::go_to_point = move_crosshair;
  }
  void TearDown() override {
    // Tests change these globals, and an expectation that ends a test early would skip any reset
    // in its body, so they are restored here.
    walk_aperture = nullptr;
    job_display.frame = JOB_DISPLAY_STATE{}.frame;
    last_error_number = 0;
    EditTest::TearDown();
  }
  // A round pad D10 (dark), a square trace D11 (dark) and a round pad D10 in a clear level.
  static void board() {
    // With the crosshair at (1000,1000) this pad lies at (4000,0) in the shape and the clear one
    // at (6000,0). The trace runs from -1000 to 1000, and half its width of 400 added at each end
    // gives the -1200 and 1200 expected of its primitive.
    add_pad(0, 1, 1, round_aperture(10, 1000), 5000, 1000);
    set_dcode_shape(11, shape(SHAPE_SQUARE, 400));
    add_trace(0, 1, 1, dcode_index(11), 0, 1000, 2000, 1000);
    add_pad(0, 1, 2, dcode_index(10), 7000, 1000);
  }
  // One line for each primitive: type number, + for paint or - for scratch, width, then both
  // points.
  static std::string text_of(const std::vector<PRIMITIVE>& prims) {
    std::ostringstream out;
    for (const PRIMITIVE& p : prims)
      out << int(p.type) << (p.polarity ? "+" : "-") << " w" << p.width << " " << p.x1 << "," << p.y1 << " " << p.x2
          << "," << p.y2 << "\n";
    return out.str();
  }
  static std::string element_lines() {
    std::string out;
    std::istringstream in(dump_job_for_test());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("EL ", 0) == 0) out += line + "\n";
    return out;
  }
};

TEST_F(CustomApertureBuildTest, ElementsBecomePrimitivesAboutTheCrosshair) {
  board();
  APERTURE_SHAPE built;
  ASSERT_TRUE(build_custom_from_elements(built, false));
  ASSERT_EQ(built.type, SHAPE_CUSTOM);
  EXPECT_EQ(custom_block_name(built.data), "<Screen>");
  EXPECT_EQ(built.data[4], 2) << "GerberX kind";
  // Dark levels first; the square trace's ends lie on the ends of its drawn rectangle.
  const std::vector<PRIMITIVE> prims = primitives_of(built.data);
  ASSERT_EQ(prims.size(), 3u) << text_of(prims);
  // The two dark primitives may come in either order and are sorted by type before comparing. The
  // third is checked in its place, because the clear level has to follow the dark ones.
  std::vector<PRIMITIVE> dark(prims.begin(), prims.begin() + 2);
  std::sort(dark.begin(), dark.end(), [](const PRIMITIVE& a, const PRIMITIVE& b) { return a.type < b.type; });
  EXPECT_EQ(text_of(dark),
            "1+ w1000 4000,0 0,0\n"
            "3+ w400 -1200,0 1200,0\n");
  EXPECT_EQ(text_of({prims[2]}), "1- w1000 6000,0 0,0\n") << "a clear level scratches";
  EXPECT_EQ(status_line_text, "Shape primitives: Paint=2 Scratch=1");
}

TEST_F(CustomApertureBuildTest, AutocenterMovesTheCrosshairToTheDataFirst) {
  add_pad(0, 1, 1, round_aperture(10, 1000), 10000, 20000);
  APERTURE_SHAPE built;
  // With the crosshair left at (1000,1000) the pad would be at (9000,19000) in the shape. Centring
  // first puts it at (0,0).
  ASSERT_TRUE(build_custom_from_elements(built, true));
  EXPECT_EQ(crosshair.x, 10000);
  EXPECT_EQ(crosshair.y, 20000);
  EXPECT_EQ(text_of(primitives_of(built.data)), "1+ w1000 0,0 0,0\n");
}

TEST_F(CustomApertureBuildTest, AVerticalSquareTraceReachesTheRectangleEnds) {
  set_dcode_shape(11, shape(SHAPE_SQUARE, 400));
  // Drawn downwards: relative to the crosshair y runs from 2000 to 0, and half the width of 400
  // extends this to 2200 and -200. The direction of drawing is kept.
  add_trace(0, 1, 1, dcode_index(11), 1000, 3000, 1000, 1000);
  APERTURE_SHAPE built;
  ASSERT_TRUE(build_custom_from_elements(built, false));
  EXPECT_EQ(text_of(primitives_of(built.data)), "3+ w400 0,2200 0,-200\n");
}

TEST_F(CustomApertureBuildTest, AnArcBecomesARoundEndedArcMovedByTheCrosshair) {
  find_or_create_bucket({0, 1, 1}, EL_ARC, round_aperture(10, 1000));
  // The start, end and centre each lose the crosshair's (1000,1000), so the radius of 1000 and the
  // direction are unchanged.
  add_arc_record(arc_words_from({3000, 1000}, {1000, 1000}, {2000, 1000}, true));
  APERTURE_SHAPE built;
  ASSERT_TRUE(build_custom_from_elements(built, false));
  const std::vector<PRIMITIVE> prims = primitives_of(built.data);
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0].type, PRIM_ARC_ROUND);
  EXPECT_EQ(prims[0].width, 1000);
  EXPECT_EQ(prims[0].arc, arc_words_from({2000, 0}, {0, 0}, {1000, 0}, true));
}

TEST_F(CustomApertureBuildTest, ErrorsLeaveTheShapeAsItWas) {
  struct CASE {
    const char* name;
    int error;
    // Runs after board(), so it adds its obstacle to a job that could otherwise be built.
    void (*arrange)();
  };
  // The first case works because board() draws with D10, the aperture named as the one being
  // built. The second adds a pad whose D12 has no shape, and the third moves the frame away from
  // all elements.
  const CASE cases[] = {
      {"an element drawn with the aperture being built", 82, [] { walk_aperture = aperture_by_dcode(10); }},
      {"an element whose aperture is undefined", 50,
       [] {
         set_dcode_shape(12, APERTURE_SHAPE(SHAPE_UNDEFINED, 0));
         add_pad(0, 1, 1, dcode_index(12), 3000, 1000);
       }},
      {"nothing inside the frame", 21,
       [] {
         job_display.frame = {100000, 100000, 200000, 200000};
       }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    board();
    c.arrange();
    // A circle of 777 matches nothing that board() draws, so a shape that was overwritten cannot
    // pass for the old one.
    const APERTURE_SHAPE before = custom_of({circle(777)});
    APERTURE_SHAPE edited = before;
    EXPECT_FALSE(build_custom_from_elements(edited, false));
    EXPECT_EQ(last_error_number, c.error);
    EXPECT_EQ(edited.type, SHAPE_CUSTOM);
    EXPECT_TRUE(primitive_lists_equal(edited.data, before.data));
    walk_aperture = nullptr;
    job_display.frame = JOB_DISPLAY_STATE{}.frame;
    last_error_number = 0;
    clear_database(true, false);
  }
}

TEST_F(CustomApertureBuildTest, EscapeDuringTheWalkLeavesTheShapeAsItWas) {
  board();
  const APERTURE_SHAPE before = custom_of({circle(777)});
  APERTURE_SHAPE edited = before;
  ESCAPE_AT_POLL port(1);
  platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
  EXPECT_FALSE(build_custom_from_elements(edited, false));
  // The port is a local object, so the earlier one has to be put back before this test ends.
  platform::set_cancel_port(saved);
  // Shows that the walk did ask for a cancel, so that the refusal is not just some other failure.
  EXPECT_GE(port.polls(), 1);
  EXPECT_TRUE(primitive_lists_equal(edited.data, before.data));
}

// Outlines drawn with a polygon pseudo-aperture (F, ID 11) on one layer, each square from its four
// sides. The outlines are traced by the edit engine's own walk over the layer being built.
void f_square(int layer, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // D11 must already have its polygon shape when this is called, as only its index is looked up
  // here.
  const uint32_t f = dcode_index(11);
  add_trace(0, layer, 1, f, x1, y1, x2, y1);
  add_trace(0, layer, 1, f, x2, y2, x2, y1);  // drawn against the ring's direction
  add_trace(0, layer, 1, f, x2, y2, x1, y2);
  // Also drawn against the ring, so two of the four sides have to be followed from their far end.
  add_trace(0, layer, 1, f, x1, y1, x1, y2);
}

// The contour primitives as "+" (paint) or "-" (scratch) with their boxes, sorted.
std::vector<std::string> contour_texts(const APERTURE_SHAPE& built) {
  std::vector<std::string> out;
  for (const PRIMITIVE& p : primitives_of(built.data)) {
    // Other primitives are skipped. The circle of 777 that a refused build leaves in place
    // therefore gives an empty list, which is what the case with the open chain alone expects.
    if (p.type != PRIM_CONTOURS) continue;
    lRECT box;
    bbox_of_polygroups(box, p.contours);
    std::ostringstream one;
    one << (p.polarity ? "+ " : "- ") << box.xmin << "," << box.ymin << " " << box.xmax << "," << box.ymax;
    out.push_back(one.str());
  }
  // As text "+" sorts before "-", so the expected lists name the painted contours first.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(CustomApertureBuildTest, FApertureOutlinesBecomeContoursAndAnOpenChainIsNamed) {
  struct CASE {
    const char* name;
    void (*draw)();
    std::vector<std::string> contours;
    const char* status;  // the result in the status line, or null for error 21
    bool open_chain;     // warning 4 names the chain's dead end
  };
  // Three sides of a square whose left side, from (7000,1000) back to (7000,0), is missing.
  const auto open_chain = [] {
    const uint32_t f = dcode_index(11);
    add_trace(0, 1, 1, f, 7000, 0, 8000, 0);
    add_trace(0, 1, 1, f, 8000, 0, 8000, 1000);
    add_trace(0, 1, 1, f, 8000, 1000, 7000, 1000);
  };
  // Nested outlines alternate between paint and scratch from the outside inwards. Two squares that
  // touch at (5000,1000) must stay two contours although four sides meet there. An open chain
  // alone leaves nothing to build and ends in error 21, while next to closed outlines it only adds
  // the warning.
  const CASE cases[] = {
      {"a square holding a square holding a square",
       [] {
         f_square(1, 0, 0, 3000, 3000);
         f_square(1, 500, 500, 2500, 2500);
         f_square(1, 1000, 1000, 2000, 2000);
       },
       {"+ 0,0 3000,3000", "+ 1000,1000 2000,2000", "- 500,500 2500,2500"},
       "Shape primitives: Paint=2 Scratch=1",
       false},
      {"two squares sharing a corner",
       [] {
         f_square(1, 4000, 0, 5000, 1000);
         f_square(1, 5000, 1000, 6000, 2000);
       },
       {"+ 4000,0 5000,1000", "+ 5000,1000 6000,2000"},
       "Shape primitives: Paint=2 Scratch=0",
       false},
      {"an open three-edge chain alone", open_chain, {}, nullptr, true},
      {"the three cases in one layer",
       [] {
         f_square(1, 0, 0, 3000, 3000);
         f_square(1, 500, 500, 2500, 2500);
         f_square(1, 1000, 1000, 2000, 2000);
         f_square(1, 4000, 0, 5000, 1000);
         f_square(1, 5000, 1000, 6000, 2000);
         const uint32_t f = dcode_index(11);
         add_trace(0, 1, 1, f, 7000, 0, 8000, 0);
         add_trace(0, 1, 1, f, 8000, 0, 8000, 1000);
         add_trace(0, 1, 1, f, 8000, 1000, 7000, 1000);
       },
       {"+ 0,0 3000,3000", "+ 1000,1000 2000,2000", "+ 4000,0 5000,1000", "+ 5000,1000 6000,2000",
        "- 500,500 2500,2500"},
       "Shape primitives: Paint=4 Scratch=1",
       true},
  };
  // In this mode the messages are looked for among the boxes the headless interface has recorded,
  // not in the status line.
  MESSAGES_MODE_SCOPE interactive{MESSAGES_INTERACTIVE};
  platform::HEADLESS_UI& ui = platform::headless_ui();
  // With the crosshair at the origin the contour boxes have the same coordinates as the drawn
  // squares.
  crosshair = {0, 0};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    set_dcode_shape(11, shape(SHAPE_POLYGON, 11));
    c.draw();
    // The range a command of another layer left behind: the tracing walks the layer it builds.
    shown_layer_range = {2, 2};
    const APERTURE_SHAPE before = custom_of({circle(777)});
    APERTURE_SHAPE edited = before;
    EXPECT_EQ(build_custom_from_elements(edited, false), c.status != nullptr);
    EXPECT_EQ(contour_texts(edited), c.contours);
    std::string boxes;
    for (const platform::RECORDED_BOX& box : ui.boxes()) boxes += box.text + "|";
    if (c.status) {
      EXPECT_NE(boxes.find(c.status), std::string::npos) << boxes;
    } else {
      EXPECT_TRUE(primitive_lists_equal(edited.data, before.data));
      EXPECT_NE(boxes.find("Nothing selected by frame"), std::string::npos) << boxes;
    }
    EXPECT_EQ(boxes.find("Open polygon found at ") != std::string::npos, c.open_chain) << boxes;
    EXPECT_EQ(shown_layer_range.first, 2);
    // The traced contours may not outlive the build, whether it succeeded or was refused.
    EXPECT_EQ(traced_contour_roots, nullptr);
    // Recorded boxes would otherwise add up, and the warning of one case would be found in the
    // next.
    ui.reset();
    last_error_number = 0;
    clear_database(true, false);
  }
}

// With every layer built, each layer's outlines come once, from that layer alone.
TEST_F(CustomApertureBuildTest, EveryLayerGivesItsOwnOutlinesOnce) {
  set_dcode_shape(11, shape(SHAPE_POLYGON, 11));
  f_square(1, 0, 0, 1000, 1000);
  f_square(2, 2000, 0, 3000, 1000);
  // The range covers both layers. If a layer's build also took in the other's outlines, the list
  // below would hold more than two contours and the paint count would exceed 2.
  selection_filter.all_layers = 1;
  shown_layer_range = {1, 2};
  crosshair = {0, 0};
  APERTURE_SHAPE built;
  ASSERT_TRUE(build_custom_from_elements(built, false));
  EXPECT_EQ(contour_texts(built), (std::vector<std::string>{"+ 0,0 1000,1000", "+ 2000,0 3000,1000"}));
  EXPECT_EQ(status_line_text, "Shape primitives: Paint=2 Scratch=0");
}

TEST_F(CustomApertureBuildTest, PrimitivesGoIntoTheLayerAtTheCrosshairAndUndoTakesThemBack) {
  add_pad(0, 3, 1, round_aperture(10, 1000), 0, 0);
  const std::string before = element_lines();
  // Two painted primitives and one scratched, in three shapes that differ from the round 1000
  // already in the job, hence three new D codes.
  const APERTURE_SHAPE custom = custom_of({circle(2000, 1, 500, 0), rect(3000, 1000, -1000, 0), circle(500, 0)});
  crosshair = {10000, 20000};

  EXPECT_EQ(make_primitives_in_layer(custom, 3), 3);
  EXPECT_EQ(selection_filter.layer, 3);
  // Three elements on layer 3 at the crosshair's (10000,20000), which the message prints as (0.01,
  // 0.02).
  EXPECT_EQ(status_line_text, "3 elements generated in layer 3 at (0.01, 0.02) 3 new D Codes created");
  // The paint primitives above the layer's own level, the scratch one in a clear level above them.
  EXPECT_EQ(ordinals(0, 3), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(records_of(0, EL_PAD, dcode_index(dcode_for_round(2000, 0))), 1);

  undo_last();
  // Only element lines are compared, so this does not tell whether the new D codes went away too.
  EXPECT_EQ(element_lines(), before);
}

TEST_F(CustomApertureBuildTest, AnArcPrimitiveKeepsItsRadiusAtTheCrosshair) {
  PRIMITIVE arc;
  arc.type = PRIM_ARC_ROUND;
  arc.width = 300;
  arc.arc = arc_words_from({1000, 0}, {-1000, 0}, {0, 0}, true);
  crosshair = {5000, 7000};
  EXPECT_EQ(make_primitives_in_layer(custom_of({arc}), 2), 1);
  const EL_BUCKET* bucket = element_dbs[0].layers[2].first->first;
  // Checked with ASSERT because the cast in the following statement is valid only for a bucket of
  // arcs. Layer 2 was empty before, so its first bucket is the one just made.
  ASSERT_EQ(bucket->type, EL_ARC);
  EXPECT_EQ(static_cast<const ARC_REC*>(bucket->first)->arc,
            arc_words_from({6000, 7000}, {4000, 7000}, {5000, 7000}, true));
}

}  // namespace
