// Redundant zero-width elements: repeated pads and strokes lying on others of their kind, found per
// level and listed by the redundant-element cleanup.

#include "analysis/redundant_zero_width.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "edit/edit_engine.h"
#include "edit/redundant.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "utility/layer_set.h"

namespace {

// D10, D11 and D12 have size 0 or 1 and count as zero-width; D13, at 2, is the first size that
// does not. The helpers put all records on one level of layer 1 in database 0, the level that
// redundant() searches.
class ZeroWidth : public ::testing::Test {
 protected:
  void SetUp() override {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 0));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 1));
    set_dcode_shape(12, APERTURE_SHAPE(SHAPE_SQUARE, 1));
    set_dcode_shape(13, APERTURE_SHAPE(SHAPE_ROUND, 2));
  }
  // The filter and the model hooks are global, so changes made to them by single tests are undone
  // here.
  void TearDown() override {
    selection_filter.set_dcode(0);
    selection_filter.restore_defaults();
    model_hooks::reset_all();
    clear_database(true, false);
  }
  // Relies on a new record going to the head of its bucket: the first record, read straight after
  // the add, is the one just made.
  static EL_REC* pad(int dcode, int32_t x, int32_t y) {
    EL_BUCKET* b = find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(dcode));
    add_pad_record(x, y);
    return b->first;
  }
  static EL_REC* trace(int dcode, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    EL_BUCKET* b = find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(dcode));
    add_trace_record(x1, y1, x2, y2);
    return b->first;
  }
  static EL_REC* arc(int dcode, int32_t cx, int32_t cy, int32_t r, double from, double to) {
    EL_BUCKET* b = find_or_create_bucket({0, 1, 1}, EL_ARC, dcode_index(dcode));
    // Ends are rounded to whole units, so they lie slightly off the true circle. At 0.5 radians on
    // radius 1000, the point is stored as (878, 479).
    const lPOINT s{cx + int32_t(std::lround(r * std::cos(from))), cy + int32_t(std::lround(r * std::sin(from)))};
    const lPOINT e{cx + int32_t(std::lround(r * std::cos(to))), cy + int32_t(std::lround(r * std::sin(to)))};
    add_arc_record(arc_words_from(s, e, {cx, cy}, true));
    return b->first;
  }
  // Sorted by address, so tests compare which records were found and not the order in which the
  // search met them.
  static std::vector<EL_REC*> redundant() {
    std::vector<DBP> found;
    find_redundant_zero_width(element_dbs[0].layers[1].first, found);
    std::vector<EL_REC*> records;
    for (const DBP& d : found) records.push_back(static_cast<EL_REC*>(d.record));
    std::sort(records.begin(), records.end());
    return records;
  }
  static std::vector<EL_REC*> sorted(std::vector<EL_REC*> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

}  // namespace

TEST_F(ZeroWidth, RepeatedPadsOfAnyZeroSizeApertureLeaveOneAtEachPosition) {
  EL_REC* first = pad(10, 100, 100);
  // The three pads at this position have three different D codes, so repeats must be matched by
  // position across apertures.
  EL_REC* second = pad(11, 100, 100);
  EL_REC* third = pad(12, 100, 100);
  pad(10, 500, 100);
  pad(13, 100, 100);  // a 2-unit aperture is not zero-width
  const std::vector<EL_REC*> found = redundant();
  ASSERT_EQ(found.size(), 2u);
  // Exactly one of the three zero-width pads at (100, 100) stays.
  const int staying = (std::count(found.begin(), found.end(), first) == 0) +
                      (std::count(found.begin(), found.end(), second) == 0) +
                      (std::count(found.begin(), found.end(), third) == 0);
  EXPECT_EQ(staying, 1);
}

TEST_F(ZeroWidth, StrokesLyingOnAnotherOfTheirKind) {
  {
    SCOPED_TRACE("two identical traces: the one earlier in the level's list (the newer) goes");
    trace(10, 0, 0, 1000, 0);
    EL_REC* newer = trace(10, 0, 0, 1000, 0);
    EXPECT_EQ(redundant(), std::vector<EL_REC*>{newer});
    clear_database(true, false);
  }
  // The apertures are defined again after the clear, before the next block draws with them.
  SetUp();
  {
    SCOPED_TRACE("ends within 2 units of a longer trace; a crossing trace and a 2-unit one stay");
    trace(10, 0, 0, 1000, 0);
    // Both ends lie 1 unit off the long trace and within its length, so the stroke counts as lying
    // on it although it slopes and has another aperture.
    EL_REC* near = trace(11, 100, 1, 900, -1);
    trace(10, 500, -100, 500, 100);
    trace(13, 200, 0, 300, 0);
    trace(10, 100, 2, 900, 2);  // 2 units off: not on it
    EXPECT_EQ(redundant(), std::vector<EL_REC*>{near});
    clear_database(true, false);
  }
  SetUp();
  {
    SCOPED_TRACE("an arc inside the sweep of another of the same centre and radius; another radius stays");
    // This sweep is a half circle. The arc from 0.5 to 1.5 lies inside it; the one from 2.5 to 4.0
    // starts inside but ends past 3.14, so it is only partly covered.
    arc(10, 0, 0, 1000, 0, M_PI);
    EL_REC* inside = arc(10, 0, 0, 1000, 0.5, 1.5);
    arc(10, 0, 0, 1200, 0.5, 1.5);
    arc(10, 0, 0, 1000, 2.5, 4.0);  // reaches beyond the sweep
    EXPECT_EQ(redundant(), std::vector<EL_REC*>{inside});
  }
}

TEST_F(ZeroWidth, FilteredBucketsAndLevelsWithoutZeroWidthAreLeftAlone) {
  // Two identical strokes of size 2: being a repeat is not enough, the aperture must be zero-width
  // too.
  trace(13, 0, 0, 1000, 0);
  trace(13, 0, 0, 1000, 0);
  EXPECT_TRUE(redundant().empty());
  pad(10, 5, 5);
  pad(10, 5, 5);
  install_selection_filter();
  // With all_dcodes off, the explicit list decides. It names only D11, so the pair of D10 pads is
  // passed over although it is a true repeat.
  selection_filter.all_dcodes = 0;
  selection_filter.set_dcode(11);
  EXPECT_TRUE(redundant().empty()) << "the filter excludes D10";
}

TEST_F(ZeroWidth, TheCleanupListsTheDuplicatesOnceInstalled) {
  install_edit_engine();
  EL_REC* kept = pad(10, 7, 7);
  EL_REC* repeat = pad(10, 7, 7);
  trace(13, 0, 0, 1000, 0);
  EXPECT_EQ(remove_redundant_elements(0, LAYER_SET::single(1), false), 0) << "no hook: nothing listed";
  install_zero_width_redundancy();
  EXPECT_EQ(remove_redundant_elements(0, LAYER_SET::single(1), false), 1);
  // The listed record is looked up in the same layer of database 1; the condition covers a layer
  // with no level at all.
  const EL_BUCKET* selected = element_dbs[1].layers[1].first ? element_dbs[1].layers[1].first->first : nullptr;
  ASSERT_NE(selected, nullptr);
  // Either pad of the pair may be the one listed, but not both: the null next shows that the
  // bucket holds a single record.
  EXPECT_TRUE(selected->first == kept || selected->first == repeat);
  EXPECT_EQ(selected->first->next, nullptr);
  // The teardown does not cover this set of hooks, so the installed search is taken out here.
  redundant_hooks::reset();
}
