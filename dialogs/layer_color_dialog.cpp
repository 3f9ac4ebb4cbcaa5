/*
 * Edits a working copy of the colour palette and gives one layer its colour. The constructor loads
 * choice_ from the current settings, the buttons change it, and only accept writes it back, so
 * Cancel drops the edits. Slot 0 of its colours is the background and slots 1 to 15 are the layer
 * colours, hence the + 1 between list rows and slots; the gray is kept apart. Single colours are
 * changed in edit_colour through the replaceable colour_picker, and update_view then repaints the
 * swatches.
 */
#include "dialogs/layer_color_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "edit/layer_operations.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "utility/messages.h"

namespace {

QColor to_qcolor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Red sits in the low byte and blue in the third: QColor(255, 128, 0) becomes 0x0080FF.
COLORREF to_colorref(const QColor& c) {
  return static_cast<COLORREF>(c.red()) | static_cast<COLORREF>(c.green()) << 8 | static_cast<COLORREF>(c.blue()) << 16;
}

QPixmap swatch(COLORREF colour, QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(to_qcolor(colour));
  return pixmap;
}

// Qt keeps the custom colours for the whole application, so the 16 slots are filled again before
// each call. Cancel yields an invalid QColor, and chosen is then left untouched.
bool system_colour_picker(COLORREF initial, const COLORREF custom[16], COLORREF& chosen) {
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, to_qcolor(custom[i]));
  const QColor picked = QColorDialog::getColor(to_qcolor(initial));
  if (!picked.isValid()) return false;
  chosen = to_colorref(picked);
  return true;
}

constexpr int SWATCH_ROW_HEIGHT = 18;

}  // namespace

CLayerColor::COLOUR_PICKER CLayerColor::colour_picker = system_colour_picker;

C15Colors::C15Colors(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(96, SWATCH_ROW_HEIGHT - 4));
  for (int i = 0; i < 15; ++i) addItem(new QListWidgetItem);
  // Room for exactly 15 rows: 15 * 18 = 270 pixels plus the frame above and below. It relies on
  // set_colours giving each row that same height.
  setFixedHeight(15 * SWATCH_ROW_HEIGHT + 2 * frameWidth());
}

void C15Colors::set_colours(const COLORREF colours[16]) {
  for (int i = 0; i < 15; ++i) {
    item(i)->setIcon(QIcon(swatch(colours[i + 1], iconSize())));
    item(i)->setSizeHint(QSize(iconSize().width() + 8, SWATCH_ROW_HEIGHT));
  }
}

CLayerColor::CLayerColor(int layer, bool refresh, QWidget* parent) : QDialog(parent), layer_(layer), refresh_(refresh) {
  setWindowTitle(QString::asprintf("Set Layer %d Color", layer));
  choice_.load_current();
  list = new C15Colors(this);
  redefine_button = new QPushButton("Redefine &Color", this);
  factory_button = new QPushButton("&Factory Defaults", this);
  gray_button = new QPushButton("&Unselected Gray", this);
  background_button = new QPushButton("&Background", this);
  gray_swatch = new QLabel(this);
  background_swatch = new QLabel(this);
  for (QLabel* s : {gray_swatch, background_swatch}) s->setFixedSize(32, 16);

  auto* side = new QGridLayout;
  side->addWidget(redefine_button, 0, 0, 1, 2);
  side->addWidget(factory_button, 1, 0, 1, 2);
  side->addWidget(gray_button, 2, 0);
  side->addWidget(gray_swatch, 2, 1);
  side->addWidget(background_button, 3, 0);
  side->addWidget(background_swatch, 3, 1);
  side->setRowStretch(4, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  side->addWidget(buttons, 5, 0, 1, 2);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list);
  layout->addLayout(side);

  connect(buttons, &QDialogButtonBox::accepted, this, &CLayerColor::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CLayerColor::reject);
  connect(redefine_button, &QPushButton::clicked, this, &CLayerColor::redefine_colour);
  connect(list, &QListWidget::itemDoubleClicked, this, &CLayerColor::redefine_colour);
  connect(background_button, &QPushButton::clicked, this, &CLayerColor::edit_background);
  connect(gray_button, &QPushButton::clicked, this, &CLayerColor::edit_gray);
  connect(factory_button, &QPushButton::clicked, this, &CLayerColor::factory_defaults);

  // A layer out of range counts as colour 0. Like other values outside 1 to 15 it selects no row,
  // and accept then leaves the layer's colour alone unless the user picks one.
  const int index = layer >= 1 && layer <= MAX_LAYER ? layer_attrs[layer].colour : 0;
  if (index >= 1 && index <= 15) list->setCurrentRow(index - 1);
  update_view();
}

void CLayerColor::update_view() {
  list->set_colours(choice_.colours);
  gray_swatch->setPixmap(swatch(choice_.gray, gray_swatch->size()));
  background_swatch->setPixmap(swatch(choice_.colours[0], background_swatch->size()));
  factory_button->setEnabled(choice_.factory_defaults_enabled());
}

// The callers pass a reference into choice_, so the picked colour lands directly in the working
// copy. The result is true only for a real change: Cancel, or picking the same colour again, gives
// false and skips the repaint.
bool CLayerColor::edit_colour(COLORREF& colour, bool gray) {
  COLORREF custom[16];
  std::copy(choice_.colours, choice_.colours + 16, custom);
  // While the gray is edited its own slot shows it in place of the background.
  if (gray) custom[0] = choice_.gray;
  COLORREF chosen = colour;
  if (!colour_picker(colour, custom, chosen)) return false;
  // Only the red, green and blue bytes are compared and stored; anything a picker leaves in the
  // top byte is dropped.
  chosen &= 0xFFFFFF;
  const bool changed = chosen != colour;
  colour = chosen;
  if (changed) update_view();
  return changed;
}

void CLayerColor::redefine_colour() {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) {
    show_error("Select color to redefine in list at left");
    return;
  }
  // Row 4 stands for colours[5]. This redefines the palette entry itself, so after OK it concerns
  // other layers with that colour too, not just layer_.
  edit_colour(choice_.colours[list->row(selected.front()) + 1], false);
}

void CLayerColor::edit_background() { edit_colour(choice_.colours[0], false); }

void CLayerColor::edit_gray() { edit_colour(choice_.gray, true); }

void CLayerColor::factory_defaults() {
  choice_.apply_factory_defaults();
  update_view();
}

void CLayerColor::accept() {
  // The palette goes first, so that set_layer_color runs with the new colours in place. With no
  // row selected, only the palette is stored.
  choice_.store_current();
  const QList<QListWidgetItem*> selected = list->selectedItems();
  if (!selected.isEmpty()) set_layer_color(layer_, list->row(selected.front()) + 1, refresh_);
  QDialog::accept();
}

bool run_layer_color_dialog(QWidget* parent, int layer, bool refresh) {
  CLayerColor dialog(layer, refresh, parent);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // Runs after Cancel as well as after OK.
  model_hooks::redraw_if_needed();
  return ok;
}
