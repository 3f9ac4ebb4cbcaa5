#pragma once
// Emptying whole layers: every element of the layers in both element databases goes, without undo
// (the automation commands record none), and the layers' names and attributes go too unless kept.

class LAYER_SET;

// The number of elements removed.
unsigned delete_layers_contents(const LAYER_SET& layers, bool keep_names);
