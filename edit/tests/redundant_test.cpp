// Redundant elements: covered pads and traces become the selection, never across polarity levels, of
// two identical elements exactly one; a cancel loses nothing.

#include "edit/redundant.h"

#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "utility/messages.h"

namespace {

// Gives the index in the aperture table, not the D code number, because add_pad takes the index.
uint32_t square_aperture(int32_t dcode, int32_t size) {
  set_dcode_shape(dcode, APERTURE_SHAPE(SHAPE_SQUARE, size));
  return dcode_index(dcode);
}

// Walks every level and bucket of layers 1 to MAX_LAYER, so a record counts wherever it sits in
// the table.
int count_in(int db) {
  int n = 0;
  for (int l = 1; l <= MAX_LAYER; ++l)
    for (SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next) n += records_in(b);
  return n;
}

}  // namespace

using Redundant = EditTest;

TEST_F(Redundant, CoveredElementsBecomeTheSelection) {
  struct CASE {
    const char* name;
    void (*build)();
    int selected;
    int total;
  };
  // The comma operator runs left to right, so in the first case D10 is defined before
  // dcode_index(10) looks it up for the second pad.
  const std::vector<CASE> cases = {
      {"same flash twice",
       [] { add_pad(0, 1, 1, round_aperture(10, 100), 0, 0), add_pad(0, 1, 1, dcode_index(10), 0, 0); }, 1, 2},
      {"small round pad in a large square one",
       [] { add_pad(0, 1, 1, round_aperture(10, 100), 50, 0), add_pad(0, 1, 1, square_aperture(11, 1000), 0, 0); }, 1,
       2},
      {"the same pads on two levels",
       [] { add_pad(0, 1, 1, round_aperture(10, 100), 50, 0), add_pad(0, 1, 3, square_aperture(11, 1000), 0, 0); }, 0,
       2},
      {"zero-size aperture not tested",
       [] { add_pad(0, 1, 1, round_aperture(10, 0), 50, 0), add_pad(0, 1, 1, square_aperture(11, 1000), 0, 0); }, 0, 2},
      {"trace half covered",
       [] {
         // The wide trace starts at x = 500 and its round end reaches back 150, to 350, so the
         // narrow trace stays bare to the left of that.
         add_trace(0, 1, 1, round_aperture(10, 100), 0, 0, 1000, 0),
             add_trace(0, 1, 1, round_aperture(11, 300), 500, 0, 3000, 0);
       },
       0, 2},
      {"trace over a wider one",
       [] {
         // With its round ends the narrow trace spans x = 50 to 950, inside the -150 to 1150 of
         // the wide one.
         add_trace(0, 1, 1, round_aperture(10, 100), 100, 0, 900, 0),
             add_trace(0, 1, 1, round_aperture(11, 300), 0, 0, 1000, 0);
       },
       1, 2},
      {"pad covered by two pads together is not",
       [] {
         // This pad spans x = -50 to 50. The other two meet at x = 0 and each covers one half, so
         // no single element covers it.
         add_pad(0, 1, 1, square_aperture(10, 100), 0, 0);
         add_pad(0, 1, 1, square_aperture(11, 100), -50, 0), add_pad(0, 1, 1, dcode_index(11), 50, 0);
       },
       0, 3},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    clear_database(true, false);
    c.build();
    EXPECT_EQ(remove_redundant_elements(REDUNDANT_COVERED, LAYER_SET(true), false), c.selected);
    // Table 1 holds the selection and table 0 the rest. The sum below shows that records are
    // moved, neither deleted nor copied.
    EXPECT_EQ(count_in(1), c.selected);
    EXPECT_EQ(count_in(0) + count_in(1), c.total);
  }
}

TEST_F(Redundant, NothingToSearchAndEscape) {
  // An empty job gives 0, which keeps it apart from the -1 of a cancel.
  EXPECT_EQ(remove_redundant_elements(REDUNDANT_COVERED, LAYER_SET(true), false), 0);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(testing::Message() << "Escape at poll " << k);
    clear_database(true, false);
    for (int layer = 1; layer <= 3; ++layer) {
      add_pad(0, layer, 1, round_aperture(10, 100), 0, 0);
      add_pad(0, layer, 1, dcode_index(10), 0, 0);
    }
    ESCAPE_AT_POLL port(k);
    // The port is a local of this loop pass, so the saved one must be back in place before the
    // pass ends.
    platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
    const int result = remove_redundant_elements(REDUNDANT_COVERED, LAYER_SET(true), false);
    platform::set_cancel_port(saved);
    // A search that ends in fewer than k polls never sees the Escape, so its result is left
    // unchecked.
    if (port.polls() >= k) {
      EXPECT_EQ(result, -1);
    }
    // Three layers with two pads each make six. The sum over both tables holds however many pads
    // had moved before the cancel.
    EXPECT_EQ(count_in(0) + count_in(1), 6);
  }
}
