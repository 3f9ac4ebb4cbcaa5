#pragma once
// The program's menu commands: one row each of id, menu path (pop-ups separated by '>') and label.
// The enum of ids below is produced from the same rows, so that later commands need one row only.
// A row without a handler on the command route stays greyed.

// X(name, id, menu path, label)
#define LUMORA_COMMANDS(X)                                                                        \
  X(ID_FILE_NEW, 57600, "&File", "&New\tCtrl+N")                                                  \
  X(ID_FILE_OPEN, 57601, "&File", "&Open...\tCtrl+O")                                             \
  X(ID_FILE_SAVE, 57603, "&File", "&Save\tCtrl+S")                                                \
  X(ID_FILE_SAVE_AS, 57604, "&File", "Save &As...")                                               \
  X(ID_FILE_REPORT_SET_NAME, 33280, "&File>&Report", "Set &Name...")                              \
  X(ID_APP_EXIT, 57665, "&File", "E&xit")                                                         \
  X(ID_EDIT_SELECTION_SWELL, 33261, "&Edit>Edit Selection", "Swell...")                           \
  X(ID_EDIT_SELECTION_SCALE, 32865, "&Edit>Edit Selection", "Scale...")                           \
  X(ID_EDIT_ARCS_TO_CHORDS, 33370, "&Edit>Edit Selection>Special", "Replace Arcs With Chords...") \
  X(ID_EDIT_POLY_F_TO_POLYGONS, 33224, "&Edit>Edit Selection>Polygons", "F To Polygons...")       \
  X(ID_EDIT_POLY_POLYGONS_TO_F, 33222, "&Edit>Edit Selection>Polygons", "Polygons To F...")       \
  X(ID_EDIT_POLY_WELL_FORMED, 33282, "&Edit>Edit Selection>Polygons", "Make Well Formed")         \
  X(ID_EDIT_POLY_CHORDS_TO_ARCS, 33287, "&Edit>Edit Selection>Polygons", "Chords To Arcs...")     \
  X(ID_EDIT_POLY_ARCS_TO_CHORDS, 33288, "&Edit>Edit Selection>Polygons", "Arcs To Chords...")     \
  X(ID_EDIT_POLY_STRIPS, 33294, "&Edit>Edit Selection>Polygons", "Decompose Into Strips")         \
  X(ID_EDIT_POLY_SEPARATE_HOLES, 33316, "&Edit>Edit Selection>Polygons", "Separate Holes")        \
  X(ID_EDIT_POLY_GROUP_HOLES, 544, "&Edit>Edit Selection>Polygons", "Group Holes")                \
  X(ID_EDIT_SR_NEW, 32864, "&Edit>Edit Selection>Step And Repeat", "New...\tShift+K")             \
  X(ID_EDIT_SR_CHANGE, 33170, "&Edit>Edit Selection>Step And Repeat", "Change...")                \
  X(ID_EDIT_SR_ONE_UP, 33173, "&Edit>Edit Selection>Step And Repeat", "One-up")                   \
  X(ID_EDIT_SR_UNGROUP, 33171, "&Edit>Edit Selection>Step And Repeat", "Ungroup")                 \
  X(ID_EDIT_SR_RECENT_1, 33311, "&Edit>Edit Selection>Step And Repeat>Recent", "&1")              \
  X(ID_EDIT_SR_RECENT_2, 33312, "&Edit>Edit Selection>Step And Repeat>Recent", "&2")              \
  X(ID_EDIT_SR_RECENT_3, 33313, "&Edit>Edit Selection>Step And Repeat>Recent", "&3")              \
  X(ID_EDIT_SR_RECENT_4, 33314, "&Edit>Edit Selection>Step And Repeat>Recent", "&4")              \
  X(ID_EDIT_SR_RECENT_5, 33315, "&Edit>Edit Selection>Step And Repeat>Recent", "&5")              \
  X(ID_EDIT_ALL_SR_ONE_UP, 33175, "&Edit>All Step And Repeats", "One-up")                         \
  X(ID_EDIT_ALL_SR_UNGROUP, 33174, "&Edit>All Step And Repeats", "Ungroup")                       \
  X(ID_VIEW_TOOLBARS_ALL_OFF, 33047, "&View>&Toolbars", "All Off")                                \
  X(ID_VIEW_BAR_MAIN, 59392, "&View>&Toolbars", "&Main")                                          \
  X(ID_VIEW_BAR_CURRENT, 59402, "&View>&Toolbars", "&Current")                                    \
  X(ID_VIEW_BAR_SELECTION, 59403, "&View>&Toolbars", "&Selection")                                \
  X(ID_VIEW_BAR_DFM, 59412, "&View>&Toolbars", "&DFM")                                            \
  X(ID_VIEW_BAR_CUSTOM, 59411, "&View>&Toolbars", "&Favorites")                                   \
  X(ID_VIEW_BAR_POSITION, 59413, "&View>&Toolbars", "&Position")                                  \
  X(ID_VIEW_BAR_SCREEN, 59398, "&View>&Toolbars", "Sc&reen")                                      \
  X(ID_VIEW_BAR_VISIBILITY, 59400, "&View>&Toolbars", "&Visibility")                              \
  X(ID_VIEW_BAR_LAYERS, 59401, "&View>&Toolbars", "&Layers")                                      \
  X(ID_VIEW_BAR_EDITING, 59399, "&View>&Toolbars", "&Editing")                                    \
  X(ID_VIEW_BAR_INSERT, 59404, "&View>&Toolbars", "&Insert")                                      \
  X(ID_VIEW_BAR_NAVIGATION, 59407, "&View>&Toolbars", "&Navigation\tShift+F12")                   \
  X(ID_VIEW_ZOOM_SHOW_ALL, 32811, "&View>&Zoom", "To Show &All")                                  \
  X(ID_VIEW_ZOOM_INCLUDE_ORIGIN, 33310, "&View>&Zoom", "...Include ( 0,0 )")                      \
  X(ID_VIEW_ZOOM_UP, 32808, "&View>&Zoom", "Zoom &Up")                                            \
  X(ID_VIEW_ZOOM_DOWN, 32809, "&View>&Zoom", "Zoom &Down")                                        \
  X(ID_VIEW_ZOOM_TO_REFERENCE, 33034, "&View>&Zoom", "To &Reference")                             \
  X(ID_VIEW_ZOOM_SET_REFERENCE, 33033, "&View>&Zoom", "&Set Reference")                           \
  X(ID_VIEW_CENTER_AT_CURSOR, 33097, "&View", "&Center Display At Cursor")                        \
  X(ID_VIEW_PAN_LEFT, 32894, "&View>&Pan View", "&Left")                                          \
  X(ID_VIEW_PAN_RIGHT, 32896, "&View>&Pan View", "&Right")                                        \
  X(ID_VIEW_PAN_UP, 32898, "&View>&Pan View", "&Up")                                              \
  X(ID_VIEW_PAN_DOWN, 32899, "&View>&Pan View", "&Down")                                          \
  X(ID_VIEW_REFRESH, 33004, "&View", "&Refresh")                                                  \
  X(ID_VIEW_ORIGIN_ABSOLUTE, 32906, "&View>Coordinates Origin", "Absolute Origin (0, 0)")         \
  X(ID_VIEW_ORIGIN_RELATIVE, 32907, "&View>Coordinates Origin", "Relative Origin")                \
  X(ID_VIEW_SET_RELATIVE_ORIGIN, 33605, "&View>Coordinates Origin", "Set Relative Origin")        \
  X(ID_VIEW_AUTOSET_REL_ORIGIN, 33214, "&View>Coordinates Origin", "Autoset Rel. Origin")         \
  X(ID_VIEW_GRID_DISPLAY, 32789, "&View>&Grid", "&Display Grid")                                  \
  X(ID_VIEW_GRID_ANCHORED, 32914, "&View>&Grid", "&Anchored")                                     \
  X(ID_VIEW_GRID_DRAGGED, 32915, "&View>&Grid", "D&ragged")                                       \
  X(ID_VIEW_GRID_FIXED, 32916, "&View>&Grid", "&Fixed")                                           \
  X(ID_VIEW_GRID_VARIABLE, 32917, "&View>&Grid", "&Variable")                                     \
  X(ID_VIEW_FULL_SCREEN_CURSOR, 32792, "&View", "&Full-Screen Cursor")                            \
  X(ID_VIEW_PADS, 32802, "&View>&Visibility>&Element", "&Pads")                                   \
  X(ID_VIEW_TRACES, 32803, "&View>&Visibility>&Element", "&Traces")                               \
  X(ID_VIEW_POLYGONS, 33221, "&View>&Visibility>&Element", "P&olygons")                           \
  X(ID_VIEW_SELECTED, 32804, "&View>&Visibility>&Element", "&Selected")                           \
  X(ID_VIEW_UNSELECTED, 32805, "&View>&Visibility>&Element", "&Unselected")                       \
  X(ID_VIEW_NEXT_LAYER, 32797, "&View>&Visibility>&Layer", "&Next Layer")                         \
  X(ID_VIEW_PREVIOUS_LAYER, 32798, "&View>&Visibility>&Layer", "&Previous Layer")                 \
  X(ID_VIEW_NEXT_BOARD_LAYER, 33262, "&View>&Visibility>&Layer", "Next &Board Layer")             \
  X(ID_VIEW_PREVIOUS_BOARD_LAYER, 33263, "&View>&Visibility>&Layer", "Previous Board &Layer")     \
  X(ID_VIEW_BOARD0_VISIBLE, 33589, "&View>&Visibility>&Layer", "Board #0 Always Visible")         \
  X(ID_VIEW_MARK, 32990, "&View", "&Mark")                                                        \
  X(ID_VIEW_COPY_TO_CLIPBOARD, 33710, "&View", "Copy View To Clipboard")                          \
  X(ID_GO_LAST_MARKED, 32997, "&Go", "Last &Marked Position")                                     \
  X(ID_SELECT_NAVIGATE_SELECTION, 33678, "&Select", "Navigate Selection...")                      \
  X(ID_SETUP_FRAME_VISIBLE, 33360, "&Setup>&Frame", "&Visible")                                   \
  X(ID_SETUP_FRAME_ZOOM, 32810, "&Setup>&Frame", "&Zoom On Frame")                                \
  X(ID_SETUP_PAN_AT_MARGINS, 33086, "&Setup>&Preferences", "Pan At View Margins")                 \
  X(ID_GO_AUTO_SNAP, 33285, "&Go>Closest Active Element", "Auto-&Snap...")                        \
  X(ID_INSERT_ARC_CHAMFER_MODE, 33441, "&Insert", "Arc Chamfer Mode")                             \
  X(ID_INSERT_LOC_DIM_SETUP, 33791, "&Insert", "Loc and Dim Setup...")                            \
  X(ID_SETUP_ALIGN_ENDPOINTS, 33609, "&Setup>&Preferences", "Align To Endpoints Only")            \
  X(ID_SETUP_MAX_UNDO_MEMORY, 33094, "&Setup>&Preferences", "Max Undo Memory...")                 \
  X(ID_SETUP_UNITS, 33581, "&Setup", "Units...")                                                  \
  X(ID_SETUP_RESTORE_DEFAULTS, 33090, "&Setup", "Restore Factory Defaults")                       \
  X(ID_TOOLS_AUTOSAVE, 33216, "&Tools", "&AutoSave")                                              \
  X(ID_TOOLS_CONVERT_ARCS, 116, "&Tools>Convert Arcs", "Approximate By Chords...")                \
  X(ID_TOOLS_DFM, 33559, "&Tools", "Zorvik DFM...")                                               \
  X(ID_TOOLS_QUOTE, 33789, "&Tools", "Get a PCB Quote...")                                        \
  X(ID_OPEN_QUOTE_DIALOG, 33603, "", "")                                                          \
  X(ID_HELP_WEBSITE, 33039, "&Help", "Visit Product &Website...")                                 \
  X(ID_HELP_FORUMS, 33767, "&Help", "&Forums...")                                                 \
  X(ID_HELP_SHOP, 33768, "&Help", "&Shop...")                                                     \
  X(ID_HELP_LOGFILE, 33772, "&Help", "&Logfile...")                                               \
  X(ID_HELP_CHECK_UPDATES, 33358, "&Help", "Check For &Updates...")                               \
  X(ID_APP_ABOUT, 57664, "&Help", "&About...")

enum : int {
#define LUMORA_COMMAND_ID(name, id, path, label) name = id,
  LUMORA_COMMANDS(LUMORA_COMMAND_ID)
#undef LUMORA_COMMAND_ID
};
