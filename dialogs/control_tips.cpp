/*
 * Looks up the prompt string of a control id in a sorted table and puts its two halves on a
 * widget. control_prompt finds the row and split_prompt parts it at the line feed. The
 * set_control_tips overloads then set the first half as status tip and the second as tool tip, cut
 * to length. The overload that takes an id goes through the one that takes a string, so both split
 * and cut alike.
 */
#include "dialogs/control_tips.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace {

// One table row: the id is the search key, and the text holds the status prompt, a line feed and
// the tool tip.
struct CONTROL_PROMPT {
  int id;
  const char* text;
};

// Sorted by id, so a look-up is a binary search.
constexpr CONTROL_PROMPT control_prompts[] = {
    {1096, "Select the elements that pass the filter on all visible layers\nGlobal Select New (Ctrl+V)"},
    {1097, "Add the elements that pass the filter on all visible layers\nGlobal Add (Shift+V)"},
    {1098, "Remove the elements that pass the filter from the selection\nGlobal Remove"},
    {1106, "Invert the selection on the visible layers\nInvert Selection (Ctrl+I)"},
    {1110, "Select only elements wholly inside the window\nInside (I)"},
    {1120, "Additional selection criterion\nSelect/Pick (Ctrl+Shift+U)"},
    {1232, "Clear the selection\nClear Selection (Ctrl+U)"},
    {1248, "Current (active) layer\nCurrent Layer"},
    {1249, "Current D Code\nCurrent D Code"},
    {1250, "Current Net\nCurrent Net (Ctrl+Shift+N)"},
    {1251, "Limit selection to only the current layer\nOnly Current Layer (Zero)"},
    {1252, "Limit selection to only the current D Code\nOnly Current D Code (Ctrl+D)"},
    {1253, "Limit selection to only the current net\nOnly Current Net (Ctrl+F)"},
    {1260, "Toggle the visibility of every layer\nToggle All Layers"},
    {1261, "Make all layers visible\nAll Layers Visible (Ctrl+Zero)"},
    {1262, "Current layer; Enter shows or hides it\nLayers"},
    {1271, "Show coordinates relative to the relative origin\nRelative (R)"},
    {1272, "Current X coordinate or polar distance\nX"},
    {1273, "Current Y coordinate or polar angle\nY"},
    {1278, "Set X coordinate (X) or polar distance\nSet X"},
    {1279, "Set Y coordinate (Y) or polar angle\nSet Y"},
    {1287, "Grid anchored to the origin\nAnchored Grid"},
    {1288, "Grid of a fixed step\nFixed Grid"},
    {1302, "Current D Code Shape\nShape"},
    {1331, "Select elements crossing the window too\nCrossing"},
    {1335, "Show pads in a contrasting colour\nPads Contrast"},
    {1336, "Zoom on a window dragged with the mouse\nZoom Tool"},
    {1604, "D Code Shape and Dimensions\nShape"},
    {1738, "Show polar coordinates (distance and angle)\nPolar"},
    {1739, "Set the zoom level\nZoom Level (Ctrl+Shift+Z)"},
    {1740, "Set the relative origin with the mouse\nRel. Origin Tool"},
    {32782, "Set up the D codes\nD Codes"},
    {32783, "Tool Codes Setup Table\nTool Codes (Shift+F5)"},
    {32784, "Set up the layers\nLayers"},
    {32789, "Show the screen grid\nDisplay Grid"},
    {32790, "The grid step; click to change it\nGrid Units"},
    {32792, "Show the cursor across the whole view\nFull-Screen Cursor"},
    {32797, "Show the next layer only\nNext Layer"},
    {32798, "Show the previous layer only\nPrevious Layer"},
    {32802, "Show pads\nPads"},
    {32803, "Show traces\nTraces"},
    {32804, "Show selected elements\nSelected"},
    {32805, "Show unselected elements\nUnselected"},
    {32810, "Zoom on the job frame\nZoom On Frame"},
    {32811, "Zoom to show all data\nShow All"},
    {32815, "Draw a new job frame\nNew Frame"},
    {32816, "Put the job frame around the active data\nFrame Around Data"},
    {32878, "Draw traces with zero width or filled\nZero Width/Filled"},
    {32879, "Draw pads outlined or filled\nPads Outlined/Filled"},
    {32894, "Pan the view left\nPan Left"},
    {32896, "Pan the view right\nPan Right"},
    {32898, "Pan the view up\nPan Up"},
    {32899, "Pan the view down\nPan Down"},
    {32901, "Go to the origin (0, 0)\nGo To Origin"},
    {32903, "Go to the centre of the data\nCentre Of Data"},
    {32930, "Show the first screenful of data\nFirst Screenful"},
    {32931, "Show the next screenful of data\nNext Screenful"},
    {32934, "Units of the coordinates shown\nCoordinate Units"},
    {33081, "Show selected elements in white\nSelected In White"},
    {33082, "Show selected elements in a contrasting colour\nContrasting Colour"},
    {33083, "Dim unselected elements\nDim Unselected"},
    {33084, "Show unselected elements in grey\nUnselected In Grey"},
    {33221, "Show polygons\nPolygons"},
    {57642, "Select all active elements\nSelect All (Ctrl+A)"},
};

}  // namespace

// Only the first line feed divides the string; later ones stay in the tip. "Show pads\nPads" has
// its line feed at index 9, so "Pads" is returned and text is left as "Show pads". The tip has to
// be copied out before the resize drops it.
std::string split_prompt(std::string& text) {
  const size_t feed = text.find('\n');
  if (feed == std::string::npos) return {};
  std::string tip = text.substr(feed + 1);
  text.resize(feed);
  return tip;
}

const char* control_prompt(int control_id) {
  // lower_bound gives the first row whose id is not below control_id, which may belong to another
  // control. For 1100 it stops at row 1106. The table must stay in ascending id order, or existing
  // rows can be missed.
  const auto* found = std::lower_bound(std::begin(control_prompts), std::end(control_prompts), control_id,
                                       [](const CONTROL_PROMPT& row, int id) { return row.id < id; });
  // The end test comes first, since an id above the last row gives the end pointer, which must not
  // be read. The text returned is a string literal, so callers can keep the pointer.
  return found != std::end(control_prompts) && found->id == control_id ? found->text : nullptr;
}

namespace {
// The cut is made after the conversion to QString, so it counts UTF-16 units rather than UTF-8
// bytes and cannot split a byte sequence. A tip of 79 units or fewer comes back whole.
QString cut_tip(const std::string& tip) { return QString::fromStdString(tip).left(MAX_TOOLTIP_CHARS); }
}  // namespace

// split_prompt shortens the string it is given, so it works on a copy and the table text stays
// untouched.
QString control_tooltip_text(int control_id) {
  const char* prompt = control_prompt(control_id);
  if (!prompt) return {};
  std::string text = prompt;
  return cut_tip(split_prompt(text));
}

// The prompt string must not be null, as it is copied into a std::string. Without a line feed the
// whole text becomes the status tip and the tool tip is set empty, which replaces an earlier one.
void set_control_tips(QWidget* control, const char* prompt_string) {
  std::string prompt = prompt_string;
  const std::string tip = split_prompt(prompt);
  control->setStatusTip(QString::fromStdString(prompt));
  control->setToolTip(cut_tip(tip));
}

// The id is stored even when the table has no row for it; the widget's present tips are then left
// alone.
void set_control_tips(QWidget* control, int control_id) {
  control->setProperty("control_id", control_id);
  if (const char* prompt = control_prompt(control_id)) set_control_tips(control, prompt);
}
