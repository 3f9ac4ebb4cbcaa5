/*
 * Builds the modal dialogs that edit the print options and the bitmap options. Each one fills its
 * controls from the stored options and writes back only after OK, so Cancel leaves them unchanged.
 * Radio buttons are numbered by their position, and those numbers are converted straight to and
 * from the stored values and flag bits, so the order of the labels carries meaning. Typed numbers
 * pass through parse_number and a range check first, and a bad one keeps the dialog open.
 */
#include "view/qt/print_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "utility/messages.h"
#include "utility/text_units.h"
#include "view/bmp_print.h"

namespace {

// A framed group of radio buttons numbered from 0, the checked one given.
QGroupBox* radio_box(const char* title, std::initializer_list<const char*> labels, int checked, QButtonGroup*& group,
                     QWidget* parent) {
  auto* box = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(box);
  // The box owns the group, so the pointer handed back through the reference is valid only as long
  // as the box lives.
  group = new QButtonGroup(box);
  int id = 0;
  for (const char* label : labels) {
    auto* button = new QRadioButton(label, box);
    group->addButton(button, id);
    // A checked value that matches no label leaves all buttons off, and checkedId() is then -1.
    button->setChecked(id == checked);
    layout->addWidget(button);
    ++id;
  }
  return box;
}

bool parse_number(const QString& text, double& out) {
  bool ok = false;
  out = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(out);
}

// The arithmetic is done in int, hence the cast back. With byte 5 and bit 4, off gives 1 and on
// leaves 5.
void set_bit(uint8_t& byte, uint8_t bit, bool on) { byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit); }

}  // namespace

CFilePrintDialog::CFilePrintDialog(bool preview, std::function<void()> setup, QWidget* parent) : QDialog(parent) {
  setWindowTitle(preview ? "Print Preview" : "Print");
  const PRINT_OPTIONS o = current_print_options();
  // The header font has no control of its own; these members carry it from here through
  // choose_font to accept.
  header_face_ = o.header_face;
  header_tenths_pt_ = o.header_tenths_pt;
  auto* content = radio_box(
      "Print", {"Scr&een", "&All board layers (one per page)", "Current board &layer", "&Visible layers (combined)"},
      o.content, content_group, this);
  auto* colours =
      radio_box("Colors", {"&Black on white", "&White on black", "Screen &colors on white", "&Screen colors on black"},
                int(o.colour_mode()), colour_group, this);
  // The numbering runs against the flag: button 0 stands for PRINT_FIT_PAGE set, button 1 for
  // clear, and accept converts it back the same way.
  auto* scale =
      radio_box("Scale", {"To fit &page", "By &factor:"}, (o.option_byte & PRINT_FIT_PAGE) ? 0 : 1, scale_group, this);
  // Ten significant digits are shown, and accept parses this text again, so a stored factor with
  // more digits is rounded by OK even if nobody edited it: 1/3 comes back as 0.3333333333.
  factor_edit = new QLineEdit(QString::number(o.factor, 'g', 10), scale);
  scale->layout()->addWidget(factor_edit);
  header_check = new QCheckBox("Add page &header", this);
  header_check->setChecked(o.option_byte & PRINT_HEADER);
  frame_check = new QCheckBox("Pr&int Frame also", this);
  frame_check->setChecked(o.option_byte & PRINT_FRAME);
  raster_check = new QCheckBox("&Use Raster method when printing", this);
  raster_check->setChecked(o.option_byte & PRINT_RASTER);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Buttons with ActionRole neither accept nor reject, so the dialog stays open behind Setup and
  // Font.
  QPushButton* setup_button = buttons->addButton("Se&tup...", QDialogButtonBox::ActionRole);
  QPushButton* font_button = buttons->addButton("Font...", QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CFilePrintDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CFilePrintDialog::reject);
  // The callback is captured by value because the click comes after the constructor's parameter is
  // gone; it may be empty, hence the test.
  connect(setup_button, &QPushButton::clicked, this, [setup] {
    if (setup) setup();
  });
  connect(font_button, &QPushButton::clicked, this, [this] { choose_font(); });

  auto* grid = new QGridLayout(this);
  grid->addWidget(content, 0, 0);
  grid->addWidget(colours, 0, 1);
  grid->addWidget(scale, 1, 0);
  auto* checks = new QVBoxLayout;
  checks->addWidget(header_check);
  checks->addWidget(frame_check);
  checks->addWidget(raster_check);
  grid->addLayout(checks, 1, 1);
  grid->addWidget(buttons, 2, 0, 1, 2);
}

void CFilePrintDialog::choose_font() {
  QFont font;
  // An empty face or a size of 0 leaves that part of Qt's default font in place.
  if (!header_face_.empty()) font.setFamily(QString::fromStdString(header_face_));
  if (header_tenths_pt_ > 0) font.setPointSizeF(header_tenths_pt_ / 10.0);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font, this, "Font");
  if (!ok) return;
  header_face_ = chosen.family().toStdString();
  // Sizes are kept in tenths of a point: 10.5 pt is stored as 105, and rounding keeps a slightly
  // low floating-point product from losing a tenth.
  header_tenths_pt_ = static_cast<int32_t>(std::lround(chosen.pointSizeF() * 10));
}

void CFilePrintDialog::accept() {
  double factor = 0;
  // The factor is checked even when "To fit page" is chosen, and before anything is stored, so a
  // refused entry changes no option.
  if (!parse_number(factor_edit->text(), factor) || factor < min_print_factor || factor > max_print_factor) {
    show_error("Please enter a number between %g and %g.", min_print_factor, max_print_factor);
    factor_edit->setFocus();
    factor_edit->selectAll();
    return;
  }
  // Starts from the options as they are now rather than those read at opening, so fields without a
  // control here keep their current values.
  PRINT_OPTIONS o = current_print_options();
  o.factor = factor;
  o.content = static_cast<int8_t>(content_group->checkedId());
  // The old colour bits are cleared before the button number is put in their place; masking the
  // number keeps it from touching the other flags.
  o.option_byte = static_cast<uint8_t>((o.option_byte & ~PRINT_COLOURS) | (colour_group->checkedId() & PRINT_COLOURS));
  set_bit(o.option_byte, PRINT_FIT_PAGE, scale_group->checkedId() == 0);
  set_bit(o.option_byte, PRINT_HEADER, header_check->isChecked());
  set_bit(o.option_byte, PRINT_FRAME, frame_check->isChecked());
  set_bit(o.option_byte, PRINT_RASTER, raster_check->isChecked());
  o.header_face = header_face_;
  o.header_tenths_pt = header_tenths_pt_;
  store_print_options(o);
  QDialog::accept();
}

bool run_frame_bmp_options_dialog(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle("Frame To Bitmap Options");
  QButtonGroup* colours = nullptr;
  auto* colour_box = radio_box("", {"&White on Black", "&Black on White"},
                               (bmp_print_options.flags & BMP_BLACK_ON_WHITE) ? 1 : 0, colours, &dialog);
  auto* label = new QLabel(QString("Resolution (%1)").arg(job_metric ? "dots/cm" : "dpi"), &dialog);
  auto* edit = new QLineEdit(QString::number(bmp_print_options.resolution, 'g', 10), &dialog);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Capturing the locals by reference works because exec() below returns before they go out of
  // scope.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    double resolution = 0;
    // Text that is no number becomes NaN, so check_bmp_resolution is the one place that decides on
    // every entry.
    if (!parse_number(edit->text(), resolution)) resolution = std::nan("");
    if (!check_bmp_resolution(resolution)) {
      // Returning without accept() keeps the dialog open with both options untouched.
      edit->setFocus();
      return;
    }
    bmp_print_options.resolution = resolution;
    set_bit(bmp_print_options.flags, BMP_BLACK_ON_WHITE, colours->checkedId() == 1);
    dialog.accept();
  });
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(colour_box);
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  return dialog.exec() == QDialog::Accepted;
}

bool run_bmp_colours_dialog(QWidget* parent) {
  const QStringList modes{"White on Black", "Black on White", "Screen colors"};
  const uint8_t flags = bmp_print_options.flags;
  // Two flags hold three choices: without BMP_MONO_VIEW it is screen colours whatever the other
  // flag says, and with it BMP_BLACK_ON_WHITE picks between 1 and 0.
  const int current = !(flags & BMP_MONO_VIEW) ? 2 : (flags & BMP_BLACK_ON_WHITE) ? 1 : 0;
  bool ok = false;
  const QString chosen = QInputDialog::getItem(parent, "Colors", "Colors", modes, current, false, &ok);
  if (!ok) return false;
  // The list is not editable, so the text is one of the modes and the index is found.
  const int index = int(modes.indexOf(chosen));
  set_bit(bmp_print_options.flags, BMP_MONO_VIEW, index != 2);
  // "Black on White" sets both flags and "Screen colors" clears both. The frame dialog uses this
  // same flag, so a choice made here also changes what it shows next.
  set_bit(bmp_print_options.flags, BMP_BLACK_ON_WHITE, index == 1);
  return true;
}
