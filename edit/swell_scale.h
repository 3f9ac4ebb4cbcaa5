#pragma once
// Swell grows or shrinks the selected elements by a distance; Scale multiplies their coordinates by X
// and Y factors about a centre, optionally scaling their apertures too. Apertures that other elements
// go on using get new, consecutive D codes from a range (the remap); the others change in place. Each
// command is one undo step and changes nothing when an aperture, a tool, the range or the result's
// coordinates refuse it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "model/dcode_table.h"

struct SWELL_SCALE_SETTINGS {
  int32_t swell_amount = 0;  // database units; the width an element grows by
  double factor_x = 1.0, factor_y = 1.0;
  DC_RANGE range{200, 250};
  int8_t scale_location = 0;  // 0 the centre of the selection, 1 the crosshair, 2 the origin
};
extern SWELL_SCALE_SETTINGS swell_scale_settings;

// The option bits are preferences kept in the settings block (swell: byte 555, scale: byte 418), read
// there by the commands and written there by their dialogs.
// Swell: every changed aperture gets a new D code.
bool swell_transcode_all();
void set_swell_transcode_all(bool on);
// Swell: polygons offset with sharp corners.
bool swell_avoid_rounded_corners();
void set_swell_avoid_rounded_corners(bool on);
// Scale: the apertures of the selected elements scale too.
bool scale_dcodes_too();
void set_scale_dcodes_too(bool on);

// Aperture marks of the remap.
enum : uint16_t {
  DCODE_SHARED = 0x20,   // also used by elements that keep using it
  DCODE_CHANGED = 0x80,  // used by visible selected elements, which change
};
enum : int { REMAP_SWELL = 0, REMAP_UNIFORM_SCALE = 1, REMAP_SCALE = 2 };

class DCODE_REMAP {
 public:
  // Marks every aperture by the buckets of the unselected and selected tables that use it.
  explicit DCODE_REMAP(int mode);
  // Plans new D codes from first (consecutive, error 63 past last), records the old definitions for
  // undo, then changes the definitions (errors 107, 108). False on any error, elements untouched.
  bool remap(int32_t first, int32_t last);
  // One aperture definition swelled or scaled; false after error 107.
  bool apply(APERTURE& aperture, int32_t dcode);
  // The shape swelled or scaled in place; false after error 107 (the shape then unusable).
  bool changed_shape(APERTURE_SHAPE& shape, int32_t dcode) const;
  uint16_t mark(uint32_t aperture_index) const { return aperture_index < marks_.size() ? marks_[aperture_index] : 0; }
  // The aperture index that elements of this aperture index get (itself when not transcoded).
  uint32_t target_of(uint32_t aperture_index) const;

  bool changed = false;
  bool transcode_all = false;
  bool swell = false;
  bool uniform = false;
  std::map<int32_t, uint32_t> map;  // old D code -> index of the new aperture record

 private:
  // The new sizes of the NC tools that change (tool, size); false after error 108.
  bool plan_tools(std::vector<std::pair<int, int64_t>>& sizes) const;

  std::vector<uint16_t> marks_;
  // The same marks per NC tool: a tool stands for one drill size, whichever D codes name it.
  uint16_t tool_marks_[256] = {};
};

// The result text: "5 elements swelled by 0.001. 2 D Codes transcoded"; the transcoding lines go to
// the report file when one is set.
void swell_report(const DCODE_REMAP& remap, std::string& out, const std::string& amount_text);

// The selected elements swelled by the stored amount; false when refused or failed (reported).
bool swell_selection(int32_t first, int32_t last);
// The selected elements scaled by the stored factors about the stored location.
bool scale_selection(int32_t first, int32_t last);
