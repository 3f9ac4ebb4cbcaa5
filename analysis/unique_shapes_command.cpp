#include "analysis/unique_shapes_command.h"

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "edit/dcode_batch.h"
#include "model/job_changes.h"

void UniqueShapes() {
  const bool other_shapes = next_bool();
  const bool nc_tools = next_bool();
  const int32_t tolerance = next_nonneg_distance();
  const uint8_t kinds = static_cast<uint8_t>((other_shapes ? 1 : 0) | (nc_tools ? 2 : 0));
  if (merge_similar_shapes(tolerance, kinds) > 0) {
    // Elements now draw with their merged aperture: prepared copper is stale.
    note_job_change();
    layer_poly_cache_invalid = true;
  }
}
