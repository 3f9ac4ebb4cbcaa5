#pragma once
// The bounding box of every visible element of the unselected and selected databases, kept up to date
// in the background: a resumable walk that handles a few buckets per tick of the caller's timer, so
// that opening or changing a large job never blocks the user interface. The navigation bar draws the
// board overview from the box and the view sets its scroll ranges from it.
//
// The window half drives it: each holder takes one hold (hold_extents_task(true)) and reads the box
// through the pointer it got; every job change calls restart_extents_task, which asks the window half
// to start its timer; each timer period calls extents_task_tick. When a walk ends with a different box
// the changed hook runs and the timer is stopped.

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/point.h"

struct EL_BUCKET;
struct BUCKET_HEAD;

constexpr uint32_t EXTENTS_TIMER_ID = 11;
constexpr uint32_t EXTENTS_TIMER_PERIOD_MS = 21;
constexpr int EXTENTS_STEPS_PER_TICK = 11;

// Upward calls into the window half. Until it installs them, no timer starts (the walk then advances
// only by explicit ticks), redraws count as running and a changed box is only stored.
namespace extents_task_hooks {
// Starts a repeating timer (id, period); returns the id it runs under, 0 when it could not start.
extern std::function<uint32_t(uint32_t id, uint32_t period_ms)> start_timer;
extern std::function<void(uint32_t id)> stop_timer;
// The view's redraw suspension (a long command runs): no walking then.
extern std::function<bool()> redraw_suspended;
// A finished walk found a box other than the published one: repaint the navigation bar, update the
// view's scroll bars.
extern std::function<void(const lRECT& box)> extents_changed;
// Back to the defaults (tests).
void reset();
}  // namespace extents_task_hooks

// A step-and-repeat block entered and not yet left, with the running box as it stood before.
struct BLOCK_FRAME {
  EL_BUCKET* block = nullptr;
  lRECT saved_box = lRECT::empty();
};

// The resumable walk over the buckets of the visible layers of the shown unselected and selected
// databases: scratch layers and every polarity level count, blocks are entered depth first and their
// members' box spread over their repeats.
class EXTENTS_WALKER {
 public:
  EXTENTS_WALKER() { reset(); }
  // Back to the beginning: database 0, layer 0, no bucket, empty box, no open blocks.
  void reset();
  // One bucket, one move to the next sublayer, layer or database, or one entry into or exit from a
  // block. True while the walk goes on; false when it has finished (the running box is then final).
  bool step();
  const lRECT& running_box() const { return running_box_; }

 private:
  // The fields a bucket had when it became current: a bucket changed under the walk restarts it.
  struct BUCKET_FIELDS {
    EL_BUCKET* next = nullptr;
    const void* first = nullptr;
    const void* block = nullptr;
    const BUCKET_HEAD* owner = nullptr;
    lRECT box = lRECT::empty();
    uint32_t aperture = 10000;
    uint8_t type = 7;
    bool operator==(const BUCKET_FIELDS&) const = default;
  };
  static BUCKET_FIELDS fields_of(const EL_BUCKET& bucket);

  void set_current(EL_BUCKET* bucket);
  // Whether pointers kept from earlier steps still point at live buckets and levels.
  bool structure_unchanged() const;
  bool bucket_unchanged(const EL_BUCKET& bucket) const;
  void remember_structure();
  bool step_bucket();
  bool leave_block();
  bool step_layers();

  int32_t database_ = 0;
  int32_t layer_ = 0;
  int32_t ordinal_ = 0;
  BUCKET_FIELDS snapshot_;
  EL_BUCKET* current_ = nullptr;
  lRECT running_box_ = lRECT::empty();
  std::vector<BLOCK_FRAME> stack_;
  uint64_t seen_bucket_frees_ = 0;
  uint64_t seen_structure_generation_ = 0;
};

// The one task; exists while at least one holder holds it.
struct ExtentsTask {
  ExtentsTask();
  ~ExtentsTask();
  ExtentsTask(const ExtentsTask&) = delete;
  ExtentsTask& operator=(const ExtentsTask&) = delete;

  uint32_t timer_id = 0;  // 0 while no timer runs
  uint32_t holder_count = 1;
  EXTENTS_WALKER walker;
  lRECT published_box;
};

// The task, or null when nobody holds it.
extern ExtentsTask* extents_task;

// hold: creates the task (its box computed at once from the dark levels of the visible paint layers)
// or adds a holder; returns the box, valid until the matching release. !hold: releases one holder; the
// last release stops the timer and destroys the task; returns null.
const lRECT* hold_extents_task(bool hold);
// After every job change: starts the timer when none runs, else walks again from the beginning.
// Nothing without a task.
void restart_extents_task();
// One timer period: nothing while redraws are suspended; else up to budget steps. A finished walk
// publishes a changed box (the changed hook runs), resets the walker and stops the timer. True while
// the walk goes on.
bool extents_task_tick(int budget = EXTENTS_STEPS_PER_TICK);
bool extents_timer_running();

// No task, no timer, default hooks (tests).
void reset_extents_task();
