#pragma once
// The small dialogs that ask for one layer, a set of layers or a layer's name or board layer number,
// and the layer list box they share. Each writes the caller's variable or the job only on OK.

#include <QDialog>

#include "utility/layer_set.h"
#include "utility/qt/controls.h"

#include <QTreeWidget>

#include <functional>

class CLayersCombo;
class QCheckBox;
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

// The drill layers to pick from: visible layers holding elements whose type is a drill type.
// OK: single choice, the chosen layer or nothing; several, the selected layers.
class CPickDrillLayerDlg : public QDialog {
 public:
  enum : int { IDD_SINGLE = 1838, IDD_SEVERAL = 1839 };
  CPickDrillLayerDlg(int template_id, bool single, const char* title, LAYER_SET* layers, QWidget* parent = nullptr);
  void accept() override;

  CListBoxWSel* list;

 private:
  LAYER_SET* layers_;
};

// Runs the drill-layer picker; anything but OK leaves the set empty. True on OK.
bool pick_drill_layers(const char* title, LAYER_SET* layers, bool single);

// A layer range typed as text ("All", or numbers and ranges such as "1-5, 7"), with "<" to pick it
// from a list; the "&Board Layer" box (only when the caller asks for it) makes the numbers board
// layer numbers. OK: the set read from the text (empty when it does not read).
class CLayersChooseDialog : public QDialog {
 public:
  CLayersChooseDialog(const char* title, LAYER_SET* layers, bool* board_option, QWidget* parent = nullptr);
  void accept() override;
  // "<": the text's layers (or board numbers) picked from the list.
  void pick_layers();

  QLineEdit* layers_edit;
  QPushButton* pick_button;
  QCheckBox* board_check = nullptr;  // null without a board option

 private:
  // The walk start of the typed set: -1 for board layer numbers, which include 0.
  int first_word() const;
  LAYER_SET* layers_;
  bool* board_option_;
};

// The board layer numbers of a set as a report list ("#", "Type", "Name"), every row selected at
// first; a column click sorts by it, reversing a list already in that order.
class CBoardLayerSelect : public QTreeWidget {
 public:
  explicit CBoardLayerSelect(QWidget* parent = nullptr);

  LAYER_SET board_layers{false, -1};  // bits are board layer numbers 0..255

  void fill();
  void sort_by_column(int column);
  // The selected rows' board numbers set in board_layers, the others cleared.
  void store_selection();
};

// The board layers of the layers a filter accepts, all chosen at first, with up to two extra buttons
// that run their handlers and keep the dialog open. After OK the caller reads list->board_layers.
class CBoardLayersDialog : public QDialog {
 public:
  using HANDLER = std::function<void()>;
  CBoardLayersDialog(const char* button1_text, HANDLER button1, const char* button2_text, HANDLER button2,
                     bool (*layer_filter)(int layer), QWidget* parent = nullptr);
  void accept() override;

  CBoardLayerSelect* list;
  QPushButton* button1 = nullptr;  // null when the caller gave no text
  QPushButton* button2 = nullptr;
};

// A "Layers" page for sheets that need a layer choice: the candidate layers (visible, with elements,
// both or all), the set's layers selected. store_selection() writes the selection back.
class CLayersListTab : public QWidget {
 public:
  CLayersListTab(LAYER_SET* layers, bool only_with_elements, bool only_visible, QWidget* parent = nullptr);
  void store_selection();

  CListBoxWSel* list;

 private:
  LAYER_SET* layers_;
};
