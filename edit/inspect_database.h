#pragma once
// Read-only inspections of one layer of a table: begin_bucket decides per bucket whether its
// elements are inspected (it can also prepare per-bucket state, such as a flash outline), inspect
// sees each element. Clipping to a polygon finds its polygon and cuts the layer with it.

#include "model/element_db.h"

class INSPECT_DATABASE {
 public:
  virtual ~INSPECT_DATABASE() = default;
  // False passes the bucket's elements over.
  virtual bool begin_bucket(EL_BUCKET* bucket) {
    (void)bucket;
    return true;
  }
  virtual void inspect(const DBP& element) = 0;
};

// Every bucket of the layer's entry in the table, groups and step-and-repeat blocks entered (their
// stored elements once), hidden buckets included.
void inspect_layer(INSPECT_DATABASE& inspection, int database, int layer);
