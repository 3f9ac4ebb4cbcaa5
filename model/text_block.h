#pragma once
// The text group that the element databases hold in a bucket of type 6: its nested list of stroked
// elements, its property list and the text's description. A group whose text is empty is a plain
// group of elements. Stroking and the fonts are stroke_text's.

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

  // Loads the description's font (stroke_text).
  bool load_font() const;
  // Stores the name, in the font table's spelling when it names a font.
  void set_font_name(const std::string& name);
  // "4X7" or "5X7".
  bool is_dot_font() const;
  // The stroking state for this text (divided spacing), origin included.
  void setup() const;
  // One line height (cell height plus line spacing, scaled, mirrored and turned) from the origin.
  lPOINT line_vector() const;
};

struct TEXT_BLOCK : BLOCK_HEAD {
  CUST_PROP* props = nullptr;
  TEXT_SPEC spec;

  TEXT_BLOCK() { marker = HEAD_GROUP; }
  // A copy would share the members and the property list: copy_text_block_header and assign copy.
  TEXT_BLOCK(const TEXT_BLOCK&) = delete;
  TEXT_BLOCK& operator=(const TEXT_BLOCK&) = delete;

  // Strokes the text into the block (after the strokes it holds) with its bucket's aperture; false for
  // an unknown font or one that does not load. A detached block (no bucket) gets uncounted strokes
  // without aperture.
  bool stroke();
  // The other's text description and a copy of its property list.
  void assign(const TEXT_BLOCK& other);
  // Records the stroke buckets as removed for undo and frees them.
  void discard_strokes();
  // The origin through the current point transform; mode 0 adds the current rotation, 1 mirrors,
  // 2 mirrors the other way (adds 180); the angle ends in [0, 360).
  void transform(int mode);
};

// Frees the group's members, properties and the group itself.
void free_text_block(TEXT_BLOCK* t);
// A copy of the group without its members (owner unset).
TEXT_BLOCK* copy_text_block_header(const TEXT_BLOCK* t);
// Bytes charged to the undo budget: text + font name + 64 + properties + 2.
uint32_t text_block_bytes(const TEXT_BLOCK* t);
// Whether the group carries one of the stroke-font names (a text rather than a plain group).
bool text_block_is_text(const TEXT_BLOCK* t);
