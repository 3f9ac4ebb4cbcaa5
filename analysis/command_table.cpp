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

const AUTOMATION_COMMAND COMMAND_TABLE[] = {
    {"AlignDrillLayer", AlignDrillLayer},
    {"ClipToPoly", ClipToPoly},
    {"ConvertDataToRoutPaths", ConvertDataToRoutPaths},
    {"CopyLayer", CopyLayer},
    {"CreateBitmapFile", CreateBitmapFile},
    {"Debug", Debug},
    {"DeleteData", DeleteData},
    {"DeleteHoles", DeleteHoles},
    {"DeleteSelected", DeleteSelected},
    {"DFMCancel", DFMCancel},
    {"DisplayStatusMessage", DisplayStatusMessage},
    {"DrawingWithUnsuportedAperture", DrawingWithUnsuportedAperture},
    {"ExportGeometryFile", ExportGeometryFile},
    {"ExtractNetlist", ExtractNetlist},
    {"GetCursorPosition", GetCursorPosition},
    {"GetDimensions", GetDimensions},
    {"GetDrillInfo", GetDrillInfo},
    {"GetElementCounts", GetElementCounts},
    {"GetExeVersion", GetExeVersion},
    {"GetF10LayerNames", GetF10LayerNames},
    {"GetHoleSpacing", GetHoleSpacing},
    {"GetLayerColors", GetLayerColors},
    {"GetLayerVisibility", GetLayerVisibility},
    {"GetMinimumDrillRegions", GetMinimumDrillRegions},
    {"GetMinimumEdgeClearance", GetMinimumEdgeClearance},
    {"GetMinimumSpacing", GetMinimumSpacing},
    {"GetMinimumTraceWidth", GetMinimumTraceWidth},
    {"GetRGBColorPalette", GetRGBColorPalette},
    {"GetRoutInfo", GetRoutInfo},
    {"GetRoutPathStats", GetRoutPathStats},
    {"GetScreen", GetScreen},
    {"GetUnits", GetUnits},
    {"HoleSpacing", HoleSpacing},
    {"InsertElements", InsertElements},
    {"InsertFrameSizedContour", InsertFrameSizedContour},
    {"IntersectingHoles", IntersectingHoles},
    {"LoadBinFile", LoadBinFile},
    {"MakeRoutPCBView", MakeRoutPCBView},
    {"MapColorIndexToRGB", MapColorIndexToRGB},
    {"MapLayerColorIndeces", MapLayerColorIndeces},
    {"MapLayerToColorIndex", MapLayerToColorIndex},
    {"MaximizeKestabid", MaximizeKestabid},
    {"MinimizeKestabid", MinimizeKestabid},
    {"MinimizeQB", MinimizeQB},
    {"MinimumDrillRegions", MinimumDrillRegions},
    {"MinimumEdgeClearance", MinimumEdgeClearance},
    {"MinimumSpacing", MinimumSpacing},
    {"MinimumTraceWidth", MinimumTraceWidth},
    {"MoveCursor", MoveCursor},
    {"MoveLayers", MoveLayers},
    {"NetCompare", NetCompare},
    {"NewQuote", NewQuote},
    {"OnlyNCTools", OnlyNCTools},
    {"OutlineIsUnbrokenPath", OutlineIsUnbrokenPath},
    {"PathsToHoles", PathsToHoles},
    {"PathsToTraces", PathsToTraces},
    {"RemoveNetInformation", RemoveNetInformation},
    {"RemoveRedundantElements", RemoveRedundantElements},
    {"ReportCursorPositionOnClick", ReportCursorPositionOnClick},
    {"RestoreKestabid", RestoreKestabid},
    {"SaveBinFile", SaveBinFile},
    {"SelectElementsDelimitedBy", SelectElementsDelimitedBy},
    {"SetActiveLayer", SetActiveLayer},
    {"SetFrame", SetFrame},
    {"SetFrameFromData", SetFrameFromData},
    {"SetLayer", SetLayer},
    {"SetLayerNegative", SetLayerNegative},
    {"SetLayerScratch", SetLayerScratch},
    {"SetLayerType", SetLayerType},
    {"SetLayerVisibility", SetLayerVisibility},
    {"SetRoutCompensation", SetRoutCompensation},
    {"SetToolDiameter", SetToolDiameter},
    {"SetUnits", SetUnits},
    {"SetWindowTitle", SetWindowTitle},
    {"ShowErrors", ShowErrors},
    {"ShowLUQBScreen", ShowLUQBScreen},
    {"ShowNextError", ShowNextError},
    {"StopAfterXErrors", StopAfterXErrors},
    {"TileKestabid", TileKestabid},
    {"TracesToPolygon", TracesToPolygon},
    {"TransferHoles", TransferHoles},
    {"UniqueShapes", UniqueShapes},
    {"ValidateSwollenPads", ValidateSwollenPads},
    {"ZoomIn", ZoomIn},
};

const bool registered_lookup = register_process_state(
    "automation test command lookup", [] { return extra_command_lookup == nullptr; },
    [] { extra_command_lookup = nullptr; });

}  // namespace

COMMAND_HANDLER (*extra_command_lookup)(const std::string& name) = nullptr;

std::span<const AUTOMATION_COMMAND> automation_command_table() { return COMMAND_TABLE; }

COMMAND_HANDLER find_command(const std::string& name) {
  if (extra_command_lookup)
    if (COMMAND_HANDLER h = extra_command_lookup(name)) return h;
  const auto* first = std::begin(COMMAND_TABLE);
  const auto* last = std::end(COMMAND_TABLE);
  const auto* it = std::lower_bound(first, last, name, [](const AUTOMATION_COMMAND& e, const std::string& n) {
    return strcasecmp(e.name, n.c_str()) < 0;
  });
  return it != last && strcasecmp(it->name, name.c_str()) == 0 ? it->handler : nullptr;
}
