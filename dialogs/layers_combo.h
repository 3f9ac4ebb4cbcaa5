#pragma once
// The layer combo box: one item per layer, labelled by layer_list_text in the combo's text mode and
// drawn from the layer number it holds as item data, so a renamed layer draws its new name.

#include <QComboBox>

#include <cstdint>

class LAYER_SET;

// The height of one item of the owner-drawn layer and colour lists, in pixels.
extern int minimum_list_item_height;

class CLayersCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit CLayersCombo(QWidget* parent = nullptr);

  uint8_t set_current_on_select = 0;  // choosing an item makes its layer the filter's current layer
  uint8_t allow_layer0 = 0;           // the list starts with layer 0 ("Same")
  int32_t text_mode = 0;              // the mode passed to layer_list_text
  int32_t layer = 0;                  // the chosen layer; before filling, the layer to preselect

  // Adds the layers of the set after the items present and selects the item of layer.
  void fill(const LAYER_SET& layers);
  // The item's index, negative when it could not be added.
  int add_layer(int layer_number);
  void fill_all_layers();
  // The index of the item holding the layer, -1 when none does.
  int index_of_layer(int layer_number) const;
  // The shown item's text again from its layer (a layer renamed since the combo was filled).
  void refresh_current_text();
  // An editable box where a typed layer number picks that layer: "20" completes to layer 20, not to
  // 200, and a completed label is the item it names.
  void make_typable();

 private:
  void on_selection_changed(int index);
  void take_typed_label();
};
