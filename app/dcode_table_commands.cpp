/*
 * Connects the current D code to its menu and dialogs. The popup and any other menu get their rows
 * from one fill function, whose actions change the shape or dimensions and then flush the pending
 * job change. Setting up a current D code picks one from a list, makes it current and then opens
 * that same popup.
 */
#include "app/dcode_table_commands.h"

#include <QCursor>
#include <QMenu>

#include "app/document/document.h"
#include "app/main_frame.h"
#include "dialogs/current_bar.h"
#include "dialogs/dcode_pick_dialogs.h"
#include "dialogs/dcode_table_dialog.h"
#include "edit/dcode_table.h"
#include "model/selection_filter.h"
#include "utility/command_ids.h"

namespace {
// Shape changes made outside the table reach the view and the modified flag now.
void flush_job_change() {
  if (g_document) g_document->flush_pending_job_change();
}
}  // namespace

void fill_current_dcode_menu(QMenu& menu) {
  const uint8_t current_type = current_dcode_shape_type();
  for (const SHAPE_ITEM& item : shape_items()) {
    QAction* action = menu.addAction(QString::fromLatin1(item.label));
    action->setStatusTip(QString::fromLatin1(item.prompt));
    action->setCheckable(true);
    action->setChecked(item.type == current_type);
    // The type is copied into the handler because item ends with its loop pass, long before a
    // click. With the menu as context, the connection ends when the menu does.
    QObject::connect(action, &QAction::triggered, &menu, [type = item.type] {
      if (choose_current_dcode_shape(type)) flush_job_change();
    });
  }
  menu.addSeparator();
  QAction* dimensions = menu.addAction(QStringLiteral("D&imensions..."));
  dimensions->setStatusTip(QStringLiteral("Change dimensions of the current D Code"));
  QObject::connect(dimensions, &QAction::triggered, &menu, [] {
    if (edit_current_dcode_dimensions()) flush_job_change();
  });
}

void pop_current_dcode_menu(QWidget* parent) {
  QMenu menu(parent);
  fill_current_dcode_menu(menu);
  menu.exec(QCursor::pos());
}

void setup_current_dcode(QWidget* parent) {
  // The list starts from the selection filter's D codes. Of the accepted ranges just the first
  // number is used: ranges 10-20 and 35-40 make 10 current.
  DCODES_LIST chosen(selection_filter.dcode);
  CDCodesChooseDlg dialog("Make Current And Setup", &chosen, parent);
  if (dialog.exec() != QDialog::Accepted || chosen.ranges.empty()) return;
  // Without a new current D code the popup would act on the previous one, so a refusal ends here.
  if (!select_current_dcode(chosen.ranges.front().first)) return;
  pop_current_dcode_menu(parent);
}

void add_dcode_table_commands(const ADD_COMMAND& add) {
  add(
      ID_SETUP_DCODES,
      [] {
        OnSetupDCodes(main_frame());
        // Runs however the dialog ended; the document acts on it only if a full redraw is pending.
        flush_job_change();
      },
      nullptr);
  add(
      ID_SETUP_CURRENT_DCODE, [] { setup_current_dcode(main_frame()); }, nullptr);
  add(
      ID_DCODE_SHAPE, [] { pop_current_dcode_menu(main_frame()); }, nullptr);
}
