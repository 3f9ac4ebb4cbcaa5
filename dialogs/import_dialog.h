#pragma once
// File > Import: the open dialog with its Options button, and the option sheets and dialogs of the
// import formats. Every sheet edits a copy of the import page values and stores it only on OK.

#include <memory>
#include <string>
#include <vector>

#include "dialogs/option_sheet.h"
#include "formats/import_options_pages.h"
#include "utility/qt/file_dialogs_qt.h"

class QPushButton;

class CFileImportDialog : public CCustomFileDialog {
 public:
  // folder: the remembered import folder (start and end), or null for the current folder.
  CFileImportDialog(int command, QWidget* parent, std::string* folder);

  const IMPORT_COMMAND& row;
  QPushButton* options_button = nullptr;  // 1123; null for commands without options
  bool from_dir_pressed = false;

  // The dialog's answer once it has closed.
  IMPORT_ANSWER answer(bool confirmed) const;

 private:
  void on_options();
};

// The option sheets and dialogs, each over the values it is given; OK stores them into the import
// settings (store_import_page_values), Cancel leaves everything as it was.
std::unique_ptr<COptionSheet> make_gerber_import_sheet(IMPORT_PAGE_VALUES& values, QWidget* parent);
std::unique_ptr<COptionSheet> make_drill_import_sheet(IMPORT_PAGE_VALUES& values, QWidget* parent);
std::unique_ptr<COptionSheet> make_hpgl_import_sheet(IMPORT_PAGE_VALUES& values, QWidget* parent);
std::unique_ptr<COptionSheet> make_import_bitmap_options(IMPORT_PAGE_VALUES& values, QWidget* parent);
std::unique_ptr<COptionSheet> make_import_job_options(IMPORT_PAGE_VALUES& values, QWidget* parent);
std::unique_ptr<COptionSheet> make_import_netlist_options(IMPORT_PAGE_VALUES& values, QWidget* parent);

// The number-format pages of import and export sheets. Import pages enable the digit lists by the
// zero choice; the character coding is one byte shared by the Gerber and the NC page.
void add_gerber_format_page(COptionSheet& sheet, uint8_t (&format)[3], uint8_t& coding, bool import_mode);
void add_nc_format_page(COptionSheet& sheet, NC_FORMAT_RECORD& record, uint8_t& coding, bool import_mode);

// Shows the option dialog of the button kind modally; true on OK.
bool run_import_options(IMPORT_OPTIONS_BUTTON kind, QWidget* parent);

// The whole File > Import command: the dialog, the remembered folder, then the import. True when
// something was imported.
bool import_file_command(int command, QWidget* parent, std::string* folder);
