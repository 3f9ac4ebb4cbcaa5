#pragma once
// Colour tables: each layer is drawn in one of 17 colours and holds only an index into the table.
// Three sets exist: the built-in one, the saved default set kept in the settings block, and the job's
// current set (job_display.colours and each layer's colour index). COLOR_SET carries a whole set from
// one of them to another, and to and from a colours text file.

#include <cstdint>

using COLORREF = uint32_t;  // 0x00BBGGRR
constexpr int COLOUR_COUNT = 17;
constexpr int COLOUR_LAYER_ENTRIES = 256;
// Entry 0 of COLOR_SET::layer_index is no layer: a set read from a file keeps its status there.
constexpr uint8_t COLOR_SET_READ = 0;
constexpr uint8_t COLOR_SET_FAILED = 16;

extern const COLORREF builtin_colours[COLOUR_COUNT];
// Layer L takes builtin_layer_cycle[L % 8].
extern const uint8_t builtin_layer_cycle[8];

enum COLOR_SOURCE : int {
  COLORS_BUILTIN = 0,        // built-in colours and cycle
  COLORS_SAVED = 1,          // saved default colours and indices
  COLORS_CURRENT = 2,        // current table and layer indices
  COLORS_BUILTIN_TABLE = 3,  // colours only
  COLORS_SAVED_TABLE = 4,    // colours only
  COLORS_CURRENT_TABLE = 5,  // colours only
};
enum COLOR_TARGET : int {
  APPLY_SAVED = 1,          // saved default colours and all 256 indices
  APPLY_CURRENT = 2,        // current layer indices, then the table when it differs
  APPLY_SAVED_TABLE = 4,    // saved default colours only
  APPLY_CURRENT_TABLE = 5,  // current table when it differs
};

struct COLOR_SET {
  COLORREF colors[COLOUR_COUNT] = {};
  uint8_t layer_index[COLOUR_LAYER_ENTRIES] = {};

  // From a COLOR_SOURCE; any other source leaves the set zero. Entry 0 of the indices is 0 always.
  explicit COLOR_SET(int source);
  // A COLOR_TARGET; true when the current colours or indices changed (targets 2 and 5 only).
  bool apply(int target) const;
  // A colours file over the current set; error 187 with the path and entry 0 = COLOR_SET_FAILED
  // when it does not open or is malformed.
  static COLOR_SET read_file(const char* path);
  // "Quenterra default colors V1", 17 colour lines, 255 layer lines, CR LF ended, through a
  // temporary file; false (the old file kept) on any failure.
  bool write_file(const char* path) const;
  bool is_read() const { return layer_index[0] == COLOR_SET_READ; }
  bool operator==(const COLOR_SET&) const = default;
};

// The saved default colour index of a layer (its default when a layer is reset).
int saved_layer_colour(int layer);
// Points the job model's colour hooks (a reset layer's index, the job's colours back to the saved
// defaults) at the saved default set.
void install_colour_hooks();
