// The background extents task: the box of the visible elements found bucket by bucket, its timer,
// its holders and the walk's restart when the job changes under it.

#include "view/background_extents.h"

#include <functional>
#include <string>
#include <vector>

#include "model/commit.h"
#include "model/tests/model_test_support.h"
#include "utility/layer_set.h"

namespace {

constexpr lRECT EMPTY_BOX = lRECT::empty();

// A flash of a zero-size aperture: its box is its point.
void pad(int db, int layer, int32_t ordinal, int32_t x, int32_t y) {
  add_pad(db, layer, ordinal, round_aperture(10, 0), x, y);
}

class BackgroundExtents : public JobTest {
 protected:
  void SetUp() override {
    for (int layer = 1; layer <= 4; ++layer) layer_attrs[layer].cfg.state = LAYER_VISIBLE;
    extents_task_hooks::start_timer = [this](uint32_t id, uint32_t period) {
      events_.push_back("start " + std::to_string(id) + " " + std::to_string(period));
      return id;
    };
    extents_task_hooks::stop_timer = [this](uint32_t id) { events_.push_back("stop " + std::to_string(id)); };
    extents_task_hooks::redraw_suspended = [this] { return suspended_; };
    extents_task_hooks::extents_changed = [this](const lRECT& box) {
      events_.push_back("changed");
      changed_box_ = box;
    };
  }
  void TearDown() override {
    reset_extents_task();
    view_visibility_flags = 0x1F;
    insert_sr_stack.clear();
    JobTest::TearDown();
  }

  // Ticks until the walk ends; the number of ticks it took.
  static int run_walk() {
    int ticks = 1;
    while (extents_task_tick()) ++ticks;
    return ticks;
  }

  // A fresh task walked to its end: the box it publishes.
  static lRECT walked_box() {
    const lRECT* box = hold_extents_task(true);
    restart_extents_task();
    run_walk();
    const lRECT result = *box;
    hold_extents_task(false);
    return result;
  }

  bool suspended_ = false;
  std::vector<std::string> events_;
  lRECT changed_box_ = lRECT::empty();
};

TEST_F(BackgroundExtents, BoxOfTheVisibleElements) {
  struct CASE {
    const char* name;
    std::function<void()> build;
    lRECT expected;
  } cases[] = {
      {"members spread over 3 x 2 repeats",
       [] {
         insert_sr_stack.push({3, 2, 100, -50, 1});
         pad(0, 1, 1, 0, 0), pad(0, 1, 1, 10, 10);
         insert_sr_stack.clear();
       },
       {0, -50, 210, 10}},
      // The inner block spreads its members before the outer one spreads the result.
      {"nested blocks",
       [] {
         insert_sr_stack.push({2, 1, 1000, 0, 1});
         insert_sr_stack.push({3, 1, 100, 0, 2});
         pad(0, 1, 1, 0, 0), pad(0, 1, 1, 10, 10);
         insert_sr_stack.clear();
         pad(0, 1, 1, -5, 20);
       },
       {-5, 0, 1210, 20}},
      {"a block beside earlier elements keeps them",
       [] {
         pad(0, 1, 1, -300, 400);
         insert_sr_stack.push({2, 1, -100, 0, 1});
         pad(0, 1, 1, 0, 0);
         insert_sr_stack.clear();
       },
       {-300, 0, 0, 400}},
      {"a hidden layer does not count",
       [] {
         pad(0, 1, 1, 0, 0), pad(0, 2, 1, 9000, 9000);
         layer_attrs[2].cfg.state = 0;
       },
       {0, 0, 0, 0}},
      {"scratch layers and clear levels count",
       [] {
         pad(0, 1, 1, 0, 0), pad(0, 1, 2, 50, 60), pad(0, 3, 1, -70, -80);
         layer_attrs[3].cfg.state = LAYER_VISIBLE | LAYER_SCRATCH;
       },
       {-70, -80, 50, 60}},
      {"hidden selection does not count",
       [] {
         pad(0, 1, 1, 0, 0), pad(1, 2, 1, 500, 500);
         view_visibility_flags &= ~VISIBLE_SELECTED;
       },
       {0, 0, 0, 0}},
      {"only the selection when unselected is hidden",
       [] {
         pad(0, 1, 1, 0, 0), pad(1, 2, 1, 500, 400), pad(1, 2, 1, 600, 700);
         view_visibility_flags &= ~VISIBLE_UNSELECTED;
       },
       {500, 400, 600, 700}},
      {"staging tables are never walked",
       [] { pad(0, 1, 1, 0, 0), pad(2, 1, 1, 800, 800), pad(3, 1, 1, 900, 900); },
       {0, 0, 0, 0}},
  };
  for (const CASE& c : cases) {
    c.build();
    EXPECT_EQ(walked_box(), c.expected) << c.name;
    view_visibility_flags = 0x1F;
    for (int layer = 1; layer <= 4; ++layer) layer_attrs[layer].cfg.state = LAYER_VISIBLE;
    clear_database(true, false);
  }
}

TEST_F(BackgroundExtents, TimerHoldersAndRepaints) {
  // An empty job: created with (0, 0, 0, 0), the walk finds the empty box and repaints once.
  const lRECT* box = hold_extents_task(true);
  EXPECT_EQ(*box, (lRECT{0, 0, 0, 0}));
  restart_extents_task();
  EXPECT_TRUE(extents_timer_running());
  EXPECT_EQ(run_walk(), 1);
  EXPECT_EQ(*box, EMPTY_BOX);
  EXPECT_EQ(events_, (std::vector<std::string>{"start 11 21", "stop 11", "changed"}));
  EXPECT_FALSE(extents_timer_running());

  // An unchanged box repaints nothing and still stops the timer.
  events_.clear();
  restart_extents_task();
  run_walk();
  EXPECT_EQ(events_, (std::vector<std::string>{"start 11 21", "stop 11"}));

  // While redraws are suspended the walk does not advance.
  pad(0, 1, 1, 40, 30);
  events_.clear();
  restart_extents_task();
  suspended_ = true;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(extents_task_tick());
  EXPECT_EQ(*box, EMPTY_BOX);
  suspended_ = false;
  run_walk();
  EXPECT_EQ(*box, (lRECT{40, 30, 40, 30}));
  EXPECT_EQ(changed_box_, *box);

  // A second holder shares the task; the last release stops a running timer and ends the task.
  EXPECT_EQ(hold_extents_task(true), box);
  restart_extents_task();
  events_.clear();
  EXPECT_EQ(hold_extents_task(false), nullptr);
  EXPECT_TRUE(extents_timer_running());
  hold_extents_task(false);
  EXPECT_EQ(events_, std::vector<std::string>{"stop 11"});
  EXPECT_EQ(extents_task, nullptr);
  EXPECT_FALSE(extents_task_tick());
  // Without a task, restarts and releases do nothing.
  restart_extents_task();
  hold_extents_task(false);
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(BackgroundExtents, CreationBoxCountsOnlyDarkLevelsOfPaintLayersInRange) {
  pad(0, 1, 1, 100, 200), pad(0, 1, 2, 900, 900), pad(0, 2, 1, -900, -900);
  layer_attrs[2].cfg.state = LAYER_VISIBLE | LAYER_SCRATCH;
  EXPECT_EQ(*hold_extents_task(true), (lRECT{100, 200, 100, 200}));
  hold_extents_task(false);
  pad(0, 1, 1, 2000000000, 0);
  EXPECT_EQ(*hold_extents_task(true), (lRECT{0, 0, 0, 0}));
}

// Steps to the point where the first bucket of layer 1 has been counted and the walk stands on the
// second; then one of them is deleted. Going on with the old pointers would read freed memory or keep
// the deleted bucket's box; the walk starts again instead.
TEST_F(BackgroundExtents, DeletedBucketRestartsTheWalk) {
  for (int deleted = 0; deleted < 2; ++deleted) {
    pad(0, 1, 1, 0, 0);
    add_trace(0, 1, 1, round_aperture(10, 0), 500, 500, 600, 600);
    EXTENTS_WALKER walker;
    // Layer 0, then layer 1's level, then its first bucket.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(walker.step());
    EL_BUCKET* first = element_dbs[0].layers[1].first->first;
    EL_BUCKET* victim = deleted == 0 ? first : first->next;
    const lRECT survivor = (deleted == 0 ? first->next : first)->box;
    unlink_and_delete_bucket(victim);
    while (walker.step()) {}
    EXPECT_EQ(walker.running_box(), survivor) << "deleted bucket " << deleted;
    clear_database(true, false);
  }
}

// A level freed while the walk holds no bucket of it: the remembered ordinal is gone, and the walk
// starts again instead of keeping the freed level's box.
TEST_F(BackgroundExtents, VanishedLevelRestartsTheWalk) {
  pad(0, 1, 1, 0, 0), pad(0, 1, 2, 50, 50), pad(0, 1, 3, 70, 70);
  EXTENTS_WALKER walker;
  // Layer 0, level 1, its bucket: the walk stands after level 1.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(walker.step());
  free_bucket_list(element_dbs[0].layers[1].first);
  while (walker.step()) {}
  EXPECT_EQ(walker.running_box(), (lRECT{50, 50, 70, 70}));
}

}  // namespace
