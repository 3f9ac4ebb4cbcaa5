/*
 * Computes the box around the visible elements a few steps at a time and publishes it when a walk
 * ends. A tick calls the walker's step until the budget runs out or the walk finishes; each step
 * handles a bucket, closes a block or moves on to the next level, layer or database. Between steps
 * the walker keeps raw pointers, so it compares counters and a field snapshot before relying on
 * them and starts over when they differ. Holders read the last published box, which a running walk
 * leaves alone until it finishes.
 */
#include "view/background_extents.h"

#include <algorithm>

#include "model/commit.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/render_walks.h"
#include "utility/layer_set.h"
#include "utility/process_state.h"

namespace extents_task_hooks {
// Each hook may be empty, so it is tested before every call.
std::function<uint32_t(uint32_t, uint32_t)> start_timer;
std::function<void(uint32_t)> stop_timer;
std::function<bool()> redraw_suspended;
std::function<void(const lRECT&)> extents_changed;

void reset() {
  start_timer = nullptr;
  stop_timer = nullptr;
  redraw_suspended = nullptr;
  extents_changed = nullptr;
}
}  // namespace extents_task_hooks

ExtentsTask* extents_task = nullptr;

namespace {

bool layer_visible(int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0; }

// For example 2000000000 + 500000000 becomes 2147483647.
int32_t saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The members' box grown by the block's repeats; in 64 bits, so a block reaching past the coordinate
// range ends at its edge instead of wrapping round.
void spread_over_repeats(const SR_PARAMS& p, lRECT& box) {
  const int64_t dx = static_cast<int64_t>(p.nx - 1) * p.step_x;
  const int64_t dy = static_cast<int64_t>(p.ny - 1) * p.step_y;
  // The sign of the step decides which edge moves: 3 repeats at -100 give dx = -200, so only xmin
  // moves, while a single repeat gives 0 and leaves the box as it is.
  if (dx >= 0) box.xmax = saturated(box.xmax + dx);
  else box.xmin = saturated(box.xmin + dx);
  if (dy >= 0) box.ymax = saturated(box.ymax + dy);
  else box.ymin = saturated(box.ymin + dy);
}

void stop_task_timer(ExtentsTask& task) {
  // Clearing the id afterwards makes a second call harmless, as when the task is destroyed after
  // its walk has finished.
  if (task.timer_id == 0) return;
  if (extents_task_hooks::stop_timer) extents_task_hooks::stop_timer(task.timer_id);
  task.timer_id = 0;
}

// A finished walk: a changed box is published, the walk and the timer stop. The changed hook runs last,
// as it may release the task.
void finish_walk(ExtentsTask& task) {
  // A copy, because the walker's reset empties its running box, and the hook may destroy the task
  // while still using the box passed to it.
  const lRECT found = task.walker.running_box();
  const lRECT& published = task.published_box;
  const bool changed = found.xmin != published.xmin || found.ymin != published.ymin || found.xmax != published.xmax ||
                       found.ymax != published.ymax;
  if (changed) task.published_box = found;
  task.walker.reset();
  stop_task_timer(task);
  if (changed && extents_task_hooks::extents_changed) extents_task_hooks::extents_changed(found);
}

bool task_is_default() { return extents_task == nullptr; }
const bool registered = register_process_state("background extents task", task_is_default, reset_extents_task);

}  // namespace

// ---- EXTENTS_WALKER ----------------------------------------------------------------------------------

EXTENTS_WALKER::BUCKET_FIELDS EXTENTS_WALKER::fields_of(const EL_BUCKET& b) {
  return {b.next, b.first, b.block, b.owner, b.box, b.aperture, b.type};
}

void EXTENTS_WALKER::reset() {
  database_ = 0;
  layer_ = 0;
  ordinal_ = 0;
  current_ = nullptr;
  snapshot_ = BUCKET_FIELDS{};
  running_box_ = lRECT::empty();
  stack_.clear();
  remember_structure();
}

void EXTENTS_WALKER::remember_structure() {
  seen_bucket_frees_ = bucket_free_count;
  seen_structure_generation_ = structure_generation;
}

bool EXTENTS_WALKER::structure_unchanged() const {
  return seen_bucket_frees_ == bucket_free_count && seen_structure_generation_ == structure_generation;
}

bool EXTENTS_WALKER::bucket_unchanged(const EL_BUCKET& bucket) const {
  return bucket.has_contents() && fields_of(bucket) == snapshot_;
}

void EXTENTS_WALKER::set_current(EL_BUCKET* bucket) {
  current_ = bucket;
  // For null the old snapshot stays; it is not compared while there is no current bucket.
  if (bucket) snapshot_ = fields_of(*bucket);
}

bool EXTENTS_WALKER::step() {
  // The current bucket and the open blocks are pointers kept from earlier steps: once any bucket or
  // level has been freed they may dangle, so the walk starts again without reading them.
  if ((current_ || !stack_.empty()) && !structure_unchanged()) {
    reset();
    // True although nothing was measured: false would publish the emptied box as a result.
    return true;
  }
  remember_structure();
  if (current_) return step_bucket();
  // No current bucket with a block still open means that the block's member list has ended.
  if (!stack_.empty()) return leave_block();
  return step_layers();
}

bool EXTENTS_WALKER::step_bucket() {
  if (!bucket_unchanged(*current_)) {
    reset();
    return true;
  }
  if (current_->type != EL_SR_BLOCK) {
    lRECT box;
    bucket_bbox(current_, box, true, true);
    if (box.is_ordered()) running_box_.add(box);
    set_current(current_->next);
    return true;
  }
  // The outer box is set aside so that the running box gathers this block's members alone;
  // otherwise the repeats would spread elements outside the block too.
  stack_.push_back({current_, running_box_});
  running_box_ = lRECT::empty();
  set_current(current_->first_in_block());
  return true;
}

bool EXTENTS_WALKER::leave_block() {
  const BLOCK_FRAME frame = stack_.back();
  stack_.pop_back();
  set_current(frame.block);
  if (!bucket_unchanged(*current_)) {
    reset();
    return true;
  }
  if (running_box_.is_ordered()) {
    // With a saved box of x 0..10, members at 0..5 and 3 repeats at step 20, the members grow to
    // 0..45 before the saved box is joined in.
    spread_over_repeats(frame.block->sr_block()->params, running_box_);
    if (frame.saved_box.is_ordered()) running_box_.add(frame.saved_box);
  } else {
    running_box_ = frame.saved_box;
  }
  // Moves past the block; staying on it would enter it again without end.
  set_current(current_->next);
  return true;
}

bool EXTENTS_WALKER::step_layers() {
  if (database_ <= 1 && is_database_visible(database_)) {
    const ELEMENT_DB& db = element_dbs[database_];
    const LAYER_DATA& layer = db.layers[layer_];
    const SUBLAYER* candidate = layer.first;
    if (ordinal_ != 0) {
      // The level is looked up by its ordinal rather than kept as a pointer, since it may have
      // gone between steps; then the walk restarts. Ordinal 0 means that no level of this layer
      // has been entered.
      const SUBLAYER* level = layer.find_sublayer(ordinal_);
      if (!level || level->ordinal != ordinal_) {
        reset();
        return true;
      }
      candidate = level->next;
    }
    if (candidate) {
      ordinal_ = candidate->ordinal;
      // A level without buckets leaves current null, so the next step returns here and goes on to
      // the following level.
      set_current(candidate->first);
      return true;
    }
    ordinal_ = 0;
    do ++layer_;
    while (layer_ <= db.highest && !layer_visible(layer_));
    if (layer_ <= db.highest) return true;
  }
  // Reached when a database is hidden or its layers are used up; the walk ends after database 1.
  if (++database_ > 1) return false;
  layer_ = 0;
  ordinal_ = 0;
  current_ = nullptr;
  return true;
}

// ---- The task ----------------------------------------------------------------------------------------

ExtentsTask::ExtentsTask() {
  // Something to show before the first walk ends: the dark levels of the visible paint layers.
  visible_paint_extents(published_box);
  published_box.validate();
}

ExtentsTask::~ExtentsTask() { stop_task_timer(*this); }

const lRECT* hold_extents_task(bool hold) {
  if (hold) {
    // A new task already counts its creator, so only later holders add to the count.
    if (extents_task) ++extents_task->holder_count;
    else extents_task = new ExtentsTask;
    return &extents_task->published_box;
  }
  if (extents_task && --extents_task->holder_count == 0) {
    delete extents_task;
    extents_task = nullptr;
  }
  return nullptr;
}

void restart_extents_task() {
  ExtentsTask* task = extents_task;
  if (!task) return;
  if (task->timer_id != 0) {
    // Only the walk is rewound; the timer keeps running and holders keep the old box meanwhile.
    task->walker.reset();
    return;
  }
  // A timer that fails to start leaves 0, so the next restart tries again.
  if (extents_task_hooks::start_timer)
    task->timer_id = extents_task_hooks::start_timer(EXTENTS_TIMER_ID, EXTENTS_TIMER_PERIOD_MS);
}

bool extents_task_tick(int budget) {
  ExtentsTask* task = extents_task;
  if (!task) return false;
  // Reports the walk as still going and keeps its position, so it resumes on a later tick.
  if (extents_task_hooks::redraw_suspended && extents_task_hooks::redraw_suspended()) return true;
  for (int i = 0; i < budget; ++i) {
    if (!task->walker.step()) {
      finish_walk(*task);
      // Returns at once, as the hook run by finish_walk may have deleted the task.
      return false;
    }
  }
  return true;
}

bool extents_timer_running() { return extents_task && extents_task->timer_id != 0; }

void reset_extents_task() {
  // Deleted before the hooks are cleared, because the destructor needs the stop hook to end a
  // running timer.
  delete extents_task;
  extents_task = nullptr;
  extents_task_hooks::reset();
}
