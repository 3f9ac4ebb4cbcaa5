// libFuzzer target of the IPC-D-356 reader: each input is read as a net file by Net Info onto a job
// of round pads on a top and a bottom copper layer, and imported as a reference netlist into an
// empty job with both netlist options, in the Batch messages mode (every question takes its default
// answer). The readers must end on every input, whatever the records hold.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_work_files.h"

#include "formats/ipc_netinfo.h"
#include "formats/netlist_import.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

const FUZZ_WORK_FILES& work_files() {
  static const FUZZ_WORK_FILES files("ipc-netinfo-fuzz-", "input.ipc", "unused");
  return files;
}

// Pads of 0.05 inch on a grid of 0.1 inch, where the seed files put their features.
void load_copper() {
  const uint32_t round = find_or_make_dcode(APERTURE_SHAPE(SHAPE_ROUND, 50000), 3, 10, 0, 0, false);
  if (round == NO_APERTURE) return;
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = 0;
  for (int layer : {1, 2}) {
    layer_attrs[layer].cfg.type = layer == 1 ? LAYER_TYPE_CPU : LAYER_TYPE_CPL;
    layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(layer);
    for (int32_t x = 0; x <= 2000000; x += 100000)
      for (int32_t y = 0; y <= 1000000; y += 100000) {
        find_or_create_bucket({0, layer, 1}, EL_PAD, round);
        add_pad_record(x, y);
      }
  }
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
  import_net_info(files.input);
  clear_database(true, false);
  import_reference_netlist(files.input, 1, NETLIST_ADD_FEATURE | NETLIST_RENAME_NC);
  clear_database(true, false);
  last_error_number = 0;
  platform::headless_ui().reset();
  platform::headless_dialogs().reset();
  return 0;
}
