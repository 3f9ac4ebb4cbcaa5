/*
 * Moves everything stored under one layer number to another: first the polarity levels of both
 * element tables, then the attributes and counters that are kept beside the tables by layer
 * number.
 */
#include "edit/layer_moves.h"

#include <utility>
#include "model/element_db.h"

#include "model/layers.h"

namespace {

// Splices every level of the source into the destination's ordered level list.
void splice_levels(LAYER_DATA& destination, LAYER_DATA& source) {
  while (SUBLAYER* level = source.first) {
    SUBLAYER* same = destination.find_sublayer(level->ordinal);
    if (same && same->ordinal == level->ordinal) {
      same->take_buckets(level, false);  // removes the emptied source level
      continue;
    }
    source.unlink_sublayer(level);
    // Finds the first level above the incoming one, so the list stays ascending: level 2 goes
    // before 3 in a list of 1 and 3. Null means it goes last.
    SUBLAYER* before = destination.first;
    while (before && before->ordinal < level->ordinal) before = before->next;
    destination.link_sublayer(level, before);
  }
}

}  // namespace

void move_layer_attributes(int destination, int source) {
  if (destination == source) return;
  layer_attrs[destination] = std::move(layer_attrs[source]);
  layer_counts[destination].add(layer_counts[source]);
  layer_counts[source] = {};
  path_counts[destination] += path_counts[source];
  path_counts[source] = 0;
  // Comes last, because the move above leaves the source's attributes without a defined value.
  reset_layer_attr(source);
}

void move_layer_contents(int destination, int source) {
  if (destination == source) return;
  for (int db = 0; db < 2; ++db) {
    splice_levels(element_dbs[db].layers[destination], element_dbs[db].layers[source]);
    element_dbs[db].update_highest();
  }
  move_layer_attributes(destination, source);
}
