#pragma once
// The layer names file: one line "n) name" per named layer in ascending order, stored from and
// loaded into the layer table. Loading trims blanks and stops at the first line that is not of that
// form, keeping the names set before it.

#include <string>

// Default file name offered by the file dialogs.
constexpr const char* LAYER_NAMES_FILE = "LayerNames.txt";

// The file's text for the current names.
std::string layer_names_text();
// Writes the file (through a temporary file: the old one survives a failure); the status line
// reports "Layer names saved to %s". False, with the error shown, when it cannot be written.
bool store_layer_names(const std::string& path);

// A trimmed line: true with the layer and name when it is a valid names line.
bool parse_layer_name_line(const std::string& line, int& layer, std::string& name);
// Reads the file into the layer names; false when it cannot be opened (the error shown) or a line is
// invalid ("%s is not a valid line"; the names before it stay, without a refresh).
bool load_layer_names(const std::string& path);
