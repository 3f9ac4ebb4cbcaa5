#pragma once
// Moving whole layers: by a typed displacement, into the job frame's centre, onto the other layers'
// centre, and by alignment of a guide feature per layer (a corner pad or trace end, a selected element,
// the element closest to a guide pad, or the drill hits matched to a component layer's pads). Every
// move applies to both element tables, is reported in the status line and is one undo step whose
// payload is the per-layer offset table. A move whose result would leave the coordinate range is
// refused before anything moves.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point.h"

class LAYER_SET;

// Marks an entry of the offset table that holds no offset (and, while searching, no point).
constexpr int32_t NO_LAYER_OFFSET = 0x7FFFFFFF;
constexpr int LAYER_OFFSET_COUNT = 256;  // index = layer number; entry 0 unused
using LAYER_OFFSETS = std::array<lPOINT, LAYER_OFFSET_COUNT>;

// Align Visible Layers choices (kept in the settings block).
enum : int { ALIGN_GUIDE_PAD = 0, ALIGN_GUIDE_TRACE = 1, ALIGN_GUIDE_SELECTED = 2, ALIGN_GUIDE_CLOSEST = 3 };
enum : int {
  ALIGN_CORNER_UPPER_RIGHT = 0,
  ALIGN_CORNER_LOWER_RIGHT = 1,
  ALIGN_CORNER_UPPER_LEFT = 2,
  ALIGN_CORNER_LOWER_LEFT = 3
};
enum : int { ALIGN_MATCH_DCODE = 0, ALIGN_MATCH_SHAPE = 1, ALIGN_MATCH_SHAPE_AND_SIZE = 2 };

// The preset of Move By Displacement; Auto-Align sets it to the last offset it found.
extern lPOINT layer_displacement;

// Reporting and undo after layers were moved: count moved layers, offsets their table (entries of
// unmoved layers NO_LAYER_OFFSET or (0, 0)), common_delta the displacement shared by all or null.
// False when nothing moved.
bool apply_layer_moves(int count, const LAYER_OFFSETS& offsets, const lPOINT* common_delta);
// Moves every layer by its valid, non-zero entry, then reports. False when nothing moved or when a
// moved layer would leave the coordinate range (error 60, nothing moved).
bool move_layers(const LAYER_OFFSETS& offsets);
// Moves the layers of the set that hold elements by (dx, dy); same result rules as move_layers.
bool move_layers_by(int32_t dx, int32_t dy, const LAYER_SET& layers);
// Move By Displacement: error 86 for (0, 0); the displacement becomes the next preset.
bool move_layers_by_displacement(int32_t dx, int32_t dy, const LAYER_SET& layers);
// move_layers_by with the global move delta.
bool move_layers_by_delta(const LAYER_SET& layers);
// move_layers_by with the global move delta and the visible layers of first..last.
bool move_layer_range_by_delta(int first_layer, int last_layer);
// Sets the global move delta to centre(a) - centre(b) (integer midpoints); true when not (0, 0).
bool center_offset(const lRECT& a, const lRECT& b);
// Centres the visible layers of first..last in the job frame, each on its own or as one group.
bool center_layers_in_frame(int first_layer, int last_layer, bool together);
// Centres the current layer on the joint box of the other visible layers (errors 103, 104).
bool center_current_layer_on_others();
// Align Visible Layers with the given choices; false when refused or nothing moved.
bool align_visible_layers(int guide_mode, int corner, int match_mode);
// The offset that brings the plated drill hits of layer onto the pads of reference_layer within
// tolerance (database units), or (NO_LAYER_OFFSET, NO_LAYER_OFFSET) with the reason in message.
lPOINT auto_align_layer(int layer, int reference_layer, double tolerance, std::string& message);
// The offset d = b[i] - a[0] (a and b sorted by x then y, without duplicates) of the first anchor
// candidate that brings every point of a within tolerance of a point of b; else NO_LAYER_OFFSET with
// the last rejection in message.
lPOINT find_alignment_offset(const std::vector<lPOINT>& a, const std::vector<lPOINT>& b, double tolerance,
                             std::string& message);
// auto_align_layer, then move and report.
lPOINT auto_align_layer_to_layer(int layer, int reference_layer, double tolerance);
// Auto-Align Drill Layers: aligns every visible plated drill layer to a component layer; the result
// text (empty when refused) goes to results.
bool auto_align_drill_layers(double tolerance, std::string& results);

// Installs the undo reversal of layer moves.
void install_layer_alignment_hooks();
