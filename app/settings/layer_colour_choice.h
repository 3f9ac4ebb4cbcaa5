#pragma once
// The layer colour dialog's working copy of the palette (15 layer colours, the background and the
// gray of unselected elements) with its rules, and the colour settings commands that move whole
// colour sets between the job, the saved defaults, the built-in set and a colours file.

#include <string>

#include "app/settings/colours.h"

// Menu commands of the colour settings.
enum : int {
  CMD_LAYER_COLOR = 33466,
  CMD_COLORS_SAVE_DEFAULT = 33552,
  CMD_COLORS_RESTORE_DEFAULT = 33553,
  CMD_COLORS_RESTORE_FACTORY = 33554,
  CMD_COLORS_SAVE_FILE = 33600,
  CMD_COLORS_RESTORE_FILE = 33601,
};

struct LAYER_COLOUR_CHOICE {
  // Index 0 the background, 1..15 the layer colours.
  COLORREF colours[16] = {};
  COLORREF gray = 0;

  // The current job's colours.
  void load_current();
  // True when the palette or the gray differ from the built-in colours.
  bool factory_defaults_enabled() const;
  // The built-in colours become the saved and the current colours at once (Cancel keeps them) and
  // are reloaded; true when the job's colours changed.
  bool apply_factory_defaults();
  // OK: the palette and gray become the current colours; true when they changed anything.
  bool store_current() const;
};

// Enabled when the current colours differ from the reference set of the command.
bool colour_command_enabled(int command);
void save_colours_as_default();
// Each true when the job's colours changed.
bool restore_colours_from_default();
bool restore_colours_from_factory();
// The colours file commands; false (reported) when the file cannot be read or written.
bool save_colours_to_file(const std::string& path);
bool restore_colours_from_file(const std::string& path);
