/*
 * Exercises the document's commands and property texts through a real CK4170Doc, with a fake host
 * in place of the dialogs and the clipboard. Each test fills the element databases directly, where
 * the first argument of add_pad and add_trace picks the database and 1 means selected, then calls
 * the document and checks its results, the status line, the databases and what the host recorded.
 * Settings, layer attributes and databases are global, so the cases in a loop clear what they
 * added before the next one starts. Expected texts are compared literally, which ties them to the
 * default display unit and number format.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/document/document.h"
#include "app/document/document_commands.h"
#include "app/document/job_statistics.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"

namespace {

// Word of the settings block whose bit 0 the delete test uses as the switch for asking before a
// delete.
constexpr uint16_t CONFIRMATIONS = 1126;

// Answers the document from plain fields that a test sets beforehand, and records each request so
// that the test can count or compare it afterwards.
struct TEST_HOST : DOC_HOST {
  int answer = 1;
  int asked = 0;
  unsigned pick_mode = 0;
  int ask_yes_dont_ask_again(const std::string&) override {
    ++asked;
    return answer;
  }
  unsigned current_pick_mode() override { return pick_mode; }
  // The clipboard: whether a copy reaches it, the lock each copy asked for, what it offers.
  bool copy_succeeds = true;
  bool quote_open = false;
  std::vector<bool> copy_locks;
  bool offers_elements = false;
  int pastes = 0;
  bool copy_selection_to_clipboard(bool lock_to_process) override {
    // Recorded before the result is known, so a failed copy leaves its lock request here too.
    copy_locks.push_back(lock_to_process);
    return copy_succeeds;
  }
  void paste_clipboard() override { ++pastes; }
  bool clipboard_has_elements() override { return offers_elements; }
  bool quote_state_exists() override { return quote_open; }
  std::vector<std::string> quote_dialogs;  // the job path each opening of the quote dialog got
  void open_quote_dialog(const std::string& path) override { quote_dialogs.push_back(path); }
};

class DocumentCommands : public JobTest {
 protected:
  TEST_HOST host;
  std::unique_ptr<CK4170Doc> doc;

  // The hooks are installed before the document exists, so they are in place for its constructor
  // and for the rest of the test.
  void SetUp() override {
    install_document_hooks();
    doc = std::make_unique<CK4170Doc>(&host);
  }
  void TearDown() override {
    // The document goes first, while the host it points to and the global settings and databases
    // are still in place.
    doc.reset();
    settings_block.reset_defaults();
    JobTest::TearDown();
  }
  // Counts what is still selected on a layer whether or not it is visible, which lets the delete
  // test check the hidden layer.
  static uint32_t selected_on(int layer) {
    uint32_t n = 0;
    for (const SUBLAYER* s = element_dbs[1].layers[layer].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next) n += static_cast<uint32_t>(records_in(b));
    return n;
  }
};

TEST_F(DocumentCommands, DeleteAsksUnlessToldNotToAndKeepsHiddenLayersSelection) {
  // Each pass selects two pads on layer 1 and one on layer 2, which is then hidden. Yes therefore
  // deletes 2, and No returns -1 and leaves both layers as they were.
  const uint32_t ap = round_aperture(10, 1000);
  struct CASE {
    int answer;  // bit 0 Yes, bit 1 "Don't ask again"
    int deleted;
    bool still_asks;
  } cases[] = {{0, -1, true}, {1, 2, true}, {3, 2, false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.answer);
    // Switched on again for each pass, because an answer with bit 1 set clears it; answer 3 is
    // both Yes and "Don't ask again".
    settings_block.word(CONFIRMATIONS) = 1;
    add_pad(1, 1, 1, ap, 0, 0);
    add_pad(1, 1, 1, ap, 10, 0);
    add_pad(1, 2, 1, ap, 20, 0);
    layer_attrs[2].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
    // Adding pads is not the change under test, so the flag is cleared just before the delete.
    doc->SetModifiedFlag(false);
    host.answer = c.answer;
    host.asked = 0;
    EXPECT_EQ(doc->delete_selection(), c.deleted);
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(settings_block.word(CONFIRMATIONS) & 1, c.still_asks ? 1 : 0);
    EXPECT_EQ(selected_on(1), c.deleted > 0 ? 0u : 2u);
    EXPECT_EQ(selected_on(2), 1u) << "a hidden layer's selection stays";
    EXPECT_EQ(doc->IsModified(), c.deleted > 0);
    EXPECT_EQ(status_line_text, c.deleted > 0 ? "2 elements deleted" : "Aborted");
    // Pads left over would otherwise add to the next pass: after the refused delete, two are still
    // selected on layer 1.
    clear_database(true, false);
  }
}

TEST_F(DocumentCommands, DeletingNothingVisibleLeavesTheJobUnmodified) {
  add_pad(1, 4, 1, round_aperture(10, 1000), 0, 0);
  layer_attrs[4].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
  // 0 means that nothing could be deleted, as opposed to -1 for a refused confirmation.
  EXPECT_EQ(doc->delete_selection(), 0);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(status_line_text, "No elements deleted");
  EXPECT_EQ(host.asked, 0) << "the confirmation is off by default";
}

TEST_F(DocumentCommands, UpdateRulesFollowTheJobAndGreyWhatIsNotBuilt) {
  // One state object serves all the checks, so each update has to set both fields; a value left
  // from the previous command would show up as a mismatch.
  COMMAND_STATE state;
  struct CASE {
    unsigned id;
    bool enabled;
    bool checked;
  };
  // ASSERT_TRUE returns from the lambda only: an unhandled command ends this list of cases, but
  // the test goes on.
  auto check = [&](std::initializer_list<CASE> cases) {
    for (const CASE& c : cases) {
      SCOPED_TRACE(c.id);
      ASSERT_TRUE(doc->on_update_command(c.id, state));
      EXPECT_EQ(state.enabled, c.enabled);
      EXPECT_EQ(state.checked, c.checked);
    }
  };
  // With no elements, no components text and no clipboard contents, only the confirmation switch
  // and the quote command are enabled.
  check({{doc_cmd::DELETE_SELECTION, false, false},
         {doc_cmd::SAVE_BY_BOARD_LAYER, false, false},
         {doc_cmd::COMPONENTS_TEXT, false, false},
         {doc_cmd::CONFIRM_DELETE, true, false},
         {doc_cmd::EDIT_COPY, false, false},
         {doc_cmd::QUOTE_DFM, true, false},
         {32773, false, false}});
  // A switch that is off still shows its check box.
  for (unsigned id : {doc_cmd::CONFIRM_DELETE, doc_cmd::CONFIRM_DRAG_LAYERS}) {
    COMMAND_STATE off;
    ASSERT_TRUE(doc->on_update_command(id, off));
    EXPECT_TRUE(off.checkable && !off.checked) << id;
  }
  // One selected pad, a components text and an active pick mode change the answers below. The
  // command toggles the confirmation from off to on, and PICK_MOVE is checked because the host
  // reports it as the current mode, although it stays disabled.
  add_pad(1, 1, 1, round_aperture(10, 1000), 0, 0);
  doc->m_componentsText = "R1 10k";
  host.pick_mode = doc_cmd::PICK_MOVE;
  ASSERT_TRUE(doc->on_command(doc_cmd::CONFIRM_DELETE));
  check({{doc_cmd::DELETE_SELECTION, true, false},
         {doc_cmd::SAVE_BY_BOARD_LAYER, true, false},
         {doc_cmd::COMPONENTS_TEXT, true, false},
         {doc_cmd::CONFIRM_DELETE, true, true},
         {doc_cmd::PICK_MOVE, false, true},
         {doc_cmd::PICK_ROTATE, false, false},
         {doc_cmd::EDIT_COPY, true, false},
         {doc_cmd::EDIT_CUT, true, false},
         {doc_cmd::EDIT_PASTE, false, false}});
  // Paste follows the host's clipboard and not the selection, so this field alone enables it.
  host.offers_elements = true;
  check({{doc_cmd::EDIT_PASTE, true, false}});
  // An id the document does not know must return false from both calls, so that the caller can
  // tell it was not handled.
  EXPECT_FALSE(doc->on_update_command(1, state)) << "not the document's";
  EXPECT_FALSE(doc->on_command(1));
  ASSERT_TRUE(doc->on_command(doc_cmd::QUOTE_DFM));
  EXPECT_EQ(host.quote_dialogs, std::vector<std::string>{""}) << "Zorvik DFM... opens the console without a job";
}

TEST_F(DocumentCommands, CutDeletesOnlyWhatReachedTheClipboard) {
  const uint32_t ap = round_aperture(10, 1000);
  struct CASE {
    bool copied;
    bool quote_open;  // a job under quote may be pasted only into this process
    uint32_t left_selected;
  } cases[] = {{false, false, 1}, {true, false, 0}, {true, true, 0}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.copied << c.quote_open);
    add_pad(1, 1, 1, ap, 0, 0);
    host.copy_succeeds = c.copied;
    host.quote_open = c.quote_open;
    host.copy_locks.clear();
    ASSERT_TRUE(doc->on_command(doc_cmd::EDIT_CUT));
    // Exactly one copy is made per cut, and its lock equals the quote state, even when the copy
    // fails.
    EXPECT_EQ(host.copy_locks, std::vector<bool>{c.quote_open});
    // A failed copy leaves the pad selected, since deleting it would lose the only instance.
    EXPECT_EQ(selected_on(1), c.left_selected);
    clear_database(true, false);
  }
  // The host offers no elements here, yet the command still reaches it: running a command does not
  // depend on its enabled state.
  ASSERT_TRUE(doc->on_command(doc_cmd::EDIT_PASTE));
  EXPECT_EQ(host.pastes, 1);
}

// A small job: pads and traces on layer 1, an arc on layer 2, one selected flash on layer 3.
void build_small_job() {
  // Sizes and positions are in millionths of an inch: 10000 prints as 0.01. The returned value
  // identifies the aperture and is what the add functions take, not the D code number.
  const uint32_t d10 = round_aperture(10, 10000);
  const uint32_t d11 = round_aperture(11, 5000);
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 1, 1, d10, 100000, 0);
  add_trace(0, 1, 1, d11, 0, 0, 100000, 0);
  // add_arc_record names no bucket, so the bucket it is to fill has to be selected by this call
  // first.
  find_or_create_bucket({0, 2, 1}, EL_ARC, d11);
  ARC_WORDS arc;
  arc.x1 = -50000, arc.y1 = 0, arc.x2 = 0, arc.y2 = 50000, arc.cx = 50000, arc.cy = 0, arc.radius = 50000;
  arc.quadrants = 8;
  add_arc_record(arc);
  add_pad(1, 3, 1, d10, 200000, 100000);
  layer_attrs[3].cfg.bnum = 2;
}

// The 448 bytes add up as follows: layer 1 has 20 + 16, pads 36 + 40 and a trace 36 + 28, which is
// 176; layer 2 has 20 + 16 + 36 + 44 = 116; layer 3 has 20 + 16 + 36 + 20 = 92; two D codes add
// 64. Layer 1 is 0.11 wide because its pads, 0.01 across, are centred at 0 and 0.1.
TEST_F(DocumentCommands, JobPropertiesText) {
  build_small_job();
  doc->SetPathName("/jobs/small.bin", false);
  // Storage: buckets of 36 bytes with their records (pads 20, traces 28, arcs 44), 16 for each level,
  // 20 for each layer, and 32 for each D code.
  EXPECT_EQ(doc->job_properties_text(),
            "2 traces (1 arcs), 0 polygons, 3 pads in 3 layers\n"
            "Size: 0.21 by 0.11\n"
            "\n"
            "Layer 1:\n"
            "    1 traces (0 arcs), 0 polygons, 2 pads\n"
            "    size: 0.11 by 0.01\n"
            "    extents: -0.005, -0.005 to 0.105, 0.005 inch\n"
            "    Positive, Paint\n"
            "    polarity changes: 0\n"
            "\n"
            "Internal database uses 448 bytes\n"
            "\n"
            "/jobs/small.bin");
  ASSERT_TRUE(doc->on_command(doc_cmd::JOB_PROPERTIES));
  ASSERT_TRUE(doc->on_command(doc_cmd::SELECTION_PROPERTIES));
  const auto& boxes = platform::headless_ui().boxes();
  // Each command opens one message box, in the order the commands were given.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Job properties");
  EXPECT_EQ(boxes[0].text, doc->job_properties_text());
  EXPECT_EQ(boxes[1].caption, "Selection Properties");
}

TEST_F(DocumentCommands, SelectionPropertiesTexts) {
  // Only the flash on layer 3 is selected, so the text describes a single element: its centre is
  // 0.2, 0.1, and its limits lie 0.005 to either side.
  build_small_job();
  EXPECT_EQ(doc->selection_properties_text(),
            "Selection contains one element\n"
            "\n"
            "Layer: 3 Board layer: 2\n"
            "D Code: 10   ( C 0.01 )\n"
            "Net: ?\n"
            "\n"
            "**Pad**\n"
            "Center: 0.2 0.1\n"
            "\n"
            "Limits: 0.195, 0.095 to 0.205, 0.105 inch\n"
            "Size: 0.01 by 0.01");

  // A single polygon has no D code line.
  clear_database(true, false);
  find_or_create_bucket({1, 3, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* square = box_group(0, 0, 40000, 40000);
  add_polygon_record(square);
  const std::string polygon = doc->selection_properties_text();
  EXPECT_EQ(polygon.find("D Code"), std::string::npos) << polygon;
  // rfind with position 0 matches at the start only, so this checks the beginning of the text and
  // leaves the rest open.
  EXPECT_EQ(polygon.rfind("Selection contains one element\n\nLayer: 3 Board layer: ", 0), 0u) << polygon;

  // Part of the selection on a hidden layer: the visible part, with the sum of the trace lengths.
  const uint32_t d11 = round_aperture(11, 5000);
  // The traces are 30000 and 40000 long, giving the sum 0.07. They lie on layers 4 and 5, so the
  // layer reads as several while the D code stays common.
  add_trace(1, 4, 1, d11, 0, 0, 0, 30000);
  add_trace(1, 5, 1, d11, 0, 0, 40000, 0);
  // Hiding layer 3 takes the polygon out of the counts and the limits: its top edge at 0.04 would
  // otherwise exceed the expected 0.0325, which is the trace end plus half the aperture.
  layer_attrs[3].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
  EXPECT_EQ(doc->selection_properties_text(),
            "Visible part of selection contains 2 elements\n"
            "2 traces (0 arcs), 0 polygons, 0 pads\n"
            "\n"
            "Layer: <Several>\n"
            "D Code: 11   ( C 0.005 )\n"
            "Net: ?\n"
            "\n"
            "Limits: -0.0025, -0.0025 to 0.0425, 0.0325 inch\n"
            "Size: 0.045 by 0.035\n"
            "Sum of all trace lengths: 0.07 inch");
}

TEST_F(DocumentCommands, SelectionPropertiesOfAStepAndRepeatBlock) {
  const uint32_t d10 = round_aperture(10, 10000);
  // While an entry is on this stack, added elements go into a repeated block of 3 by 2 copies;
  // clearing it ends the block.
  insert_sr_stack.push({3, 2, 200000, 150000, 5});
  add_pad(1, 1, 1, d10, 0, 0);
  insert_sr_stack.clear();
  const std::string text = doc->selection_properties_text();
  // One stored pad is reported as 3 x 2 = 6, both as elements and as pads.
  EXPECT_EQ(text.rfind("Selection contains 6 elements\n0 traces (0 arcs), 0 polygons, 6 pads\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n\nStep and Repeat: 3 X 2. Step: X=0.2 Y=0.15 inch"), std::string::npos) << text;
  EXPECT_EQ(text.find("**Pad**"), std::string::npos) << "six copies are not a single element";
}

}  // namespace
