#pragma once
// Blankout areas: rectangles the user draws over the board so that the analyses leave those regions
// alone. The areas live in job_display.blankouts (in insertion order) and are shown while
// job_display.blankouts_shown is on; the union of all areas is cached as an outline for drawing and
// for the analyses' masks, and dropped whenever the areas change. The mask file is their small text
// exchange form.

#include <cstdint>
#include <string>

#include "geometry/point.h"

struct POLYGROUP_LIST;

// Shown and at least one area: what the analyses ask before masking.
bool blankouts_active();
void set_blankouts_shown(bool on);
// The union of all areas' boxes; an empty box when there are none.
void blankouts_bbox(lRECT& out);

// The cached outline: one group per area, merged where areas overlap; built when missing.
const POLYGROUP_LIST& build_blankout_outline();
void drop_blankout_outline();

// Appends an area (ordered first) and drops the outline.
void add_blankout_area(const lRECT& area);
// Among the areas meeting the visible window, removes the one nearest to the point (0 inside; the
// first of equal ones); a warning beep when none qualifies. Returns whether areas remain.
bool delete_nearest_blankout(const lPOINT& point, const lRECT& visible_window);
void remove_all_blankouts();
// Runs both corners of every area through the current point transform (the job was transformed or
// changed units) and reorders each; an area with a corner pushed out of range is dropped.
void transform_blankouts();

// XORs the diagonal-cross hatch of the outline in white into the render target's image: drawing
// twice removes it. Nothing without areas or without an image.
void draw_blankouts();

// The mask file's text (CR LF line ends) for the areas, in inches or centimetres as the job is.
std::string mask_file_text();
// Writes the areas to path through a replacing file; false (with the write error shown) on failure.
bool write_mask_file(const char* path);
// Parses a mask file's text into the areas (appended). Returns false on the first malformed line,
// keeping the areas appended before it; the caller reports error 33.
bool parse_mask_file(const std::string& text);
// Reads path into the areas: error 33 with the path on a malformed file. False on any failure.
bool read_mask_file(const char* path);
