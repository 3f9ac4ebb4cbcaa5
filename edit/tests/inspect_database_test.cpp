// The inspection walk: every element of the layer once, inside groups and blocks too, and none of a
// bucket that begin_bucket passes over.

#include "edit/inspect_database.h"
#include "edit/tests/edit_test_support.h"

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
