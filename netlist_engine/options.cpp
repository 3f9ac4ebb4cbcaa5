/*
 * Moves the settings of an extraction run between three forms: the parameter block with its bit
 * words, the macro string of keys and values, and the two pages of the options sheet. A macro is
 * parsed item by item straight into the block. The sheet loads both pages from the block, checks
 * the extract page, then saves both back and writes the effective options as text with the macro's
 * kind of keys. The unit limits are shared by all of these, because they convert between shown and
 * held numbers and set the accepted ranges.
 */
#include "netlist_engine/options.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "netlist_engine/macro_keys.h"
#include "netlist_engine/trellick.h"
#include "platform/ui_port.h"
#include "utility/str_printf.h"
#include "utility/tokenizer.h"

// Units 0 keeps the default member values; any other code selects the micron set.
UNIT_LIMITS UNIT_LIMITS::for_units(uint8_t units) {
  if (units == 0) return {};
  return {true, 6000, 1, 700000, 1000, 10.0, 70000.0, "microns"};
}

// Metric values are held as shown, others in tenths, so 12.5 becomes 125. In the default rounding
// mode a half goes to the even neighbour: 12.25 gives 122.
int32_t UNIT_LIMITS::held_separation(double shown) const {
  return static_cast<int32_t>(std::nearbyint(metric ? shown : shown * 10.0));
}

// Zero counts as not set, so a nonzero value is kept. For outside conversions both values are
// replaced whatever they were.
void complete_defaults(TLK_PARAM_BLOCK& block, const UNIT_LIMITS& limits, bool outside_conversions) {
  if (outside_conversions || block.min_net_separation == 0) block.min_net_separation = limits.default_separation;
  if (outside_conversions || block.min_plane_size == 0) block.min_plane_size = limits.default_plane_size;
}

// Outside conversions are forced to individual layers and Format4, and lose the options cleared
// here whatever the block asked for. In the other case only step and repeat is cleared, so that
// bit survives for outside conversions alone. Bits not named here pass through unchanged.
void apply_outside_overrides(TLK_PARAM_BLOCK& block, bool outside_conversions) {
  if (outside_conversions) {
    block.options = (block.options | TLK_OPT_INDIVIDUAL_LAYERS) &
                    ~(TLK_OPT_NET_COUNT_REPORT | TLK_OPT_PHASE_TEST_DATA | TLK_OPT_ADJACENCY);
    block.export_word = (block.export_word | TLK_EXP_REQUESTED | TLK_EXP_FORMAT4) &
                        ~(TLK_EXP_FORMAT2 | TLK_EXP_SPU_SPL_POINTS_ONLY | TLK_EXP_IPC356A | TLK_EXP_N_NUMBERS);
  } else {
    block.export_word &= ~TLK_EXP_STEP_AND_REPEAT;
  }
}

// Only the last extension goes: a.b.c becomes a.b. A dot before the last slash belongs to a
// folder, so jobs.v2/board is returned whole. Both slash styles are recognised.
std::string without_extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

namespace {

// The values are indexes into MACRO_KEY_TABLE, so the order here must follow the table. The
// assertion below compares only the count and would not notice two swapped keys.
enum MacroKey {
  K_ADJACENCY,
  K_BASE,
  K_COMBINE,
  K_EXPORT,
  K_MIDPOINTS,
  K_DRILL_MID_ANY,
  K_SEPARATION,
  K_PLANE_SIZE,
  K_NET_COUNT,
  K_PHASE,
  K_TEST_POINTS_ALSO,
  K_FORMAT2,
  K_FORMAT4,
  K_STEP_REPEAT,
  K_IPC356A,
  K_SOLDERMASK_TESTABLE,
  K_OBROUNDS,
  K_PADSTACK_MIDPOINT,
  K_PADSTACK_ROUND,
};
static_assert(K_PADSTACK_ROUND + 1 == MACRO_KEY_COUNT, "one case for each key of the table");

// The first entry of the table that the text begins (case ignored); -1 for none or an empty text.
int prefix_index(const std::string& text, const char* const* table) {
  // A comparison over zero characters succeeds, so without this test an empty value would select
  // the first entry.
  if (text.empty()) return -1;
  for (int i = 0; table[i]; ++i)
    if (strncasecmp(table[i], text.c_str(), text.size()) == 0) return i;
  return -1;
}

// Only the first character counts: T or Y in either case is true and other text is false, so "1"
// reads as false. An empty value is refused and leaves out untouched.
bool read_bool(const std::string& value, bool& out) {
  if (value.empty()) return false;
  out = value[0] == 'T' || value[0] == 't' || value[0] == 'Y' || value[0] == 'y';
  return true;
}

void set_bit(uint16_t& word, uint16_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// Works in two stages: keys with their own value syntax return from the first switch, and the rest
// fall through to a shared boolean reading and the second switch. False means the value was
// refused, and the refusing branches leave the block as it was.
bool apply_item(int key, const std::string& value, TLK_PARAM_BLOCK& b, const UNIT_LIMITS& limits, std::string& base) {
  bool flag = false;
  switch (key) {
    case K_ADJACENCY: {
      static const char* const words[] = {"False", "ShieldedAll", "ShieldedNoBlobs", "True", nullptr};
      // Parallel to words, so both lists must keep the same order. "S" matches ShieldedAll first;
      // "ShieldedN" is needed to reach index 2 and 0x0088.
      static const uint16_t bits[] = {0, 0x0108, 0x0088, 0x0008};
      const int k = prefix_index(value, words);
      if (k < 0) return false;
      // The old choice is cleared before the new one is added, so a repeated key replaces the
      // earlier setting instead of mixing with it.
      b.options = (b.options & ~(TLK_OPT_ADJACENCY | TLK_OPT_SHIELDED_NO_BLOBS | TLK_OPT_SHIELDED_ALL)) | bits[k];
      return true;
    }
    case K_BASE: base = without_extension(value); return true;
    case K_MIDPOINTS: {
      static const char* const words[] = {"False", "NoBlobs", "True", "Mask", nullptr};
      // NoBlobs and True set the same bit, so the difference between the two words is not kept.
      static const uint16_t bits[] = {0, 0x0001, 0x0001, 0x0201};
      const int k = prefix_index(value, words);
      if (k < 0) return false;
      b.options = (b.options & ~(TLK_OPT_MIDPOINTS | TLK_OPT_MIDPOINTS_MASK)) | bits[k];
      return true;
    }
    case K_DRILL_MID_ANY:
    // These keys are accepted with any value and change nothing, so a macro that carries them is
    // still read to its end.
    case K_SOLDERMASK_TESTABLE: return true;
    case K_SEPARATION: {
      const double shown = std::strtod(value.c_str(), nullptr);
      // The range applies to the shown number, before conversion. The negated form also refuses a
      // NaN, for which both comparisons are false.
      if (!(shown >= limits.separation_min && shown <= limits.separation_max)) return false;
      b.min_net_separation = limits.held_separation(shown);
      return true;
    }
    case K_PLANE_SIZE: {
      const long shown = std::strtol(value.c_str(), nullptr, 10);
      // Tested while still a long, so a huge number is refused before the cast could cut it to 32
      // bits. strtol stops at the first character that is no digit, so "250.7" reads as 250.
      if (shown < limits.plane_size_min || shown > limits.plane_size_max) return false;
      b.min_plane_size = limits.held_plane_size(static_cast<int32_t>(shown));
      return true;
    }
    case K_OBROUNDS: {
      static const char* const words[] = {"Inside", "Outside", nullptr};
      const int k = prefix_index(value, words);
      if (k < 0) return false;
      set_bit(b.export_word, TLK_EXP_OBROUND_OUTSIDE, k == 1);
      return true;
    }
    default: break;
  }
  if (!read_bool(value, flag)) return false;
  switch (key) {
    // The key has the opposite sense of the bit: combining layers means clearing the
    // individual-layers option.
    case K_COMBINE: set_bit(b.options, TLK_OPT_INDIVIDUAL_LAYERS, !flag); break;
    case K_EXPORT: set_bit(b.export_word, TLK_EXP_REQUESTED, flag); break;
    case K_NET_COUNT: set_bit(b.options, TLK_OPT_NET_COUNT_REPORT, flag); break;
    case K_PHASE: set_bit(b.options, TLK_OPT_PHASE_TEST_DATA, flag); break;
    // Inverted as well: asking for the test points too clears the points-only bit.
    case K_TEST_POINTS_ALSO: set_bit(b.export_word, TLK_EXP_SPU_SPL_POINTS_ONLY, !flag); break;
    case K_FORMAT2: set_bit(b.export_word, TLK_EXP_FORMAT2, flag); break;
    case K_FORMAT4: set_bit(b.export_word, TLK_EXP_FORMAT4, flag); break;
    case K_STEP_REPEAT: set_bit(b.export_word, TLK_EXP_STEP_AND_REPEAT, flag); break;
    case K_IPC356A: set_bit(b.export_word, TLK_EXP_IPC356A, flag); break;
    case K_PADSTACK_MIDPOINT: set_bit(b.export_word, TLK_EXP_PADSTACK_MIDPOINT, flag); break;
    case K_PADSTACK_ROUND: set_bit(b.export_word, TLK_EXP_PADSTACK_ROUND, flag); break;
    default: return false;
  }
  return true;
}

}  // namespace

// Applies the items from left to right, so a later duplicate of a key wins. Unknown keys and empty
// items are skipped, and a null macro acts as an empty one. The first refused value ends the parse
// with its key's table name in the result; items before it stay applied to the block and those
// after it are not read.
MACRO_RESULT parse_macro_string(const char* macro, TLK_PARAM_BLOCK& block, const UNIT_LIMITS& limits,
                                std::string& base_filename) {
  MACRO_RESULT result;
  FIELD_TOKENIZER items(", ", macro ? macro : "");
  std::string item, name, value;
  while (!items.text.empty()) {
    items.next(item);
    if (item.empty()) continue;
    field_key(name, item);
    const int key = macro_key_index(name);
    if (key < 0) continue;
    field_value(value, item);
    if (!apply_item(key, value, block, limits, base_filename)) {
      result.accepted = false;
      result.rejected_key = MACRO_KEY_TABLE[key].name;
      break;
    }
  }
  return result;
}

// Turns the block's bits into page fields and its held numbers into shown ones, so limits must be
// the set that save later uses.
void EXTRACT_OPTIONS_PAGE::load(const TLK_PARAM_BLOCK& b, const UNIT_LIMITS& limits, const std::string& base,
                                const std::string& title, bool outside) {
  outside_conversions = outside;
  individually = b.options & TLK_OPT_INDIVIDUAL_LAYERS;
  base_filename = base.empty() ? title : base;
  plane_size = limits.shown_plane_size(b.min_plane_size);
  separation = limits.shown_separation(b.min_net_separation);
  // The mask bit counts only together with the midpoints bit: neither gives 0, midpoints alone 1,
  // both 2.
  midpoints = !(b.options & TLK_OPT_MIDPOINTS) ? 0 : (b.options & TLK_OPT_MIDPOINTS_MASK) ? 2 : 1;
  net_count_report = b.options & TLK_OPT_NET_COUNT_REPORT;
  phase_test_data = b.options & TLK_OPT_PHASE_TEST_DATA;
  adjacency = b.options & TLK_OPT_ADJACENCY;
  // If both shield bits are set, the no-blobs choice wins.
  shield = (b.options & TLK_OPT_SHIELDED_NO_BLOBS) ? 1 : (b.options & TLK_OPT_SHIELDED_ALL) ? 2 : 0;
}

std::string EXTRACT_OPTIONS_PAGE::plane_size_label(const UNIT_LIMITS& limits) const {
  return str_printf("Minimum Plane Si&ze (%s)", limits.unit_word);
}

std::string EXTRACT_OPTIONS_PAGE::separation_label(const UNIT_LIMITS& limits) const {
  return str_printf("Minimum Net &Separation (%s)", limits.unit_word);
}

// Returns the first problem found, or an empty string when the page can be saved. The file name
// comes last because its check works on the disk and may create a folder, which is pointless while
// a number is still wrong.
std::string EXTRACT_OPTIONS_PAGE::validate(const UNIT_LIMITS& limits) const {
  // Disabled edits are checked too: their values are held all the same.
  if (!(separation >= limits.separation_min && separation <= limits.separation_max))
    return str_printf("Please enter a number between %.10g and %.10g.", limits.separation_min, limits.separation_max);
  if (plane_size < limits.plane_size_min || plane_size > limits.plane_size_max)
    return str_printf("Please enter an integer between %d and %d.", limits.plane_size_min, limits.plane_size_max);
  const std::string reason = base_filename_problem(base_filename);
  return reason.empty() ? reason : invalid_base_filename_text(reason);
}

// Rebuilds the option word from zero, so bits without a field on this page are dropped. It checks
// no ranges itself; validate does that.
void EXTRACT_OPTIONS_PAGE::save(TLK_PARAM_BLOCK& b, const UNIT_LIMITS& limits, std::string& base) const {
  uint16_t word = individually ? TLK_OPT_INDIVIDUAL_LAYERS : 0;
  if (midpoints >= 1) word |= TLK_OPT_MIDPOINTS;
  if (midpoints == 2) word |= TLK_OPT_MIDPOINTS_MASK;
  // These three belong to the combined pass and are left out for individual layers even if still
  // ticked. The shield choice is stored regardless.
  if (!individually) {
    if (net_count_report) word |= TLK_OPT_NET_COUNT_REPORT;
    if (phase_test_data) word |= TLK_OPT_PHASE_TEST_DATA;
    if (adjacency) word |= TLK_OPT_ADJACENCY;
  }
  if (shield == 1) word |= TLK_OPT_SHIELDED_NO_BLOBS;
  if (shield == 2) word |= TLK_OPT_SHIELDED_ALL;
  b.options = word;
  b.min_net_separation = limits.held_separation(separation);
  b.min_plane_size = limits.held_plane_size(plane_size);
  // Held without its extension, as the macro string holds it: the run adds its own extensions.
  base = without_extension(base_filename);
}

// Continues the list already in text. Options that save drops for individual layers are reported
// as False here too, so the text agrees with the stored word. Outside conversions list only the
// base file name from this page.
void EXTRACT_OPTIONS_PAGE::append_effective(std::string& text) const {
  FIELD_TOKENIZER out(", ", text);
  out.append_key_value("BaseFilename", without_extension(base_filename));
  if (!outside_conversions) {
    out.append_bool_field("CombineLayers", !individually);
    out.append_bool_field("NetCountReport", !individually && net_count_report);
    const bool adj = !individually && adjacency;
    out.append_key_value("AdjacencyData", !adj          ? "False"
                                          : shield == 1 ? "ShieldedNoBlobs"
                                          : shield == 2 ? "ShieldedAll"
                                                        : "True");
    out.append_key_value("IdentifyMidpoints", midpoints == 0 ? "False" : midpoints == 2 ? "Mask" : "True");
    out.append_double_field("MinNetSeparation", separation);
    out.append_key_int("MinPlaneSize", plane_size);
    out.append_bool_field("PhaseTestData", !individually && phase_test_data);
  }
  text = out.text;
}

void EXPORT_OPTIONS_PAGE::load(const TLK_PARAM_BLOCK& b, bool outside) {
  outside_conversions = outside;
  format2 = b.export_word & TLK_EXP_FORMAT2;
  format4 = b.export_word & TLK_EXP_FORMAT4;
  ipc356a = b.export_word & TLK_EXP_IPC356A;
  padstack_midpoint = b.export_word & TLK_EXP_PADSTACK_MIDPOINT;
  padstack_round = b.export_word & TLK_EXP_PADSTACK_ROUND;
  test_points = (b.export_word & TLK_EXP_SPU_SPL_POINTS_ONLY) ? 0 : 1;
  n_numbers = b.export_word & TLK_EXP_N_NUMBERS;
  // Not taken from the block: step and repeat starts switched off each time the page is loaded.
  step_and_repeat = false;
  obrounds = (b.export_word & TLK_EXP_OBROUND_OUTSIDE) ? 1 : 0;
}

// Like the extract page, this replaces the whole word, so bits that have no field here do not
// survive.
void EXPORT_OPTIONS_PAGE::save(TLK_PARAM_BLOCK& b) const {
  uint16_t word = 0;
  if (format2) word |= TLK_EXP_FORMAT2;
  if (format4) word |= TLK_EXP_FORMAT4;
  if (ipc356a) word |= TLK_EXP_IPC356A;
  if (padstack_midpoint) word |= TLK_EXP_PADSTACK_MIDPOINT;
  if (padstack_round) word |= TLK_EXP_PADSTACK_ROUND;
  if (test_points == 0) word |= TLK_EXP_SPU_SPL_POINTS_ONLY;
  if (step_and_repeat) word |= TLK_EXP_STEP_AND_REPEAT;
  if (n_numbers) word |= TLK_EXP_N_NUMBERS;
  if (obrounds == 1) word |= TLK_EXP_OBROUND_OUTSIDE;
  b.export_word = word;
}

// Outside conversions report step and repeat in place of the format choices, which
// apply_outside_overrides fixes for them.
void EXPORT_OPTIONS_PAGE::append_effective(std::string& text) const {
  FIELD_TOKENIZER out(", ", text);
  out.append_bool_field("PadstackMidpoint", padstack_midpoint);
  out.append_bool_field("PadstackRound", padstack_round);
  if (outside_conversions) {
    out.append_bool_field("StepAndRepeat", step_and_repeat);
  } else {
    out.append_bool_field("Format2", format2);
    out.append_bool_field("Format4", format4);
    out.append_bool_field("IPC356A", ipc356a);
    out.append_bool_field("AddTestPointsAlso", test_points != 0);
  }
  out.append_key_value("Obrounds", obrounds == 1 ? "Outside" : "Inside");
  text = out.text;
}

// Tests the name by really using the disk and returns the reason it fails, or an empty string.
// Missing parent folders are created and stay. The error_code overloads keep the filesystem calls
// from throwing, so failures come back as text.
std::string base_filename_problem(const std::string& text) {
  namespace fs = std::filesystem;
  const std::string path = without_extension(text);
  if (path.empty()) return "Your base output filename is empty";
  std::error_code ec;
  if (fs::is_directory(path, ec))
    return "Your base output filename is a directory.\nIt needs to be a name inside the directory";
  const fs::path folder = fs::path(path).parent_path();
  // A bare name has no parent path and needs no folder check.
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
      return str_printf("Cannot create directory \"%s\"", folder.string().c_str());
  }
  if (fs::exists(path, ec)) {
    // Opening for both reading and writing does not truncate, so an existing file keeps its
    // contents while its access is tested.
    std::fstream probe(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!probe) return "Your base output filename could not be created";
  } else {
    {
      // Creating the file is the test itself. The inner block closes the stream before the empty
      // file is removed.
      std::ofstream probe(path, std::ios::binary);
      if (!probe) return "Your base output filename could not be created";
    }
    fs::remove(path, ec);
  }
  return {};
}

// Adds the full stop itself, so the reasons passed in must end without one.
std::string invalid_base_filename_text(const std::string& reason) {
  return reason + ".\n\nPlease enter a valid base output filename.";
}

void TRELLICK_SHEET::load(const TLK_PARAM_BLOCK& block, const UNIT_LIMITS& unit_limits, const std::string& base,
                          const std::string& title, bool outside) {
  // Kept for the later check and save, so the numbers are converted back with the same units they
  // were shown in.
  limits = unit_limits;
  extract.load(block, limits, base, title, outside);
  export_page.load(block, outside);
}

// False means the user has been shown the problem and the page still needs correcting; nothing is
// stored either way.
bool TRELLICK_SHEET::confirm_extract_page(platform::UI_PORT& ui) const {
  const std::string problem = extract.validate(limits);
  if (problem.empty()) return true;
  ui.message_box(INVALID_ENTRY_CAPTION, problem, platform::BOX_OK | platform::BOX_ICON_STOP);
  return false;
}

// Call only after confirm_extract_page has returned true, since the values are stored unchecked.
void TRELLICK_SHEET::save(TLK_PARAM_BLOCK& block, std::string& base, std::string& effective_options) const {
  extract.save(block, limits, base);
  export_page.save(block);
  // Both pages append to this string, so it is emptied first; the extract page's entries then come
  // before the export page's.
  effective_options.clear();
  extract.append_effective(effective_options);
  export_page.append_effective(effective_options);
}
