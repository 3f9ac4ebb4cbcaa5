#pragma once
// The automation commands by name: a constant table sorted by the names compared without regard to
// case, searched by binary search with a case-insensitive comparison.

#include <span>
#include <string>

using COMMAND_HANDLER = void (*)();

struct AUTOMATION_COMMAND {
  const char* name;
  COMMAND_HANDLER handler;
  // The arguments after the name, comma-separated, as the command's help shows them: LAYER one
  // layer, LAYERS the rest of the line as a layer set ("2, 5-7, 9", All or Visible), D a distance in
  // the display unit, True|False a boolean; square brackets mark what may be left out.
  const char* arguments;
};

std::span<const AUTOMATION_COMMAND> automation_command_table();
// The handler of the name (case ignored), or null.
COMMAND_HANDLER find_command(const std::string& name);

// Test seam: asked before the table; null by default.
extern COMMAND_HANDLER (*extra_command_lookup)(const std::string& name);
