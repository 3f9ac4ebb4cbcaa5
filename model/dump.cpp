#include "model/dump.h"

#include <algorithm>
#include <vector>

#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/text_block.h"
#include "model/units.h"
#include "utility/str_printf.h"

namespace {

std::string dcode_text(uint32_t aperture) {
  const APERTURE& a = aperture_at(aperture);
  return a.dcode ? str_printf("D%d", a.dcode) : std::string("D-");
}

std::string record_text(uint8_t type, uint32_t aperture, const EL_REC* r) {
  std::string s;
  int32_t net = NO_NET;
  const CUST_PROP* props = nullptr;
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<const PAD_REC*>(r);
      s = str_printf("PAD %s %d %d", dcode_text(aperture).c_str(), p->x, p->y);
      net = p->net, props = p->props;
      break;
    }
    case EL_TRACE: {
      auto* t = static_cast<const TRACE_REC*>(r);
      s = str_printf("TRACE %s %d %d %d %d", dcode_text(aperture).c_str(), t->x1, t->y1, t->x2, t->y2);
      net = t->net, props = t->props;
      break;
    }
    case EL_ARC: {
      auto* a = static_cast<const ARC_REC*>(r);
      const ARC_WORDS& w = a->arc;
      s = str_printf("ARC %s centre=%d,%d r=%d start=%d,%d end=%d,%d q=0x%02X", dcode_text(aperture).c_str(), w.cx,
                     w.cy, w.radius, w.x1, w.y1, w.x2, w.y2, w.quadrants);
      net = a->net, props = a->props;
      break;
    }
    case EL_POLYGON: {
      auto* p = static_cast<const POLY_REC*>(r);
      s = "POLY";
      for (const lPOLY* o = p->group.polygons; o; o = o->next)
        s += (o == p->group.polygons ? " " : " | ") + poly_text(o);
      net = p->group.net, props = p->props;
      break;
    }
    case EL_PATH: {
      auto* p = static_cast<const pkPOLY_D*>(r);
      s = str_printf("PATH T%u flags=0x%02X %s", p->tool, p->flags, poly_text(p->line).c_str());
      net = p->net, props = p->props;
      break;
    }
    default: break;
  }
  s += str_printf(" net=%d", net);
  int n = 0;
  for (; props; props = props->next) ++n;
  if (n) s += str_printf(" props=%d", n);
  return s;
}

void list_elements(const BUCKET_HEAD* head, const std::string& prefix, std::vector<std::string>& out) {
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    if (const SR_BLOCK* blk = b->sr_block()) {
      const SR_PARAMS& p = blk->params;
      list_elements(blk, prefix + str_printf("sr[%dx%d %d,%d id=%d] ", p.nx, p.ny, p.step_x, p.step_y, p.id), out);
    } else if (const TEXT_BLOCK* t = b->text_block()) {
      list_elements(t, prefix + "group[\"" + t->spec.text + "\"] ", out);
    } else {
      for (const EL_REC* r = b->first; r; r = r->next) out.push_back(prefix + record_text(b->type, b->aperture, r));
    }
  }
}

}  // namespace

std::string dump_job() {
  std::string out = str_printf("UNITS %s display=%s\n", job_metric ? "metric" : "inch", display_unit_name());
  for (int l = 1; l <= MAX_LAYER; ++l) {
    const LAYER_ATTR& a = layer_attrs[l];
    if (a.is_default(l) && !layer_has_elements(l)) continue;
    out += str_printf("LAYER %d \"%s\" type=%s state=0x%02X bnum=%d colour=%d\n", l, a.name.c_str(),
                      LayerTypeName(a.cfg.type).c_str(), a.cfg.state, a.cfg.bnum, a.colour);
  }
  DCODE_ITER it;
  while (it.next()) {
    const APERTURE& a = *it.record;
    const APERTURE_SHAPE& s = a.shape;
    out += str_printf("APERTURE D%d %c size=%d,%d word=%u rot=%g uses=%u,%u,%u", a.dcode,
                      s.letter() == ' ' ? '_' : s.letter(), s.first_size, s.second_size,
                      s.type == SHAPE_NC_TOOL && !s.has_own_tool_type() ? 0u : s.first_word, s.rotation, a.pad_count,
                      a.trace_count, a.arc_count);
    if (s.type == SHAPE_BLANKED) out += str_printf(" base=%c", shape_letter_of(s.base_type));
    out += "\n";
  }
  for (int t = 1; t <= 255; ++t) {
    if (nc_tool_table.type[t] == TOOL_UNDEFINED &&
        nc_tool_table.size[t] == static_cast<uint32_t>(default_tool_size()) && tool_unused(t))
      continue;
    out += str_printf("TOOL T%d size=%u type=%s paths=%u\n", t, nc_tool_table.size[t], nc_tool_table.type_name(t),
                      path_counts[t]);
  }
  std::vector<std::string> elements;
  for (int k = 0; k < 4; ++k)
    for (int l = 1; l <= MAX_LAYER; ++l)
      for (const SUBLAYER* s = element_dbs[k].layers[l].first; s; s = s->next)
        list_elements(s, str_printf("EL db=%d layer=%d level=%d ", k, l, s->ordinal), elements);
  std::sort(elements.begin(), elements.end());
  for (const auto& e : elements) out += e + "\n";
  return out;
}
