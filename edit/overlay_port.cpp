/*
 * Turns each XOR primitive into a line of text and keeps the texts drawn an odd number of times.
 * Only identical texts cancel, so lines and arcs are brought to one spelling before they reach
 * toggle.
 */
#include "edit/overlay_port.h"

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"

namespace {

std::string point_text(const lPOINT& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

void OVERLAY_RECORDER::toggle(const std::string& primitive) {
  auto it = shown_.find(primitive);
  // A stored count is always 1, so a second draw erases the entry and a third adds it again.
  if (it == shown_.end()) shown_.emplace(primitive, 1);
  else if (--it->second == 0) shown_.erase(it);
}

void OVERLAY_RECORDER::xor_line(const lPOINT& a, const lPOINT& b) {
  // The same pixels either way round.
  const bool swap = std::tie(b.x, b.y) < std::tie(a.x, a.y);
  toggle("line " + point_text(swap ? b : a) + " " + point_text(swap ? a : b));
}

void OVERLAY_RECORDER::xor_arc(const lPOINT& centre, const lPOINT& start, const lPOINT& end, bool clockwise) {
  // A clockwise arc covers the pixels of the counter-clockwise one with its ends swapped.
  const lPOINT& from = clockwise ? end : start;
  const lPOINT& to = clockwise ? start : end;
  toggle("arc " + point_text(centre) + " " + point_text(from) + " " + point_text(to));
}

void OVERLAY_RECORDER::xor_outline(const lPOLYGROUP* chain, const lPOINT& offset, bool dashed) {
  // The style is part of the key: a plain outline does not cancel a dashed one.
  std::string text = dashed ? "dashed" : "outline";
  for (const lPOLYGROUP* g = chain; g; g = g->next)
    for (const lPOLY* p = g->polygons; p; p = p->next) {
      text += " [";
      for (int32_t i = 0; i < p->used; i += 2) {
        const int32_t* v = p->vertex_at(i);
        // Skips the arc's extra words; v already points at the entry's first pair.
        if (p->is_arc_entry(i)) i += ARC_HEAD_WORDS;
        text += " " + point_text({v[0] + offset.x, v[1] + offset.y});
      }
      text += " ]";
    }
  toggle(text);
}

void OVERLAY_RECORDER::xor_text(const lPOINT& at, const std::string& text) {
  toggle("text " + point_text(at) + " " + text);
}

std::string OVERLAY_RECORDER::visible() const {
  std::string out;
  for (const auto& [primitive, count] : shown_) out += primitive + "\n";
  return out;
}
