/*
 * Holds the command table as macros that take another macro, X, and apply it to each row, so a
 * user defines a four-parameter macro and passes its name. The editing dialog rows form their own
 * list, which can be expanded alone and is also spliced into the full table between the File and
 * View rows. Expansion follows the order in which the rows are written. Rows are joined by
 * trailing backslashes, so a // comment inside a list would swallow the rows after it.
 */
#pragma once
// The program's menu commands: one row each of id, menu path (pop-ups separated by '>') and label.
// The enum of ids below is produced from the same rows, so that later commands need one row only.
// A row without a handler on the command route stays greyed.

// The editing commands that ask for their values in a dialog first (Edit menu, after File).
#define LUMORA_EDIT_DIALOG_COMMANDS(X)                                  \
  X(ID_EDIT_SELECTION_SWELL, 33261, "&Edit>Edit Selection", "Swell...") \
  X(ID_EDIT_SELECTION_SCALE, 32865, "&Edit>Edit Selection", "Scale...") \
  X(ID_EDIT_ARCS_TO_CHORDS, 33370, "&Edit>Edit Selection>Special", "Replace Arcs With Chords...")

// X(name, id, menu path, label)
#define LUMORA_COMMANDS(X)                                                             \
  X(ID_FILE_NEW, 57600, "&File", "&New\tCtrl+N")                                       \
  X(ID_FILE_OPEN, 57601, "&File", "&Open...\tCtrl+O")                                  \
  X(ID_FILE_SAVE, 57603, "&File", "&Save\tCtrl+S")                                     \
  X(ID_FILE_SAVE_AS, 57604, "&File", "Save &As...")                                    \
  X(ID_FILE_REPORT_SET_NAME, 33280, "&File>&Report", "Set &Name...")                   \
  X(ID_APP_EXIT, 57665, "&File", "E&xit")                                              \
  LUMORA_EDIT_DIALOG_COMMANDS(X)                                                       \
  X(ID_VIEW_TOOLBARS_ALL_OFF, 33047, "&View>&Toolbars", "All Off")                     \
  X(ID_VIEW_BAR_MAIN, 59392, "&View>&Toolbars", "&Main")                               \
  X(ID_VIEW_BAR_CURRENT, 59402, "&View>&Toolbars", "&Current")                         \
  X(ID_VIEW_BAR_SELECTION, 59403, "&View>&Toolbars", "&Selection")                     \
  X(ID_VIEW_BAR_DFM, 59412, "&View>&Toolbars", "&DFM")                                 \
  X(ID_VIEW_BAR_CUSTOM, 59411, "&View>&Toolbars", "&Favorites")                        \
  X(ID_VIEW_BAR_POSITION, 59413, "&View>&Toolbars", "&Position")                       \
  X(ID_VIEW_BAR_SCREEN, 59398, "&View>&Toolbars", "Sc&reen")                           \
  X(ID_VIEW_BAR_VISIBILITY, 59400, "&View>&Toolbars", "&Visibility")                   \
  X(ID_VIEW_BAR_LAYERS, 59401, "&View>&Toolbars", "&Layers")                           \
  X(ID_VIEW_BAR_EDITING, 59399, "&View>&Toolbars", "&Editing")                         \
  X(ID_VIEW_BAR_INSERT, 59404, "&View>&Toolbars", "&Insert")                           \
  X(ID_GO_AUTO_SNAP, 33285, "&Go>Closest Active Element", "Auto-&Snap...")             \
  X(ID_INSERT_LOC_DIM_SETUP, 33791, "&Insert", "Loc and Dim Setup...")                 \
  X(ID_SETUP_ALIGN_ENDPOINTS, 33609, "&Setup>&Preferences", "Align To Endpoints Only") \
  X(ID_SETUP_MAX_UNDO_MEMORY, 33094, "&Setup>&Preferences", "Max Undo Memory...")      \
  X(ID_SETUP_RESTORE_DEFAULTS, 33090, "&Setup", "Restore Factory Defaults")            \
  X(ID_TOOLS_AUTOSAVE, 33216, "&Tools", "&AutoSave")                                   \
  X(ID_TOOLS_CONVERT_ARCS, 116, "&Tools>Convert Arcs", "Approximate By Chords...")     \
  X(ID_TOOLS_DFM, 33559, "&Tools", "Zorvik DFM...")                                    \
  X(ID_TOOLS_QUOTE, 33789, "&Tools", "Get a PCB Quote...")                             \
  X(ID_OPEN_QUOTE_DIALOG, 33603, "", "")                                               \
  X(ID_HELP_WEBSITE, 33039, "&Help", "Visit Product &Website...")                      \
  X(ID_HELP_FORUMS, 33767, "&Help", "&Forums...")                                      \
  X(ID_HELP_SHOP, 33768, "&Help", "&Shop...")                                          \
  X(ID_HELP_LOGFILE, 33772, "&Help", "&Logfile...")                                    \
  X(ID_HELP_CHECK_UPDATES, 33358, "&Help", "Check For &Updates...")                    \
  X(ID_APP_ABOUT, 57664, "&Help", "&About...")

// Unnamed and based on int, so the ids are used without a prefix and convert to int by themselves.
// A repeated name fails to compile, but C++ accepts two names with the same number, so a new row's
// id has to be compared with the existing ones by hand.
enum : int {
// Uses only the first two columns and drops path and label, so the row with empty texts gets its
// constant like the others. The File New row becomes "ID_FILE_NEW = 57600,"; the comma left after
// the last row is allowed in an enum.
#define LUMORA_COMMAND_ID(name, id, path, label) name = id,
  // The nested list is handed the same macro, so ID_EDIT_SELECTION_SWELL = 33261 lands between
  // ID_APP_EXIT = 57665 and ID_VIEW_TOOLBARS_ALL_OFF = 33047. The constants are therefore not in
  // numeric order, and code should not rely on ranges between neighbouring rows.
  LUMORA_COMMANDS(LUMORA_COMMAND_ID)
#undef LUMORA_COMMAND_ID
};
