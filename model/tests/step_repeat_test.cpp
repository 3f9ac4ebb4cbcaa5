// Step-and-repeat blocks: ids, texts, box spread and exploding.

#include <algorithm>

#include "model/step_repeat.h"
#include "model/tests/model_test_support.h"
#include "model/walks.h"

using StepRepeat = JobTest;

namespace {
std::vector<lPOINT> pads_of(int db, int layer) {
  std::vector<lPOINT> out;
  for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_PAD)
        for (EL_REC* r = b->first; r; r = r->next)
          out.push_back({static_cast<PAD_REC*>(r)->x, static_cast<PAD_REC*>(r)->y});
  std::sort(out.begin(), out.end(), [](const lPOINT& a, const lPOINT& b) { return compare_points(a, b) < 0; });
  return out;
}
}  // namespace

TEST_F(StepRepeat, BlockIdsTextsAndSpread) {
  EXPECT_EQ(next_sr_block_id(), 1);
  EXPECT_EQ(next_sr_block_id(), 2);
  clear_database(true, false);
  EXPECT_EQ(next_sr_block_id(), 1);
  reset_sr_block_ids();
  SR_PARAMS p{3, 2, 100, 50, 7};
  EXPECT_EQ(sr_text_with_id(p), "3 X 2, 0.0001, 0.00005 ID=7");
  lRECT box{0, 0, 10, 10};
  spread_box({3, 1, -100, 0, 0}, box);
  EXPECT_EQ(box, (lRECT{-200, 0, 10, 10}));
}

TEST_F(StepRepeat, ExplodingMakesEveryRepeatOrOneCopy) {
  uint32_t ap = round_aperture(10, 100);
  insert_sr_stack.push({3, 2, 100, 50, next_sr_block_id()});
  add_pad(0, 1, 1, ap, 0, 0);
  insert_sr_stack.clear();
  EXPECT_EQ(apertures[ap].pad_count, 6u);
  EXPECT_TRUE(explode_blocks(0, false, true));
  EXPECT_EQ(pads_of(0, 1), (std::vector<lPOINT>{{0, 0}, {0, 50}, {100, 0}, {100, 50}, {200, 0}, {200, 50}}));
  EXPECT_EQ(apertures[ap].pad_count, 6u);
  EXPECT_FALSE(explode_blocks(0, false, true));  // nothing left to explode

  insert_sr_stack.push({3, 2, 100, 50, 9});
  add_pad(0, 2, 1, ap, 7, 7);
  insert_sr_stack.clear();
  EXPECT_FALSE(explode_layer_blocks(2, 8, true, true));  // another id
  EXPECT_TRUE(explode_layer_blocks(2, 9, true, true));
  EXPECT_EQ(pads_of(0, 2), (std::vector<lPOINT>{{7, 7}}));
  EXPECT_EQ(apertures[ap].pad_count, 7u);
  EXPECT_EQ(layer_counts[2].n[EL_PAD], 1u);
}

TEST_F(StepRepeat, NestedBlocksStayBlocksWithNewIds) {
  uint32_t ap = round_aperture(10, 100);
  insert_sr_stack.push({2, 1, 1000, 0, 1});
  insert_sr_stack.push({2, 2, 10, 10, 2});
  add_pad(0, 1, 1, ap, 0, 0);
  insert_sr_stack.clear();
  reset_sr_block_ids();
  EXPECT_TRUE(explode_layer_blocks(1, 1, false, true));
  std::vector<int32_t> ids;
  for (EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next) {
    ASSERT_EQ(b->type, EL_SR_BLOCK);
    ids.push_back(b->sr_block()->params.id);
    EXPECT_EQ(b->owner, element_dbs[0].layers[1].first);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(apertures[ap].pad_count, 8u);
  EXPECT_EQ(element_dbs[0].layers[1].count_elements(UINT32_MAX), 8u);
  lRECT r;
  all_elements_bbox(r, false, false, true, 1);
  EXPECT_EQ(r, (lRECT{0, 0, 1010, 10}));
}
