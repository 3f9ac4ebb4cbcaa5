#pragma once
// The layer list and range texts that every road reading one is tested with (the parsers, camtool's
// options, the automation commands, the dialogs): blanks around the numbers, dashes and commas read
// alike, and a text that only begins like a list is refused whole with its numbered error, never
// read as its first part. The numbers lie from 4 to 8, so that the texts are layers and D codes
// alike.

#include <vector>

struct LAYER_LIST_TEXT {
  const char* text;
  std::vector<int> layers;  // what the text names; empty for a refused text
  int error;                // the numbered error of a refused layer list: 29 "Invalid range", 158 a
                            // layer beyond 255; 0 for a text that reads
  bool one_range;           // "a" or "a-b": the range readers take it as well
};

inline const LAYER_LIST_TEXT layer_list_texts[] = {
    {"4-6,8", {4, 5, 6, 8}, 0, false},
    {"4-6, 8", {4, 5, 6, 8}, 0, false},
    {"4 - 6 , 8", {4, 5, 6, 8}, 0, false},
    {" 8 ,4-6 ", {4, 5, 6, 8}, 0, false},
    {"5", {5}, 0, true},
    {" 4 - 6 ", {4, 5, 6}, 0, true},
    {"4-6,x", {}, 29, false},
    {"4-x", {}, 29, false},
    {"4-6;8", {}, 29, false},
    {"4 6", {}, 29, false},
    {"6-4", {}, 29, false},
    {"4-", {}, 29, false},
    {"x", {}, 29, false},
    {"4-300", {}, 158, false},  // a range of D codes, not of layers
};
