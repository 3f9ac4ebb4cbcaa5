#pragma once
// Extraction options: the unit-dependent limits, the macro string with its 19 keys, the overrides
// of outside conversions, the effective-options text and the two option pages as Qt-free
// presenters (the sheet's view shows them and hands the user's values back).

#include <cstdint>
#include <string>

struct TLK_PARAM_BLOCK;
namespace platform {
class UI_PORT;
}

struct UNIT_LIMITS {
  bool metric = false;
  int32_t default_plane_size = 3000;  // held
  int32_t plane_size_min = 1;         // shown
  int32_t plane_size_max = 30000;
  int32_t default_separation = 500;  // held
  double separation_min = 1.0;       // shown
  double separation_max = 3000.0;
  const char* unit_word = "mils";

  static UNIT_LIMITS for_units(uint8_t units);
  // Shown value to held value and back (an inch job holds tenths of a mil).
  int32_t held_separation(double shown) const;
  int32_t held_plane_size(int32_t shown) const { return metric ? shown : shown * 10; }
  double shown_separation(int32_t held) const { return metric ? held : held / 10.0; }
  int32_t shown_plane_size(int32_t held) const { return metric ? held : held / 10; }
};

// Zero distances become the defaults; with outside conversions both always do.
void complete_defaults(TLK_PARAM_BLOCK& block, const UNIT_LIMITS& limits, bool outside_conversions);
void apply_outside_overrides(TLK_PARAM_BLOCK& block, bool outside_conversions);

struct MACRO_RESULT {
  bool accepted = true;
  std::string rejected_key;  // the full key name of the rejected value
};

// Applies the items in order; stops at the first rejected value (items before it stay applied).
// base_filename receives BaseFilename without its extension.
MACRO_RESULT parse_macro_string(const char* macro, TLK_PARAM_BLOCK& block, const UNIT_LIMITS& limits,
                                std::string& base_filename);

// The Extract page, without its window.
struct EXTRACT_OPTIONS_PAGE {
  bool individually = false;
  std::string base_filename;
  int32_t plane_size = 0;  // shown
  int midpoints = 0;       // 0 none, 1 midpoints, 2 by soldermask
  bool net_count_report = false;
  bool phase_test_data = false;
  bool adjacency = false;
  double separation = 0;  // shown
  int shield = 0;         // 0 none, 1 ignore blobs, 2 all
  bool outside_conversions = false;

  void load(const TLK_PARAM_BLOCK& block, const UNIT_LIMITS& limits, const std::string& base, const std::string& title,
            bool outside);
  std::string plane_size_label(const UNIT_LIMITS& limits) const;
  std::string separation_label(const UNIT_LIMITS& limits) const;
  bool processing_enabled() const { return !outside_conversions; }
  bool tester_options_enabled() const { return !individually; }
  bool separation_enabled() const { return !individually && adjacency; }
  // Empty when the values may be kept; else the box text (title "Invalid Entry") and the page stays.
  std::string validate(const UNIT_LIMITS& limits) const;
  // Writes the option word from scratch, the distances and the base filename.
  void save(TLK_PARAM_BLOCK& block, const UNIT_LIMITS& limits, std::string& base) const;
  void append_effective(std::string& text) const;
};

struct EXPORT_OPTIONS_PAGE {
  bool format2 = false, format4 = false, ipc356a = false;
  bool padstack_midpoint = false, padstack_round = false;
  int test_points = 1;  // 0 SPU and SPL layer points only
  bool n_numbers = false;
  bool step_and_repeat = false;
  int obrounds = 0;  // 1 outside rectangle
  bool outside_conversions = false;

  void load(const TLK_PARAM_BLOCK& block, bool outside);
  void save(TLK_PARAM_BLOCK& block) const;
  void append_effective(std::string& text) const;
};

// The sheet "Trellick Netlist": the two pages in this order, the presenter its view talks to.
struct TRELLICK_SHEET {
  static constexpr const char* CAPTION = "Trellick Netlist";
  EXTRACT_OPTIONS_PAGE extract;
  EXPORT_OPTIONS_PAGE export_page;
  UNIT_LIMITS limits;

  void load(const TLK_PARAM_BLOCK& block, const UNIT_LIMITS& unit_limits, const std::string& base,
            const std::string& title, bool outside);
  // The view calls it when the user leaves the Extract page and on OK: false after the "Invalid
  // Entry" box, and the view keeps the page open with the focus on the base filename.
  bool confirm_extract_page(platform::UI_PORT& ui) const;
  // After OK: both words from scratch, the distances, the base filename and the effective options.
  void save(TLK_PARAM_BLOCK& block, std::string& base, std::string& effective_options) const;
};

// Shows the sheet modally (a Qt dialog in the program, a script in tests); true when it ended with
// OK after confirm_extract_page accepted.
class TRELLICK_SHEET_VIEW {
 public:
  virtual ~TRELLICK_SHEET_VIEW() = default;
  virtual bool run_modal(TRELLICK_SHEET& sheet) = 0;
};

// The reason a base filename cannot be used, or empty. Creates missing folders on the way.
std::string base_filename_problem(const std::string& text);
constexpr const char* INVALID_ENTRY_CAPTION = "Invalid Entry";
std::string invalid_base_filename_text(const std::string& reason);
std::string without_extension(const std::string& path);
