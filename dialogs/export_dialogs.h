#pragma once
// File > Export: the save dialog with the layers to export, the Method and the Options button, and
// the option dialogs and sheets of the export formats. Every page stores its values only when its
// dialog or sheet is confirmed.

#include <memory>
#include <string>

#include "dialogs/option_sheet.h"
#include "formats/export_options_pages.h"
#include "geometry/point.h"
#include "utility/layer_set.h"
#include "utility/qt/file_dialogs_qt.h"

class QListWidget;
class QPushButton;
class QRadioButton;

class CFileExport : public CCustomFileDialog {
 public:
  // initial_path: the export path; its name part is the dialog's initial name.
  CFileExport(int command, const std::string& initial_path, int32_t combined, const lPOINT& cursor, QWidget* parent);

  const int command;
  lPOINT cursor;
  LAYER_SET layers;  // offered: visible layers with elements; after OK the chosen ones
  EXPORT_METHOD method;
  QListWidget* layer_list = nullptr;        // 1063
  QRadioButton* layer_by_layer = nullptr;   // 1065
  QRadioButton* combined_button = nullptr;  // 1265
  QPushButton* options_button = nullptr;    // 1000; absent for DXF
  // After OK, layer by layer with the name box empty or naming a folder: the folder the files go into.
  std::string unnamed_folder;

  void accept() override;

 protected:
  void on_file_name_change() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void typed_name_changed(const QString& text);
  // The save dialog's own button, "&Export".
  QPushButton* export_button() const;
  bool name_box_empty() const;
  // Layer by layer names no file: the save dialog's rule that greys its button without a name is
  // overruled.
  void keep_export_button();
};

// The option dialogs and sheets; cursor is the point the origin and zero-set pages show.
std::unique_ptr<COptionSheet> make_dpf_export_options(QWidget* parent);
std::unique_ptr<COptionSheet> make_hpgl_export_options(QWidget* parent);
std::unique_ptr<COptionSheet> make_gerber_export_sheet(int command, const lPOINT& cursor, QWidget* parent);
std::unique_ptr<COptionSheet> make_nc_export_sheet(const lPOINT& cursor, QWidget* parent);

// The Options button of the export dialog (and the two format commands); true on OK.
bool run_export_options(int command, const lPOINT& cursor, QWidget* parent);

// The whole File > Export command: the dialog, then the export driver (layer by layer into the
// dialog's folder). True when files were written.
bool export_file_command(int command, const lPOINT& cursor, QWidget* parent);
