#pragma once
// camtool: subcommands run the system's own code paths without a window, in the Batch messages mode.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

struct CHORD_PARAMETERS;

namespace camtool {

using ARGS = std::vector<std::string>;

// Runs one command line (without the program name); output to out, diagnostics to err.
int run(const ARGS& args, std::ostream& out, std::ostream& err);

// "--" ends a subcommand's options: the arguments after it are operands (files) even where they
// start with '-'. The index of that "--", or args.size() when there is none.
size_t options_end(const ARGS& args);

// Subcommands: args exclude the subcommand's own name.
int cmd_message(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_geom(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_export(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_import(const ARGS& args, std::ostream& out, std::ostream& err);
// import --kind netinfo|netlist|components (cmd_netinfo.cpp).
bool is_net_import_kind(const std::string& kind);
int cmd_import_nets(const ARGS& args, std::ostream& out, std::ostream& err);
// import --kind bitmap (cmd_bitmap.cpp).
int cmd_import_bitmap(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_load(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_outline(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_pick(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_report(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_env(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_geometry(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_render(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_edit(const ARGS& args, std::ostream& out, std::ostream& err);
// camtool edit's polygon OPs (cmd_edit_poly.cpp): operand count and run (0 done, 1 failed), -1 for
// other OPs.
void edit_poly_help(std::ostream& os);
int edit_poly_operand_count(const std::string& op);
int run_edit_poly_operation(const std::string& op, const std::vector<std::string>& args);
// "angle:DEG", "length:L" or "bounded:DEG,L" into the chord parameters, checked as their dialog checks.
bool parse_chord_step(const std::string& text, CHORD_PARAMETERS& out);
int cmd_netlist(const ARGS& args, std::ostream& out, std::ostream& err);
// Automation command scripts (cmd_run.cpp).
int cmd_run(const ARGS& args, std::ostream& out, std::ostream& err);
int cmd_drc(const ARGS& args, std::ostream& out, std::ostream& err);
// edit OPs of whole layers (cmd_edit_layers.cpp): the operand count, -1 for another OP; the run's
// status (0 done, 1 failed), LAYER_EDIT_NOT_MINE for another OP. Operands that do not read are
// refused (tools/arg_reader.h).
constexpr int LAYER_EDIT_NOT_MINE = -1;
extern const char* const layer_edit_help;
int layer_edit_operand_count(const std::string& op);
int run_layer_edit(const std::string& op, const std::vector<std::string>& args);

}  // namespace camtool
