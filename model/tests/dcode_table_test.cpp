// The D-code table: index, records, free D codes, ranges, the find-or-generate search, descriptions.

#include <map>
#include <random>

#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
#include "utility/tokenizer.h"

using DcodeTable = JobTest;

namespace {
// The defined D codes in index order, checked against the records they point at.
std::vector<int32_t> defined_dcodes() {
  std::vector<int32_t> out;
  DCODE_ITER it;
  while (it.next()) {
    EXPECT_EQ(it.record->dcode, dcode_entries[it.position - 1].dcode);
    out.push_back(it.record->dcode);
  }
  EXPECT_EQ(dcode_entries[dcode_count].dcode, DCODE_END_MARKER);
  return out;
}

void define(std::initializer_list<int32_t> dcodes) {
  clear_database(true, false);
  remove_aperture(aperture_by_dcode(10));
  for (int32_t d : dcodes) dcode_index_or_create(d);
}
}  // namespace

TEST_F(DcodeTable, IndexStaysSortedUnderRandomInsertsAndRemovals) {
  std::mt19937 rng(7);
  std::map<int32_t, uint32_t> oracle{{10, dcode_index(10)}};
  for (int step = 0; step < 3000; ++step) {
    int32_t d = static_cast<int32_t>(rng() % 300) + 4;
    if (rng() % 3 == 0 && oracle.count(d)) {
      remove_aperture(&apertures[oracle[d]]);
      oracle.erase(d);
    } else {
      uint32_t i = dcode_index_or_create(d);
      if (oracle.count(d)) {
        EXPECT_EQ(oracle[d], i);  // a record's index never changes
      }
      oracle[d] = i;
    }
  }
  std::vector<int32_t> expected;
  for (const auto& [d, i] : oracle) {
    expected.push_back(d);
    EXPECT_EQ(dcode_index(d), i);
  }
  EXPECT_EQ(defined_dcodes(), expected);
  EXPECT_EQ(dcode_count, static_cast<int32_t>(oracle.size()));
}

TEST_F(DcodeTable, CheckDcodeReportsBadNumbersAndAFullTable) {
  uint32_t i = 0;
  for (int32_t bad : {3, 10000}) {
    EXPECT_FALSE(check_dcode(i, bad));
    EXPECT_EQ(last_error_number, 18);
    last_error_number = 0;
  }
  for (int32_t d = 11; d <= 9999 && dcode_count < APERTURE_COUNT; ++d) dcode_index_or_create(d);
  for (int32_t d = 4; d < 10 && dcode_count < APERTURE_COUNT; ++d) dcode_index_or_create(d);
  ASSERT_EQ(dcode_count, 9996);  // D4..D9999
  EXPECT_EQ(next_free_dcode(10), 0);
  EXPECT_TRUE(check_dcode(i, 500));
  EXPECT_EQ(apertures[i].dcode, 500);
  platform::headless_ui().reset();
}

TEST_F(DcodeTable, NextFreeDcodeNeverHandsOutReservedCodes) {
  struct CASE {
    std::initializer_list<int32_t> defined;
    int32_t hint;
    int32_t expected;
  };
  const CASE cases[] = {
      {{}, 0, 10},           {{}, 25, 25},     {{10, 11, 15}, 12, 12}, {{10, 11, 15}, 15, 16},
      {{10, 11, 15}, 0, 12}, {{4, 20}, 0, 10}, {{4, 5, 10}, 0, 11},    {{13}, 13, 14},
  };
  for (const CASE& c : cases) {
    define(c.defined);
    EXPECT_EQ(next_free_dcode(c.hint), c.expected) << c.hint;
  }
  define({4, 10, 12});
  EXPECT_EQ(neighbour_free_dcode(10), 11);  // D9 is reserved
  EXPECT_EQ(neighbour_free_dcode(12), 11);
  define({10, 11, 12, 13});
  EXPECT_EQ(neighbour_free_dcode(12), 14);  // nothing free beside: the first free D code
  EXPECT_EQ(neighbour_free_dcode(13), 14);
  define({11, 12});
  EXPECT_EQ(neighbour_free_dcode(11), 10);
}

TEST_F(DcodeTable, RemovalsKeepTheLastDcode) {
  define({10, 11, 12});
  for (int32_t d : {10, 11, 12}) aperture_by_dcode(d)->flags = 0x4;
  EXPECT_EQ(remove_apertures_by_flags(0x4, 0x4), 2);
  EXPECT_EQ(dcode_count, 1);
  APERTURE* last = aperture_by_dcode(12);
  ASSERT_NE(last, nullptr);
  last->shape = APERTURE_SHAPE(SHAPE_ROUND, 500);
  EXPECT_TRUE(remove_aperture_if_unused(last->index()));
  EXPECT_EQ(dcode_count, 1);
  EXPECT_EQ(last->shape.type, SHAPE_UNDEFINED);
  last->pad_count = 1;
  EXPECT_FALSE(remove_aperture_if_unused(last->index()));
  last->pad_count = 0;
}

TEST_F(DcodeTable, RangesAndLists) {
  define({10, 11, 12});
  DC_RANGE r{10, 12};
  EXPECT_EQ(r.format(), "All");
  for (const char* all : {"a", "AL", "all"}) {
    DC_RANGE p;
    ASSERT_TRUE(p.parse(all)) << all;
    EXPECT_EQ(p.first, 10);
    EXPECT_EQ(p.last, 12);
  }
  DC_RANGE p;
  EXPECT_TRUE(p.parse(" 15 - 17"));
  EXPECT_EQ(p.format(), "15-17");
  EXPECT_FALSE(p.parse("17-15"));
  EXPECT_FALSE(p.parse("2-15"));
  EXPECT_EQ(last_error_number, 18);
  last_error_number = 0;
  platform::headless_ui().reset();
  dcode_index_or_create(20);
  EXPECT_EQ((DC_RANGE{10, 20}).format(), "10-20");  // not one unbroken run

  define({3 + 12, 16, 17, 200, 4});
  const int32_t positions[] = {1, 2, 3, 4, 0};  // D15, 16, 17, 200, then D4
  DCODES_LIST list(positions, 5);
  ASSERT_EQ(list.ranges.size(), 3u);
  EXPECT_EQ(list.ranges[0].first, 15);
  EXPECT_EQ(list.ranges[0].last, 17);
  EXPECT_EQ(list.ranges[1].first, 200);
  EXPECT_EQ(list.ranges[2].first, 4);
}

TEST_F(DcodeTable, FindOrGenerate) {
  define({10});
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  set_dcode_shape(20, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  // Found within 0.01 percent.
  EXPECT_EQ(apertures[find_or_make_dcode(APERTURE_SHAPE(SHAPE_ROUND, 10001), 3, 0, 0, 0, false)].dcode, 12);
  // Mode 5 searches from the hint upward.
  EXPECT_EQ(apertures[find_or_make_dcode(APERTURE_SHAPE(SHAPE_ROUND, 10000), 5, 13, 0, 0, false)].dcode, 20);
  // Not found: a new D code from the hint.
  uint32_t made = find_or_make_dcode(APERTURE_SHAPE(SHAPE_SQUARE, 3000), 5, 30, 0, 0, false);
  EXPECT_EQ(apertures[made].dcode, 30);
  EXPECT_EQ(apertures[made].shape.type, SHAPE_SQUARE);
  EXPECT_EQ(apertures[made].flags & APF_SEARCH_SHAPED, APF_SEARCH_SHAPED);
  EXPECT_EQ(search_shaped_count, 1u);
  EXPECT_EQ(last_found_aperture, made);
  // Mode 4 takes the hint's D code or the next unused one above it.
  set_dcode_shape(21, APERTURE_SHAPE(SHAPE_ROUND, 7));
  aperture_by_dcode(20)->pad_count = 1;
  aperture_by_dcode(21)->pad_count = 1;
  uint32_t m4 = find_or_make_dcode(APERTURE_SHAPE(SHAPE_OCTAGON, 4000), 4, 20, 0, 0, false);
  EXPECT_EQ(apertures[m4].dcode, 22);
  aperture_by_dcode(20)->pad_count = aperture_by_dcode(21)->pad_count = 0;
  // Mode 9: any aperture of the type from the hint.
  EXPECT_EQ(apertures[find_or_make_dcode(APERTURE_SHAPE(SHAPE_ROUND, 1), 9, 13, 0, 0, false)].dcode, 20);
  // A grid rounds the shape first.
  uint32_t g = find_or_make_dcode(APERTURE_SHAPE(SHAPE_ROUND, 15), 3, 40, 0, 10, false);
  EXPECT_EQ(apertures[g].shape.first_size, 20);
}

TEST_F(DcodeTable, DescriptionsFindOrMakeApertures) {
  define({10});
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  EXPECT_EQ(dcode_for_description("C, Diam=0.01, Hole=0", 11), 12);
  EXPECT_EQ(dcode_for_round(10000, 11), 12);
  EXPECT_EQ(dcode_for_description("C", 11), 12);  // the first round aperture at or above the hint
  EXPECT_EQ(dcode_for_description("C", 13), 13);  // none: a new D code, undefined size
  EXPECT_EQ(aperture_by_dcode(13)->shape.first_size, 10000);
  int32_t r = dcode_for_description("R, X=0.02, Y=0.01", 40);
  EXPECT_EQ(r, 40);
  EXPECT_EQ(aperture_by_dcode(40)->shape.first_size, 20000);
  EXPECT_EQ(aperture_by_dcode(40)->shape.second_size, 10000);
  int32_t t = dcode_for_description("H, Outer=0.1, NumCuts=4, Angle=-30", 50);
  ASSERT_EQ(t, 50);
  THERMAL_PARAMS p = THERMAL_PARAMS::from_shape(aperture_by_dcode(50)->shape);
  EXPECT_EQ(p.outer, 100000);
  EXPECT_EQ(p.cut_count, 4);
  EXPECT_DOUBLE_EQ(p.angle, 60.0);
  // Unknown keys and letters are syntax errors.
  for (const char* bad : {"C, Bogus=1", "Z", "N, Tool=300"}) {
    EXPECT_EQ(dcode_for_description(bad, 10), 0) << bad;
    EXPECT_EQ(last_error_number, 45);
    last_error_number = 0;
  }
  platform::headless_ui().reset();
}

TEST_F(DcodeTable, UsedAperturesAskBeforeTheyChange) {
  uint32_t ap = round_aperture(15, 1000);
  apertures[ap].pad_count = 1;
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  EXPECT_FALSE(change_dcode_shape(15, APERTURE_SHAPE(SHAPE_SQUARE, 1000)));
  EXPECT_EQ(apertures[ap].shape.type, SHAPE_ROUND);
  EXPECT_TRUE(change_dcode_shape(15, APERTURE_SHAPE(SHAPE_SQUARE, 1000)));  // default Yes
  EXPECT_EQ(apertures[ap].shape.type, SHAPE_SQUARE);
  EXPECT_TRUE(change_dcode_shape(15, APERTURE_SHAPE(SHAPE_SQUARE, 1000)));  // unchanged: no question
  EXPECT_EQ(platform::headless_ui().boxes().size(), 2u);
  apertures[ap].pad_count = 0;
  platform::headless_ui().reset();
}

TEST_F(DcodeTable, TextsOfShapes) {
  APERTURE_SHAPE round(SHAPE_ROUND, 10000);
  round.second_size = 5000;
  EXPECT_EQ(round.size_text(), "C 0.01 Hole=0.005");
  APERTURE_SHAPE rect(SHAPE_RECT, 20000);
  rect.second_size = 10000;
  EXPECT_EQ(rect.size_text(), "R 0.02 0.01");
  EXPECT_EQ(rect.description(), "R 0.02  0.01");
  EXPECT_EQ(rect.list_text(), "R0.02   0.01  ");
  EXPECT_EQ(rect.spaced_description(), "R 0.02   0.01");
  APERTURE_SHAPE poly(SHAPE_POLYGON, 3);
  poly.second_size = 1;
  EXPECT_EQ(poly.size_text(), "F ID=3 POEX");
  EXPECT_EQ(APERTURE_SHAPE().size_text(), "? ");
  set_dcode_shape(11, rect);
  EXPECT_EQ(aperture_by_dcode(11)->label(), "D11 R 0.02 0.01");
}

TEST_F(DcodeTable, CoordinateFieldsInDisplayUnits) {
  FIELD_TOKENIZER out;
  append_point_fields(out, {1500000, -250000});
  EXPECT_EQ(out.text, "1.5, -0.25");
  FIELD_TOKENIZER in(",", out.text);
  lPOINT p;
  ASSERT_TRUE(parse_xy_pair(in, p));
  EXPECT_EQ(p, (lPOINT{1500000, -250000}));
  FIELD_TOKENIZER far(",", "1001, 0");  // 1,001,000,000 units: beyond the range
  EXPECT_FALSE(parse_xy_pair(far, p));
  FIELD_TOKENIZER one(",", "3");
  EXPECT_FALSE(parse_xy_pair(one, p));
}
