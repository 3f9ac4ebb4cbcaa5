#include "edit/draw_to_flash.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "geometry/polygon_group.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/undo.h"
#include "model/units.h"
#include "utility/messages.h"

namespace {

// Curves that a CAD tool wrote as chords stay this close to the round shape they stand for.
constexpr double MATCH_TOLERANCE_MILS = 0.5;
// Equal shapes first from the lowest D code, else a new code from the hint upward.
constexpr int FIND_EQUAL_OR_MAKE = 3;

bool refuse(const char* why) {
  beep_warning();
  set_status_text(why);
  return false;
}

lPOINT box_middle(const lRECT& box) {
  return {static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2),
          static_cast<int32_t>((int64_t{box.ymin} + box.ymax) / 2)};
}

}  // namespace

bool flash_drawn_pad_at_cursor() {
  EL_HANDLE picked;
  const PICK_CANDIDATE* hit = pick_element_at(picked, PICK_BOTH, false, false, NO_DISTANCE_LIMIT);
  const bool drawn = hit && (picked.type == EL_POLYGON || picked.type == EL_TRACE || picked.type == EL_ARC);
  // A member of a text keeps its place in the text, and a member of a step-and-repeat block is not
  // stored on its own: neither is a loose pad.
  if (!drawn || hit->group || !find_stored_element(picked.database, picked))
    return refuse("You need to pick a drawn pad");
  const std::unique_ptr<POLYGROUP_LIST> outline = picked.outline_list();
  if (!outline || !outline->first || !outline->first->polygons) return refuse("You need to pick a drawn pad");

  const lPOINT at = box_middle(outline->first->polygons->box);
  APERTURE_SHAPE shape;
  const auto tolerance = static_cast<int32_t>(std::lround(MATCH_TOLERANCE_MILS * units_per_mil));
  // The shape is made about the flash position, which the outline builders share.
  const lPOINT saved_flash_position = current_flash_position;
  current_flash_position = at;
  const bool shaped = aperture_from_polygon(shape, *outline, tolerance, 0, true);
  current_flash_position = saved_flash_position;
  if (!shaped) return refuse("The drawn pad has no shape an aperture can take");
  // The D-code routine says itself why no aperture could be had.
  const uint32_t aperture =
      find_or_make_dcode(shape, FIND_EQUAL_OR_MAKE, model_hooks::insert_dcode_hint(), 0, 0, false);
  if (aperture == NO_APERTURE) return false;

  UNDO_GROUP_SCOPE undo;
  const int database = picked.database;
  // The cursor on the stored element again: making the aperture may have moved it.
  if (!find_stored_element(database, picked)) return refuse("You need to pick a drawn pad");
  undo_record_current(1);
  unlink_element(picked, 1u << database, false);
  free_record(picked.type, static_cast<EL_REC*>(current_element.record));
  current_element = {};
  EL_HANDLE pad(EL_PAD);
  pad.database = database;
  pad.layer = picked.layer;
  pad.ordinal = picked.ordinal;
  pad.net = picked.net;
  pad.aperture = aperture;
  pad.x1 = at.x, pad.y1 = at.y;
  insert_handle_as_new(pad);
  model_hooks::commit_pending_with_undo(false, database == 1);
  show_info("Drawn pad replaced with a flash of D%d", apertures[aperture].dcode);
  return true;
}
