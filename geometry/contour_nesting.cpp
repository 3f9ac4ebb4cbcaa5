#include "geometry/contour_nesting.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "geometry/fillet.h"
#include "geometry/polygon_tracer.h"
#include "utility/process_state.h"

namespace {
int contour_counter = 0;
const bool registered = register_reset_state("contour counter", [] { contour_counter = 0; });

void count_contours() {
  contour_counter = 0;
  for_each_traced_contour([](TRACED_CONTOUR*) { ++contour_counter; });
}

void unlink_and_delete(TRACED_CONTOUR* node) {
  unlink_contour(node, &traced_contour_roots);
  delete_contour_subtree(node);
}

void normalize_contour_step(TRACED_CONTOUR* c, int mode) {
  --contour_counter;
  tracing_progress(false, "%s (%d)", "Normalizing", contour_counter);
  if (!c->prepare(mode)) unlink_and_delete(c);
}

void mark_empty(TRACED_CONTOUR* node) {
  TRACED_CONTOUR::walk_subtree(node, [](TRACED_CONTOUR* c) { c->count = 0; });
}

int64_t contour_size(const TRACED_CONTOUR* c) {
  return (static_cast<int64_t>(c->box.xmax) - c->box.xmin) + (static_cast<int64_t>(c->box.ymax) - c->box.ymin);
}

// Takes the loop's ring and flags into the contour, which keeps its place and children.
void take_header(TRACED_CONTOUR* contour, TRACED_CONTOUR& loop) {
  contour->storage = std::move(loop.storage);
  contour->points = contour->storage.data() + 2;
  contour->count = loop.count;
  contour->box = loop.box;
  contour->clockwise = loop.clockwise;
  contour->convex = loop.convex;
  loop.points = nullptr;
}
}  // namespace

bool unlink_contour(TRACED_CONTOUR* node, TRACED_CONTOUR** link) {
  for (TRACED_CONTOUR** l = link; *l != nullptr; l = &(*l)->next) {
    if (*l == node) {
      *l = node->next;
      node->next = nullptr;
      return true;
    }
    if (unlink_contour(node, &(*l)->first_child)) return true;
  }
  return false;
}

void remove_empty_contours(TRACED_CONTOUR** link) {
  while (*link != nullptr) {
    TRACED_CONTOUR* c = *link;
    if (c->count == 0) {
      *link = c->next;
      delete_contour_subtree(c);
    } else {
      remove_empty_contours(&c->first_child);
      link = &c->next;
    }
  }
}

bool adopt_if_inside(TRACED_CONTOUR* child, TRACED_CONTOUR* container) {
  const int r = contour_inside(child, container, false);
  if (r == 0) return false;
  unlink_contour(child, &traced_contour_roots);
  if (r == 2 || container->count == 0) {
    delete_contour_subtree(child);
    return true;
  }
  child->outline ^= 1;
  for (TRACED_CONTOUR* c = child->first_child; c != nullptr; c = c->next) c->outline ^= 1;
  child->next = container->first_child;
  container->first_child = child;
  return true;
}

bool split_contour_loop(int32_t p, int32_t q, TRACED_CONTOUR* contour) {
  TRACED_CONTOUR loop;
  loop.dcode = contour->dcode;
  loop.outline = contour->outline;
  loop.set_points(contour->points + p, contour->points + q);
  std::copy(contour->points + q, contour->points + contour->count, contour->points + p);
  contour->count -= q - p;
  const bool contour_ok = contour->prepare(2);
  const bool loop_ok = loop.prepare(2);
  if (!contour_ok) {
    if (!loop_ok) {
      unlink_and_delete(contour);
      return false;
    }
    take_header(contour, loop);
    return true;
  }
  if (!loop_ok) return true;
  TRACED_CONTOUR* node = TRACED_CONTOUR::clone_node(loop);
  node->next = contour->next;
  contour->next = node;
  // Place the former children again: those inside the loop go with it.
  TRACED_CONTOUR* children = contour->first_child;
  contour->first_child = nullptr;
  TRACED_CONTOUR** keep = &contour->first_child;
  while (children != nullptr) {
    TRACED_CONTOUR* c = children;
    children = c->next;
    c->next = nullptr;
    const int r = contour_inside(c, node, false);
    if (r == 1) {
      c->next = node->first_child;
      node->first_child = c;
    } else if (r == 2) {
      delete_contour_subtree(c);
    } else {
      *keep = c;
      keep = &c->next;
    }
  }
  if (!adopt_if_inside(node, contour)) {
    if (contour_inside(contour, node, false) == 2) {
      unlink_and_delete(contour);
      return false;
    }
    adopt_if_inside(contour, node);
  }
  return true;
}

void split_self_touching_contour(TRACED_CONTOUR* contour) {
  --contour_counter;
  tracing_progress(false, "%s (%d)", "Tracing polygons", contour_counter);
  if (contour->count < 7) return;
  bool changed = false;
  // Each round removes a loop or uncrosses a pair; the cap only guards against a ring that keeps
  // crossing itself after every reversal.
  for (int32_t rounds = 4 * contour->count; rounds > 0 && contour->count >= 7; --rounds) {
    std::vector<int32_t> order(static_cast<size_t>(contour->count));
    std::iota(order.begin(), order.end(), 0);
    const lPOINT* pts = contour->points;
    std::sort(order.begin(), order.end(), [pts](int32_t a, int32_t b) {
      if (pts[a].x != pts[b].x) return pts[a].x < pts[b].x;
      if (pts[a].y != pts[b].y) return pts[a].y < pts[b].y;
      return a < b;
    });
    bool acted = false;
    for (size_t i = 0; i + 1 < order.size() && !acted; ++i) {
      const int32_t p = order[i], q = order[i + 1];
      if (pts[p] != pts[q] || q - p < 3) continue;
      if (contour->outline) {
        if (!split_contour_loop(p, q, contour)) return;  // the contour is gone
        acted = true;
      } else if (strictly_opposite_sides(pts[p - 1], pts[p + 1], pts[q - 1], pts[q + 1]) &&
                 strictly_opposite_sides(pts[q - 1], pts[q + 1], pts[p - 1], pts[p + 1])) {
        std::reverse(contour->points + p + 1, contour->points + q);
        contour->refresh_guards();
        changed = true;
        acted = true;
      }
    }
    if (!acted) break;
  }
  if (changed && !contour->prepare(2)) unlink_and_delete(contour);
}

void group_traced_contours(int mode, CONTOUR_KIND_FN kind_of) {
  count_contours();
  for_each_traced_contour([](TRACED_CONTOUR* c) { normalize_contour_step(c, 2); });
  if (mode == 0) return;
  tracing_progress(true, "Sorting");
  std::vector<TRACED_CONTOUR*> all;
  for_each_traced_contour([&all](TRACED_CONTOUR* c) { all.push_back(c); });
  // Equal sizes keep the tree's order, so the result never depends on where nodes were allocated.
  std::stable_sort(all.begin(), all.end(),
                   [](const TRACED_CONTOUR* a, const TRACED_CONTOUR* b) { return contour_size(a) < contour_size(b); });
  auto kind = [kind_of](const TRACED_CONTOUR* c) {
    return (kind_of != nullptr && c->dcode != 0) ? kind_of(c->dcode) : 0;
  };
  const bool shortcut = mode == 2;
  for (size_t i = 0; i < all.size(); ++i) {
    tracing_progress(false, "%s (%d)", "Grouping polygons", static_cast<int>(all.size() - i));
    TRACED_CONTOUR* a = all[i];
    if (a->count == 0) continue;
    const int ka = kind(a);
    for (size_t j = i + 1; j < all.size(); ++j) {
      TRACED_CONTOUR* b = all[j];
      if (b->count == 0 || (ka != 0 && kind(b) == ka)) continue;
      const int r = contour_inside(a, b, shortcut);
      if (r == 1) {
        unlink_contour(a, &traced_contour_roots);
        a->next = b->first_child;
        b->first_child = a;
        break;
      }
      if (r == 2) mark_empty(b);
    }
  }
  all.clear();
  remove_empty_contours(&traced_contour_roots);
  for_each_outline_contour([](TRACED_CONTOUR* c) {
    c->outline = 1;
    for (TRACED_CONTOUR* h = c->first_child; h != nullptr; h = h->next) h->outline = 0;
  });
  count_contours();
  for_each_traced_contour(split_self_touching_contour);
  count_contours();
  for_each_traced_contour([](TRACED_CONTOUR* c) { normalize_contour_step(c, 1); });
}
