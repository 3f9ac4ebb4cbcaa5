#pragma once
// Step-and-repeat blocks: a bucket of type 5 whose block holds a bucket list drawn nx by ny times,
// shifted by a column step and a row step. Block ids, the box spread over the repeats, making a
// block bucket, the parameter texts, and exploding blocks back into ordinary elements.

#include <cstdint>
#include <string>

#include "model/element_db.h"

int32_t next_sr_block_id();
void reset_sr_block_ids();
void spread_box(const SR_PARAMS& p, lRECT& box);
// Pushes a new step-and-repeat bucket at the front of the list; returns its block.
SR_BLOCK* new_sr_bucket(BUCKET_HEAD* head, const SR_PARAMS& p);
// "%d X %d, " and the step as a coordinate pair in display units.
std::string sr_text(const SR_PARAMS& p);
std::string sr_text_with_id(const SR_PARAMS& p);
// Pushes the block's images (one with single) as plain buckets in front of the destination. With
// cancellable the user's cancel is polled while the images are made (USER_CANCEL_EXCEPTION; the
// images made so far stay in the destination for the caller to free) and their count is reported.
void explode_block(EL_BUCKET* bucket, BUCKET_HEAD* destination, bool single, bool no_undo, bool cancellable = false);
// The buckets of `list` take the place of the bucket at *link in `level`, in their order; that bucket
// is freed. Returns the link after the last bucket put in.
EL_BUCKET** replace_bucket_by_list(EL_BUCKET** link, BUCKET_HEAD& list, SUBLAYER* level);
// With cancellable the user's cancel is polled (USER_CANCEL_EXCEPTION): a block is recorded and
// replaced only once all its images are made, so the undo step then holds the blocks replaced
// before the cancel, whole, and taking it back gives the job as it was.
bool explode_blocks_in_layer(LAYER_DATA& layer, int32_t id, bool single, bool no_undo, bool cancellable = false);
bool explode_layer_blocks(int layer, int32_t id, bool single, bool no_undo, bool cancellable = false);
bool explode_blocks(int32_t id, bool single, bool no_undo, bool cancellable = false);
