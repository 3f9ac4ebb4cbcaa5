#pragma once
// Window tests: whether an element lies inside (or outside) the pick window of a typed walk, from its
// geometry alone (pad centre, trace centre line, arc, polygon outline, routing-path outline; the
// aperture size is left out). A whole bucket is passed over by its box before any record is tested.
// The window, the inside flag and the crossing flag live in engine_state.

#include <cstdint>

#include "edit/edit_engine.h"
#include "geometry/point.h"

// Installs a window and the crossing flag for one operation; the window in force before is put back
// and crossing cleared at the end. A null window changes nothing but what is remembered.
class WINDOW_SCOPE {
 public:
  WINDOW_SCOPE(const lRECT* window, bool crossing);
  ~WINDOW_SCOPE();
  WINDOW_SCOPE(const WINDOW_SCOPE&) = delete;
  WINDOW_SCOPE& operator=(const WINDOW_SCOPE&) = delete;

 private:
  const lRECT* saved_;
};

// The window in force (the job frame when no operation set one).
const lRECT& current_window();

// The record test for the bucket, or null when the whole bucket is passed over. Without use_window a
// test that accepts every record.
WINDOW_TEST window_test_for_bucket(bool use_window, const EL_BUCKET* bucket);
// No element of a bucket with this box can pass.
bool bucket_can_be_passed(const lRECT& box);
bool group_can_be_passed(const EL_BUCKET* group);
bool point_passes(int32_t x, int32_t y);
bool box_passes(const lRECT& box);
