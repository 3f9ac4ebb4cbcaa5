/*
 * Fills a combo with the selection filter's element types and passes the user's choice back to the
 * filter. Combo index and table row are the same number throughout, which filling, syncing and
 * on_type_changed all depend on.
 */
#include "dialogs/select_bar.h"

#include <QHBoxLayout>

#include "dialogs/cor_width_combo_box.h"
#include "model/selection_filter.h"
#include "utility/qt/controls.h"

namespace {
// The rows that have a shortcut of their own.
const char* type_row_shortcut(int row) {
  // The cases are row positions in element_type_table, so reordering that table means renumbering
  // them.
  switch (row) {
    case 0: return "U";
    case 1: return "P";
    case 2: return "T";
    case 4: return "Ctrl+Shift+Y";
    default: return nullptr;
  }
}
}  // namespace

void fill_element_type_combo(QComboBox* combo) {
  // An entry without a name ends the table. Entries are appended without clearing, so the combo
  // must arrive empty for index and row to agree.
  for (int row = 0; element_type_table[row].name; ++row) {
    QString entry = QString::fromUtf8(element_type_table[row].name);
    if (const char* shortcut = type_row_shortcut(row)) entry += QString("    (%1)").arg(shortcut);
    combo->addItem(entry);
  }
  combo->setCurrentIndex(selection_filter.type_row);
}

CSelectBar::CSelectBar(QWidget* parent) : CInitDialogBar(parent) {}

void CSelectBar::create_controls() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  type_combo = new CCorWidthComboBox(this);
  set_control_tips(type_combo, "Additional selection criterion\nSelect/Pick (Ctrl+Shift+U)");
  layout->addWidget(type_combo);
  connect(type_combo, &QComboBox::activated, this, &CSelectBar::on_type_changed);
}

bool CSelectBar::OnInitDialogBar() {
  fill_element_type_combo(type_combo);
  return CInitDialogBar::OnInitDialogBar();
}

void CSelectBar::sync_type_combo() { combo_select(type_combo, selection_filter.type_row); }

void CSelectBar::on_type_changed(int row) {
  // A negative index means no row is chosen, and it must not reach the filter.
  if (row < 0) return;
  selection_filter.set_element_type(row, true);
  emit focus_view_requested();
}
