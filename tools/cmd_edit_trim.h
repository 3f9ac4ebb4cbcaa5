#pragma once
// camtool edit's operations of the trim, clip, rotate and mirror, shave and chain commands.

#include <ostream>
#include <string>
#include <vector>

namespace camtool {

constexpr int EDIT_OP_NOT_MINE = -1;

// The number of operands of one of these operations; EDIT_OP_NOT_MINE for any other.
int geometry_edit_operand_count(const std::string& op);
// Runs one of these operations: 0 done, 1 failed (its message shown), EDIT_OP_NOT_MINE for any
// other operation; operands that do not read are refused (tools/arg_reader.h).
int run_geometry_edit(const std::string& op, const std::vector<std::string>& args);
// The help lines of these operations.
void geometry_edit_help(std::ostream& os);

}  // namespace camtool
