#pragma once
// The real four-layer board of tools/tests/data/esp32-poe-rev-m (copper F, In1, In2, B and the plated
// drill file, 28 x 80 mm) as a job, laid out a number of times side by side as a CAM engineer makes
// a panel: the board's elements copied and moved by the board's width (CopyLayer and MoveLayers),
// not a step-and-repeat block. Layers 1-4 are the copper (CPU, SIG, SIG, CPL), layer 5 the drill
// layer (DRI).

#include <filesystem>
#include <string>

#include "analysis/automation.h"
#include "analysis/tests/command_answer.h"
#include "bench/bench_folder.h"
#include "formats/import_dispatcher.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layer_types.h"
#include "model/layers.h"

namespace board_panel {

constexpr int32_t BOARD_WIDTH_MM = 28;
constexpr int32_t BOARD_HEIGHT_MM = 80;
constexpr int DRILL_LAYER = 5;

// False when the files did not import or a command failed.
inline bool build(int copies) {
  // The import writes its report beside the files: they are read from a copy.
  static BENCH_FOLDER folder;
  const char* const names[] = {"ESP32-PoE_Rev_M-F_Cu.gbr", "ESP32-PoE_Rev_M-In1_Cu.gbr", "ESP32-PoE_Rev_M-In2_Cu.gbr",
                               "ESP32-PoE_Rev_M-B_Cu.gbr", "ESP32-PoE_Rev_M-PTH.drl"};
  CFile_List list;
  for (const char* name : names) {
    const std::string copy = folder.path + "/" + name;
    std::error_code ec;
    std::filesystem::copy_file(std::string(BOARD_DATA) + "/" + name, copy, std::filesystem::copy_options::skip_existing,
                               ec);
    list.names.push_back(copy);
  }
  clear_database(true, false);
  if (!import_file_list_guessed(list)) return false;
  QUOTE_DATA link;
  bool ok = send_command(link, "SetUnits, mm").status == 0;
  // The board kept in layers 11-15; each further copy goes through layers 16-20.
  for (int layer = 1; layer <= 5; ++layer)
    ok =
        ok && send_command(link, "CopyLayer, " + std::to_string(10 + layer) + ", " + std::to_string(layer)).status == 0;
  for (int copy = 1; copy < copies; ++copy) {
    for (int layer = 1; layer <= 5; ++layer)
      ok = ok &&
           send_command(link, "CopyLayer, " + std::to_string(15 + layer) + ", " + std::to_string(10 + layer)).status ==
               0;
    ok = ok && send_command(link, "MoveLayers, " + std::to_string(copy * BOARD_WIDTH_MM) + ", 0, 16-20").status == 0;
    for (int layer = 1; layer <= 5; ++layer)
      ok = ok &&
           send_command(link, "CopyLayer, " + std::to_string(layer) + ", " + std::to_string(15 + layer)).status == 0;
    ok = ok && send_command(link, "DeleteData, 16-20").status == 0;
  }
  ok = ok && send_command(link, "DeleteData, 11-15").status == 0;
  const uint8_t types[] = {LAYER_TYPE_CPU, LAYER_TYPE_SIG, LAYER_TYPE_SIG, LAYER_TYPE_CPL, LAYER_TYPE_DRI};
  for (int layer = 1; layer <= 5; ++layer)
    layer_attrs[layer].cfg = {LAYER_VISIBLE, uint8_t(layer == DRILL_LAYER ? 0 : layer), types[layer - 1]};
  return ok;
}

constexpr int OUTLINE_LAYER = 6;
constexpr int32_t MM = 100000;

// The panel with a board outline on OUTLINE_LAYER (type BOR): a frame inset from the panel's edges by
// inset database units, drawn with a 0.25 mm round aperture.
inline bool build_in_frame(int copies, int32_t inset) {
  if (!build(copies)) return false;
  set_dcode_shape(999, APERTURE_SHAPE(SHAPE_ROUND, MM / 4));
  find_or_create_bucket({0, OUTLINE_LAYER, 1}, EL_TRACE, dcode_index(999));
  const int32_t w = copies * BOARD_WIDTH_MM * MM - inset, h = BOARD_HEIGHT_MM * MM - inset;
  add_trace_record(inset, inset, w, inset);
  add_trace_record(w, inset, w, h);
  add_trace_record(w, h, inset, h);
  add_trace_record(inset, h, inset, inset);
  current_element = {};
  layer_attrs[OUTLINE_LAYER].cfg = {LAYER_VISIBLE, 0, 34};
  return true;
}

}  // namespace board_panel
