#pragma once
// The automation commands with which the hosted control learns about the loaded job: layer names,
// colours and visibility, extents, element counts, drill and routing tool statistics, elements that
// NC tools or strokable apertures cannot make, the units and the program version. Only the colour
// commands change anything, and only the display palette and the layers' colour indices.

#include <cstdint>

// Per NC tool: the holes (or paths) and the routing length of one layer set, step-and-repeat copies
// counted.
struct TOOL_STATISTICS {
  uint32_t count[256] = {};
  double length[256] = {};
  uint8_t kind = 0;  // 0 holes, 1 routing paths
};
class LAYER_SET;
void collect_tool_statistics(const LAYER_SET& layers, TOOL_STATISTICS& stats);

void GetF10LayerNames();
void GetLayerColors();
void GetLayerVisibility();
void GetRGBColorPalette();
void MapColorIndexToRGB();
void MapLayerToColorIndex();
void MapLayerColorIndeces();
void GetDimensions();
void GetElementCounts();
void GetDrillInfo();
void GetRoutInfo();
void GetRoutPathStats();
void OnlyNCTools();
void DrawingWithUnsuportedAperture();
void GetUnits();
void GetExeVersion();
