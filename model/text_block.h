#pragma once
// TEMPORARY: the least of the text group that the element databases hold in a bucket of type 6: its
// nested list of stroked elements, its property list and the text's description. Stroking and the
// font engine belong to the stroke-text code that replaces this file.

#include <cstdint>
#include <string>

#include "model/element_db.h"

struct TEXT_SPEC {
  std::string text;
  std::string font = "<Unknown>";
  uint32_t width = 0;
  int32_t height = 0;
  double angle = 0;
  uint8_t mirrored = 0;
  int32_t spacing_x = 0;
  int32_t spacing_y = 0;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
};

struct TEXT_BLOCK : BLOCK_HEAD {
  CUST_PROP* props = nullptr;
  TEXT_SPEC spec;

  TEXT_BLOCK() { marker = HEAD_GROUP; }
};

// Frees the group's members, properties and the group itself.
void free_text_block(TEXT_BLOCK* t);
// A copy of the group without its members (owner unset).
TEXT_BLOCK* copy_text_block_header(const TEXT_BLOCK* t);
// Bytes charged to the undo budget: text + font name + 64 + properties + 2.
uint32_t text_block_bytes(const TEXT_BLOCK* t);
// Whether the group carries one of the stroke-font names (a text rather than a plain group).
bool text_block_is_text(const TEXT_BLOCK* t);
