#include "model/routing_path.h"

#include "model/custom_props.h"

pkPOLY_D::pkPOLY_D(lPOLY* centre_line, uint32_t tool_number) : line(centre_line), tool(tool_number) {}

pkPOLY_D::pkPOLY_D(const pkPOLY_D& o)
    : EL_REC{},
      line(copy_poly_chain(o.line)),
      net(o.net),
      props(copy_property_list(o.props)),
      tool(o.tool),
      extra(o.extra),
      flags(o.flags) {}

pkPOLY_D::~pkPOLY_D() {
  free_property_list(props);
  free_lpoly_chain(line);
}

lRECT pkPOLY_D::bbox() const { return poly_box(line); }

void pkPOLY_D::translate(int32_t dx, int32_t dy) { translate_poly_chain(line, dx, dy); }

bool pkPOLY_D::equals(const pkPOLY_D& o) const {
  return tool == o.tool && flags == o.flags && poly_chains_equal(line, o.line);
}

uint32_t pkPOLY_D::bytes() const { return PATH_REC_BYTES + (line ? poly_chain_bytes(line) - 44 : 0); }

bool pkPOLY_D::start_point(lPOINT& out) const { return poly_first_vertex(line, out); }
