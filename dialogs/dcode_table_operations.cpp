/*
 * Turns a menu command id of the D-code table into work on the selected rows. Batch items go
 * through batch_op_of, ask_operation_values and then modify_selected_dcodes, while the remaining
 * items have their own cases in run_dcode_table_operation. install_dcode_table_operations chains
 * this in front of the hooks set earlier, so an id unknown here still reaches them. Values typed
 * into the dialogs live in the shared dcode_batch_values and rotation_angle_degrees, not in this
 * code.
 */
#include "dialogs/dcode_table_operations.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/dcode_pick_dialogs.h"
#include "dialogs/generic_dialogs.h"
#include "edit/dcode_batch.h"
#include "edit/dcode_primitives.h"
#include "edit/dcode_select_elements.h"
#include "edit/dcode_table.h"
#include "edit/nc_tools_setup.h"
#include "formats/custom_aperture_export.h"
#include "model/custom_apertures.h"
#include "utility/messages.h"
#include "utility/paths.h"
#include "utility/str_printf.h"
#include "view/qt/view_tool_modes.h"

namespace {
// An empty result stands for no usable selection, also when selected_dcodes reports failure.
std::vector<int32_t> selected_of(const DC_LIST_BASE& list, bool used_only) {
  DCODES_LIST chosen;
  std::vector<int32_t> dcodes;
  if (!list.selected_dcodes(chosen, used_only)) return dcodes;
  chosen.for_each([&dcodes](int32_t dcode) {
    dcodes.push_back(dcode);
    return true;
  });
  return dcodes;
}

// The comparison is strict, so a scale factor of exactly 0 is refused along with negative ones.
bool larger_than_zero(double value) { return value > 0.0; }

// The dialog of an item; false when it was cancelled.
bool ask_operation_values(int id) {
  switch (id) {
    case ID_DCT_TRANSCODE: {
      CTranscodeDlg dialog(&dcode_batch_values.transcode_range, &dcode_batch_values.swell_amount);
      return dialog.exec() == QDialog::Accepted;
    }
    case ID_DCT_ROTATE: {
      CDialogDouble dialog("Degrees (CounterClockWise)", &rotation_angle_degrees, nullptr, nullptr);
      return dialog.exec() == QDialog::Accepted;
    }
    case ID_DCT_SWELL:
    case ID_DCT_GROW: {
      // Swell and Grow edit the same swell_amount that the Transcode dialog is given, so the three
      // items share one stored value.
      CDialogCoord dialog(id == ID_DCT_SWELL ? "Swell" : "Grow", &dcode_batch_values.swell_amount);
      return dialog.exec() == QDialog::Accepted;
    }
    case ID_DCT_SCALE_DIM:
    case ID_DCT_SCALE_AREA: {
      CDialogDouble dialog("Scale Factor", &dcode_batch_values.scale_factor, larger_than_zero, "larger than 0");
      return dialog.exec() == QDialog::Accepted;
    }
    // Rounding and hole removal need no values, so they count as confirmed without a dialog.
    default: return true;
  }
}

// Returns -1 for an id that is no batch item; callers test for >= 0, so the DCODE_OP codes must
// not be negative.
int batch_op_of(int id) {
  switch (id) {
    case ID_DCT_TRANSCODE: return DCODE_OP_TRANSCODE;
    case ID_DCT_ROTATE: return DCODE_OP_ROTATE;
    case ID_DCT_SWELL: return DCODE_OP_SWELL;
    case ID_DCT_GROW: return DCODE_OP_GROW;
    case ID_DCT_SCALE_DIM: return DCODE_OP_SCALE_DIM;
    case ID_DCT_SCALE_AREA: return DCODE_OP_SCALE_AREA;
    case ID_DCT_ROUND_MIL: return DCODE_OP_ROUND_FINE;
    case ID_DCT_ROUND_TENTH: return DCODE_OP_ROUND_COARSE;
    case ID_DCT_REMOVE_HOLES: return DCODE_OP_REMOVE_HOLES;
    default: return -1;
  }
}

void replace_with_primitives(const std::vector<int32_t>& dcodes) {
  PRIMITIVE_COUNTS counts;
  if (replace_pads_with_primitives(dcodes, counts) && counts.pads_replaced > 0 && dcode_table_refresh_hook)
    dcode_table_refresh_hook(true);
}

void view_caret_primitives(const DC_LIST_BASE& list) {
  // The open table is known only as a DCODE_TABLE_WINDOW, so the cast crosses over to its QWidget
  // side; with no table open it gives null. A caret row without an aperture shows nothing.
  if (const APERTURE* record = aperture_by_dcode(list.dcode_at(list.caret_row())))
    view_gerberx_primitives(*record, dynamic_cast<QWidget*>(open_dcode_table));
}

// The items run here besides the batch operations of dcode_batch.
bool is_table_operation(int id) {
  // Keep this list in step with the switch in run_dcode_table_operation: an id missing here is not
  // reported as available, though it would run.
  return batch_op_of(id) >= 0 || id == ID_DCT_LAYERS || id == ID_DCT_SELECT_PADS_TRACES || id == ID_DCT_CUSTOM_EXPORT ||
         id == ID_DCT_CUSTOM_VIEW_PRIMITIVES || id == ID_DCT_CUSTOM_PRIMITIVES;
}

void refresh_open_table(bool all_rows) {
  if (open_dcode_table) open_dcode_table->list().refresh(all_rows);
}

DCODE_TABLE_HOOKS earlier_hooks;
}  // namespace

void view_gerberx_primitives(const APERTURE& record, QWidget* parent) {
  set_status_text(str_printf("D%d: %s", record.dcode, primitive_list_text(record.shape.data).c_str()).c_str());
  std::string text;
  if (gerberx_primitives_text(record, text)) show_text(str_printf("D%d", record.dcode).c_str(), text, parent);
}

bool run_dcode_table_operation(int id, DC_LIST_BASE& list) {
  if (const int op = batch_op_of(id); op >= 0) {
    const std::vector<int32_t> selected = selected_of(list, false);
    // The selection is tested first, so no dialog appears when there is nothing to change. The
    // result is true even then or after Cancel, because it means that the id belongs here; false
    // would hand it on to the earlier hooks.
    if (selected.empty() || !ask_operation_values(id)) return true;
    modify_selected_dcodes(op, selected, rotation_angle_degrees);
    return true;
  }
  switch (id) {
    case ID_DCT_LAYERS: show_dcode_layers(selected_of(list, false)); return true;
    case ID_DCT_SELECT_PADS_TRACES: select_elements_of_dcodes(selected_of(list, false)); return true;
    case ID_DCT_CUSTOM_VIEW_PRIMITIVES: view_caret_primitives(list); return true;
    case ID_DCT_CUSTOM_EXPORT: export_custom_apertures(selected_of(list, false), current_directory(false)); return true;
    case ID_DCT_CUSTOM_PRIMITIVES: replace_with_primitives(selected_of(list, false)); return true;
    default: return false;
  }
}

void install_dcode_table_operations() {
  // The copy must be taken before the hooks are replaced, and only once. A second call would save
  // the lambdas below as the earlier hooks, and an id not handled here would then call itself
  // endlessly.
  earlier_hooks = dcode_table_hooks;
  dcode_table_refresh_hook = refresh_open_table;
  // Tool sizes changed in the tool table show at once in the rows of an open D-code table.
  nc_tool_hooks::refresh_dcode_table = [] { refresh_open_table(true); };
  dcode_table_hooks.has_operation = [](int id) {
    return is_table_operation(id) || (earlier_hooks.has_operation && earlier_hooks.has_operation(id));
  };
  dcode_table_hooks.run_operation = [](int id, DC_LIST_BASE& list) {
    if (!run_dcode_table_operation(id, list) && earlier_hooks.run_operation) earlier_hooks.run_operation(id, list);
  };
}
