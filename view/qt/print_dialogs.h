#pragma once
// The dialogs of printing and of Print To ".bmp" File: the program's "Print" dialog (what goes on the
// paper, colours, scale, header, frame, method), the header font, the frame's bitmap options, the
// view's colour choice and the board layers to write.

#include <QDialog>
#include <functional>
#include <string>

#include "view/print_layout.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

class CFilePrintDialog : public QDialog {
 public:
  // preview titles the dialog "Print Preview"; setup runs Print Setup for the Setup... button.
  CFilePrintDialog(bool preview, std::function<void()> setup, QWidget* parent = nullptr);

  // Stores every choice (store_print_options); a factor outside 0.0001..10000 keeps the dialog open.
  void accept() override;

  QButtonGroup* content_group = nullptr;  // 1538
  QButtonGroup* colour_group = nullptr;   // 1536
  QButtonGroup* scale_group = nullptr;    // 1541: 0 To fit page, 1 By factor
  QLineEdit* factor_edit = nullptr;       // 1543
  QCheckBox* header_check = nullptr;      // 1091
  QCheckBox* frame_check = nullptr;       // 1092
  QCheckBox* raster_check = nullptr;      // 1094

 private:
  void choose_font();
  std::string header_face_;
  int32_t header_tenths_pt_ = 0;
};

// "Frame To Bitmap Options": White on Black or Black on White and the resolution (dots per inch, or
// per cm in a metric job); true for OK with both stored into the bitmap options.
bool run_frame_bmp_options_dialog(QWidget* parent);
// "Colors" of the view's bitmap files: White on Black, Black on White or Screen colors.
bool run_bmp_colours_dialog(QWidget* parent);
