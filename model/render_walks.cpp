/*
 * Walks one sublayer with a routine chosen per bucket, and separately unites the boxes of what is
 * shown. The walk's settings travel through the shared enum_state and walk_chooser, which a guard
 * puts back afterwards so that walks can nest.
 */
#include "model/render_walks.h"

#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/layers.h"

namespace {

// The caller's chooser while a walk runs; the bucket's aperture is made current before it is asked.
ELEMENT_CHOOSER walk_chooser = nullptr;

// Relies on the walk having set enum_state.shape for the bucket before it asks.
ELEMENT_FN choose_with_current_aperture(uint8_t type) {
  set_current_aperture(enum_state.shape);
  return walk_chooser(type);
}

// Restores the enumeration state and the chooser of an enclosing walk, also on an exception.
class WALK_STATE_GUARD {
 public:
  WALK_STATE_GUARD() : saved_clip_(enum_state.clip), saved_flags_(enum_state.flags), saved_chooser_(walk_chooser) {}
  ~WALK_STATE_GUARD() {
    enum_state.clip = saved_clip_;
    enum_state.flags = saved_flags_;
    walk_chooser = saved_chooser_;
  }
  WALK_STATE_GUARD(const WALK_STATE_GUARD&) = delete;
  WALK_STATE_GUARD& operator=(const WALK_STATE_GUARD&) = delete;

 private:
  lRECT saved_clip_;
  uint8_t saved_flags_;
  ELEMENT_CHOOSER saved_chooser_;
};

}  // namespace

bool walk_sublayer(SUBLAYER* sublayer, ELEMENT_CHOOSER chooser, const lRECT& visible, bool blocks_as_boxes) {
  if (!sublayer || !chooser) return true;
  // The guard must exist before the assignments below, or it would save the new values instead of
  // the enclosing walk's.
  WALK_STATE_GUARD guard;
  enum_state.clip = visible;
  // The bit is cleared first so that an enclosing walk's choice is not inherited; the other flags
  // stay.
  enum_state.flags =
      static_cast<uint8_t>((enum_state.flags & ~ENUM_NO_SR_EXPAND) | (blocks_as_boxes ? ENUM_NO_SR_EXPAND : 0));
  walk_chooser = chooser;
  return enum_walk_with_chooser(sublayer, choose_with_current_aperture);
}

void visible_paint_extents(lRECT& out) {
  out = lRECT::empty();
  for (int database = 0; database <= 1; ++database) {
    const ELEMENT_DB& db = element_dbs[database];
    if (!db.is_shown()) continue;
    for (int layer = 1; layer <= MAX_LAYER; ++layer) {
      const uint8_t state = layer_attrs[layer].cfg.state;
      if (!(state & LAYER_VISIBLE) || (state & LAYER_SCRATCH)) continue;
      for (const SUBLAYER* s = db.layers[layer].first; s; s = s->next) {
        // Levels 1, 3 and 5 count; 2 and 4 are passed over.
        if (s->ordinal % 2 == 0) continue;
        lRECT box = lRECT::empty();
        bucket_list_bbox(s, box, true, true);
        // The box stays unordered when no bucket contributed, and then must not enter the union.
        if (box.is_ordered()) out.add(box);
      }
    }
  }
}
