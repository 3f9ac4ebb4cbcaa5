#include "model/poly_ops.h"

#include <cmath>

#include "utility/str_printf.h"

namespace {
uint64_t stopgap_serial = 0;

void recompute_box(lPOLY* p) {
  p->box = lRECT::empty();
  for (size_t i = 0; i + 1 < p->words.size(); i += 2) p->box.extend(p->words[i], p->words[i + 1]);
}
}  // namespace

lRECT poly_box(const lPOLY* poly) { return poly ? poly->box : lRECT::empty(); }

void free_poly_chain(lPOLY* chain) {
  while (chain) {
    lPOLY* next = chain->next;
    delete chain;
    chain = next;
  }
}

void free_polygroup(lPOLYGROUP* group) {
  if (!group) return;
  free_poly_chain(group->chain);
  delete group;
}

lPOLY* copy_poly_chain(const lPOLY* chain) {
  lPOLY* head = nullptr;
  lPOLY** tail = &head;
  for (; chain; chain = chain->next) {
    auto* p = new lPOLY(*chain);
    p->next = nullptr;
    *tail = p;
    tail = &p->next;
  }
  return head;
}

bool poly_chains_equal(const lPOLY* a, const lPOLY* b) {
  for (; a && b; a = a->next, b = b->next)
    if (a->flags != b->flags || a->words != b->words) return false;
  return !a && !b;
}

bool polygroup_is_degenerate(const lPOLYGROUP* group) {
  if (!group || !group->chain) return true;
  const lPOLY* p = group->chain;
  if (p->words.size() < 4) return true;
  if (p->flags & 0x10) return false;
  return p->words.size() < 6 || p->box.xmin == p->box.xmax || p->box.ymin == p->box.ymax;
}

void translate_poly_chain(lPOLY* chain, int32_t dx, int32_t dy) {
  for (; chain; chain = chain->next) {
    for (size_t i = 0; i + 1 < chain->words.size(); i += 2) chain->words[i] += dx, chain->words[i + 1] += dy;
    if (chain->box.is_ordered()) {
      chain->box.xmin += dx, chain->box.xmax += dx;
      chain->box.ymin += dy, chain->box.ymax += dy;
    }
  }
}

uint32_t poly_chain_bytes(const lPOLY* chain) {
  uint32_t n = 0;
  for (; chain; chain = chain->next) n += 44 + 4 * static_cast<uint32_t>(chain->words.size());
  return n;
}

bool poly_first_vertex(const lPOLY* poly, lPOINT& out) {
  if (!poly || poly->words.size() < 2) return false;
  out = {poly->words[0], poly->words[1]};
  return true;
}

int poly_chain_length(const lPOLY* chain) {
  int n = 0;
  for (; chain; chain = chain->next) ++n;
  return n;
}

std::string poly_text(const lPOLY* poly) {
  if (!poly) return "none";
  std::string s = (poly->flags & 0x10) ? "open" : "closed";
  for (size_t i = 0; i + 1 < poly->words.size(); i += 2) s += str_printf(" %d,%d", poly->words[i], poly->words[i + 1]);
  return s;
}

lPOLY* make_poly(const std::vector<lPOINT>& points, bool open) {
  auto* p = new lPOLY;
  p->flags = open ? 0x10 : 0;
  p->serial = ++stopgap_serial;
  for (const auto& pt : points) p->words.push_back(pt.x), p->words.push_back(pt.y);
  recompute_box(p);
  return p;
}

lPOLYGROUP* make_polygroup(lPOLY* outline, int32_t value) {
  auto* g = new lPOLYGROUP;
  g->chain = outline;
  g->value = value;
  return g;
}

lPOLY* copy_poly_chain_head(const lPOLY* poly) {
  if (!poly) return nullptr;
  auto* p = new lPOLY(*poly);
  p->next = nullptr;
  return p;
}

lPOLY* make_box_only_poly(const lRECT& box) {
  auto* p = new lPOLY;
  p->serial = ++stopgap_serial;
  p->box = box;
  return p;
}

lRECT transformed_box(const lRECT& box) { return box; }

int polygroup_relation(const lPOLYGROUP* a, const lPOLYGROUP* b) {
  if (!a || !b || !a->chain || !b->chain) return 0;
  return a->chain->box.disjoint(b->chain->box) ? 0 : 3;
}

int poly_vertex_count(const lPOLY* poly) { return poly ? static_cast<int>(poly->words.size() / 2) : 0; }

bool scale_poly_chain(lPOLY* chain, double factor) {
  bool ok = true;
  for (lPOLY* p = chain; p; p = p->next) {
    std::vector<int32_t> kept;
    for (size_t i = 0; i + 1 < p->words.size(); i += 2) {
      int32_t x = static_cast<int32_t>(std::rint(p->words[i] * factor));
      int32_t y = static_cast<int32_t>(std::rint(p->words[i + 1] * factor));
      size_t n = kept.size();
      if (n >= 2 && kept[n - 2] == x && kept[n - 1] == y) continue;
      kept.push_back(x), kept.push_back(y);
    }
    p->words.swap(kept);
    recompute_box(p);
    size_t need = (p->flags & 0x10) ? 4 : 6;
    if (p->words.size() < need) ok = false;
  }
  return ok;
}
