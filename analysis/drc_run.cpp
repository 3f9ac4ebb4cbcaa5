/*
 * Runs the design-rules check or its gap histogram from the rules in the settings block. A run
 * goes through start_design_rules_check, which settles the set-up, then run_design_rules_check,
 * which clears the old violations, refuses unsuitable layers and hands over to call_pellworth.
 * That function writes the exchange files, calls the installed port and reads the answer back from
 * the parameter file. Violations come back in library units in drc_violations and are converted
 * and sorted once before the review opens. The exchange stem is global state that is set just
 * while a run has its private folder.
 */
#include "analysis/drc_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/analysis_support.h"
#include "analysis/edge_analyses.h"
#include "formats/env_file.h"
#include "formats/report_file.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/job_elements.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "utility/busy_scope.h"
#include "utility/dialog_values.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/progress_dialog.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "utility/text_units.h"

std::string drc_exchange_stem;

namespace {

// Until a port is installed both function pointers are null. call_pellworth then calls nothing,
// the parameter file gets no answer line, and the run ends with "was not performed".
PELLWORTH_PORT installed_port;

const bool registered = register_process_state(
    "DRC exchange stem", [] { return drc_exchange_stem.empty(); }, [] { drc_exchange_stem.clear(); });

constexpr const char* EXCHANGE_STEM = "k4170drc";
constexpr int32_t MAX_ERROR_LIMIT = 100000;
// The rules by the labels of the pages that edit them; null for the words no page checks.
constexpr const char* RULE_LABELS[DRC_RULE_WORDS] = {"Trace to trace gap",
                                                     "Trace to pad gap",
                                                     "Pad to pad gap",
                                                     "Outline to copper area",
                                                     "Drill to other layers",
                                                     "Drill to plane layers",
                                                     "Pad to mask",
                                                     "Trace to mask",
                                                     "Drill to outer layers",
                                                     "Drill to thermal",
                                                     nullptr,
                                                     "Maximum errors before aborting DRC",
                                                     nullptr,
                                                     "Silkscreen to pad gap",
                                                     nullptr,
                                                     "Mask to mask"};
constexpr size_t RESULT_MESSAGE_MAX = 80;
constexpr uint16_t SB_ENV_OPTIONS = 461;  // 3 bytes
constexpr uint8_t ENV_METRIC_FLAG = 0x04;
constexpr int DRC_ENV_VERSION = 4;
constexpr int DRC_JOB_FILE_VERSION = 1;
// The flags every other job-file writer passes; the reduced file keeps only what applies to it.
constexpr uint8_t DRC_JOB_SAVE_OPTIONS = SAVE_NETS | SAVE_KEEP_BLOCKS;

enum : uint8_t {
  TYPE_DRI = 2,
  TYPE_VIA = 3,
  TYPE_VID = 4,
  TYPE_SKU = 7,
  TYPE_SKL = 8,
  TYPE_SPU = 11,
  TYPE_SPL = 12,
  TYPE_BOARD_OUTLINE = 34
};

std::string with_ext(const std::string& stem, const char* ext) { return stem + "." + ext; }

// The private folder of one run's exchange files, removed with everything in it.
class EXCHANGE_FOLDER {
 public:
  // An empty path is how a failed creation shows; call_pellworth tests for it before it builds a
  // stem.
  EXCHANGE_FOLDER() : path_(make_temp_folder("drc")) {}
  ~EXCHANGE_FOLDER() {
    // The stem is cleared before the folder goes, so it does not go on naming files that are
    // deleted.
    drc_exchange_stem.clear();
    if (!path_.empty()) delete_temp_folder(path_.c_str());
  }
  // A copy would delete the same folder a second time, possibly while the other object still uses
  // it.
  EXCHANGE_FOLDER(const EXCHANGE_FOLDER&) = delete;
  EXCHANGE_FOLDER& operator=(const EXCHANGE_FOLDER&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Puts three settings bytes together, lowest first: bytes 0x01, 0x02, 0x03 give 0x030201. The
// metric bit is then overwritten from job_metric, so its stored value has no effect on the
// environment file.
uint32_t env_options() {
  uint32_t options = 0;
  for (int i = 0; i < 3; ++i) options |= uint32_t(settings_block.word(uint16_t(SB_ENV_OPTIONS + i)) & 0xFF) << (8 * i);
  if (job_metric) options |= ENV_METRIC_FLAG;
  else options &= ~uint32_t(ENV_METRIC_FLAG);
  return options;
}

// The check measures the outlines of the layers it checks, every copy of a step-and-repeat block and
// every primitive of a custom pad again: a million copies of a macro of a thousand primitives would
// take it hours. Beyond the bound it is refused before it starts.
bool drc_work_within_bound() {
  ELEMENT_OUTLINE_COUNT count;
  // Counting ends as soon as the bound is passed, in the outer loop as in the inner one, so that
  // the test itself stays cheap on the very jobs it refuses.
  for (int layer = 1; layer <= 255 && !count.over(); ++layer) {
    const uint8_t state = layer_attrs[layer].cfg.state;
    if (!(state & LAYER_MARKED) || !(state & LAYER_VISIBLE)) continue;
    for (int database = 0; database <= 1; ++database)
      for (const SUBLAYER* s = element_dbs[database].layers[layer].first; s && !count.over(); s = s->next)
        count.count_list(s, 1);
  }
  if (!count.over()) return true;
  const std::string text = str_printf(
      "The layers to check hold more than %llu element outlines (every copy of a step-and-repeat block and every "
      "primitive of a custom aperture counted): the check was not run",
      static_cast<unsigned long long>(ELEMENT_OUTLINE_BOUND));
  show_error_number(42, text.c_str());
  return false;
}

// The slash stays on the result: "/tmp/a/k4170drc" gives "/tmp/a/". A stem without a slash stands
// for the current directory.
std::string folder_of(const std::string& stem) {
  size_t slash = stem.find_last_of('/');
  return slash == std::string::npos ? current_directory(true) : stem.substr(0, slash + 1);
}

}  // namespace

// The words excluded here hold a count, flags or bytes; scaling them as lengths or testing them
// against the coordinate limit would spoil them.
bool drc_word_is_length(int word) {
  return word != DRC_W_UNEDITED && word != DRC_W_MAX_ERRORS && word != DRC_W_OPTIONS && word != DRC_W_CHECK_AGAINST;
}

// Word 15 is stored apart from the others, which lie four bytes each from SB_DRC_RULES on: word 3
// is at SB_DRC_RULES + 12. The result is a reference into the settings, so assigning to it changes
// them. The word is not tested, so the caller must pass 0 to 15.
int32_t& drc_settings_word(int word) {
  return settings_block.word(word == DRC_W_MASK_MASK ? SB_DRC_MASK_TO_MASK : uint16_t(SB_DRC_RULES + 4 * word));
}

// On false hi is left as the caller had it and must not be used; lo is set to 0 in every case.
bool drc_rule_range(int word, int32_t& lo, int32_t& hi) {
  lo = 0;
  if (word == DRC_W_MAX_ERRORS) hi = MAX_ERROR_LIMIT;
  else if (word >= 0 && word < DRC_RULE_WORDS && drc_word_is_length(word)) hi = int32_t(COORDINATE_LIMIT);
  else return false;
  return true;
}

bool check_drc_rules() {
  for (int word = 0; word < DRC_RULE_WORDS; ++word) {
    int32_t lo = 0, hi = 0;
    // This also keeps the null entries of RULE_LABELS (words 10, 12 and 14) away from the
    // std::string built below, which must not be given a null pointer.
    if (!drc_rule_range(word, lo, hi)) continue;
    const int32_t value = drc_settings_word(word);
    if (value >= lo && value <= hi) continue;
    // The message the rule's page shows for the value (a length in the display unit), after the
    // rule's name, as no field of a page points at it.
    std::string text;
    if (word == DRC_W_MAX_ERRORS) {
      text = str_printf("%d\nPlease enter an integer between %d and %d.", int(value), int(lo), int(hi));
    } else {
      std::string format;
      dimension_message(format);
      text = value_error_text(value / display_factor, format.c_str(), nullptr);
    }
    show_error_number(42, (std::string(RULE_LABELS[word]) + ": " + text).c_str());
    return false;
  }
  return true;
}

// Returns a copy, so a run can change option bits without touching the settings. With rescale a
// gap of 12300 database units becomes 123 library units, while the error limit and the option bits
// pass unchanged.
DRC_RULES get_drc_rules(bool rescale) {
  DRC_RULES r;
  for (int w = 0; w < DRC_RULE_WORDS; ++w) r.words[w] = drc_settings_word(w);
  if (rescale)
    for (int w = 0; w < DRC_RULE_WORDS; ++w)
      if (drc_word_is_length(w)) r.words[w] = round_to_int(r.words[w] * DRC_EXPORT_SCALE);
  return r;
}

void install_pellworth_port(const PELLWORTH_PORT& port) { installed_port = port; }
const PELLWORTH_PORT& pellworth_port() { return installed_port; }

// The three files are written in turn and the first failure ends the work; files already written
// stay for the owner of the folder to remove.
bool write_drc_exchange_files(const std::string& stem, bool frame_only, const char* section, const LAYER_SET& layers) {
  show_working();
  if (!write_env_file(with_ext(stem, "env").c_str(), DRC_ENV_VERSION, layers, env_options())) return false;
  if (!save_job_file(with_ext(stem, "bn"), DRC_JOB_FILE_VERSION, DRC_JOB_SAVE_OPTIONS, layers, frame_only ? 3 : 2))
    return false;
  std::string ini = with_ext(stem, "ini");
  FILE* f = open_file_checked(ini.c_str(), "wb");
  if (!f) return false;
  // The pad, trace and arc counts are taken from job_save_counts after the reduced job has been
  // saved, so the parameter file has to come after the job file.
  std::fprintf(f, "[%s]\r\nUnits=%s\r\nDirectory=%s\r\nNumPads=%d\r\nNumTraces=%d\r\nNumArcs=%d\r\n", section,
               job_metric ? "metric" : "English", folder_of(stem).c_str(), int(job_save_counts[0]),
               int(job_save_counts[1]), int(job_save_counts[2]));
  // The close is part of the result: buffered text may reach the disk only here, and a failure
  // then must count as a failed write.
  return close_file_checked(ini.c_str(), f);
}

// The parameter file serves both ways: the run writes its inputs into it and finds the answer in a
// "Message=" entry. A message that starts with "Success", in any case, means the check ran;
// anything else is shown as a warning and gives false.
bool read_drc_result(const std::string& stem, std::string& message, bool remove_file) {
  std::string ini = with_ext(stem, "ini");
  std::string text;
  message.clear();
  bool have_message = false;
  if (read_text_file(ini.c_str(), text, 1 << 20)) {
    size_t at = text.find("Message=");
    if (at != std::string::npos) {
      size_t end = text.find('\n', at);
      // The text starts 8 characters on, after "Message=", and ends at the line break. If the last
      // line has no break, end is npos and the minimum cuts at the end of the text instead. At
      // most 80 characters are kept.
      message = text.substr(at + 8, std::min(end, text.size()) - at - 8).substr(0, RESULT_MESSAGE_MAX);
      have_message = !message.empty();
    }
    if (remove_file) std::remove(ini.c_str());
  } else {
    file_read_error(ini.c_str());
  }
  // One text covers an unreadable file, an absent entry and an empty one.
  if (!have_message) message = "was not performed";
  bool success = have_message && is_prefix_nocase("Success", message.c_str());
  if (success) {
    size_t at = text.find("Shorts=");
    // The length test comes before the index because the file may end right after "Shorts=".
    if (at != std::string::npos && at + 7 < text.size() && text[at + 7] == 'y') message += " (Shorts found)";
    return true;
  }
  beep_warning();
  show_message("%s: %s", "DRC", message.c_str());
  return false;
}

// A marked layer of one of these types does not justify a run by itself: check_drc_layers wants at
// least one marked, visible layer of another type.
bool is_drc_auxiliary_type(int type) {
  return type == TYPE_VIA || type == TYPE_VID || type == TYPE_SKU || type == TYPE_SKL || type == TYPE_SPU ||
         type == TYPE_SPL;
}

// Just the marked bit decides here; check_drc_layers is where visibility and type are tested.
LAYER_SET drc_marked_layers() {
  return LAYER_SET([](int layer) { return (layer_attrs[layer].cfg.state & LAYER_MARKED) != 0; });
}

LAYER_SET drc_exchange_layers(uint32_t options) {
  LAYER_SET layers = drc_marked_layers();
  // The drill layers are added whether marked or not, since rings cannot be measured without the
  // holes.
  if (options & DRC_ANNULAR_RING)
    for (int layer = 1; layer <= 255; ++layer)
      if (layer_attrs[layer].cfg.type == TYPE_DRI && layer_visible_with_elements(layer)) layers.set(layer, true);
  return layers;
}

// The lowest layer number wins when several qualify. Layers are numbered from 1, which leaves 0
// free to mean none.
int drc_outline_layer() {
  for (int layer = 1; layer <= 255; ++layer) {
    const LAYER_CFG& cfg = layer_attrs[layer].cfg;
    if ((cfg.state & LAYER_MARKED) && (cfg.state & LAYER_VISIBLE) && cfg.type == TYPE_BOARD_OUTLINE &&
        layer_has_elements(layer))
      return layer;
  }
  return 0;
}

// Passes at once when the outline option is off. A missing outline layer and a layer whose paths
// do not close end in the same message.
bool check_drc_outline() {
  if (!(uint32_t(drc_settings_word(DRC_W_OPTIONS)) & DRC_OUTLINE)) return true;
  const int layer = drc_outline_layer();
  if (layer && !outline_paths(layer).empty()) return true;
  show_error_number(42, "No closed board outline on the marked layers");
  return false;
}

// The rules are tested first, so a refused rule leaves the layer names alone. Names filled in
// below remain even if the ring or outline test then refuses. A histogram skips both of those
// tests.
bool finish_drc_setup(bool histogram) {
  if (!check_drc_rules()) return false;
  for (int layer = 1; layer <= 255; ++layer)
    if ((layer_attrs[layer].cfg.state & LAYER_MARKED) && layer_attrs[layer].name.empty())
      layer_attrs[layer].name = format_temp("layer%d", layer);
  const uint32_t options = uint32_t(drc_settings_word(DRC_W_OPTIONS));
  if (!histogram && (options & DRC_ANNULAR_RING)) {
    bool drill = false;
    for (int layer = 1; layer <= 255 && !drill; ++layer)
      drill = layer_attrs[layer].cfg.type == TYPE_DRI && layer_visible_with_elements(layer);
    if (!drill) {
      show_error_number(99);
      return false;
    }
  }
  return histogram || check_drc_outline();
}

// The run starts only if the set-up passes; a refusal there leaves the violations of the last
// check in place, as they are cleared later, in check_drc_layers.
bool start_design_rules_check(bool histogram) {
  return finish_drc_setup(histogram) && run_design_rules_check(histogram ? 2 : 1);
}

bool check_drc_layers(int) {
  // Clearing comes before the layer test, so even a run refused here or later does not leave old
  // errors on view as if they were its own.
  clear_drc_violations();
  bool auxiliary = false;
  for (int layer = 1; layer <= 255; ++layer) {
    const LAYER_CFG& cfg = layer_attrs[layer].cfg;
    if (!(cfg.state & LAYER_MARKED) || !(cfg.state & LAYER_VISIBLE)) continue;
    if (!is_drc_auxiliary_type(cfg.type)) return true;
    auxiliary = true;
  }
  // The extra text is given when marked, visible layers were found but all were auxiliary, so the
  // user learns why they did not count.
  show_error_number(180, auxiliary ? "Via, solderpaste and silkscreen layers are used only\nas auxiliary layers." : "");
  return false;
}

DRC_RUN_POLYGONS::DRC_RUN_POLYGONS() : saved_(current_layer_poly_set) {}

// The cache is emptied while the run's own polygon set is still current; the earlier pointer is
// put back after that.
DRC_RUN_POLYGONS::~DRC_RUN_POLYGONS() {
  clear_layer_poly_cache();
  current_layer_poly_set = saved_;
}

// Scope objects do the cleaning up, so each early return restores the progress text and removes
// the folder. Their order matters: run_polygons is declared after folder and is destroyed before
// it, and read_drc_result has finished before either goes.
bool call_pellworth(bool histogram, const char* report_path) {
  BUSY_SCOPE busy(2);
  // "Working..." stands for the run while it lasts: a run refused at a question or abandoned does not
  // leave it behind; a message the run showed stays.
  struct PROGRESS_TEXT_SCOPE {
    ~PROGRESS_TEXT_SCOPE() { show_progress(nullptr); }
  } progress_text;
  // The changes made to the option word below stay in this copy and do not reach the settings.
  DRC_RULES rules = get_drc_rules(true);
  // Fixed names in a shared folder would meet another run's files: each run gets its own folder.
  EXCHANGE_FOLDER folder;
  if (folder.path().empty()) {
    show_error("Can't create a folder for the DRC files");
    return false;
  }
  drc_exchange_stem = folder.path() + "/" + EXCHANGE_STEM;
  const PELLWORTH_PORT& port = pellworth_port();
  {
    // Asking whether to go on without the polygons would only stop a check that measures them. The
    // question comes back however the save ends.
    struct ASK_POLYGONS_SCOPE {
      const bool asked = reduced_save_asks_polygons;
      ~ASK_POLYGONS_SCOPE() { reduced_save_asks_polygons = asked; }
    } ask_polygons;
    reduced_save_asks_polygons = ask_polygons.asked && !port.measures_polygons;
    const bool written = write_drc_exchange_files(drc_exchange_stem, rules.words[DRC_W_OPTIONS] & DRC_FRAME_ONLY, "DRC",
                                                  drc_exchange_layers(uint32_t(rules.words[DRC_W_OPTIONS])));
    if (!written) return false;
  }
  // Without a report path there is nowhere to write a text report, so the library must not be
  // asked for one.
  if (!report_path || !*report_path) rules.words[DRC_W_OPTIONS] &= ~DRC_TEXT_REPORT;
  // Tells the review where the list comes from: drc_shows_zero_distance treats ring violations
  // differently for it.
  drc_from_vector_check = true;
  DRC_RUN_POLYGONS run_polygons;
  if (histogram) {
    // The mode sets or clears this bit in both branches, whatever the settings hold, so the
    // library is not told the opposite of the function called.
    rules.words[DRC_W_OPTIONS] |= DRC_HISTOGRAM_RUN;
    if (port.vector_histogram) port.vector_histogram(&rules, report_path);
  } else {
    rules.words[DRC_W_OPTIONS] &= ~DRC_HISTOGRAM_RUN;
    if (port.vector_drc) port.vector_drc(&rules, report_path, &drc_violations.records);
  }
  std::string message;
  return read_drc_result(drc_exchange_stem, message);
}

// Orders by board layer, then code, then distance, which puts the smallest gap of each group
// first. The grouping lets visit_shown_point_records reuse its visibility test from one record to
// the next.
bool compare_violations(const CDRCViolation& a, const CDRCViolation& b) {
  if (a.board_layer != b.board_layer) return a.board_layer < b.board_layer;
  if (a.code != b.code) return a.code < b.code;
  return a.distance < b.distance;
}

// Must run once per list: a second call would scale the lengths again and take board-layer numbers
// for layer numbers.
void convert_drc_violations(std::vector<CDRCViolation>& records) {
  auto up = [](int32_t& v) {
    // The product is formed in 64 bits: 30,000,000 library units make 3,000,000,000, which does
    // not fit int32_t and is clamped to 2,147,483,647 rather than wrapping to a negative value.
    int64_t scaled = int64_t(v) * DRC_IMPORT_SCALE;
    v = int32_t(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
  };
  for (CDRCViolation& v : records) {
    for (int32_t* w : {&v.x1, &v.y1, &v.x2, &v.y2, &v.distance, &v.x3, &v.y3, &v.x4, &v.y4}) up(*w);
    // A layer number outside 1 to 255 would index past the layer table and becomes board layer 0.
    // This has to precede the sort, which compares board layers.
    v.board_layer = v.board_layer >= 1 && v.board_layer <= 255 ? layer_attrs[v.board_layer].cfg.bnum : 0;
  }
  // Records equal in all three keys keep the order in which the library reported them.
  std::stable_sort(records.begin(), records.end(), compare_violations);
}

// Both tests come before the wait cursor and the files. A check passes its violations on to the
// review, while a histogram leaves just its file and returns before the conversion.
bool run_design_rules_check(int mode) {
  if (!check_drc_layers(mode) || !drc_work_within_bound()) return false;
  WAIT_CURSOR wait;
  MESSAGE_SCOPE scope;
  std::string report_path;
  if (!preset_report_name().empty()) make_absolute_path(report_path, preset_report_name().c_str(), nullptr);
  // The histogram is written only into its file: without a name it would go nowhere.
  if (mode == 2 && report_path.empty()) {
    show_error_number(133);
    return false;
  }
  if (!call_pellworth(mode == 2, report_path.c_str())) return false;
  if (mode == 2) {
    show_done();
    if (settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS) & DRC_SHOW_HISTOGRAM) {
      // The histogram is opened under the report's name with the extension "dst".
      change_extension(report_path, "dst");
      shell_open_by_class("TXTFILE", report_path.c_str(), nullptr);
    }
    return true;
  }
  int n = int(drc_violations.records.size());
  if (n > 0) convert_drc_violations(drc_violations.records);
  show_message("%s", drc_found_text(n).c_str());
  show_drc_errors();
  return true;
}

// With a limit of 500, 499 errors give the plain count and 500 add the note. A limit of 0 does not
// add it.
std::string drc_found_text(int n) {
  // The check stops at the limit: the count then says so, or it would read as the whole board's.
  const int32_t limit = settings_block.word(SB_DRC_RULES + 4 * DRC_W_MAX_ERRORS);
  if (limit > 0 && n >= limit)
    return str_printf("%s: the error limit (%d) was reached and the check stopped",
                      count_found_text(n, "error", "found").c_str(), int(limit));
  return count_found_text(n, "error", "found");
}
