#include "model/text_block.h"

#include "model/custom_props.h"
#include "model/stroke_text.h"

void free_text_block(TEXT_BLOCK* t) {
  if (!t) return;
  EL_BUCKET* b = t->first;
  t->first = nullptr;
  while (b) {
    EL_BUCKET* next = b->next;
    b->free_contents();
    delete b;
    b = next;
  }
  free_property_list(t->props);
  delete t;
}

TEXT_BLOCK* copy_text_block_header(const TEXT_BLOCK* t) {
  auto* c = new TEXT_BLOCK;
  c->props = copy_property_list(t->props);
  c->spec = t->spec;
  return c;
}

uint32_t text_block_bytes(const TEXT_BLOCK* t) {
  return static_cast<uint32_t>(t->spec.text.size() + t->spec.font.size()) + 64 + property_list_size(t->props) + 2;
}

bool text_block_is_text(const TEXT_BLOCK* t) { return t && is_font_name(t->spec.font); }
