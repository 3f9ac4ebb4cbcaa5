/*
 * Makes elements out of the job frame and keeps the polarity for new ones. The three frame
 * commands read job_display.frame and are enabled only while the frame is shown. The contour
 * inserts its traces and commits them itself, whereas the pad and the polygon fill one handle and
 * leave the rest to insert_element_command. The polarity reaches the model through a hook set in
 * add_insert_commands.
 */
#include "app/insert_commands.h"

#include <vector>

#include "dialogs/dcode_choice.h"
#include "dialogs/frame_dialogs.h"
#include "edit/edit_tool.h"
#include "model/dcode_table.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "view/overlays.h"
#include "view/qt/main_view.h"

uint8_t insert_scratch = 0;

namespace {

constexpr int FIND_OR_MAKE_FROM_HINT = 4;
constexpr int32_t LARGEST_SIZE_DIFFERENCE = 1000;

void enable_while_frame_shown(CMD_UI& ui) { ui.enabled = frame_shown(); }

// The sides of the frame's outline: four, one for a line-like frame, none for a point.
std::vector<POINT_PAIR> frame_sides(const lRECT& frame) {
  lPOINT corners[4];
  // rect_outline returns a pointer to the last corner it wrote, hence the + 1: a result of corners
  // + 3 means four corners.
  const int count = static_cast<int>(rect_outline(corners, frame) - corners) + 1;
  std::vector<POINT_PAIR> sides;
  if (count == 2) sides.push_back({corners[0].x, corners[0].y, corners[1].x, corners[1].y});
  if (count == 4)
    for (int index = 0; index < 4; ++index) {
      const lPOINT& a = corners[index];
      // The modulo closes the outline: side 3 runs from corner 3 back to corner 0.
      const lPOINT& b = corners[(index + 1) % 4];
      sides.push_back({a.x, a.y, b.x, b.y});
    }
  return sides;
}

}  // namespace

void set_insert_scratch(bool scratch) {
  insert_scratch = scratch ? 1 : 0;
  show_info("Elements will be inserted as %s", scratch ? "scratch" : "paint");
}

void insert_frame_contour() {
  EL_HANDLE trace(EL_TRACE);
  trace.aperture = insert_aperture_index();
  LAYER_SET layers;
  model_hooks::insertion_layers(layers);
  int inserted = 0;
  for (const POINT_PAIR& side : frame_sides(job_display.frame)) {
    // One handle serves all sides, so the ordinal is cleared each time and no side carries over
    // what the previous insert left there.
    trace.ordinal = -1;
    trace.x1 = side.x1, trace.y1 = side.y1, trace.x2 = side.x2, trace.y2 = side.y2;
    inserted += trace.insert_into_layers(layers, true);
  }
  // A point frame has no sides and ends here too, with no commit and no status message.
  if (inserted == 0) return;
  model_hooks::commit_pending_with_undo(false, false);
  show_count_status(inserted, "element", "inserted");
}

bool frame_pad_handle(EL_HANDLE& handle, const lRECT& rect, int32_t hint_dcode) {
  handle.reset();
  // The type stays EL_NONE until an aperture is found, so the early return below cannot leave a
  // half-filled pad.
  handle.type = EL_NONE;
  APERTURE_SHAPE shape(SHAPE_RECT, static_cast<int32_t>(int64_t{rect.xmax} - rect.xmin));
  shape.second_size = static_cast<int32_t>(int64_t{rect.ymax} - rect.ymin);
  const uint32_t aperture =
      find_or_make_dcode(shape, FIND_OR_MAKE_FROM_HINT, hint_dcode, LARGEST_SIZE_DIFFERENCE, 0, false);
  if (aperture == NO_APERTURE) return false;
  handle.type = EL_PAD;
  handle.aperture = aperture;
  // The aperture found may carry another code than the hint, so the filter is set to the code
  // really used.
  selection_filter.set_dcode(apertures[aperture].dcode);
  // The sum is formed in 64 bits because two valid coordinates can exceed 32: 2,000,000,000 and
  // 2,100,000,000 add up to 4,100,000,000, yet their middle, 2,050,000,000, fits again.
  handle.x1 = static_cast<int32_t>((int64_t{rect.xmin} + rect.xmax) / 2);
  handle.y1 = static_cast<int32_t>((int64_t{rect.ymin} + rect.ymax) / 2);
  return true;
}

void insert_frame_pad() {
  int32_t dcode = settings_block.word(SB_PAD_DCODE);
  // The choice makes the code the filter's current one, which new elements take.
  if (!choose_current_dcode(dcode, main_view())) return;
  EL_HANDLE pad;
  // Without an aperture there is nothing to insert: the D-code routine has said why.
  if (!frame_pad_handle(pad, job_display.frame, dcode)) return;
  insert_element_command(pad, true);
}

void insert_frame_polygon() {
  EL_HANDLE polygon(EL_POLYGON);
  // A copy is passed on, so building the polygon cannot alter the job's own frame.
  lRECT box = job_display.frame;
  polygon.polygon = new lPOLYGROUP(new lPOLY(box));
  insert_element_command(polygon, true);
}

void add_insert_commands(const ADD_COMMAND& add) {
  // Reads the variable at each call, so a switch of polarity applies from the next query without
  // setting the hook again.
  model_hooks::insert_polarity = [] { return insert_scratch; };
  add(
      ID_INSERT_PAINT, [] { set_insert_scratch(false); }, [](CMD_UI& ui) { ui.set_check(insert_scratch == 0); });
  add(
      ID_INSERT_SCRATCH, [] { set_insert_scratch(true); }, [](CMD_UI& ui) { ui.set_check(insert_scratch != 0); });
  add(
      ID_INSERT_TOGGLE_SCRATCH, [] { set_insert_scratch(insert_scratch == 0); },
      [](CMD_UI& ui) { ui.set_check(insert_scratch != 0); });
  // The XOR flips the mode between 0 and 1, and the check mark follows the same field.
  add(
      ID_INSERT_CLOCKWISE_ARC, [] { edit_tool.run_hidden([](EDIT_TOOL& tool) { tool.clockwise ^= 1; }); },
      [](CMD_UI& ui) { ui.set_check(edit_tool.clockwise != 0); });
  add(ID_INSERT_FRAME_CONTOUR, insert_frame_contour, enable_while_frame_shown);
  add(ID_INSERT_FRAME_PAD, insert_frame_pad, enable_while_frame_shown);
  add(ID_INSERT_FRAME_POLYGON, insert_frame_polygon, enable_while_frame_shown);
  add(ID_SETUP_POLYGON_CORRECTION,
      [] {
        CPolyWFMethodDlg dialog(main_view());
        dialog.exec();
      },
      {});
}
