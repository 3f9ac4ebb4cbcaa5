#pragma once
// The pages a tool's property sheet combines: the source layers of an operation with, by mode, one
// destination layer and an option flag; three option flags with a D code; a D code with a size. Each
// page stores its values when the sheet is confirmed (apply), never on Cancel.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "utility/layer_set.h"

class CLayersCombo;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

// The source layers start as the visible layers with elements. Mode 5 shows only the source list.
class CToolLayers : public QWidget {
 public:
  CToolLayers(bool single_source, int mode, uint8_t* option_byte, int option_mask, const char* source_label,
              QWidget* parent = nullptr);
  // Stores the destination (or padmaster) layer and the option bit, and marks the chosen source
  // layers in the layer table.
  bool apply();
  LAYER_SET chosen_layers() const;

  QLabel* source_label;
  QListWidget* source_list;
  QLabel* destination_label = nullptr;  // null in mode 5
  CLayersCombo* destination_combo = nullptr;
  QCheckBox* clear_first = nullptr;  // null without an option mask

  LAYER_SET source_layers;
  int mode;

 private:
  uint8_t* option_byte_;
  int option_mask_;
};

// "Affect only elements of Current D Code", "... inside Reference Frame", "Save Milestone file
// before operation": each enabled only with its mask.
class CToolOptions : public QWidget {
 public:
  CToolOptions(uint8_t* option_byte, uint8_t dcode_mask, uint8_t frame_mask, uint8_t milestone_mask,
               QWidget* parent = nullptr);
  // The D code must lie in 4..9999 (false, with the message, otherwise); then the masked bits.
  bool apply();
  // When the current-D-code box is ticked, that D code is selected; when the milestone box is ticked
  // the milestone file is saved through save_milestone.
  void apply_tool_options();

  QCheckBox* dcode_check;
  QLineEdit* dcode_edit;
  QCheckBox* frame_check;
  QCheckBox* milestone_check;
  int dcode;
  std::function<bool()> save_milestone;

 private:
  uint8_t* option_byte_;
  uint8_t masks_[3];
};

// The D code a hatch fill draws with (first kind) or the second D code, and a size.
extern int32_t hatch_fill_dcode;  // 100
extern int32_t second_dcode;      // 300

class CDCodePage : public QWidget {
 public:
  CDCodePage(bool second_kind, int* size, QWidget* parent = nullptr);
  // The D code must lie in 4..9999 and the size be a dimension; then both are stored.
  bool apply();

  QLineEdit* dcode_edit;
  QLineEdit* size_edit;

 private:
  bool second_kind_;
  int* size_;
};
