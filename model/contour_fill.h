#pragma once
// The contour fill engine: traces the outlines drawn with polygon pseudo-apertures (letter F) on the
// active layers into the traced-contour tree (mode 2, for the custom-aperture dialog), fills the
// contours of the tree with horizontal strokes of the readers' current D code (mode 11, for filled
// polygons of plotter files), or only frees the tree (mode 100). One engine, not reentrant.

#include <cstdint>
#include <vector>

#include "geometry/traced_contours.h"

// One crossing of the scan line with a contour edge.
struct H_LIST {
  int32_t x = 0;
  int64_t tag = 0;  // the edge that produced it (contour and vertex number); 0 for guards
  int8_t kind = 0;  // 2 input; 8 span start, 9 span end, 4 or 5 cancelled
};

using H_LIST_ARRAY = std::vector<H_LIST>;

struct FILL_STATE {
  uint16_t flags = 0;
  uint8_t output_type = 1;  // EL_TRACE
  int32_t min_stroke_length = 0;
  uint32_t fill_aperture = 0;
  int32_t fill_size = 0;
  int32_t half_size = 0;
  int32_t pitch = 1;
  double pitch_d = 1;
  int32_t scan_y = 0;
  int32_t output_layer = 0;
  lRECT box = lRECT::empty();
  H_LIST_ARRAY crossings;
  int32_t sequence = 0;
  int32_t contour_number = 0;             // numbers the contours of one subtree for the crossing tags
  double stroke_cos = 1, stroke_sin = 0;  // the turn of the strokes of a slanted fill
};

extern FILL_STATE fill_state;
// The file readers' current D code: the fill D code of mode 11.
extern int32_t current_reader_dcode;
// User setting: how the tracer treats open chains (0 bridge, 1 drop, 2 close straight).
extern int8_t polygon_gap_mode;

// The HPGL reader's flag word of mode 11, and the flag with which the strokes stay in staging table 2,
// so that the reader commits them with the rest of its file (a file that fails after a fill then
// leaves nothing behind).
constexpr uint16_t FILL_FLAG_READER = 16;
constexpr uint16_t FILL_FLAG_KEEP_STAGED = 0x100;

void run_polygon_tracing(int8_t mode, uint16_t flags, int32_t min_stroke_length, int32_t pitch);
// Mode 11 with slanted strokes, for hatching: the contours in the tree were turned about the origin
// by minus the angle (degrees), and every stroke is turned back by it.
void run_slanted_fill(uint16_t flags, int32_t pitch, double stroke_angle);

// Steps, exposed for tests.
bool select_fill_dcode(int32_t dcode);
bool search_f_polygons();
bool trace_dcode_polygons(int32_t polygon_id);
void scan_fill_pass(TRACED_CONTOUR* contour, int32_t first_y);
void add_contour_crossings(TRACED_CONTOUR* contour);
int compare_crossings(const H_LIST& a, const H_LIST& b);
// Marks the sorted crossings between the guards as span starts, ends or cancelled pairs.
int resolve_spans_even_odd(H_LIST_ARRAY& entries);
bool report_open_polygon(bool interactive);
// The kind of a D code's polygon aperture: 0 Auto, 1 exterior, 2 interior.
int polygon_kind_of_dcode(int32_t dcode);
