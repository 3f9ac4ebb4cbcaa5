#pragma once
// The program's string table: prompts and tool tips addressed by command or control id
// ("Set the zoom level\nZoom Level (Ctrl+Shift+Z)"). Subsystems add their strings at start-up.

#include <string>

namespace platform {

// The string of an id, empty when there is none.
std::string string_resource(unsigned id);
void add_string_resource(unsigned id, std::string text);

}  // namespace platform
