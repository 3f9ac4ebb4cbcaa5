#pragma once
// File > Import > Netlist... (a netlist file as reference layers, with its options) and Net Info...
// (the nets of a netlist file onto the loaded copper), each through its open dialog.

#include <string>

#include "app/edit_dialog_commands.h"

class CCustomFileDialog;

// The open dialogs of the two commands, as the commands show them; netlist: with the Options
// button and "&Import" as the confirm text. The caller owns the dialog.
CCustomFileDialog* make_netlist_file_dialog(bool netlist);

// What the commands do with the chosen file: the netlist import from import_first_layer, or the net
// information onto the loaded layers; the windows are refreshed. False when nothing changed.
bool import_chosen_netlist_file(bool netlist, const std::string& path);

void add_netlist_import_commands(const ADD_COMMAND& add);
