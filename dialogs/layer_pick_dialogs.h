#pragma once
// The small dialogs that ask for one layer, a set of layers or a layer's name or board layer number,
// and the layer list box they share. Each writes the caller's variable or the job only on OK.

#include <QDialog>

#include "utility/layer_set.h"
#include "utility/qt/controls.h"

class CLayersCombo;
class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QRadioButton;

// A list box of the layers of a set, "%2d) B%d (%s) %s" per row (layer, board number, type, name),
// item data the layer. The caller's set follows the selection from the end of fill() on.
class CLayersSelect : public CListBoxWSel {
 public:
  explicit CLayersSelect(QWidget* parent = nullptr);

  int single_layer = 0;         // 0: several layers; otherwise single choice preselecting this layer
  int excluded_layer = 0;       // with several layers: the one layer not preselected
  LAYER_SET* layers = nullptr;  // in: the layers offered; out: the layers chosen

  void fill();
  void store_selection();
};

// One layer from a layer combo of every layer; the typed text must be one layer number 1..255.
class CPickLayerDlg : public QDialog {
 public:
  CPickLayerDlg(const char* title, int* layer, QWidget* parent = nullptr);
  void accept() override;

  CLayersCombo* combo;

 private:
  int* layer_;
};

// The rows of a layer list to pick from: first < 0 the board layer numbers in use, first = 0 all
// layers, first > 0 only the set's layers with that one selected. OK: the selected rows' numbers.
class CLayersListDialog : public QDialog {
 public:
  CLayersListDialog(LAYER_SET* layers, int first, const char* title, int text_mode, const char* prompt,
                    QWidget* parent = nullptr);
  void accept() override;

  QLabel* prompt_label;
  CListBoxWSel* list;

 private:
  LAYER_SET* layers_;
};

// Insert > Into Layers...: new elements go into the active layers or into the listed ones.
class CLayersForInsertDialog : public QDialog {
 public:
  explicit CLayersForInsertDialog(QWidget* parent = nullptr);
  void accept() override;
  // "<": the layers of the text picked from the list of all layers.
  void pick_layers();

  QRadioButton* active_radio;
  QRadioButton* specified_radio;
  QLineEdit* layers_edit;
  QPushButton* pick_button;
};

// The layer's name, typed or browsed to; OK renames the layer.
class CLayerNameDlg : public QDialog {
 public:
  explicit CLayerNameDlg(int layer, QWidget* parent = nullptr);
  void accept() override;
  void browse();

  QLineEdit* name_edit;
  QPushButton* browse_button;

 private:
  int layer_;
};

// The layer's board layer number, 0..255 typed or chosen; OK sets it.
class CBoardLayerDlg : public QDialog {
 public:
  explicit CBoardLayerDlg(int layer, QWidget* parent = nullptr);
  void accept() override;

  QComboBox* number_combo;

 private:
  int layer_;
};
