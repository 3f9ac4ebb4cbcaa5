#include "app/polygon_commands.h"

#include <QApplication>
#include <QInputDialog>

#include <string>

#include "dialogs/f_to_polygons_dialog.h"
#include "dialogs/to_chords_dialog.h"
#include "edit/contours_to_polygons.h"
#include "edit/edit_engine.h"
#include "edit/polygon_commands.h"
#include "formats/reader_sink.h"
#include "model/element_db.h"
#include "model/settings_block.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/text_units.h"

namespace {

void enable_for_shown_selection(CMD_UI& ui) { ui.enabled = !element_dbs[1].is_empty() && element_dbs[1].is_shown(); }

// The answer is the settings value "D Code for F traces", the hint D code of every inserted element
// (the model's insert_dcode_hint), and a job file keeps it.
bool ask_f_traces_dcode() {
  bool ok = false;
  int32_t& setting = settings_block.word(SB_PAD_DCODE);
  const int dcode =
      QInputDialog::getInt(QApplication::activeWindow(), "D Code for F traces", "D Code:", setting, 10, 9999, 1, &ok);
  if (ok) setting = dcode;
  return ok;
}

// A length from 0 to 1,000,000,000 database units; another answer is refused and asked again. The
// tolerance is a length of the settings block, so it is kept and the units switch converts it.
bool ask_chords_to_arcs_tolerance() {
  int32_t& tolerance = settings_block.word(SB_CHORDS_TO_ARCS_TOLERANCE);
  std::string shown;
  format_length(shown, tolerance);
  QString text = QString::fromStdString(shown);
  for (;;) {
    bool ok = false;
    text = QInputDialog::getText(QApplication::activeWindow(), "Tolerance", "Tolerance:", QLineEdit::Normal, text, &ok);
    if (!ok) return false;
    int value = 0;
    if (!parse_length_checked(text.toStdString(), value)) value = -1;  // no length: refused as one out of range
    // The operation's own check, so that a held tolerance is refused as a typed one is.
    if (check_polygon_tolerance(POLY_OP_CHORDS_TO_ARCS, value)) {
      tolerance = value;
      return true;
    }
  }
}

struct POLYGON_COMMAND {
  int id;
  int op;
  bool (*ask)();  // null: nothing asked
};

const POLYGON_COMMAND polygon_commands[] = {
    {ID_EDIT_POLY_F_TO_POLYGONS, POLY_OP_F_TO_POLYGONS, run_f_to_polygons_dialog},
    {ID_EDIT_POLY_POLYGONS_TO_F, POLY_OP_POLYGONS_TO_F, ask_f_traces_dcode},
    {ID_EDIT_POLY_WELL_FORMED, POLY_OP_WELL_FORMED, nullptr},
    {ID_EDIT_POLY_CHORDS_TO_ARCS, POLY_OP_CHORDS_TO_ARCS, ask_chords_to_arcs_tolerance},
    {ID_EDIT_POLY_ARCS_TO_CHORDS, POLY_OP_ARCS_TO_CHORDS, [] { return run_to_chords_dialog(true); }},
    {ID_EDIT_POLY_STRIPS, POLY_OP_STRIPS, nullptr},
    {ID_EDIT_POLY_SEPARATE_HOLES, POLY_OP_SEPARATE_HOLES, nullptr},
    {ID_EDIT_POLY_GROUP_HOLES, POLY_OP_GROUP_HOLES, nullptr},
};

void run_polygon_command(const POLYGON_COMMAND& command) {
  if (command.ask && !command.ask()) return;  // a cancelled question cancels the command
  polygon_operation(command.op,
                    command.op == POLY_OP_CHORDS_TO_ARCS ? settings_block.word(SB_CHORDS_TO_ARCS_TOLERANCE) : 0);
}

}  // namespace

void add_polygon_commands(const ADD_COMMAND& add) {
  install_edit_engine();
  sink_hooks::store_layer_contours = store_layer_contours;
  for (const POLYGON_COMMAND& command : polygon_commands)
    add(
        command.id, [&command] { run_polygon_command(command); }, enable_for_shown_selection);
}
