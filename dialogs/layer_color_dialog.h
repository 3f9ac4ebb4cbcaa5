#pragma once
// The layer colour dialog: picks one of the 15 layer colours for a layer and lets the user redefine
// the palette, the background and the gray of unselected elements through the system colour dialog.

#include <QDialog>
#include <QListWidget>

#include "app/settings/layer_colour_choice.h"

class QLabel;
class QPushButton;

// The 15 layer colours as swatches without text; item i shows colour i + 1.
class C15Colors : public QListWidget {
  Q_OBJECT

 public:
  explicit C15Colors(QWidget* parent = nullptr);
  void set_colours(const COLORREF colours[16]);
};

class CLayerColor : public QDialog {
  Q_OBJECT

 public:
  // refresh goes to set_layer_color: the layer controls update at once.
  CLayerColor(int layer, bool refresh, QWidget* parent = nullptr);

  // The colour editor: the chosen colour, or false on Cancel. The system colour dialog unless a test
  // replaced it.
  using COLOUR_PICKER = bool (*)(COLORREF initial, const COLORREF custom[16], COLORREF& chosen);
  static COLOUR_PICKER colour_picker;

  void accept() override;
  void redefine_colour();
  void edit_background();
  void edit_gray();
  void factory_defaults();

  C15Colors* list = nullptr;
  QPushButton* redefine_button = nullptr;
  QPushButton* factory_button = nullptr;
  QPushButton* gray_button = nullptr;
  QPushButton* background_button = nullptr;
  QLabel* gray_swatch = nullptr;
  QLabel* background_swatch = nullptr;
  const LAYER_COLOUR_CHOICE& choice() const { return choice_; }

 private:
  bool edit_colour(COLORREF& colour, bool gray);
  void update_view();

  int layer_;
  bool refresh_;
  LAYER_COLOUR_CHOICE choice_;
};

// Setup > Layer > Color...: the dialog for the layer, then a redraw when needed. True on OK.
bool run_layer_color_dialog(QWidget* parent, int layer, bool refresh);
