#pragma once
// The program's menu commands: one row each of id, menu path (pop-ups separated by '>') and label.
// The enum of ids below is produced from the same rows, so that later commands need one row only.
// A row without a handler on the command route stays greyed.

// The menu of the bitmap-file commands.
#define BMP_MENU "&File>Print To \".bmp\" File"

// X(name, id, menu path, label)
#define LUMORA_COMMANDS(X)                                                                        \
  X(ID_FILE_NEW, 57600, "&File", "&New\tCtrl+N")                                                  \
  X(ID_FILE_OPEN, 57601, "&File", "&Open...\tCtrl+O")                                             \
  X(ID_FILE_SAVE, 57603, "&File", "&Save\tCtrl+S")                                                \
  X(ID_FILE_SAVE_AS, 57604, "&File", "Save &As...")                                               \
  X(ID_FILE_IMPORT_GERBER, 32869, "&File>&Import", "&Gerber...\tF2")                              \
  X(ID_FILE_IMPORT_DRILL, 32772, "&File>&Import", "&Drill / Rout...\tShift+F2")                   \
  X(ID_FILE_IMPORT_HPGL, 32870, "&File>&Import", "&HPGL...")                                      \
  X(ID_FILE_IMPORT_DPF, 33244, "&File>&Import", "D&PF...")                                        \
  X(ID_FILE_IMPORT_ODB, 33256, "&File>&Import", "&ODB++...")                                      \
  X(ID_FILE_IMPORT_BITMAP, 33293, "&File>&Import", "&Bitmap...")                                  \
  X(ID_FILE_IMPORT_JOB, 33161, "&File>&Import", "&Job...")                                        \
  X(ID_FILE_IMPORT_NETLIST, 32774, "&File>&Import", "&Netlist...")                                \
  X(ID_FILE_IMPORT_NET_INFO, 33180, "&File>&Import", "Net &Info...")                              \
  X(ID_FILE_IMPORT_GUESS, 33402, "&File>&Import", "G&uess...\tF4")                                \
  X(ID_FILE_IMPORT_DIRECTORY, 33225, "&File>&Import", "Di&rectory...\tCtrl+F4")                   \
  X(ID_FILE_IMPORT_ZIP, 33230, "&File>&Import", "&Zip...")                                        \
  X(ID_FILE_IMPORT_FROM_LAYERS, 33021, "&File>&Import", "From &Layers\tCtrl+F2")                  \
  X(ID_FILE_IMPORT_GERBER_OPTIONS, 33022, "&File>&Import", "Gerber &Options...")                  \
  X(ID_FILE_IMPORT_DRILL_OPTIONS, 33267, "&File>&Import", "Drill Op&tions...")                    \
  X(ID_FILE_EXPORT_BASIC, 32872, "&File>&Export", "&Basic Gerber...")                             \
  X(ID_FILE_EXPORT_EXTENDED, 32873, "&File>&Export", "&Gerber Extended...")                       \
  X(ID_FILE_EXPORT_MDA, 32874, "&File>&Export", "&MDA Autoplot...")                               \
  X(ID_FILE_EXPORT_DRILL, 32777, "&File>&Export", "&Drill && Rout...")                            \
  X(ID_FILE_EXPORT_HPGL, 33264, "&File>&Export", "Cutter Code (&HPGL)...")                        \
  X(ID_FILE_EXPORT_DPF, 33295, "&File>&Export", "Barco DP&F...")                                  \
  X(ID_FILE_EXPORT_GERBER_FORMAT, 33794, "&File>&Export", "Gerber Export Forma&t...")             \
  X(ID_FILE_EXPORT_DRILL_FORMAT, 33793, "&File>&Export", "Drill (NC) E&xport Format...")          \
  X(ID_FILE_REPORT_SET_NAME, 33280, "&File>&Report", "Set &Name...")                              \
  X(ID_PRINT_COMMAND, 33088, "&File", "&Print...\tCtrl+P")                                        \
  X(ID_PRINT_PREVIEW_COMMAND, 33089, "&File", "Print Pre&view...")                                \
  X(ID_FILE_PRINT_SETUP, 57606, "&File", "P&rint Setup...")                                       \
  X(ID_BMP_VIEW, 33276, BMP_MENU, "Print View...")                                                \
  X(ID_BMP_VIEW_BY_BOARD_LAYER, 33277, BMP_MENU, "Print View By Board Layer...")                  \
  X(ID_BMP_FRAME, 33278, BMP_MENU, "Print Frame...")                                              \
  X(ID_BMP_FRAME_BY_BOARD_LAYER, 33279, BMP_MENU, "Print Frame By Board Layer...")                \
  X(ID_APP_EXIT, 57665, "&File", "E&xit")                                                         \
  X(ID_EDIT_UNDO, 57643, "&Edit", "&Undo\tCtrl+Z")                                                \
  X(ID_EDIT_CUT, 57635, "&Edit", "Cu&t\tCtrl+X")                                                  \
  X(ID_EDIT_COPY, 57634, "&Edit", "&Copy\tCtrl+C")                                                \
  X(ID_EDIT_PASTE, 57637, "&Edit", "&Paste\tCtrl+V")                                              \
  X(ID_EDIT_DELETE_LAYER_ALL, 33066, "&Edit>Delete Current &Layer", "&All")                       \
  X(ID_EDIT_DELETE_LAYER_TRACES, 33109, "&Edit>Delete Current &Layer", "&Traces Only")            \
  X(ID_EDIT_DELETE_LAYER_PADS, 33110, "&Edit>Delete Current &Layer", "&Pads Only")                \
  X(ID_EDIT_DELETE_LAYER_POLYGONS, 33220, "&Edit>Delete Current &Layer", "P&olygons Only")        \
  X(ID_EDIT_SELECTION_DELETE, 32829, "&Edit>Edit Selection", "&Delete")                           \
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
  X(ID_EDIT_TRIM_SELECTED_TRACES, 33625, "&Edit", "Trim Selected Traces...")                      \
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
  X(ID_VIEW_ALL_LAYERS_VISIBLE, 1261, "&View>&Visibility>&Layer", "All Layers &Visible\tCtrl+0")  \
  X(ID_VIEW_TOGGLE_ALL_LAYERS, 1260, "&View>&Visibility>&Layer", "&Toggle All\tShift+0")          \
  X(ID_VIEW_NEXT_BOARD_LAYER, 33262, "&View>&Visibility>&Layer", "Next &Board Layer")             \
  X(ID_VIEW_PREVIOUS_BOARD_LAYER, 33263, "&View>&Visibility>&Layer", "Previous Board &Layer")     \
  X(ID_VIEW_BOARD0_VISIBLE, 33589, "&View>&Visibility>&Layer", "Board #0 Always Visible")         \
  X(ID_VIEW_MARK, 32990, "&View", "&Mark")                                                        \
  X(ID_VIEW_COPY_TO_CLIPBOARD, 33710, "&View", "Copy View To Clipboard")                          \
  X(ID_GO_LAST_MARKED, 32997, "&Go", "Last &Marked Position")                                     \
  X(ID_SELECT_NAVIGATE_SELECTION, 33678, "&Select", "Navigate Selection...")                      \
  X(ID_SETUP_FRAME_VISIBLE, 33360, "Set&up>&Frame", "&Visible")                                   \
  X(ID_SETUP_FRAME_ZOOM, 32810, "Set&up>&Frame", "&Zoom On Frame")                                \
  X(ID_SETUP_PAN_AT_MARGINS, 33086, "Set&up>&Preferences", "Pan At View Margins")                 \
  X(ID_GO_AUTO_SNAP, 33285, "&Go>Closest Active Element", "Auto-&Snap...")                        \
  X(ID_VIEW_ZOOM_SET_LEVEL, 32812, "&View>&Zoom", "Set &Level...\tShift+Z")                       \
  X(ID_VIEW_ALL_VISIBLE, 33259, "&View>&Visibility", "&All Visible")                              \
  X(ID_VIEW_ZERO_WIDTH, 32878, "", "")                                                            \
  X(ID_VIEW_PADS_OUTLINED, 32879, "", "")                                                         \
  X(ID_VIEW_PADS_CONTRAST, 1335, "", "")                                                          \
  X(ID_VIEW_SCRATCH_CONTRAST, 33604, "", "")                                                      \
  X(ID_VIEW_DISTANCE_FROM_EDGE, 33032, "&View>&Distance", "From &Edge")                           \
  X(ID_VIEW_DISTANCE_TOOL, 33030, "&View>&Distance", "&Distance Measurement Tool")                \
  X(ID_VIEW_EDGE_TO_EDGE_TOOL, 33257, "&View>&Distance", "Edge To Edge &Measurement Tool")        \
  X(ID_BLANKOUTS_SHOW, 33154, "Set&up>E&xclusion Zones", "&Show")                                 \
  X(ID_BLANKOUTS_INSERT, 33155, "Set&up>E&xclusion Zones", "&Insert")                             \
  X(ID_BLANKOUTS_DELETE, 33156, "Set&up>E&xclusion Zones", "&Delete")                             \
  X(ID_BLANKOUTS_DELETE_ALL, 33157, "Set&up>E&xclusion Zones", "Delete &All")                     \
  X(ID_BLANKOUTS_READ, 33151, "Set&up>E&xclusion Zones", "&Read From File...")                    \
  X(ID_BLANKOUTS_WRITE, 33153, "Set&up>E&xclusion Zones", "&Write To File...")                    \
  X(ID_EDIT_SELECTION_MOVE, 32831, "&Edit>Edit Selection", "Move")                                \
  X(ID_EDIT_SELECTION_COPY_TOOL, 32862, "&Edit>Edit Selection", "Copy Tool")                      \
  X(ID_EDIT_SELECTION_ROTATE, 32863, "&Edit>Edit Selection", "Rotate...\tCtrl+R")                 \
  X(ID_EDIT_SELECTION_MIRROR_X, 32892, "&Edit>Edit Selection>Mirror", "X (Horizontal)...")        \
  X(ID_EDIT_SELECTION_MIRROR_Y, 32893, "&Edit>Edit Selection>Mirror", "Y (Vertical)...")          \
  X(ID_EDIT_SHAVE_PAD, 33765, "&Edit", "Shave Pad")                                               \
  X(ID_EDIT_MATCH_TWO_POINTS, 33308, "&Edit>Edit Selection>Special", "Match Two Points")          \
  X(ID_SETUP_ABSOLUTE_ORIGIN, 33215, "Set&up", "Absolute Origin")                                 \
  X(ID_VIEW_TOOLBARS_ALL_ON, 33048, "&View>&Toolbars", "All On")                                  \
  X(ID_VIEW_TOOLBARS_COMMON, 33442, "&View>&Toolbars", "Common")                                  \
  X(ID_VIEW_TOOLBARS_DEFAULT, 33750, "&View>&Toolbars", "Default")                                \
  X(ID_SELECT_ALL, 57642, "&Select", "Select &All\tCtrl+A")                                       \
  X(ID_SELECT_CLEAR, 1232, "&Select", "&Clear Selection\tCtrl+U")                                 \
  X(ID_SELECT_INVERT, 1106, "&Select", "&Invert Selection\tCtrl+I")                               \
  X(ID_GO_COORDINATES, 33252, "&Go", "&Coordinates...")                                           \
  X(ID_GO_POLAR, 33255, "&Go", "&Polar...")                                                       \
  X(ID_GO_COORDINATE_FIRST, 33253, "", "")                                                        \
  X(ID_GO_COORDINATE_SECOND, 33254, "", "")                                                       \
  X(ID_POSITION_BUTTON_X, 1278, "", "")                                                           \
  X(ID_POSITION_BUTTON_Y, 1279, "", "")                                                           \
  X(ID_GO_DATA_CENTRE, 32903, "&Go", "Center Of &Data")                                           \
  X(ID_GO_ABSOLUTE_ORIGIN, 32901, "&Go", "Absolute &Origin\tCtrl+Home")                           \
  X(ID_GO_FRAME_CORNER, 33148, "&Go", "&Frame Corner\tCtrl+E")                                    \
  X(ID_GO_FOUR_CORNERS, 33149, "&Go", "&4 Corners Mode")                                          \
  X(ID_GO_FAVORITE_POSITION_1, 33629, "&Go>Favorite &Positions", "&1")                            \
  X(ID_GO_FAVORITE_POSITION_2, 33630, "&Go>Favorite &Positions", "&2")                            \
  X(ID_GO_FAVORITE_POSITION_3, 33631, "&Go>Favorite &Positions", "&3")                            \
  X(ID_GO_FAVORITE_POSITION_4, 33632, "&Go>Favorite &Positions", "&4")                            \
  X(ID_GO_FAVORITE_POSITION_5, 33633, "&Go>Favorite &Positions", "&5")                            \
  X(ID_GO_FAVORITE_POSITION_6, 33634, "&Go>Favorite &Positions", "&6")                            \
  X(ID_GO_FAVORITE_ADD, 33274, "&Go>Favorite &Positions", "&Add Current XYZ")                     \
  X(ID_GO_FAVORITE_REMOVE_ALL, 33361, "&Go>Favorite &Positions", "&Remove All")                   \
  X(ID_SETUP_FRAME_AROUND_DATA, 32816, "Set&up>&Frame", "&Surround All Data...\tCtrl+W")          \
  X(ID_SETUP_FRAME_GRAB_LL, 33061, "Set&up>&Frame", "Grab &LL Corner")                            \
  X(ID_SETUP_FRAME_GRAB_UR, 33095, "Set&up>&Frame", "Grab &UR Corner\tCtrl+Shift+W")              \
  X(ID_SETUP_FRAME_CORNERS, 33106, "Set&up>&Frame", "&Corners...")                                \
  X(ID_SETUP_FRAME_MAKE_DEFAULT, 33240, "Set&up>&Frame", "&Make Default")                         \
  X(ID_SETUP_FRAME_FROM_DEFAULT, 33576, "Set&up>&Frame", "From &Default")                         \
  X(ID_SETUP_DRAG_REAL_TIME, 33396, "Set&up>&Preferences", "Drag View In Real Time")              \
  X(ID_SETUP_CENTER_ON_WHEEL, 33606, "Set&up>&Preferences", "Center On Wheel Zoom")               \
  X(ID_SETUP_WHEEL_DECREASES, 33624, "Set&up>&Preferences", "Wheel Forwards Decreases Zoom")      \
  X(ID_SETUP_ONE_TOOL_ACTIVE, 33572, "Set&up>&Preferences", "Only One Tool Can Be Active")        \
  X(ID_SETUP_SPLASH_SCREEN, 33617, "Set&up>&Preferences", "Splash Screen")                        \
  X(ID_SETUP_MESSAGES_BATCH, 33186, "Set&up>&Messages Mode", "&Batch")                            \
  X(ID_SETUP_MESSAGES_INTERACTIVE, 33187, "Set&up>&Messages Mode", "&Interactive")                \
  X(ID_SETUP_MESSAGES_DETAILED, 33188, "Set&up>&Messages Mode", "&Detailed")                      \
  X(ID_SETUP_MESSAGES_BACKGROUND, 33268, "Set&up>&Messages Mode", "Back&ground")                  \
  X(ID_SETUP_PLOTTER_DONT_CARE, 33231, "Set&up>&Advanced>&Plotter Resolution", "Don't Care")      \
  X(ID_SETUP_PLOTTER_1000, 33232, "Set&up>&Advanced>&Plotter Resolution", "1000 dpi")             \
  X(ID_SETUP_PLOTTER_2000, 33233, "Set&up>&Advanced>&Plotter Resolution", "2000 dpi")             \
  X(ID_SETUP_PLOTTER_4000, 33234, "Set&up>&Advanced>&Plotter Resolution", "4000 dpi")             \
  X(ID_SETUP_PLOTTER_8000, 33235, "Set&up>&Advanced>&Plotter Resolution", "8000 dpi")             \
  X(ID_SETUP_PLOTTER_2500, 33236, "Set&up>&Advanced>&Plotter Resolution", "2500 dpi")             \
  X(ID_SETUP_PLOTTER_5000, 33237, "Set&up>&Advanced>&Plotter Resolution", "5000 dpi")             \
  X(ID_SETUP_PLOTTER_10000, 33238, "Set&up>&Advanced>&Plotter Resolution", "10000 dpi")           \
  X(ID_SETUP_PLOTTER_20000, 33239, "Set&up>&Advanced>&Plotter Resolution", "20000 dpi")           \
  X(ID_SETUP_POLYGON_CORRECTION, 33729, "Set&up", "Self-intersecting Polygon Correction...")      \
  X(ID_FILE_IGNORE_JOB_PREFS, 33399, "&File>Open Options", "Ignore Preferences From Jobfiles")    \
  X(ID_FILE_KEEP_CUSTOM_COLORS, 33642, "&File>Open Options", "Do Not Restore Custom Colors")      \
  X(ID_EDIT_ORTHOGONAL_STRETCH, 33805, "&Edit", "Orthogonal Stretch Only")                        \
  X(ID_SETUP_REMEMBER_DIRECTORIES, 33319, "Set&up", "Remember Directories")                       \
  X(ID_INSERT_PAINT, 33595, "&Insert", "&Paint (+)")                                              \
  X(ID_INSERT_SCRATCH, 33596, "&Insert", "&Scratch (-)")                                          \
  X(ID_INSERT_TOGGLE_SCRATCH, 33602, "", "")                                                      \
  X(ID_INSERT_CLOCKWISE_ARC, 32828, "&Insert", "Clockwise &Arc Mode")                             \
  X(ID_INSERT_FRAME_CONTOUR, 32935, "&Insert>&Frame-Sized", "&Contour\tShift+B")                  \
  X(ID_INSERT_FRAME_PAD, 32876, "&Insert>&Frame-Sized", "&Pad...")                                \
  X(ID_INSERT_FRAME_POLYGON, 32936, "&Insert>&Frame-Sized", "P&olygon")                           \
  X(ID_TOOLS_AUTOSAVE_PERIOD, 33217, "&File>Save Op&tions", "AutoSave &Period...")                \
  X(ID_TOOLS_DESIGN_CHECK, 2007, "&Tools", "Rerur Ud Azedod...")                                  \
  X(ID_INSERT_ARC_CHAMFER_MODE, 33441, "&Insert", "Arc Chamfer Mode")                             \
  X(ID_INSERT_LOC_DIM_SETUP, 33791, "&Insert", "Loc and Dim Setup...")                            \
  X(ID_SETUP_ALIGN_ENDPOINTS, 33609, "Set&up>&Preferences", "Align To Endpoints Only")            \
  X(ID_SETUP_MAX_UNDO_MEMORY, 33094, "Set&up>&Preferences", "Max Undo Memory...")                 \
  X(ID_SETUP_DCODES, 32782, "Set&up", "&D Codes...\tF5")                                          \
  X(ID_SETUP_CURRENT_DCODE, 33012, "Set&up", "&Current D Code...\tShift+D")                       \
  X(ID_SETUP_UNITS, 33581, "Set&up", "Units...")                                                  \
  X(ID_SETUP_TOOL_CODES, 32783, "Set&up", "Tool Codes...\tShift+F5")                              \
  X(ID_SETUP_LAYER_TABLE, 32784, "Set&up", "&Layers...\tF10")                                     \
  X(ID_SETUP_LAYER_COLOR, 33466, "Set&up>La&yer", "&Color...")                                    \
  X(ID_SETUP_COLORS_SAVE_DEFAULT, 33552, "Set&up>Layer C&olors", "&Save As Default")              \
  X(ID_SETUP_COLORS_RESTORE_DEFAULT, 33553, "Set&up>Layer C&olors", "&Restore From Default")      \
  X(ID_SETUP_COLORS_FACTORY, 33554, "Set&up>Layer C&olors", "Restore From &Factory Settings")     \
  X(ID_SETUP_COLORS_SAVE_FILE, 33600, "Set&up>Layer C&olors", "Save &To File...")                 \
  X(ID_SETUP_COLORS_RESTORE_FILE, 33601, "Set&up>Layer C&olors", "Restore From F&ile...")         \
  X(ID_SETUP_VISIBILITY_DISPLAY, 33462, "Set&up", "Visibility and Display...")                    \
  X(ID_VIEW_ELEMENT_OPTIONS, 32806, "&View>&Visibility>&Element", "&Options...")                  \
  X(ID_SETUP_RESTORE_DEFAULTS, 33090, "Set&up", "Restore Factory Defaults")                       \
  X(ID_TOOLS_AUTOSAVE, 33216, "&File>Save Op&tions", "&AutoSave")                                 \
  X(ID_TOOLS_CONVERT_ARCS, 116, "&Tools>Convert Arcs", "Approximate By Chords...")                \
  X(ID_TOOLS_DRC_RUN, 33000, "&Tools>Design Rules Check", "Run DRC...")                           \
  X(ID_TOOLS_DRC_HISTOGRAM, 33091, "&Tools>Design Rules Check", "Generate Histogram...")          \
  X(ID_TOOLS_DRC_DISPLAY_ERRORS, 33111, "&Tools>Design Rules Check", "Display Errors...")         \
  X(ID_TOOLS_DRC_SAVE_ERRORS, 33283, "&Tools>Design Rules Check", "Save Errors To File...")       \
  X(ID_TOOLS_DRC_LOAD_ERRORS, 33284, "&Tools>Design Rules Check", "Load Errors From File...")     \
  X(ID_TOOLS_DRC_ADD_ERRORS, 33599, "&Tools>Design Rules Check", "Add Errors From File...")       \
  X(ID_TOOLS_DFM, 33559, "&Tools", "Zorvik DFM...")                                               \
  X(ID_TOOLS_QUOTE, 33789, "&Tools", "Get a PCB Quote...")                                        \
  X(ID_OPEN_QUOTE_DIALOG, 33603, "", "")                                                          \
  X(ID_HELP_WEBSITE, 33039, "&Help", "Visit Product &Website...")                                 \
  X(ID_HELP_FORUMS, 33767, "&Help", "&Forums...")                                                 \
  X(ID_HELP_SHOP, 33768, "&Help", "&Shop...")                                                     \
  X(ID_HELP_LOGFILE, 33772, "&Help", "&Logfile...")                                               \
  X(ID_HELP_CHECK_UPDATES, 33358, "&Help", "Check For &Updates...")                               \
  X(ID_APP_ABOUT, 57664, "&Help", "&About...")

// Whole-layer moves and layer-wide clean-ups (rows of the same table).
#define LUMORA_LAYER_MOVE_COMMANDS(X)                                                                        \
  X(ID_EDIT_ALIGN_VISIBLE_LAYERS, 32841, "&Edit>Move Layers XY Position", "Align Visible Layers...\tCtrl+Q") \
  X(ID_EDIT_AUTO_ALIGN_DRILL_LAYERS, 33746, "&Edit>Move Layers XY Position", "Auto-Align Drill Layers...")   \
  X(ID_EDIT_MOVE_LAYERS_BY, 33101, "&Edit>Move Layers XY Position", "Move By Displacement...")               \
  X(ID_EDIT_CENTER_LAYERS_IN_FRAME, 32928, "&Edit>Move Layers XY Position", "Center To Frame\tShift+C")      \
  X(ID_EDIT_CENTER_TO_LAYERS, 32842, "&Edit>Move Layers XY Position", "Center To Layers\tShift+Q")           \
  X(ID_EDIT_SELECTION_MOVE_BY, 33544, "&Edit>Edit Selection", "Move By Displacement...")                     \
  X(ID_EDIT_SELECTION_CENTER, 33165, "&Edit>Edit Selection", "Center To Frame\tCtrl+Shift+C")                \
  X(ID_EDIT_SELECTION_SNAP_TO_GRID, 32866, "&Edit>Edit Selection", "Snap To Grid\tCtrl+M")                   \
  X(ID_EDIT_MERGE_COLLINEAR, 33473, "&Edit>Edit Selection>Special", "Merge Collinear Traces")                \
  X(ID_EDIT_COMBINE_BY_BOARD, 33774, "&Edit>Layers Stackup", "Combine By Board Number")                      \
  X(ID_EDIT_SELECTION_TRANSCODE, 32835, "&Edit>Edit Selection", "Transcode...\tCtrl+T")                      \
  X(ID_EDIT_REPLACE_MPADS, 33433, "&Edit>Edit Selection>Special", "Replace M-type Pads With Primitives")     \
  X(ID_VIEW_BLANK_DCODES, 32807, "&View>&Visibility>&Element", "&Blank D Codes...\tShift+H")                 \
  X(ID_VIEW_SELECTION_DCODES, 33143, "&View>&Selection", "&D Codes...")                                      \
  X(ID_VIEW_SELECTION_NC_TOOLS, 33144, "&View>&Selection", "&NC Tools...")                                   \
  X(ID_INSERT_USING_DCODE, 33820, "&Insert", "Using &D Code...")                                             \
  X(ID_TOOLS_SORT_BY_DISTANCE, 112, "&Tools>Sort By Proximity", "Using Distance")                            \
  X(ID_TOOLS_SORT_BY_MAX_XY, 114, "&Tools>Sort By Proximity", "Using Max( X, Y )")

#define LUMORA_SHELL_LIST_COMMANDS(X)                                                                 \
  X(ID_SETUP_FAVORITE_DIR_1, 33245, "Set&up>Favorite &Directories", "&1")                             \
  X(ID_SETUP_FAVORITE_DIR_2, 33246, "Set&up>Favorite &Directories", "&2")                             \
  X(ID_SETUP_FAVORITE_DIR_3, 33247, "Set&up>Favorite &Directories", "&3")                             \
  X(ID_SETUP_FAVORITE_DIR_4, 33248, "Set&up>Favorite &Directories", "&4")                             \
  X(ID_SETUP_FAVORITE_DIR_5, 33249, "Set&up>Favorite &Directories", "&5")                             \
  X(ID_SETUP_FAVORITE_DIR_ADD_CURRENT, 33250, "Set&up>Favorite &Directories", "&Add Current")         \
  X(ID_SETUP_FAVORITE_DIR_ADD, 33251, "Set&up>Favorite &Directories", "Add &To Favorites...")         \
  X(ID_SETUP_STARTUP_SYSTEM_DEFAULT, 33211, "Set&up>Startup Directory", "System Default")             \
  X(ID_SETUP_STARTUP_LAST_USED, 33212, "Set&up>Startup Directory", "Last Used")                       \
  X(ID_SETUP_STARTUP_CHOOSE, 33213, "Set&up>Startup Directory", "Choose...")                          \
  X(ID_VIEW_LAYERS_WITH_SELECTION, 33223, "&View>&Visibility>&Layer", "With &Selection")              \
  X(ID_VIEW_TOGGLE_CURRENT_LAYER, 33009, "&View>&Visibility>&Layer", "Toggle &Current\tCtrl+Shift+0") \
  X(ID_INSERT_INTO_LAYERS, 33657, "&Insert", "Into &Layers...")                                       \
  X(ID_SETUP_LAYER_ACTIVE, 33035, "Set&up>La&yer", "&Active...")                                      \
  X(ID_SETUP_LAYER_ONLY_VISIBLE_ACTIVE, 33037, "Set&up>La&yer", "Only Visible && Active...")          \
  X(ID_SETUP_LAYER_TOGGLE_VISIBILITY, 33036, "Set&up>La&yer", "&Toggle Visibility...")                \
  X(ID_SETUP_LAYER_ONLY_VISIBLE, 33172, "Set&up>La&yer", "Only &Visible...")                          \
  X(ID_EDIT_CONVERT_NEGATIVE, 33653, "&Edit", "Convert Negative To Positive...")                      \
  X(ID_SELECT_CUSTOM_PROPERTIES, 33367, "&Select", "Custom Properties...")                            \
  X(ID_EDIT_SELECTION_TRANSFER, 32833, "&Edit>Edit Selection", "Transfer...")                         \
  X(ID_EDIT_SELECTION_REPLICATE, 32839, "&Edit>Edit Selection", "Replicate...")                       \
  X(ID_TOOLS_POPUP, 33139, "", "")

// The view's tools, navigation to elements, global selection and display options.
#define LUMORA_VIEW_NAVIGATION_COMMANDS(X)                                                         \
  X(ID_VIEW_GRID_UNITS, 32790, "&View>&Grid", "&Units...")                                         \
  X(ID_VIEW_ZOOM_TOOL, 1336, "&View>&Zoom", "&Tool\tZ")                                            \
  X(ID_VIEW_REL_ORIGIN_TOOL, 1740, "&View>Coordinates Origin", "Relative Origin &Tool")            \
  X(ID_VIEW_DRAG_CURSOR, 32933, "&View", "Drag Cursor With &Mouse")                                \
  X(ID_VIEW_SCROLL_BARS, 33178, "&View", "Scroll &Bars")                                           \
  X(ID_VIEW_COORDINATES_XY, 32911, "&View>Coordinates &Display", "&X,Y")                           \
  X(ID_VIEW_COORDINATES_POLAR, 32912, "&View>Coordinates &Display", "Dist., Angle (&Polar)")       \
  X(ID_VIEW_SELECTION_PROPERTIES, 33102, "&View>&Selection", "&Properties...")                     \
  X(ID_VIEW_INFO_OVERLAPPING, 33355, "&View>&Info", "Elements Overlapping &Crosshair")             \
  X(ID_VIEW_INFO_COMPONENTS, 33722, "&View>&Info", "Components &Text")                             \
  X(ID_GO_CLOSEST_ALIGN, 32938, "&Go>Closest Active Element", "&Align\tA")                         \
  X(ID_GO_CLOSEST_PROPERTIES, 32939, "&Go>Closest Active Element", "&Properties\tShift+A")         \
  X(ID_GO_CLOSEST_CENTER, 33309, "&Go>Closest Active Element", "&Center Of Closest\tCtrl+Shift+A") \
  X(ID_GO_PROPERTIES_TOOL, 33210, "&Go>Closest Active Element", "Properties &Tool")                \
  X(ID_GO_ACTIVE_FIRST, 33016, "&Go>Active &Element", "&First\tF")                                 \
  X(ID_GO_ACTIVE_NEXT, 33017, "&Go>Active &Element", "&Next\tN")                                   \
  X(ID_GO_ACTIVE_PREVIOUS, 33018, "&Go>Active &Element", "&Previous\tB")                           \
  X(ID_GO_OTHER_ENDPOINT, 32998, "&Go", "Other &Endpoint\tE")                                      \
  X(ID_GO_ARC_CENTER, 32999, "&Go", "Arc Ce&nter\tShift+E")                                        \
  X(ID_GO_CENTER_OF_SELECTION, 33307, "&Go", "Center Of &Selection")                               \
  X(ID_GO_MARK_MIDPOINT, 33732, "&Go", "Mark M&idpoint")                                           \
  X(ID_SELECT_GLOBAL_NEW, 1096, "&Select>&Global", "&New\tV")                                      \
  X(ID_SELECT_GLOBAL_ADD, 1097, "&Select>&Global", "&Add\tShift+V")                                \
  X(ID_SELECT_GLOBAL_REMOVE, 1098, "&Select>&Global", "&Remove\tCtrl+Shift+V")                     \
  X(ID_SELECT_NET, 33569, "&Select", "&Net")                                                       \
  X(ID_SELECT_LAYERS, 33540, "&Select", "&Layers...")                                              \
  X(ID_SELECT_OPTIONS, 32996, "&Select", "&Options...")                                            \
  X(ID_SETUP_XOR_COLORS, 33226, "Set&up>&Advanced", "Draw Layer Colors With &XOR")                 \
  X(ID_SETUP_CONTRAST_BY_RGB, 33363, "Set&up>&Advanced", "Intensity Contrast By &RGB")             \
  X(ID_SETUP_CALIBRATE_SCREEN, 33189, "Set&up>&Advanced", "&Calibrate Screen...")                  \
  X(ID_INSERT_DIMENSION, 33291, "&Insert", "&Dimension")                                           \
  X(ID_EDIT_MOVE_CHOSEN_TOOL, 33182, "&Edit>Move Layers XY Position", "Move Chosen Tool...")

// File and document commands, report and environment files, layer stack-up and visibility, DFM
// results (rows of the same table).
#define LUMORA_DOCUMENT_COMMANDS(X)                                                                                \
  X(ID_FILE_REVERT_TO_SAVED, 33023, "&File", "Re&vert To Saved")                                                   \
  X(ID_FILE_MILESTONE_SAVE, 33027, "&File>&Milestone", "&Save Milestone")                                          \
  X(ID_FILE_MILESTONE_REVERT, 33028, "&File>&Milestone", "&Revert To Milestone")                                   \
  X(ID_FILE_SAVE_BY_BOARD_LAYER, 33040, "&File", "Save By &Board Layer...")                                        \
  X(ID_FILE_SAVE_PREFERENCES, 33408, "&File>Save Op&tions", "&Preferences...")                                     \
  X(ID_FILE_PROPERTIES, 33024, "&File", "Propert&ies")                                                             \
  X(ID_FILE_REPORT_GENERATE, 33006, "&File>&Report", "&Generate...")                                               \
  X(ID_FILE_REPORT_VIEW, 33029, "&File>&Report", "&View...")                                                       \
  X(ID_FILE_EXPORT_ENV, 32778, "&File>&Export", ".&env...")                                                        \
  X(ID_FILE_DISCARD_PATH_IN_NAMES, 33548, "&File>&Import>File Path Options", "Discard Path In Layer Names")        \
  X(ID_FILE_LAYERS_CWD, 33583, "&File>&Import>File Path Options", "\"From Layers\" Uses Current Directory")        \
  X(ID_FILE_CURRENT_DIR_ON_IMPORT, 33612, "&File>&Import>File Path Options", "Current Directory Is Set On Import") \
  X(ID_SETUP_CONFIRM_DELETE, 33626, "Set&up>&Preferences>User Confirmation For", "Delete Selected")                \
  X(ID_SETUP_CONFIRM_DRAG_LAYERS, 33627, "Set&up>&Preferences>User Confirmation For", "Drag And Drop Layers")      \
  X(ID_EDIT_SWAP_TWO_LAYERS, 32843, "&Edit>Layers Stackup", "&Swap Two Layers...")                                 \
  X(ID_EDIT_TRANSFER_LAYER, 33159, "&Edit>Layers Stackup", "&Transfer Layer...")                                   \
  X(ID_EDIT_REPLICATE_LAYER, 33160, "&Edit>Layers Stackup", "&Replicate Layer...")                                 \
  X(ID_EDIT_DRAW_TO_FLASH, 33065, "&Edit>Edit Selection>Special>Convert Drawn Pads", "Single Shape\tCtrl+Shift+P") \
  X(ID_VIEW_MAKE_LAYERS_VISIBLE, 33356, "&View>&Visibility>&Layer", "Make &Visible...")                            \
  X(ID_VIEW_MAKE_LAYERS_INVISIBLE, 33357, "&View>&Visibility>&Layer", "Make &Invisible...")                        \
  X(ID_DFM_DISPLAY_RESULTS, 33649, "&Tools>DFM", "&Display Results...")

// Drawing and editing in the window: the edit tool's insertions, the pick-mode edits, the paint
// and scratch commands (rows of the same table; ids without a path are reached from context menus).
#define LUMORA_DRAW_EDIT_COMMANDS(X)                                                                   \
  X(ID_INSERT_PAD, 32818, "&Insert", "Pa&d")                                                           \
  X(ID_INSERT_LINEAR_TRACE, 32819, "&Insert", "Linear &Trace")                                         \
  X(ID_INSERT_ORTHOGONAL_TRACE, 32820, "&Insert>Special Linear Trace", "Orthogonal Trace")             \
  X(ID_INSERT_TRACE_PAIR, 32821, "&Insert>Special Linear Trace", "90 Degree Trace Pair")               \
  X(ID_INSERT_ELBOW, 32845, "&Insert>Special Linear Trace", "Elbow")                                   \
  X(ID_INSERT_RIGHT_ANGLE_ELBOW, 32846, "&Insert>Special Linear Trace", "90 Degree Elbow")             \
  X(ID_INSERT_ARROW, 33537, "&Insert", "Arrow")                                                        \
  X(ID_INSERT_RECT_TRACES, 32877, "&Insert>&Rectangle", "Outline With Traces")                         \
  X(ID_INSERT_RECT_POLYGON, 33738, "&Insert>&Rectangle", "Polygon")                                    \
  X(ID_INSERT_CIRCLE_TRACE, 32823, "&Insert>&Circle", "Outline (Trace)")                               \
  X(ID_INSERT_CIRCLE_POLYGON, 33755, "&Insert>&Circle", "Polygon")                                     \
  X(ID_INSERT_ARC_3_POINT, 32824, "&Insert", "3 Point Arc")                                            \
  X(ID_INSERT_ARC_CHORD_TANGENT, 32825, "&Insert", "Chord and Tangent Arc")                            \
  X(ID_INSERT_ARC_CHORD_POINT, 32826, "&Insert", "Chord and Point Arc")                                \
  X(ID_INSERT_ARC_CENTRE_CHORD, 32827, "&Insert", "Center and Chord Arc")                              \
  X(ID_INSERT_CHAMFER, 33459, "&Insert", "Chamfer")                                                    \
  X(ID_INSERT_CHAMFER_OF_RADIUS, 33735, "&Insert", "Chamfer of Radius...")                             \
  X(ID_INSERT_TEXT, 32836, "&Insert", "T&ext...")                                                      \
  X(ID_INSERT_LOCATION, 33241, "&Insert", "Location")                                                  \
  X(ID_EDIT_MARK_AS_TEXT, 33770, "&Edit", "Mark As Text")                                              \
  X(ID_EDIT_TEXT_CHANGE, 33321, "&Edit>Edit Selection>Text", "Change...")                              \
  X(ID_EDIT_TEXT_UNGROUP, 33320, "&Edit>Edit Selection>Text", "Ungroup")                               \
  X(ID_EDIT_TRIM_TRACES, 33655, "&Edit", "Trim Traces")                                                \
  X(ID_EDIT_BREAK_AND_CLIP, 32837, "&Edit", "Break Traces And Clip Polygons\tCtrl+B")                  \
  X(ID_EDIT_CLIP_AND_REPLACE, 33191, "&Edit", "Clip And Replace")                                      \
  X(ID_EDIT_STRETCH_TRACES, 33031, "&Edit", "Stretch Traces")                                          \
  X(ID_EDIT_TRACES_MOVE_TRACE, 33450, "&Edit>Edit Traces", "Move Trace")                               \
  X(ID_EDIT_TRACES_MOVE_ENDPOINT, 33451, "&Edit>Edit Traces", "Move Endpoint")                         \
  X(ID_EDIT_TRACES_MOVE_VERTEX, 33452, "&Edit>Edit Traces", "Move Vertex")                             \
  X(ID_EDIT_TRACES_MOVE_CHAMFER, 33453, "&Edit>Edit Traces", "Move Chamfer")                           \
  X(ID_EDIT_TRACES_DRAG_TRACE, 33454, "&Edit>Edit Traces", "Drag Trace")                               \
  X(ID_EDIT_TRACES_DRAG_ENDPOINT, 33455, "&Edit>Edit Traces", "Drag Endpoint")                         \
  X(ID_EDIT_TRACES_DRAG_VERTEX, 33456, "&Edit>Edit Traces", "Drag Vertex")                             \
  X(ID_EDIT_TRACES_DRAG_CHAMFER, 33457, "&Edit>Edit Traces", "Drag Chamfer")                           \
  X(ID_EDIT_TRACES_INSERT_CHAMFER, 33458, "&Edit>Edit Traces", "Insert Chamfer")                       \
  X(ID_EDIT_ARCS_TO_QUADRANTS, 33410, "&Edit>Edit Selection>Special", "Break Arcs Into Quadrants")     \
  X(ID_TOOLS_ARCS_TO_QUADRANTS, 115, "&Tools>Convert Arcs", "Break Into Quadrants")                    \
  X(ID_EDIT_SELECTION_TO_PATHS, 33374, "&Edit>Edit Selection>Special", "Convert Selection To Paths")   \
  X(ID_EDIT_PATHS_TO_TRACES, 33375, "&Edit>Edit Selection>Special", "Convert Routing Paths To Traces") \
  X(ID_SELECT_CHAIN_PLAIN, 33025, "&Select>Chain", "No branching")                                     \
  X(ID_SELECT_CHAIN_BRANCHING, 33026, "&Select>Chain", "Branching")                                    \
  X(ID_SELECT_CONNECTED, 33744, "&Select", "Connected (touching)")                                     \
  X(ID_PAINT_SEPARATE_CURRENT, 33418, "&Edit>Paint And Scratch", "Separate Current Layer")             \
  X(ID_PAINT_COMBINE_LAYERS, 33420, "&Edit>Paint And Scratch", "Combine Layers")                       \
  X(ID_PAINT_COMBINE_ALL, 33422, "&Edit>Paint And Scratch", "Combine All")                             \
  X(ID_PAINT_SEPARATE_ALL, 33424, "&Edit>Paint And Scratch", "Separate All")                           \
  X(ID_PAINT_OPTIMIZE_SELECTION, 33431, "&Edit>Paint And Scratch", "Optimize Selection")               \
  X(ID_PAINT_RAISE_TO_TOP, 33623, "&Edit>Edit Selection>Paint And Scratch", "Raise To Top")            \
  X(ID_PAINT_EXPOSE_SCRATCH, 33419, "", "")                                                            \
  X(ID_PAINT_OPTIMIZE_LAYER, 33796, "", "")                                                            \
  X(ID_LAYER_COMPACT, 33413, "", "")                                                                   \
  X(ID_EDIT_ALIGN_ELEMENTS, 33305, "&Edit>Edit Selection", "Align Elements...")

// Menu rows of commands the view's keys and bars reach as well: screenfuls, the selection's display,
// cancelling, the view tools and layer moves, and the Netlist and Routing pick modes. (Select >
// Options... stands in Go > Closest Active Element as well: the frame adds its second row.)
#define LUMORA_MODE_ROW_COMMANDS(X)                                                                    \
  X(ID_VIEW_FIRST_SCREENFUL, 32930, "&View>&Pan View", "&First Screenful\tShift+F")                    \
  X(ID_VIEW_NEXT_SCREENFUL, 32931, "&View>&Pan View", "&Next Screenful\tShift+N")                      \
  X(ID_VIEW_SELECTED_IN_WHITE, 33081, "&View>&Visibility>&Selected", "Display In &White")              \
  X(ID_VIEW_SELECTED_CONTRASTING, 33082, "&View>&Visibility>&Selected", "In &Contrasting Color")       \
  X(ID_VIEW_SELECTED_DIMMING, 33083, "&View>&Visibility>&Selected", "By &Dimming Unselected")          \
  X(ID_VIEW_SELECTED_GRAY, 33084, "&View>&Visibility>&Selected", "Unselected In &Gray")                \
  X(ID_EDIT_CANCEL_OPERATION, 33011, "&Edit", "Cancel current operation\tEsc")                         \
  X(ID_SELECT_SELECTION_TOOL, 32814, "&Select", "Selection &Tool\tS")                                  \
  X(ID_SETUP_FRAME_DRAW_NEW, 32815, "Set&up>&Frame", "Draw &New Frame\tShift+W")                       \
  X(ID_EDIT_MOVE_LAYERS, 32840, "&Edit>Move Layers XY Position", "&Move\tQ")                           \
  X(ID_EDIT_MOVE_LAYER_TOOL, 33636, "&Edit>Move Layers XY Position", "Move Layer &Tool\tCtrl+Shift+Q") \
  X(ID_NETLIST_SELECT_CONNECTED, 33730, "&Netlist", "Select Electrically Connected Elements")          \
  X(ID_ROUTING_SET_LEAD_IN, 33385, "&Routing", "Set Lead-In")

enum : int {
#define LUMORA_COMMAND_ID(name, id, path, label) name = id,
  LUMORA_COMMANDS(LUMORA_COMMAND_ID) LUMORA_LAYER_MOVE_COMMANDS(LUMORA_COMMAND_ID)
      LUMORA_SHELL_LIST_COMMANDS(LUMORA_COMMAND_ID) LUMORA_VIEW_NAVIGATION_COMMANDS(LUMORA_COMMAND_ID)
          LUMORA_DOCUMENT_COMMANDS(LUMORA_COMMAND_ID) LUMORA_DRAW_EDIT_COMMANDS(LUMORA_COMMAND_ID)
              LUMORA_MODE_ROW_COMMANDS(LUMORA_COMMAND_ID)
#undef LUMORA_COMMAND_ID
};
