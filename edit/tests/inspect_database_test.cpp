// The inspection walks: every element of the layer once, inside groups and blocks too, and none of a
// bucket that begin_bucket passes over; the walk over a layer set offers blocks without entering them.

#include "edit/inspect_database.h"

#include <algorithm>
#include <vector>

#include "edit/tests/edit_test_support.h"
#include "model/step_repeat.h"
#include "utility/layer_set.h"

namespace {

class COUNT_BY_TYPE : public INSPECT_DATABASE {
 public:
  bool begin_bucket(EL_BUCKET* bucket) override { return bucket->type != skipped; }
  void inspect(const DBP& element) override { ++counts[element.bucket->type]; }
  uint8_t skipped = EL_NONE;
  int counts[8] = {};
};

}  // namespace

using InspectDatabase = EditTest;

TEST_F(InspectDatabase, VisitsEveryElementOfTheLayerUnlessItsBucketIsPassedOver) {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 1, 2, d10, 10, 0);
  add_trace(0, 1, 1, d10, 0, 0, 100, 0);
  add_group(0, 1, d10, "Stroke", {{0, 500}, {100, 500}});
  add_pad(0, 2, 1, d10, 0, 0);  // another layer
  COUNT_BY_TYPE all;
  inspect_layer(all, 0, 1);
  EXPECT_EQ(all.counts[EL_PAD], 4);
  EXPECT_EQ(all.counts[EL_TRACE], 1);
  COUNT_BY_TYPE no_pads;
  no_pads.skipped = EL_PAD;
  inspect_layer(no_pads, 0, 1);
  EXPECT_EQ(no_pads.counts[EL_PAD], 0);
  EXPECT_EQ(no_pads.counts[EL_TRACE], 1);
  COUNT_BY_TYPE outside;
  inspect_layer(outside, 0, 0);
  inspect_layer(outside, 7, 1);
  EXPECT_EQ(outside.counts[EL_PAD], 0);
}

namespace {

// Records which buckets it was asked about and which records it saw.
class RECORDING_INSPECTOR : public INSPECT_DATABASE {
 public:
  bool begin_bucket(EL_BUCKET* bucket) override {
    asked.push_back(bucket->type);
    return accept;
  }
  void inspect(const DBP& element) override { seen.push_back(element); }
  bool accept = true;
  std::vector<uint8_t> asked;
  std::vector<DBP> seen;
};

}  // namespace

TEST_F(InspectDatabase, RunWalksBothDatabasesAndOffersBlocksWithoutEnteringThem) {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(1, 2, 1, d10, 0, 0);  // layer 2 holds elements only in the selected database
  add_pad(0, 3, 1, d10, 5, 5);
  add_group(0, 3, d10, "Stroke", {{0, 500}, {100, 500}});
  SR_BLOCK* block = new_sr_bucket(element_dbs[0].layers[3].sublayer_for_ordinal(1), {2, 1, 100, 0, 7});
  PAD_REC inside_block;
  push_new_bucket(block, EL_PAD, d10)->add_copy(&inside_block);
  add_pad(0, 4, 1, d10, 0, 0);  // not in the set

  LAYER_SET layers(false);
  layers.set(2, true);
  layers.set(3, true);
  RECORDING_INSPECTOR all;
  all.run(layers);
  ASSERT_EQ(all.seen.size(), 2u);
  EXPECT_EQ(all.seen[0].bucket->layer(), 2);
  EXPECT_EQ(all.seen[1].bucket->layer(), 3);
  for (const DBP& d : all.seen) EXPECT_EQ(d.bucket->type, EL_PAD);
  // The block and the group are asked about, their members never.
  EXPECT_EQ(std::count(all.asked.begin(), all.asked.end(), EL_SR_BLOCK), 1);
  EXPECT_EQ(std::count(all.asked.begin(), all.asked.end(), EL_GROUP), 1);

  RECORDING_INSPECTOR none;
  none.accept = false;
  none.run(layers);
  EXPECT_TRUE(none.seen.empty());
  EXPECT_EQ(none.asked.size(), all.asked.size());

  RECORDING_INSPECTOR empty;
  empty.run(LAYER_SET(false));
  LAYER_SET layer0(false);
  layer0.set(0, true);
  empty.run(layer0);
  EXPECT_TRUE(empty.asked.empty());
}

TEST_F(InspectDatabase, DestroyingAnInspectorEmptiesTheStagingDatabases) {
  const uint32_t d10 = round_aperture(10, 100);
  {
    RECORDING_INSPECTOR inspector;
    add_pad(2, 1, 1, d10, 0, 0);
    add_pad(3, 5, 1, d10, 0, 0);
    ASSERT_EQ(records_of(2, EL_PAD, d10) + records_of(3, EL_PAD, d10), 2);
  }
  EXPECT_EQ(records_of(2, EL_PAD, d10), 0);
  EXPECT_EQ(records_of(3, EL_PAD, d10), 0);
  EXPECT_EQ(apertures[d10].pad_count, 0u);
}
