#pragma once
// What the DFM analyses share: a cache of the layers' prepared copper polygons (so a series of
// commands on an unchanged job prepares each layer once), the distance limits of the running
// analysis, the computing scope with its cancellable progress window, the per-layer driver, and an
// index of the user's blank-out areas that drops violations lying inside them.

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "geometry/layer_poly_set.h"
#include "geometry/point.h"
#include "utility/layer_set.h"
#include "utility/progress_dialog.h"

// ---- Layer polygon cache -------------------------------------------------------------------------

// Set by the commands that change elements or layer states; the next lookup clears it and empties
// the cache. Changes that bypass those commands are caught by the job's change counter.
extern bool layer_poly_cache_invalid;
// The set handed out by the latest lookup; the analyses' geometry callbacks read it.
extern LAYER_POLY_SET* last_layer_poly_set;
// How many times a layer was prepared from the job (tests and benchmarks watch it).
extern uint64_t layer_poly_preparations;
// How many entries of a layer's set the searches of the analyses have tested (tests and benchmarks
// watch the work that grows with the set).
extern uint64_t layer_poly_entries_tested;

// Fills a set made for one layer with that layer's prepared polygons (a deep copy), from the cache
// when it can.
void get_layer_polygons(LAYER_POLY_SET& set);
// The cache's own record of the layer, prepared when missing.
LAYER_POLY_SET* get_cached_layer_polygons(int layer);
void clear_layer_poly_cache();
bool layer_poly_cache_empty();

// ---- Distance limits of the running analysis (database units) ------------------------------------

extern int32_t report_limit;  // places closer or narrower than this are reported
extern int32_t count_limit;   // reported errors below this count against the error limit
// The count and report limits of the spacing and width checks; each above 20 is reduced by 2.
void read_two_limits();

// ---- Computing scope -----------------------------------------------------------------------------

// The progress window of an analysis ("Please Wait --- Computing"), with Cancel only when the layers
// hold at least threshold elements, and the geometry engine's state for the run.
class COMPUTE_SCOPE {
 public:
  COMPUTE_SCOPE(const LAYER_SET& layers, uint32_t threshold);
  ~COMPUTE_SCOPE();
  COMPUTE_SCOPE(const COMPUTE_SCOPE&) = delete;
  COMPUTE_SCOPE& operator=(const COMPUTE_SCOPE&) = delete;

  bool with_cancel() const { return with_cancel_; }

 private:
  struct ENGINE_STATE;
  int uncaught_ = std::uncaught_exceptions();
  bool with_cancel_;
  PROGRESS_DIALOG_SCOPE progress_;
  std::unique_ptr<ENGINE_STATE> engine_;
};

// The elements of the layers (both databases), counting no further than limit.
uint32_t count_elements_upto(const LAYER_SET& layers, uint32_t limit);

// The Cancel thresholds of the analyses.
constexpr uint32_t ANALYSIS_CANCEL_THRESHOLD = 5000;
constexpr uint32_t DRILL_REGIONS_CANCEL_THRESHOLD = 2000;

// Reads the layer set (only layers with data, required), opens a computing scope and calls fn for
// each layer in ascending order until it returns false.
void for_each_layer_with_progress(bool (*fn)(int layer, void* arg), void* arg);

// ---- Blank-out filter ----------------------------------------------------------------------------

// A quadtree over the blank-out rectangles while the view shows them; empty otherwise.
class BLANKOUT_INDEX {
 public:
  BLANKOUT_INDEX();
  ~BLANKOUT_INDEX();
  BLANKOUT_INDEX(const BLANKOUT_INDEX&) = delete;
  BLANKOUT_INDEX& operator=(const BLANKOUT_INDEX&) = delete;

  // Whether a blank-out rectangle meets the box (touching counts).
  bool overlaps(const lRECT& box) const;
  bool covers_segment(const POINT_PAIR& segment) const;
  bool active() const { return root_ != nullptr; }

 private:
  struct NODE;
  std::unique_ptr<NODE> root_;
  int max_depth_ = 7;
  void insert(const lRECT& rect);
};

// ---- Commands ------------------------------------------------------------------------------------

// Marks the cache invalid and empties it.
void NewQuote();
// Commits the staged new elements without undo; with a word shows "N word" in the status line. A
// nonzero count invalidates the cache. True when something was committed.
bool commit_command_elements(const char* word);
