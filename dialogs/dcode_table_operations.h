#pragma once
// The D-code table's Operations and Custom Apertures menus: each item asks for its values and runs
// its batch operation on the selected rows. Installed once at start-up into the table's hooks; an
// open table refreshes itself after a change.

class DC_LIST_BASE;
class QWidget;
struct APERTURE;

// Registers the operations (and the refresh of the open table); hooks installed before stay in
// place for the items not handled here.
void install_dcode_table_operations();
// The operation of a menu item on the selected rows; false when the item is not one of these.
bool run_dcode_table_operation(int id, DC_LIST_BASE& list);
// View GerberX Primitives: the primitive summary in the status line, then the aperture's GerberX
// macro in a text window titled with the D code.
void view_gerberx_primitives(const APERTURE& record, QWidget* parent);
