// Selecting elements moves them to the other element table; it changes nothing they are. Every
// analysis command of the automation link and the design-rules check answer on a real board the
// same with its elements selected (all of them, or every other one) as with none selected. A
// cancel while a command unites a layer's copper stops the command with the cancel status.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/drc_run.h"
#include "analysis/element_records.h"
#include "analysis/tests/command_answer.h"
#include "edit/edit_engine.h"
#include "formats/import_dispatcher.h"
#include "model/commit.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/walks.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "platform/pellworth/vector_drc.h"
#include "utility/messages.h"
#include "utility/progress.h"
#include "utility/temp_files.h"

namespace {

constexpr int TOP = 1, BOTTOM = 2, OUTLINE = 3, DRILL = 4;

enum SELECTION { NONE, ALL, EVERY_OTHER };
const char* const SELECTION_NAMES[] = {"nothing selected", "everything selected", "every other element selected"};

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An answer with its lines in sorted order and each line's fields in sorted order. Lists come in
// the order the elements are stored, and so does which end of a pair comes first: selecting part
// of a layer and deselecting it again stores the elements in another order.
std::string canonical(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) {
      const size_t at = field.find_first_not_of(' ');
      fields.push_back(at == std::string::npos ? std::string() : field.substr(at));
    }
    std::sort(fields.begin(), fields.end());
    std::string joined;
    for (const std::string& f : fields) joined += f + ",";
    lines.push_back(joined);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

class RealBoard : public JobTest {
 protected:
  void SetUp() override {
    install_pellworth_port(pellworth_vector_port());
    const std::string data = std::string(FORMATS_TEST_DATA);
    const struct {
      std::string path;
      int layer;
      uint8_t type;
    } files[] = {{data + "/gerber-format-examples/haskell-badge-copper-top.gbr", TOP, 5},
                 {data + "/gerber-format-examples/haskell-badge-copper-bottom.gbr", BOTTOM, 6},
                 {data + "/gerber-format-examples/haskell-badge-outline.gbr", OUTLINE, 34},
                 {data + "/nc_boards/holes.plated.cnc", DRILL, 2}};
    for (const auto& f : files) {
      ASSERT_TRUE(import_listed_file(f.path.c_str(), f.layer)) << f.path;
      layer_attrs[f.layer].cfg.type = f.type;
      layer_attrs[f.layer].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
    }
    folder_ = make_temp_folder("selectionanswers");
    link_.temp_folder = folder_ + "/";
    link_.error_limit = 100000;
  }
  void TearDown() override {
    delete_temp_folder(folder_.c_str());
    install_pellworth_port(PELLWORTH_PORT{});
    settings_block.reset_defaults();
    for (int layer = 1; layer <= DRILL; ++layer) reset_layer_attr(layer);
    nc_tool_table.reset();
    drc_violations = DRC_VIOLATION_ARRAY{};
    drc_from_vector_check = false;
    platform::headless_ui().reset();
    JobTest::TearDown();
  }

  // The selection made afresh, and the polygon cache emptied: each answer is worked out from the
  // job as it stands.
  static void select(SELECTION selection) {
    select_all_elements(false);
    if (selection == ALL) select_all_elements(true);
    if (selection == EVERY_OTHER) {
      CListE<DBP> some;
      for (int layer = 1; layer <= DRILL; ++layer) {
        bool take = false;
        for (uint8_t type = EL_PAD; type <= EL_PATH; ++type)
          for (const DBP& ref : layer_records(UNSELECTED_DATABASE, layer, type))
            if ((take = !take)) some.AddTail(ref);
      }
      ASSERT_GT(select_referenced_list(some, false), 100);
    }
    clear_layer_poly_cache();
  }

  // Every element's layer, type, inner point and net word, sorted: what a netlist extraction gave.
  static std::string net_listing() {
    std::vector<std::string> lines;
    walk_layer_set_elements(
        3, LAYER_SET(true), nullptr,
        [](void* arg) {
          lPOINT p;
          dbp_inner_point(current_element, p);
          const int32_t* net = current_record_net();
          static_cast<std::vector<std::string>*>(arg)->push_back(
              std::to_string(current_element.bucket->layer()) + " " + std::to_string(current_element.bucket->type) +
              " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(net ? *net : 0));
          return true;
        },
        &lines, true);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  // Every gap rule at 4.8 mil, every check on, no error limit.
  static void drc_rules() {
    const uint32_t options = DRC_UNTERMINATED | DRC_TRACE_TRACE | DRC_TRACE_PAD | DRC_PAD_PAD | DRC_CENTERLINE |
                             DRC_PAD_CONTACT | DRC_ANNULAR_RING | DRC_INTERSECTIONS | DRC_OUTLINE;
    settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS) = int32_t(options);
    settings_block.word(SB_DRC_RULES + 4 * DRC_W_MAX_ERRORS) = 0;
    for (int word : {DRC_W_TRACE_TRACE, DRC_W_TRACE_PAD, DRC_W_PAD_PAD})
      settings_block.word(uint16_t(SB_DRC_RULES + 4 * word)) = 4800;
  }

  static std::string drc_answer() {
    std::ostringstream out;
    if (!run_design_rules_check(1)) return "not performed: " + status_line_text;
    for (const CDRCViolation& v : drc_violations.records)
      out << v.code << ", " << v.board_layer << ", " << v.distance << ", " << v.x1 << ", " << v.y1 << ", " << v.x2
          << ", " << v.y2 << "\n";
    return out.str();
  }

  std::string folder_;
  QUOTE_DATA link_;

 public:
  // The user's cancel, pressed once a preparation has started uniting a layer's copper (its label
  // says "Layer N: ") and the merge has looked for a cancel a few times. Every poll looks while it
  // is installed, so that the cancel lands at the same place each run.
  class CANCEL_IN_MERGE final : public platform::HEADLESS_CANCEL {
   public:
    CANCEL_IN_MERGE() : previous_port_(platform::set_cancel_port(this)) { cancel_poll_interval = 0; }
    ~CANCEL_IN_MERGE() override {
      platform::set_cancel_port(previous_port_);
      cancel_poll_interval = saved_interval_;
    }
    CANCEL_IN_MERGE(const CANCEL_IN_MERGE&) = delete;
    CANCEL_IN_MERGE& operator=(const CANCEL_IN_MERGE&) = delete;
    bool escape_pressed() override {
      const bool merging = current_progress_reporter && current_progress_reporter->label.rfind("Layer ", 0) == 0;
      if (!merging || pressed) return false;
      pressed = ++polls_in_merge == 10;
      return pressed;
    }
    int polls_in_merge = 0;
    bool pressed = false;

   private:
    const int saved_interval_ = cancel_poll_interval;
    platform::CANCEL_PORT* previous_port_;
  };
};

}  // namespace

// The selection's fixture: the board's own.
using SelectionAnswers = RealBoard;

TEST_F(SelectionAnswers, EveryAnalysisAndTheDrcAnswerAsWithNothingSelected) {
  // A pad on the first pad of the top copper, and one in the open.
  const std::vector<DBP> top_pads = layer_records(UNSELECTED_DATABASE, TOP, EL_PAD);
  ASSERT_FALSE(top_pads.empty());
  const auto* first_pad = static_cast<const PAD_REC*>(top_pads.front().record);
  std::ofstream(folder_ + "/pads.txt") << "Pad, No, 0.024, X" << first_pad->x / 1e6 << ", Y" << first_pad->y / 1e6
                                       << "\nPad, No, 0.010, X0.2, Y0.03\n";
  drc_rules();

  // Each command with what it must find on the board with nothing selected (an empty answer would
  // pass for one that sees no copper).
  const struct ROW {
    std::string line;
    bool answers_something;
  } rows[] = {
      {"MinimumSpacing, 0.004, 0.008, 1-2", true},
      {"GetMinimumSpacing, 1-2", true},
      {"MinimumTraceWidth, 0.009, 0.011, 1-2", true},
      {"GetMinimumTraceWidth, 0.02, 1-2", true},
      {"MinimumDrillRegions, 4, 0.05, 0.05, 1-2", true},
      {"GetMinimumDrillRegions, 4, 1-2", true},
      {"HoleSpacing, 4, 1, 0.2", true},
      {"IntersectingHoles, 4", false},
      {"GetHoleSpacing, 4", true},
      {"OutlineIsUnbrokenPath, 3", true},
      {"MinimumEdgeClearance, 3, 0.1, 1-2", true},
      {"GetMinimumEdgeClearance, 3, 1-2", true},
      {"GetDimensions, 0, Visible, Aperture, Yes", true},
      {"GetDimensions, 1, All, Centerline, No", true},
      {"GetElementCounts, No, No, 1-4", true},
      {"GetDrillInfo, 4", true},
      {"GetRoutInfo, 0", false},
      {"GetRoutPathStats, 1-4", false},
      {"OnlyNCTools, 1", true},
      {"DrawingWithUnsuportedAperture", false},
      {"ValidateSwollenPads, 1, 0.002, pads.txt", true},
      {"ExportGeometryFile, board.geo, 1-4", true},
      {"ExtractNetlist, False", true},
      {"DRC", true},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.line);
    std::string answers[3];
    for (SELECTION selection : {NONE, ALL, EVERY_OTHER}) {
      select(selection);
      if (row.line == "DRC") {
        answers[selection] = drc_answer();
        continue;
      }
      const COMMAND_ANSWER a = send_command(link_, row.line);
      answers[selection] = std::to_string(a.status) + "\n" + a.text;
      if (row.line.rfind("ExportGeometryFile", 0) == 0) answers[selection] += read_bytes(folder_ + "/board.geo");
      if (row.line.rfind("ExtractNetlist", 0) == 0) answers[selection] += net_listing();
    }
    EXPECT_TRUE(answers[NONE].rfind("0\n", 0) == 0 || row.line == "DRC") << answers[NONE];
    EXPECT_EQ(answers[NONE].size() > 2, row.answers_something) << answers[NONE];
    EXPECT_EQ(answers[ALL], answers[NONE]) << SELECTION_NAMES[ALL];
    EXPECT_EQ(canonical(answers[EVERY_OTHER]), canonical(answers[NONE])) << SELECTION_NAMES[EVERY_OTHER];
  }
}

using CancelInTheMerge = RealBoard;

// Each command stops where the cancel is pressed: nothing is answered, no prepared layer is kept, and
// the next command runs to its end.
TEST_F(CancelInTheMerge, StopsTheCommandWithTheCancelStatus) {
  for (const char* line : {"GetMinimumSpacing, 1", "MinimumEdgeClearance, 3, 0.1, 1-2",
                           "GetMinimumEdgeClearance, 3, 1-2", "MinimumSpacing, 0.004, 0.008, 1-2"}) {
    SCOPED_TRACE(line);
    clear_layer_poly_cache();
    COMMAND_ANSWER stopped;
    {
      const CANCEL_IN_MERGE cancel;
      stopped = send_command(link_, line);
      EXPECT_TRUE(cancel.pressed) << cancel.polls_in_merge;
    }
    EXPECT_EQ(stopped.status, 7);
    EXPECT_EQ(stopped.text, "");
    EXPECT_TRUE(layer_poly_cache_empty());
    const COMMAND_ANSWER again = send_command(link_, line);
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.text, "");
  }
}

// The design-rules check ends as a check not performed, and runs to its end the next time.
TEST_F(CancelInTheMerge, EndsTheDesignRulesCheckAsNotPerformed) {
  drc_rules();
  {
    const CANCEL_IN_MERGE cancel;
    EXPECT_FALSE(run_design_rules_check(1));
    EXPECT_TRUE(cancel.pressed);
    ASSERT_FALSE(platform::headless_ui().boxes().empty());
    EXPECT_EQ(platform::headless_ui().boxes().back().text, "DRC: Aborted");
  }
  EXPECT_TRUE(run_design_rules_check(1)) << status_line_text;
  EXPECT_GT(drc_violations.records.size(), 10u);
}
