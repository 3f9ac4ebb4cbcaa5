#pragma once
// The netlist engine's boundary: the nine functions the shared library trellick exports and the
// records that cross between the main program and the library. Both sides are built from these
// declarations, so every field keeps its width and its place.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct ELEMENT_DB;
struct LAYER_ATTR;
struct NC_TOOL_TABLE;
struct lPOLYGROUP;
struct pkPOLY;
class TRELLICK_SHEET_VIEW;

namespace platform {
class UI_PORT;
class PROGRESS_DIALOG_PORT;
class CANCEL_PORT;
struct WINDOW;
}  // namespace platform

#define TLK_EXPORT __attribute__((visibility("default")))

// Result codes of the exports.
enum : int {
  TLK_OK = 0,
  TLK_DATA_ERROR = 1,
  TLK_BAD_ARGUMENT = 2,
  TLK_OUT_OF_MEMORY = 3,
  TLK_NOTHING_TO_DO = 4,
  TLK_CANCELLED = 5,
  TLK_FILE_ERROR = 6,
};

// The host's ports. The library carries its own copy of the platform layer, whose default ports are
// a second, silent host; boxes, progress and cancel polls must reach the program that called.
struct TLK_HOST_PORTS {
  platform::UI_PORT* ui = nullptr;
  platform::PROGRESS_DIALOG_PORT* progress = nullptr;
  platform::CANCEL_PORT* cancel = nullptr;
  TRELLICK_SHEET_VIEW* option_sheet = nullptr;  // null: no sheet can be shown, as if cancelled
  std::time_t (*clock)() = nullptr;             // the host's clock for dated reports; null: the system's
};

// A blank-out rectangle of the view; the caller hands over its whole array.
struct LIMITS {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct KRX_APP_PARAMS {
  ELEMENT_DB* element_dbs = nullptr;  // the unselected and the selected database, consecutive
  LAYER_ATTR* layer_attrs = nullptr;  // indexed 0..255
  uint8_t units = 0;                  // 0 inch job (tenths of a mil), else metric (microns)
  std::string title;                  // the job's path without extension
  int32_t mode = 0;                   // 0 extract, 1 export the last extraction
  std::string message_out;
  const char* macro = nullptr;  // null: the option sheet settles the options
  std::string options_out;
  uint8_t outside_conversions = 0;
  const std::vector<LIMITS>* blank_out_areas = nullptr;
  const void* origin = nullptr;  // first two ints: the export origin
  uint8_t keep_net_numbers = 0;
  platform::WINDOW* main_window = nullptr;
  const TLK_HOST_PORTS* ports = nullptr;  // null: the library's own defaults
  // Indexed 0..255: the board numbers the job gave its layers, where the caller numbered some apart
  // for the run (the reports name the job's own); null: those of layer_attrs.
  const uint8_t* job_board_numbers = nullptr;
};

// Option word bits.
enum : uint16_t {
  TLK_OPT_MIDPOINTS = 0x0001,
  TLK_OPT_NET_COUNT_REPORT = 0x0002,
  TLK_OPT_PHASE_TEST_DATA = 0x0004,
  TLK_OPT_ADJACENCY = 0x0008,
  TLK_OPT_INDIVIDUAL_LAYERS = 0x0010,
  TLK_OPT_WRITE_EXPORT_FILES = 0x0020,
  TLK_OPT_SHIELDED_NO_BLOBS = 0x0080,
  TLK_OPT_SHIELDED_ALL = 0x0100,
  TLK_OPT_MIDPOINTS_MASK = 0x0200,
};

// Export word bits.
enum : uint16_t {
  TLK_EXP_FORMAT4 = 0x0001,
  TLK_EXP_FORMAT2 = 0x0002,
  TLK_EXP_SPU_SPL_POINTS_ONLY = 0x0004,
  TLK_EXP_STEP_AND_REPEAT = 0x0010,
  TLK_EXP_IPC356A = 0x0020,
  TLK_EXP_REQUESTED = 0x0080,
  TLK_EXP_N_NUMBERS = 0x0100,
  TLK_EXP_OBROUND_OUTSIDE = 0x0200,
  TLK_EXP_CLEARED_BY_PAGE = 0x0400,
  TLK_EXP_PADSTACK_MIDPOINT = 0x0800,
  TLK_EXP_PADSTACK_ROUND = 0x1000,
};

struct TLK_PARAM_BLOCK {
  uint16_t options = 0;
  uint16_t export_word = 0;
  int32_t min_net_separation = 0;  // tenths of a mil or microns
  int32_t min_plane_size = 0;
};

// D-code kinds.
enum : int32_t {
  DCODE_PLATED = 0,
  DCODE_NON_PLATED = 1,
  DCODE_TOOLING = 2,
  DCODE_VIA = 3,
  DCODE_APERTURE = 4,
  DCODE_UNUSED = 5,
  DCODE_NO_SHAPE = 6,
};

struct KRX_DCODE_DATA {
  uint32_t number = 0;
  int32_t index = 0;
  int32_t kind = 0;
  uint8_t shape = 0;
  int32_t probe_x = 0;
  int32_t probe_y = 0;
  lPOLYGROUP* outline = nullptr;  // ownership passes to the library
  int32_t size_x = 0;
  int32_t size_y = 0;
  uint32_t extra = 0;
  int32_t offset_x = 0;
  int32_t offset_y = 0;
};

extern "C" {
TLK_EXPORT int tlk_init(KRX_APP_PARAMS* params, TLK_PARAM_BLOCK* block);
TLK_EXPORT int tlk_start(KRX_APP_PARAMS* params, TLK_PARAM_BLOCK* block);
TLK_EXPORT int tlk_put_dcode_data(const KRX_DCODE_DATA* data);
TLK_EXPORT void tlk_put_NC_data(const NC_TOOL_TABLE* tools);
TLK_EXPORT int tlk_ready_for_board_data();
TLK_EXPORT int tlk_build_layer_data(int board_layer, pkPOLY* contours, int count);
TLK_EXPORT int tlk_extract_nets(KRX_APP_PARAMS* params);
TLK_EXPORT bool tlk_progress_message(const char* text);
TLK_EXPORT int tlk_export_net_list();
}
