// libFuzzer target of the component list reader: each input is read as a component list onto a job
// of round pads and a polygon on a top and a bottom copper layer, as the ODB++ import reads the
// converter's list, in the Batch messages mode.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_work_files.h"

#include "formats/component_list.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

const FUZZ_WORK_FILES& work_files() {
  static const FUZZ_WORK_FILES files("component-list-fuzz-", "components.dat", "unused");
  return files;
}

// Round pads on a grid of 0.1 inch on both layers and a square polygon on the bottom one, where the
// seed file puts its pins.
void load_copper() {
  const uint32_t round = find_or_make_dcode(APERTURE_SHAPE(SHAPE_ROUND, 40000), 3, 10, 0, 0, false);
  if (round == NO_APERTURE) return;
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = 0;
  for (int layer : {1, 2})
    for (int32_t x = 0; x <= 3000000; x += 100000)
      for (int32_t y = 0; y <= 3000000; y += 100000) {
        find_or_create_bucket({0, layer, 1}, EL_PAD, round);
        add_pad_record(x, y);
      }
  const lPOINT square[] = {{1980000, 930000}, {2020000, 930000}, {2020000, 970000}, {1980000, 970000}};
  find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* pad = new lPOLYGROUP(lPOLY::from_points(square, 4));
  add_polygon_record(pad);
  restore_database_bytes(saved);
  commit_staging_plain();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const FUZZ_WORK_FILES& files = work_files();
  if (!files.write_input(data, size)) return 0;

  clear_database(true, false);
  load_copper();
  LAYER_SET copper[2] = {LAYER_SET(false), LAYER_SET(false)};
  copper[0].set(1, true);
  copper[1].set(2, true);
  import_component_list(files.input, copper, 2);
  clear_database(true, false);
  last_error_number = 0;
  platform::headless_ui().reset();
  platform::headless_dialogs().reset();
  return 0;
}
