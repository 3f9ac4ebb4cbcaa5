// The command table. To add a command: declare its handler (void NAME()) in the analysis header
// of its family, include that header here and add one row { "Name", Name } at the place where the
// name sorts without regard to case (strcasecmp order: "GetDrillInfo" < "getelementcounts"). The
// table test checks the order.

#include "analysis/command_table.h"

#include <strings.h>

#include <algorithm>
#include <iterator>

#include "analysis/analysis_support.h"
#include "analysis/contour_commands.h"
#include "analysis/drill_analyses.h"
#include "analysis/edge_analyses.h"
#include "analysis/element_commands.h"
#include "analysis/job_commands.h"
#include "analysis/netlist_commands.h"
#include "analysis/query_commands.h"
#include "analysis/routing_commands.h"
#include "analysis/spacing_analyses.h"
#include "analysis/trace_width.h"
#include "analysis/unique_shapes_command.h"
#include "analysis/window_commands.h"
#include "utility/process_state.h"

namespace {

// find_command() halves this range by the same comparison, so a row out of place can hide itself
// or its neighbours. Case matters when placing one: DeleteSelected stands before DFMCancel because
// e sorts before f, though plain byte order would put the capital F first. Names must also differ
// by more than case, as only the first of two equal ones would be found. The third text plays no
// part in the search or in reading arguments: a handler takes its own, as ClipToPoly does with a
// boolean, a distance and three layers, so a change to what a handler reads needs the same change
// here.
const AUTOMATION_COMMAND COMMAND_TABLE[] = {
    {"AlignDrillLayer", AlignDrillLayer, "LAYER, LAYER, TOLERANCE"},
    {"ClipToPoly", ClipToPoly, "True|False, D, LAYER, LAYER, LAYER"},
    {"ConvertDataToRoutPaths", ConvertDataToRoutPaths,
     "LAYER, ClockWise|CounterClockWise, None|Left|Right, AREA, TOOL-DIAMETER"},
    {"CopyLayer", CopyLayer, "TARGET-LAYER, SOURCE-LAYER"},
    {"CreateBitmapFile", CreateBitmapFile,
     "True|False (frame), White on Black|Black on White|Screen colors, RESOLUTION, PATH"},
    {"Debug", Debug, "LEVEL (0..15)[, PATH]"},
    {"DeleteData", DeleteData, "LAYERS"},
    {"DeleteHoles", DeleteHoles, "SIZE, LAYER, FILE"},
    {"DeleteSelected", DeleteSelected, ""},
    {"DFMCancel", DFMCancel, ""},
    {"DisplayStatusMessage", DisplayStatusMessage, "True|False, TEXT"},
    {"DrawingWithUnsuportedAperture", DrawingWithUnsuportedAperture, ""},
    {"ExportGeometryFile", ExportGeometryFile, "PATH, LAYERS"},
    {"ExtractNetlist", ExtractNetlist, "True|False[, PATH]"},
    {"GetCursorPosition", GetCursorPosition, "[LAYER|All[, ELEMENT-TYPE]]"},
    {"GetDimensions", GetDimensions, "LAYER|All, All|Visible, Centerline|WORD, True|False"},
    {"GetDrillInfo", GetDrillInfo, "LAYER|All"},
    {"GetElementCounts", GetElementCounts, "True|False, True|False, LAYERS"},
    {"GetExeVersion", GetExeVersion, ""},
    {"GetF10LayerNames", GetF10LayerNames, ""},
    {"GetHoleSpacing", GetHoleSpacing, "DRILL-LAYER"},
    {"GetLayerColors", GetLayerColors, "LAYERS"},
    {"GetLayerVisibility", GetLayerVisibility, "LAYERS"},
    {"GetMinimumDrillRegions", GetMinimumDrillRegions, "DRILL-LAYER, LAYERS"},
    {"GetMinimumEdgeClearance", GetMinimumEdgeClearance, "OUTLINE-LAYER, LAYERS"},
    {"GetMinimumSpacing", GetMinimumSpacing, "LAYERS"},
    {"GetMinimumTraceWidth", GetMinimumTraceWidth, "D, LAYERS"},
    {"GetRGBColorPalette", GetRGBColorPalette, ""},
    {"GetRoutInfo", GetRoutInfo, "LAYER|All"},
    {"GetRoutPathStats", GetRoutPathStats, "LAYERS"},
    {"GetScreen", GetScreen, ""},
    {"GetUnits", GetUnits, ""},
    {"HoleSpacing", HoleSpacing, "DRILL-LAYER, MAX-SIZE, SPACING"},
    {"InsertElements", InsertElements, "FILE"},
    {"InsertFrameSizedContour", InsertFrameSizedContour, "LAYER|All, WIDTH"},
    {"IntersectingHoles", IntersectingHoles, "DRILL-LAYER"},
    {"LoadBinFile", LoadBinFile, "PATH[, BOARD-LAYER[, LAYER[, NAME[, TYPE]]]]"},
    {"MakeRoutPCBView", MakeRoutPCBView, "TARGET-LAYER, SOURCE-LAYER[, LAYERS]"},
    {"MapColorIndexToRGB", MapColorIndexToRGB, "INDEX (1..15), R, G, B (0..255)"},
    {"MapLayerColorIndeces", MapLayerColorIndeces, "FILE"},
    {"MapLayerToColorIndex", MapLayerToColorIndex, "INDEX (1..15), LAYERS"},
    {"MaximizeKestabid", MaximizeKestabid, ""},
    {"MinimizeKestabid", MinimizeKestabid, ""},
    {"MinimizeQB", MinimizeQB, "True|False"},
    {"MinimumDrillRegions", MinimumDrillRegions, "DRILL-LAYER, D, D, LAYERS"},
    {"MinimumEdgeClearance", MinimumEdgeClearance, "OUTLINE-LAYER, D, LAYERS"},
    {"MinimumSpacing", MinimumSpacing, "D, D, LAYERS"},
    {"MinimumTraceWidth", MinimumTraceWidth, "D, D, LAYERS"},
    {"MoveCursor", MoveCursor, "True|False (absolute), X, Y"},
    {"MoveLayers", MoveLayers, "DX, DY, LAYERS"},
    {"NetCompare", NetCompare, "PATH"},
    {"NewQuote", NewQuote, ""},
    {"OnlyNCTools", OnlyNCTools, "LAYER[, N|P]"},
    {"OutlineIsUnbrokenPath", OutlineIsUnbrokenPath, "LAYER"},
    {"PathsToHoles", PathsToHoles, "TOLERANCE, LARGEST, TOOL-TYPE, LAYER"},
    {"PathsToTraces", PathsToTraces, "LAYERS"},
    {"RemoveNetInformation", RemoveNetInformation, ""},
    {"RemoveRedundantElements", RemoveRedundantElements, "LAYERS"},
    {"ReportCursorPositionOnClick", ReportCursorPositionOnClick, "True|False"},
    {"RestoreKestabid", RestoreKestabid, ""},
    {"SaveBinFile", SaveBinFile, "PATH, All|Visible|Selected, True|False, LAYERS"},
    {"SelectElementsDelimitedBy", SelectElementsDelimitedBy, "LAYER|All, True|False, ELEMENT-TYPE, True|False, LAYERS"},
    {"SetActiveLayer", SetActiveLayer, "LAYER"},
    {"SetFrame", SetFrame, "X1, Y1, X2, Y2"},
    {"SetFrameFromData", SetFrameFromData, "MARGIN"},
    {"SetLayer", SetLayer, "LAYER, BOARD-LAYER|All[, NAME[, TYPE]]"},
    {"SetLayerNegative", SetLayerNegative, "True|False, LAYERS"},
    {"SetLayerScratch", SetLayerScratch, "True|False, LAYERS"},
    {"SetLayerType", SetLayerType, "TYPE-NAME, LAYERS"},
    {"SetLayerVisibility", SetLayerVisibility, "Off|On|Only, LAYERS"},
    {"SetRoutCompensation", SetRoutCompensation, "None|Left|Right, LAYER"},
    {"SetToolDiameter", SetToolDiameter, "TOOL (1..255), SIZE"},
    {"SetUnits", SetUnits, "inches|mils|cm|mm"},
    {"SetWindowTitle", SetWindowTitle, "TEXT"},
    {"ShowErrors", ShowErrors, "True|False, FILE"},
    {"ShowLUQBScreen", ShowLUQBScreen, "True|False"},
    {"ShowNextError", ShowNextError, "MARKER FIELDS"},
    {"StopAfterXErrors", StopAfterXErrors, "N (1..2147483647), True|False"},
    {"TileKestabid", TileKestabid, "WIDTH (1..20000 pixels)"},
    {"TracesToPolygon", TracesToPolygon, "LAYER"},
    {"TransferHoles", TransferHoles, "P|N, FROM-LAYER, TO-LAYER"},
    {"UniqueShapes", UniqueShapes, "True|False, True|False, D"},
    {"ValidateSwollenPads", ValidateSwollenPads, "LAYER|All, SWELL, FILE"},
    {"ZoomIn", ZoomIn, "False|True|Home|HoweWithFrame|Frame"},
};

// The lookup is plain process-wide state, so one left installed would go on answering for later
// work; the reset puts back null. Both lambdas read the pointer only when they are called, and it
// starts as null before any registration runs.
const bool registered_lookup = register_process_state(
    "automation test command lookup", [] { return extra_command_lookup == nullptr; },
    [] { extra_command_lookup = nullptr; });

}  // namespace

// A lookup set here may add names or take over one from the table, since its answer comes first.
// Returning null for a name passes that name on to the table.
COMMAND_HANDLER (*extra_command_lookup)(const std::string& name) = nullptr;

// The span takes its length from the array, so a new row is counted without further change. It
// views static storage and stays valid for the whole run, with the rows in search order.
std::span<const AUTOMATION_COMMAND> automation_command_table() { return COMMAND_TABLE; }

// Finds the first row not sorting before the name, then checks that it is the name itself. The
// whole name has to match and nothing is trimmed, so "Zoom" does not find ZoomIn, nor does a name
// with a blank in front. An unknown name gives null, which the caller must test before calling.
COMMAND_HANDLER find_command(const std::string& name) {
  if (extra_command_lookup)
    if (COMMAND_HANDLER h = extra_command_lookup(name)) return h;
  const auto* first = std::begin(COMMAND_TABLE);
  const auto* last = std::end(COMMAND_TABLE);
  // The comparison gets a row and a name, in that order, as lower_bound passes them. For
  // "dfmcancel" the rows up to DeleteSelected sort before it and DFMCancel does not, so the search
  // stops at DFMCancel.
  const auto* it = std::lower_bound(first, last, name, [](const AUTOMATION_COMMAND& e, const std::string& n) {
    return strcasecmp(e.name, n.c_str()) < 0;
  });
  // The end test has to come first: a name sorting after ZoomIn, such as "Zzz", leaves the
  // iterator past the last row, where there is nothing to read. The equality test turns away near
  // misses: "Get" stops at GetCursorPosition and an empty name at AlignDrillLayer, and both give
  // null.
  return it != last && strcasecmp(it->name, name.c_str()) == 0 ? it->handler : nullptr;
}
