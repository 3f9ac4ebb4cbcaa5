/*
 * Expands step-and-repeat blocks into the buckets they stand for, and supplies the blocks' ids,
 * extents and texts. Control runs from explode_blocks down through the layers and sublayers to
 * explode_block, which builds the images in a temporary list that then takes the block's place.
 * The displacement of each image travels in the shared move_delta, and fresh ids come from one
 * shared counter. Undo records are made once a block is fully expanded and before its bucket is
 * freed.
 */
#include "model/step_repeat.h"

#include <algorithm>

#include "model/commit.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

namespace {

// The last id given out; 0 means none yet.
int32_t sr_block_counter = 0;

const bool counter_registered = register_process_state(
    "step-and-repeat block ids", [] { return sr_block_counter == 0; }, [] { sr_block_counter = 0; });

// A bucket list standing for a top-level sublayer while buckets are assembled for it.
struct TEMP_SUBLAYER : SUBLAYER {
  // Takes over owner and ordinal, so buckets built here see the same place in the layer as in the
  // real sublayer.
  explicit TEMP_SUBLAYER(const SUBLAYER* like) {
    owner = like ? like->owner : nullptr;
    ordinal = like ? like->ordinal : 1;
  }
  // Frees only what is still linked. After a normal run the list has been emptied by
  // replace_bucket_by_list; after a cancel the images made so far are released here.
  ~TEMP_SUBLAYER() { free_bucket_list_only(); }
  void free_bucket_list_only() {
    EL_BUCKET* b = first;
    first = nullptr;
    while (b) {
      EL_BUCKET* next = b->next;
      b->free_contents();
      delete b;
      b = next;
    }
  }
};

}  // namespace

// Ids are always positive. After INT32_MAX the count starts again at 1, so ids can repeat from
// then on.
int32_t next_sr_block_id() {
  if (sr_block_counter == INT32_MAX || sr_block_counter + 1 <= 0) {
    sr_block_counter = 1;
    return 1;
  }
  return ++sr_block_counter;
}

void reset_sr_block_ids() { sr_block_counter = 0; }

// Grows the box of one image to cover all of them. With nx = 3 and step_x = 1000, xmax grows by
// 2000; with step_x = -1000, xmin drops by 2000 instead. The products are formed in 64 bits.
void spread_box(const SR_PARAMS& p, lRECT& box) {
  int64_t dx = static_cast<int64_t>(p.nx - 1) * p.step_x;
  int64_t dy = static_cast<int64_t>(p.ny - 1) * p.step_y;
  if (dx >= 0) box.xmax = static_cast<int32_t>(box.xmax + dx);
  else box.xmin = static_cast<int32_t>(box.xmin + dx);
  if (dy >= 0) box.ymax = static_cast<int32_t>(box.ymax + dy);
  else box.ymin = static_cast<int32_t>(box.ymin + dy);
}

SR_BLOCK* new_sr_bucket(BUCKET_HEAD* head, const SR_PARAMS& p) {
  EL_BUCKET* b = push_new_bucket(head, EL_SR_BLOCK, NO_APERTURE);
  auto* blk = new SR_BLOCK;
  blk->marker = HEAD_SR_BLOCK;
  blk->owner = b;
  blk->params = p;
  b->block = blk;
  return blk;
}

std::string sr_text(const SR_PARAMS& p) {
  std::string xy;
  format_xy(xy, p.step_x, p.step_y, ", ", false);
  return str_printf("%d X %d, ", p.nx, p.ny) + xy;
}

std::string sr_text_with_id(const SR_PARAMS& p) { return str_printf("%s ID=%d", sr_text(p).c_str(), p.id); }

// Puts the images in front of the destination's list and leaves the source bucket in place;
// removing it is the caller's task. With single set, just one undisplaced image is made.
void explode_block(EL_BUCKET* bucket, BUCKET_HEAD* destination, bool single, bool no_undo, bool cancellable) {
  SR_BLOCK* blk = bucket->sr_block();
  if (!blk) return;
  SR_PARAMS p = blk->params;
  bool recount = false;
  if (single) {
    // Reducing several images to one changes the usage, so the block is handled here and the new
    // buckets at the end. A 1 X 1 block needs neither.
    if (static_cast<int64_t>(p.nx) * p.ny != 1) {
      update_bucket_usage(bucket, true);
      recount = true;
    }
    p.nx = p.ny = 1;
    p.step_x = p.step_y = 0;
  }
  // New buckets go in front of this one, so the loops at the end stop here and touch only what was
  // added.
  EL_BUCKET* before = destination->first;
  // The displacement comes back also when a cancel ends the loop.
  struct DELTA_KEPT {
    lPOINT saved = move_delta;
    ~DELTA_KEPT() { move_delta = saved; }
  } kept;
  int64_t images = 0;
  const int64_t total = int64_t{p.nx} * p.ny;
  // The poll pumps the window's events: once in a few thousand records copied keeps it cheap, also
  // where each image is a large level of its own.
  int64_t records_per_image = 1;
  if (cancellable)
    for (const EL_BUCKET* b = blk->first; b; b = b->next) records_per_image += b->record_count();
  // With 100 records an image this polls every 40 images; above 4096 the quotient is 0 and max
  // makes it every image. The count starts at 1, so an empty block cannot divide by zero.
  const int64_t images_per_poll = std::max<int64_t>(1, 4096 / records_per_image);
  // Runs backwards because each image is pushed to the front: image (0, 0) is made last and ends
  // up first.
  for (int32_t i = p.nx - 1; i >= 0; --i) {
    for (int32_t j = p.ny - 1; j >= 0; --j) {
      if (cancellable && ++images % images_per_poll == 0) {
        progress_printf("Image %lld of %lld", static_cast<long long>(images), static_cast<long long>(total));
        check_user_cancel();
      }
      move_delta = {p.step_x * i, p.step_y * j};
      BLOCK_HEAD temp;
      temp.marker = HEAD_SR_BLOCK;
      copy_bucket_list(&temp, blk);
      move_bucket_list(&temp);
      while (EL_BUCKET* b = temp.first) {
        temp.first = b->next;
        b->owner = destination;
        b->next = destination->first;
        destination->first = b;
        // Copies of a nested block would otherwise share one id across the images.
        if (!single && b->type == EL_SR_BLOCK && b->sr_block()) b->sr_block()->params.id = next_sr_block_id();
      }
    }
  }
  if (!no_undo)
    for (EL_BUCKET* b = destination->first; b && b != before; b = b->next) model_hooks::undo_bucket_added(b);
  if (recount)
    for (EL_BUCKET* b = destination->first; b && b != before; b = b->next) update_bucket_usage(b, false);
}

// Returns the link behind the last inserted bucket, or the original link when the list is empty,
// in which case the bucket is simply removed. The list is left empty, so ownership passes to the
// level.
EL_BUCKET** replace_bucket_by_list(EL_BUCKET** link, BUCKET_HEAD& list, SUBLAYER* level) {
  EL_BUCKET* replaced = *link;
  EL_BUCKET* after = replaced->next;
  EL_BUCKET** tail = link;
  while (EL_BUCKET* e = list.first) {
    list.first = e->next;
    e->owner = level;
    *tail = e;
    tail = &e->next;
  }
  *tail = after;
  replaced->next = nullptr;
  replaced->free_contents();
  delete replaced;
  return tail;
}

// Walks by the address of the link, so a bucket can be replaced without keeping its predecessor.
// Blocks that come out of an expanded one are not expanded in the same pass.
bool explode_blocks_in_layer(LAYER_DATA& layer, int32_t id, bool single, bool no_undo, bool cancellable) {
  bool any = false;
  uint32_t blocks = 0;
  for (SUBLAYER* s = layer.first; s; s = s->next) {
    EL_BUCKET** link = &s->first;
    while (EL_BUCKET* b = *link) {
      if (!b->is_block_with_id(id)) {
        link = &b->next;
        continue;
      }
      // Many small blocks: a poll once in a few hundred, as the images of a large one are polled.
      if (cancellable && (++blocks & 0xFF) == 0) check_user_cancel();
      TEMP_SUBLAYER temp(s);
      explode_block(b, &temp, single, true, cancellable);
      // Recorded only when every image is made: a cancel inside the block leaves no half record. The
      // removal first, so that the level's order is remembered as it stands.
      if (!no_undo) {
        model_hooks::undo_bucket_removed(b);
        for (EL_BUCKET* e = temp.first; e; e = e->next) model_hooks::undo_bucket_added(e);
      }
      // The exploded buckets take the block bucket's place; the scan goes on after them.
      link = replace_bucket_by_list(link, temp, s);
      any = true;
      ++structure_generation;
    }
  }
  return any;
}

// Covers the layer in every element database, passing over those where it is hidden or has no
// sublayers.
bool explode_layer_blocks(int layer, int32_t id, bool single, bool no_undo, bool cancellable) {
  if (layer < 1 || layer > MAX_LAYER) return false;
  bool any = false;
  for (auto& db : element_dbs) {
    LAYER_DATA& l = db.layers[layer];
    if (l.has_sublayers() && l.is_visible() && explode_blocks_in_layer(l, id, single, no_undo, cancellable)) any = true;
  }
  return any;
}

bool explode_blocks(int32_t id, bool single, bool no_undo, bool cancellable) {
  model_hooks::begin_wait_cursor();
  model_hooks::begin_busy(1);
  // Ends the busy state and the wait cursor in reverse order, also when a cancel leaves by
  // exception.
  struct LEAVE {
    ~LEAVE() {
      model_hooks::end_busy();
      model_hooks::end_wait_cursor();
    }
  } leave;
  bool any = false;
  for (int l = highest_used_layer(); l >= 1; --l)
    if (explode_layer_blocks(l, id, single, no_undo, cancellable)) any = true;
  return any;
}
