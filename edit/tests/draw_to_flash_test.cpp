// Drawn pads picked at the cursor become single flashes of the drawn shape, and undo brings the drawing
// back.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit/draw_to_flash.h"
#include "edit/tests/edit_test_support.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/picking.h"

namespace {

// Holds copied values, so it stays usable after an undo has removed the records it was read from.
struct FLASH {
  int32_t ordinal;
  uint32_t aperture;
  lPOINT at;
};

// Every element of layer 1 in the unselected database: the pads as flashes, a count of the others.
std::vector<FLASH> flashes_of_layer_1(int& others) {
  std::vector<FLASH> out;
  others = 0;
  for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next) {
        if (b->type != EL_PAD) {
          ++others;
          continue;
        }
        const auto* pad = static_cast<const PAD_REC*>(r);
        // The aperture belongs to the bucket and is shared by its records; only the position comes
        // from the pad itself.
        out.push_back({s->ordinal, b->aperture, {pad->x, pad->y}});
      }
  return out;
}

void add_polygon(int32_t ordinal, lPOLYGROUP* group) {
  // This must come first: add_polygon_record() is told no layer or level, so the bucket chosen
  // here decides where the polygon goes.
  find_or_create_bucket({0, 1, ordinal}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(group);
  // Set by hand after the direct insert. It stays 1 for ordinal 2 as well, so it does not follow
  // the polarity level.
  element_dbs[0].highest = 1;
}

// Kept outside the fixture because the hook's lambda captures nothing and reads the position when
// it is called.
lPOINT cursor;

class DrawToFlash : public EditTest {
 protected:
  static void pick_at(int32_t x, int32_t y) {
    cursor = {x, y};
    model_hooks::cursor_position = [] { return cursor; };
  }
};

TEST_F(DrawToFlash, EachDrawnPadBecomesOneFlashOfItsShapeAndUndoBringsTheDrawingBack) {
  struct CASE {
    const char* what;
    std::function<void()> draw;
    lPOINT pick;
    int32_t ordinal;
    APERTURE_SHAPE expected;  // a custom aperture: only its type is compared
    lPOINT at;
  };
  // The rectangle spans 13000 - 7000 = 6000 by 11000 - 9000 = 2000 and is picked on its left edge.
  // The stroke is 40000 long, and its round ends add 5000 each, giving 50000 by 10000 centred at
  // 20000. The triangle's flash sits at 3000, 3000, the middle of its bounding box.
  const CASE cases[] = {
      {"a region drawn as a rectangle",
       [] { add_polygon(1, box_group(7000, 9000, 13000, 11000)); },
       {7000, 10000},
       1,
       shape(SHAPE_RECT, 6000, 2000),
       {10000, 10000}},
      {"a square region on a scratch level",
       [] { add_polygon(2, box_group(-2000, -2000, 2000, 2000)); },
       {0, 0},
       2,
       shape(SHAPE_SQUARE, 4000),
       {0, 0}},
      {"a round region",
       [] { add_polygon(1, make_polygroup(new lPOLY(5000, 5000, 1500))); },
       {5000, 5000},
       1,
       shape(SHAPE_ROUND, 1500),
       {5000, 5000}},
      {"a short stroke: an obround pad",
       [] {
         add_trace(0, 1, 1, round_aperture(21, 10000), 0, 0, 40000, 0);
         element_dbs[0].highest = 1;
       },
       {20000, 0},
       1,
       shape(SHAPE_OBROUND, 50000, 10000),
       {20000, 0}},
      {"a triangle: a custom aperture of the outline",
       [] {
         add_polygon(1, make_polygroup(make_poly({{0, 0}, {6000, 0}, {3000, 6000}})));
       },
       {3000, 2000},
       1,
       shape(SHAPE_CUSTOM, 0),
       {3000, 3000}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    c.draw();
    pick_at(c.pick.x, c.pick.y);
    ASSERT_TRUE(flash_drawn_pad_at_cursor()) << status_line_text;
    int others = 0;
    const std::vector<FLASH> flashes = flashes_of_layer_1(others);
    EXPECT_EQ(others, 0) << "the drawing is gone";
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_EQ(flashes[0].ordinal, c.ordinal) << "the flash keeps the drawing's polarity level";
    EXPECT_EQ(flashes[0].at, c.at);
    const APERTURE_SHAPE& made = apertures[flashes[0].aperture].shape;
    EXPECT_EQ(made.type, c.expected.type);
    // A custom aperture keeps its outline in its data, so the block name is checked instead of two
    // sizes.
    if (c.expected.type != SHAPE_CUSTOM) {
      EXPECT_EQ(made.first_size, c.expected.first_size);
      EXPECT_EQ(made.second_size, c.expected.second_size);
    } else {
      EXPECT_EQ(custom_block_name(made.data), "<Drawn>");
    }
    // One undo must take back the whole conversion, both the new flash and the removed drawing.
    undo_last();
    // D codes the conversion made may stay, unused.
    flashes_of_layer_1(others);
    EXPECT_EQ(others, 1);
    EXPECT_TRUE(flashes_of_layer_1(others).empty());
    // Each case expects exactly one flash on the layer, so nothing may be left over from the one
    // before.
    clear_database(true, false);
  }
}

TEST_F(DrawToFlash, AFlashOrNothingAtTheCursorIsRefusedAndLeavesTheJob) {
  pick_at(0, 0);
  EXPECT_FALSE(flash_drawn_pad_at_cursor()) << "an empty job";
  EXPECT_EQ(status_line_text, "You need to pick a drawn pad");
  // A pad that is already a flash lies right under the cursor, and it must be refused just like an
  // empty spot.
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  element_dbs[0].highest = 1;
  const std::string before = dump_job();
  // Emptied so that the second refusal has to set the message itself; the text of the first would
  // pass otherwise.
  status_line_text.clear();
  EXPECT_FALSE(flash_drawn_pad_at_cursor());
  EXPECT_EQ(status_line_text, "You need to pick a drawn pad");
  EXPECT_EQ(dump_job(), before);
  // A refused pick must not leave an empty undo step either.
  EXPECT_FALSE(undo_available());
}

}  // namespace
