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
#include "analysis/netlist_commands.h"
#include "analysis/routing_commands.h"
#include "analysis/spacing_analyses.h"
#include "analysis/trace_width.h"
#include "analysis/unique_shapes_command.h"
#include "utility/process_state.h"

namespace {

const AUTOMATION_COMMAND COMMAND_TABLE[] = {
    {"ClipToPoly", ClipToPoly},
    {"ConvertDataToRoutPaths", ConvertDataToRoutPaths},
    {"ExtractNetlist", ExtractNetlist},
    {"GetHoleSpacing", GetHoleSpacing},
    {"GetMinimumDrillRegions", GetMinimumDrillRegions},
    {"GetMinimumEdgeClearance", GetMinimumEdgeClearance},
    {"GetMinimumSpacing", GetMinimumSpacing},
    {"GetMinimumTraceWidth", GetMinimumTraceWidth},
    {"HoleSpacing", HoleSpacing},
    {"IntersectingHoles", IntersectingHoles},
    {"MakeRoutPCBView", MakeRoutPCBView},
    {"MinimumDrillRegions", MinimumDrillRegions},
    {"MinimumEdgeClearance", MinimumEdgeClearance},
    {"MinimumSpacing", MinimumSpacing},
    {"MinimumTraceWidth", MinimumTraceWidth},
    {"NetCompare", NetCompare},
    {"NewQuote", NewQuote},
    {"OutlineIsUnbrokenPath", OutlineIsUnbrokenPath},
    {"PathsToHoles", PathsToHoles},
    {"PathsToTraces", PathsToTraces},
    {"RemoveNetInformation", RemoveNetInformation},
    {"SelectElementsDelimitedBy", SelectElementsDelimitedBy},
    {"SetRoutCompensation", SetRoutCompensation},
    {"TracesToPolygon", TracesToPolygon},
    {"UniqueShapes", UniqueShapes},
    {"ValidateSwollenPads", ValidateSwollenPads},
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
