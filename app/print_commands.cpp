/*
 * Prints the job's pages on a printer or in a preview, and writes bitmap files of the view or the
 * frame. Page setup, printing and preview share one QPrinter, so a setting made in one is seen by
 * the others. The bitmap commands first set a mode by index, then work on the shared
 * bmp_print_options, which the options button and print_to_bmp use too. A refused mode or a
 * cancelled dialog ends a command before anything is printed or written.
 */
#include "app/print_commands.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/document/document.h"
#include "dialogs/layer_pick_dialogs.h"
#include "model/layers.h"
#include "utility/command_ids.h"
#include "utility/file_dialogs.h"
#include "utility/qt/controls.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/text_units.h"
#include "view/bmp_print.h"
#include "view/qt/bitmap_files.h"
#include "view/qt/print_dialogs.h"
#include "view/qt/printing.h"

namespace {

// The printer chosen in Print Setup, kept for the program's run.
QPrinter& program_printer() {
  // Built on first use and not at start-up, because a QPrinter needs the application object to
  // exist.
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

QWidget* command_parent() { return dialog_parent(nullptr); }

// The job's name without folder or extension, as the page titles show it.
std::string job_title_text() {
  return g_document ? std::filesystem::path(g_document->job_file_name(false)).filename().string() : std::string();
}

// The job's path without extension: the base of the board-layer files.
std::string job_base_path() { return g_document ? g_document->job_file_name(false) : std::string(); }

void print_setup_command() {
  // The dialog writes accepted changes into the shared printer itself, so the result of exec needs
  // no handling.
  QPageSetupDialog dialog(&program_printer(), command_parent());
  dialog.exec();
}

void print_command(bool preview) {
  CFilePrintDialog dialog(preview, print_setup_command, command_parent());
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string name = job_title_text();
  QPrinter& printer = program_printer();
  if (preview) {
    QPrintPreviewDialog preview_dialog(&printer, command_parent());
    // The preview emits this signal whenever it needs the pages again, for example after a changed
    // page setup, so print_pages can run several times and reads the options afresh each time.
    // name is captured by reference and outlives the exec call below.
    QObject::connect(&preview_dialog, &QPrintPreviewDialog::paintRequested,
                     [&name](QPrinter* target) { print_pages(*target, current_print_options(), name, true); });
    preview_dialog.exec();
    return;
  }
  QPrintDialog print_dialog(&printer, command_parent());
  if (print_dialog.exec() == QDialog::Accepted) print_pages(printer, current_print_options(), name, false);
}

// The options button of the bitmap dialogs: the frame's options or the view's colours.
void bmp_options(QWidget* parent) {
  if (bmp_print_options.flags & BMP_FRAME) run_frame_bmp_options_dialog(parent);
  else run_bmp_colours_dialog(parent);
}

void print_bmp_command(int index) {
  // The mode has to be set first, because the button's text below depends on the BMP_FRAME flag,
  // the same flag that bmp_options tests when the button is clicked.
  if (!set_bmp_print_mode(index)) return;
  auto* panel = new QWidget;
  auto* button = new QPushButton((bmp_print_options.flags & BMP_FRAME) ? "&Options" : "&Colors", panel);
  (new QVBoxLayout(panel))->addWidget(button);
  std::string filter;
  bitmap_file_filter(filter);
  const std::string proposed = g_document ? g_document->job_title_with_extension("bmp") : std::string();
  CCustomFileDialog dialog(panel, false, command_parent(), "bmp", proposed, filter, FILE_DIALOG_OVERWRITE_PROMPT,
                           nullptr, "Print to .bmp", nullptr, false);
  QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog] { bmp_options(&dialog); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The units are copied only after the dialog has been accepted, so a cancel leaves them as they
  // were.
  bmp_print_options.metric = job_metric;
  print_to_bmp(bmp_print_options, dialog.selectedFiles().front().toStdString());
}

void print_bmp_by_board_layer_command(int index) {
  if (!set_bmp_print_mode(index)) return;
  std::string base = job_base_path();
  // The callbacks given to the dialog's constructor need a pointer to the dialog, which exists
  // only afterwards. They capture this variable by reference, and it is filled in before exec lets
  // a button be clicked.
  QPointer<CBoardLayersDialog> shown;
  CBoardLayersDialog dialog(
      (bmp_print_options.flags & BMP_FRAME) ? "&Options" : "&Colors", [&shown] { bmp_options(shown); }, "&File",
      [&shown, &base] {
        // Only the base is kept: "out/board.BMP" gives "out/board", and a name without the
        // extension is taken whole. A cancel returns an empty name and leaves the earlier base in
        // place.
        const QString name =
            QFileDialog::getSaveFileName(shown, "BMP Files", QString::fromStdString(base), "Bitmap Files (*.bmp)");
        if (!name.isEmpty())
          base = name.endsWith(".bmp", Qt::CaseInsensitive) ? name.chopped(4).toStdString() : name.toStdString();
      },
      layer_visible_with_elements, command_parent());
  shown = &dialog;
  // With no board layer chosen there is nothing to write, so OK then ends like a cancel.
  if (dialog.exec() != QDialog::Accepted || !dialog.list->board_layers.any()) return;
  bmp_print_options.board_layers = dialog.list->board_layers;
  bmp_print_options.metric = job_metric;
  print_to_bmp(bmp_print_options, base);
}

}  // namespace

void add_print_commands(const ADD_COMMAND& add) {
  // Installed before the commands are added, so no bitmap command can run without it.
  bmp_print_hooks::capture_view_to_file = capture_main_view_to_file;
  add(
      ID_PRINT_COMMAND, [] { print_command(false); }, nullptr);
  add(
      ID_PRINT_PREVIEW_COMMAND, [] { print_command(true); }, nullptr);
  add(ID_FILE_PRINT_SETUP, print_setup_command, nullptr);
  // The index is the bitmap mode: 0 and 2 write one chosen file, 1 and 3 write by board layer from
  // a base name.
  add(
      ID_BMP_VIEW, [] { print_bmp_command(0); }, nullptr);
  add(
      ID_BMP_VIEW_BY_BOARD_LAYER, [] { print_bmp_by_board_layer_command(1); }, nullptr);
  add(
      ID_BMP_FRAME, [] { print_bmp_command(2); }, nullptr);
  add(
      ID_BMP_FRAME_BY_BOARD_LAYER, [] { print_bmp_by_board_layer_command(3); }, nullptr);
}
