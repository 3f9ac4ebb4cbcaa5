#include "formats/nc_writer_rout.h"

#include "formats/nc_writer.h"
#include "model/routing_path.h"
#include "utility/exceptions.h"

namespace {

void collect_from_list(BUCKET_HEAD* head, SR_STACK& stack, std::vector<EXPORT_PATH>& out) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (SR_BLOCK* block = b->sr_block()) {
      stack.push(block->params);
      collect_from_list(block, stack, out);
      stack.pop();
    } else if (b->type == EL_GROUP && b->block) {
      collect_from_list(b->block, stack, out);
    } else if (b->type == EL_PATH) {
      for (EL_REC* r = b->first; r; r = r->next) out.push_back({stack, b, static_cast<pkPOLY_D*>(r)});
    }
  }
}

}  // namespace

void collect_rout_paths(std::vector<EXPORT_PATH>& out, const LAYER_SET& set) {
  if (!element_type_shown(EL_PATH)) return;
  SR_STACK stack;
  for (int layer = set.first; set.next(layer);) {
    for (int db = 0; db < 2; ++db) {
      if (!element_dbs[db].is_shown()) continue;
      for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next) collect_from_list(s, stack, out);
    }
  }
}

int rout_path_tool(const EXPORT_PATH& p) { return static_cast<int>(p.path->tool); }

void write_rout_run(int dialect, std::vector<EXPORT_PATH>& run) {
  if (run.empty() || dialect == NC_OUTPUT_WESSEL) return;
  throw_error("Routing paths of T%d cannot be written yet: export the drill layers without routing paths",
              rout_path_tool(run.front()));
}
