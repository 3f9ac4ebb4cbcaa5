#pragma once
// The design-rules check run: the rules record the check library receives, the exchange files it is
// given (environment, reduced job file, parameter file), the library's answer in the parameter file,
// and the conversion of the violations it returns for the review. The library itself is reached
// through a port that the program installs at start-up, so that this library does not link it.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/drc_violations.h"
#include "utility/layer_set.h"

class LAYER_POLY_SET;

// Option bits of rules word 12.
enum : uint32_t {
  DRC_UNTERMINATED = 0x0001,
  DRC_TRACE_TRACE = 0x0002,
  DRC_TRACE_PAD = 0x0004,
  DRC_PAD_PAD = 0x0008,
  DRC_CENTERLINE = 0x0010,
  DRC_PAD_CONTACT = 0x0020,
  DRC_SOLDERMASK = 0x0040,
  DRC_ANNULAR_RING = 0x0080,
  DRC_INTERSECTIONS = 0x0100,
  DRC_OUTLINE = 0x0200,
  DRC_TEXT_REPORT = 0x0400,
  DRC_FRAME_ONLY = 0x0800,
  DRC_HISTOGRAM_RUN = 0x1000,
  DRC_SILKSCREEN = 0x2000,
  DRC_SAME_NET = 0x4000,
  DRC_SHOW_HISTOGRAM = 0x8000,
};

// Words of the rules record.
enum : int {
  DRC_W_TRACE_TRACE = 0,
  DRC_W_TRACE_PAD = 1,
  DRC_W_PAD_PAD = 2,
  DRC_W_OUTLINE = 3,
  DRC_W_DRILL_OTHER = 4,
  DRC_W_DRILL_PLANE = 5,
  DRC_W_PAD_MASK = 6,
  DRC_W_TRACE_MASK = 7,
  DRC_W_DRILL_OUTER = 8,
  DRC_W_DRILL_THERMAL = 9,
  DRC_W_UNEDITED = 10,
  DRC_W_MAX_ERRORS = 11,
  DRC_W_OPTIONS = 12,
  DRC_W_SILK_PAD = 13,
  DRC_W_CHECK_AGAINST = 14,
  DRC_W_MASK_MASK = 15,
  DRC_RULE_WORDS = 16,
};
constexpr uint16_t SB_DRC_MASK_TO_MASK = 588;
// One library unit is 100 database units.
constexpr double DRC_EXPORT_SCALE = 0.01;
constexpr int32_t DRC_IMPORT_SCALE = 100;

struct DRC_RULES {
  int32_t words[DRC_RULE_WORDS] = {};
};

// The record from the settings block; with rescale the lengths are in library units.
DRC_RULES get_drc_rules(bool rescale);
bool drc_word_is_length(int word);
// The settings word that holds a rules word.
int32_t& drc_settings_word(int word);
// The range a rules word takes on the set-up pages: every length 0 .. 1,000,000,000 database units,
// the error limit 0 .. 100000. False for the words no page checks (word 10, the option bits, the
// check-against bytes).
bool drc_rule_range(int word, int32_t& lo, int32_t& hi);
// Every rules word of the settings block within its range; else error 42 naming the first rule
// outside it with the message its page shows, and false.
bool check_drc_rules();

// The check library as the run calls it. The violations it appends are in library units with the
// layer number in the board-layer field.
struct PELLWORTH_PORT {
  void (*vector_drc)(DRC_RULES* rules, const char* report_path, std::vector<CDRCViolation>* violations) = nullptr;
  void (*vector_histogram)(DRC_RULES* rules, const char* report_path) = nullptr;
  // The check measures polygons from the job itself: the reduced job file need not ask before it
  // leaves them out.
  bool measures_polygons = false;
};
void install_pellworth_port(const PELLWORTH_PORT& port);
const PELLWORTH_PORT& pellworth_port();

// The exchange files of the running check, without extension ("<folder>/k4170drc"); the library
// finds the parameter file by it. Empty outside a run.
extern std::string drc_exchange_stem;

// Writes "<stem>.env", "<stem>.bn" and "<stem>.ini" for the layers; the parameter file names the
// folder of the stem. False after a reported failure.
bool write_drc_exchange_files(const std::string& stem, bool frame_only, const char* section, const LAYER_SET& layers);
// Reads the library's answer from "<stem>.ini" and removes the file (unless asked to keep it). The
// message is "was not performed" when the file or its message line is missing.
bool read_drc_result(const std::string& stem, std::string& message, bool remove_file = true);

// The layer polygons a check prepares belong to the run: on leaving, the analyses' polygon cache the
// check filled is emptied and the current layer polygon set is the one of before.
class DRC_RUN_POLYGONS {
 public:
  DRC_RUN_POLYGONS();
  ~DRC_RUN_POLYGONS();
  DRC_RUN_POLYGONS(const DRC_RUN_POLYGONS&) = delete;
  DRC_RUN_POLYGONS& operator=(const DRC_RUN_POLYGONS&) = delete;

 private:
  LAYER_POLY_SET* saved_;
};

// The layers the check works on: marked, visible, not an auxiliary type.
LAYER_SET drc_marked_layers();
bool is_drc_auxiliary_type(int type);
// The layers the exchange files carry: the marked ones, and the visible drill layers with holes when
// rings are checked (the check measures rings against them).
LAYER_SET drc_exchange_layers(uint32_t options);
// The first marked, visible board-outline layer with elements; 0 when there is none.
int drc_outline_layer();
// The outline-to-copper check needs a closed outline on that layer; else error 42 saying so, and false.
bool check_drc_outline();
// After the set-up sheet's OK: the rules within their ranges (check_drc_rules); marked layers without
// a name get "layer%d"; a ring check needs a visible drill layer with holes (error 99); an outline
// check needs a closed board outline (check_drc_outline).
bool finish_drc_setup(bool histogram);
// What the set-up sheet's OK starts: finish_drc_setup, then the run (check or histogram). Every road
// that starts a check from rules it was given (the window, camtool) comes through here, so that none
// runs with rules or a set-up that another would refuse.
bool start_design_rules_check(bool histogram);
// Clears the violations; error 180 when no marked layer can be checked.
bool check_drc_layers(int mode);
// Writes the exchange files into a private folder, calls the library, reads its answer and removes
// the folder.
bool call_pellworth(bool histogram, const char* report_path);
// mode 1 check, 2 histogram.
bool run_design_rules_check(int mode);
// What a check that found n violations says: the count, and that the error limit stopped it when n
// reached the limit of the settings.
std::string drc_found_text(int n);
// Library units to database units and layer numbers to board-layer numbers, then sorted.
void convert_drc_violations(std::vector<CDRCViolation>& records);
bool compare_violations(const CDRCViolation& a, const CDRCViolation& b);
