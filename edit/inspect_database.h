#pragma once
// Read-only inspections of layers: begin_bucket decides per bucket whether its elements are inspected
// (it can also prepare per-bucket state, such as a flash outline), inspect sees each element.
// Inspectors write what they make into the staging databases; whatever those still hold when the
// inspector goes is thrown away, so an inspection that fails half-way leaves nothing behind.
// Clipping to a polygon finds its polygon and cuts the layer with it.

#include "model/element_db.h"

class LAYER_SET;

class INSPECT_DATABASE {
 public:
  INSPECT_DATABASE() = default;
  INSPECT_DATABASE(const INSPECT_DATABASE&) = delete;
  INSPECT_DATABASE& operator=(const INSPECT_DATABASE&) = delete;
  // Clears both staging databases, the unselected one first, without undo.
  virtual ~INSPECT_DATABASE();
  // False passes the bucket's elements over.
  virtual bool begin_bucket(EL_BUCKET* bucket) {
    (void)bucket;
    return true;
  }
  virtual void inspect(const DBP& element) = 0;

  // The member layers of the set in ascending order (layer 0 never): each level of the unselected
  // database, then each level of the selected one.
  void run(const LAYER_SET& layers);
  // One level's bucket list: every bucket is offered to begin_bucket, blocks and groups included,
  // but only the records of plain buckets are inspected (nested lists are not entered).
  void inspect_list(BUCKET_HEAD* list);
};

// Every bucket of the layer's entry in the table, groups and step-and-repeat blocks entered (their
// stored elements once), hidden buckets included.
void inspect_layer(INSPECT_DATABASE& inspection, int database, int layer);
