#pragma once
// The main window's commands of the layer pick and custom property dialogs: Setup > Layer > Active...,
// Only Visible & Active..., Toggle Visibility... and Only Visible..., the layer table's Setup VIA...,
// the layer list's Transfer..., Replicate..., Swap..., Properties..., name and board layer number
// items, Edit > Edit Selection > Transfer... and Replicate..., Edit > Convert Negative To
// Positive..., Insert > Into Layers... and Select > Custom Properties....

#include "app/edit_dialog_commands.h"
#include "utility/layer_set.h"

// The layer list hands these items to the frame for its current layer.
constexpr int ID_LAYER_LIST_NAME = 32925;
constexpr int ID_LAYER_LIST_BOARD_NUMBER = 33184;
constexpr int ID_LAYER_LIST_SWAP = 33067;
constexpr int ID_LAYER_LIST_REPLICATE = 33068;
constexpr int ID_LAYER_LIST_TRANSFER = 33069;
constexpr int ID_LAYER_LIST_PROPERTIES = 10;

void add_layer_pick_commands(const ADD_COMMAND& add);

// The layer-range dialog of the layer visibility commands and Select > Layers...: offers the range
// last confirmed for the state of its "Board Layer" box (at first the current layer), remembers it on
// OK and, with the box ticked, reads the numbers as board layer numbers. False and an empty set on
// Cancel.
bool choose_layer_range(const char* title, LAYER_SET& layers);
