// The design-rules check's windows: the set-up sheet's OK stores what it shows, the review steps
// through the shown violations, moves the crosshair and has the view draw them, the Error Types sheet
// sets the kind mask and the colours.

#include "dialogs/drc_dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "analysis/drc_run.h"
#include "dialogs/ins_loc_dlg.h"
#include "dialogs/layer_color_dialog.h"
#include "dialogs/tool_pages.h"
#include "formats/report_file.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "utility/testing/test_files.h"
#include "view/drc_overlay.h"
#include "view/overlays.h"
#include "view/point_navigation.h"
#include "view/transform.h"

namespace {

// A 1001 x 801 view centred on the origin, so the violations of the tests lie on screen.
class DrcDialogs : public JobTest {
 protected:
  void SetUp() override {
    // The arguments are the last pixel column and row, so columns 0 to 1000 and rows 0 to 800 make
    // the 1001 x 801 view.
    set_screen_size(1000, 800);
    view_window.update_pixel_scale();
    view_window.set_centre(0, 0);
  }
  // The violations, the kind mask, the hooks and the layer attributes are globals that outlive a
  // test. The mask goes back to 0xFFFF, all sixteen bits set, so the next test starts with no kind
  // hidden.
  void TearDown() override {
    reset_view_transform();
    settings_block.reset_defaults();
    drc_violations = DRC_VIOLATION_ARRAY{};
    drc_kind_mask = 0xFFFF;
    overlay_hooks::reset();
    for (int layer = 1; layer <= 2; ++layer) reset_layer_attr(layer);
    JobTest::TearDown();
  }
};

// The second point lies 4000 units above the first, which agrees with the distance field: at(1,
// 1000, 2000) runs from (1000, 2000) to (1000, 6000).
CDRCViolation at(int code, int32_t x, int32_t y) {
  CDRCViolation v;
  v.code = code, v.board_layer = 1, v.distance = 4000, v.x1 = x, v.y1 = y, v.x2 = x, v.y2 = y + 4000;
  return v;
}

// Takes the last point given to the move_crosshair hook. It stands at namespace scope because the
// lambdas installed as that hook capture nothing.
lPOINT moved_to{0, 0};

}  // namespace

TEST_F(DrcDialogs, SetupSheetStoresRulesOptionsAndMarks) {
  // One trace on layer 1 and one on layer 2 give the source list its two rows.
  add_trace(0, 1, 1, round_aperture(10, 1000), 0, 0, 1000, 0);
  add_trace(0, 2, 1, round_aperture(10, 1000), 0, 0, 1000, 0);
  CDRCSetupSheet sheet(nullptr, false);
  // The layers page is the tool layers page in its check mode: sources only, all chosen at first.
  ASSERT_EQ(sheet.layers_page->mode, 5);
  EXPECT_EQ(sheet.layers_page->destination_combo, nullptr);
  EXPECT_EQ(sheet.layers_page->source_label->text(), "&Layers To Check:");
  ASSERT_EQ(sheet.layers_page->source_list->count(), 2);
  EXPECT_EQ(sheet.layers_page->chosen_layers().count(), 2);
  // Row 0 is layer 1. Taking it out of the choice is what leaves layer 1 unmarked and layer 2
  // marked after the accepted OK below.
  sheet.layers_page->source_list->item(0)->setSelected(false);
  // Leaves trace to trace as the one rule switched on. The histogram bit expected in the options
  // word further down comes from a control that the test does not touch.
  for (auto& [bit, check] : sheet.rule_checks) check->setChecked(bit == DRC_TRACE_TRACE);
  // This text is valid and would store 4000, at 1000000 units to the inch. The bad error limit on
  // the next line must hold it back too, so the fields have to be checked before the first one is
  // stored.
  sheet.rule_edits[0].second->setText("0.004");
  sheet.max_errors->setText("-1");
  sheet.accept();
  // Rejected is 0, which is also the result of a QDialog that has not finished, so this shows that
  // accept() returned without closing the sheet.
  EXPECT_EQ(sheet.result(), QDialog::Rejected) << "a refused field keeps the sheet open";
  EXPECT_EQ(settings_block.word(SB_DRC_RULES), 5000);
  sheet.max_errors->setText("20");
  sheet.accept();
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(settings_block.word(SB_DRC_RULES), 4000);
  // The rules block is a run of 32-bit words addressed by byte offset, so word n lies 4 * n bytes
  // past SB_DRC_RULES.
  EXPECT_EQ(settings_block.word(SB_DRC_RULES + 4 * DRC_W_MAX_ERRORS), 20);
  EXPECT_EQ(uint32_t(settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS)), DRC_TRACE_TRACE | DRC_SHOW_HISTOGRAM);
  EXPECT_FALSE(is_marked(1));
  EXPECT_TRUE(is_marked(2));
  EXPECT_TRUE(finish_drc_setup(false));
  EXPECT_EQ(layer_attrs[2].name, "layer2");
}

// With the unit box on mm, an inch job opens: the rules keep their size, 0.005 inch, and do not show
// the metric units read as inch units (0.0127).
TEST_F(DrcDialogs, RulesKeepTheirSizeWhenAJobOfTheOtherUnitOpens) {
  TEST_FOLDER folder;
  add_trace(0, 1, 1, round_aperture(10, 1000), 0, 0, 1000, 0);
  const std::string job = folder / "inch.bin";
  ASSERT_TRUE(save_job_file(job, 12, SAVE_NETS, LAYER_SET(true), 1));
  clear_database(true, false);
  set_units(UNIT_MM, true);
  // The sheet fills its fields when it is constructed, so a new temporary is built for each
  // reading. 0.005 inch times 25.4 gives 0.127 mm.
  EXPECT_EQ(CDRCSetupSheet(nullptr, false).rule_edits[0].second->text(), "0.127");
  clear_database(true, false);
  ASSERT_TRUE(load_job_file(job, true));
  ASSERT_EQ(display_unit, UNIT_INCH);
  // At 100000 units to the mm, 0.127 mm is 12700 units. Read at 1000000 units to the inch, that
  // would show as 0.0127, so the rule values have to change over together with the display unit.
  EXPECT_EQ(CDRCSetupSheet(nullptr, false).rule_edits[0].second->text(), "0.005");
  EXPECT_EQ(settings_block.word(SB_DRC_RULES), 5000);
}

// The Options page's Browse... runs the report browser into the name field, and OK gives the name to
// the report services; a field the sheet refuses shows its message with its page in front and
// stores nothing.
TEST_F(DrcDialogs, ReportNameBrowseAndRefusedFieldsWithTheirMessages) {
  // Set before the sheet exists, because the name field takes its text in the constructor.
  set_report_name("old.txt");
  CDRCSetupSheet sheet(nullptr, false);
  EXPECT_EQ(sheet.report_name->text(), "old.txt");
  ASSERT_NE(sheet.report_browse, nullptr);
  EXPECT_EQ(sheet.report_browse->text(), "&Browse...");
  // The headless file dialog answers from this queue, so the reply must be waiting before the
  // button is clicked.
  platform::headless_dialogs().queue_files({"/jobs/drc.txt"});
  sheet.report_browse->click();
  EXPECT_EQ(sheet.report_name->text(), "/jobs/drc.txt");
  ASSERT_EQ(platform::headless_dialogs().file_requests().size(), 1u);
  EXPECT_EQ(platform::headless_dialogs().file_requests()[0].title, "Report File");
  // The browser starts from the text that was in the field before the click replaced it.
  EXPECT_EQ(platform::headless_dialogs().file_requests()[0].start, "old.txt");

  // The messages stop before the upper limit, so its digits are not checked. Text that does not
  // read as a plain number appears trimmed and in quotes, as " abc " becomes 'abc', while a number
  // out of range such as -1 appears bare.
  struct CASE {
    QLineEdit* field;
    const char* typed;
    const char* message;  // how the box's text begins
  } cases[] = {
      {sheet.rule_edits[0].second, "-1", "-1 is not a valid dimension.\nEnter a value between 0 and "},
      {sheet.rule_edits[3].second, "2000000", "2000000 is not a valid dimension.\nEnter a value between 0 and "},
      {sheet.rule_edits[1].second, " abc ", "'abc' is not a valid dimension.\nEnter a value between 0 and "},
      {sheet.rule_edits[2].second, "5 furlongs",
       "'5 furlongs' is not a valid dimension.\nEnter a value between 0 and "},
      {sheet.max_errors, "100001", "Please enter an integer between 0 and 100000."},
      {sheet.max_errors, "12x", "Please enter an integer between 0 and 100000."},
  };
  const int rules_page = 1, options_page = 2;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.typed);
    // The good text is put back at the end of the round, so that the sheet holds one bad field at
    // a time and the message can come from no other.
    const QString kept = c.field->text();
    c.field->setText(c.typed);
    // Page 0 holds none of the fields in the table, so the index checked after accept() shows that
    // the sheet itself turned to the page of the refused field.
    sheet.tabs->setCurrentIndex(0);
    platform::headless_ui().reset();
    sheet.accept();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    // rfind with position 0 can match at the very start alone, which makes this a test for a
    // prefix.
    EXPECT_EQ(platform::headless_ui().boxes()[0].text.rfind(c.message, 0), 0u)
        << platform::headless_ui().boxes()[0].text;
    EXPECT_EQ(sheet.tabs->currentIndex(), c.field == sheet.max_errors ? options_page : rules_page);
    EXPECT_EQ(settings_block.word(SB_DRC_RULES), 5000) << "nothing stored";
    c.field->setText(kept);
  }
  // With every field restored the same sheet now passes, which shows that the earlier refusals
  // left nothing behind that blocks OK.
  sheet.accept();
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(preset_report_name(), "/jobs/drc.txt");
  // The report name and the headless queues are shared by the whole process, so the test puts them
  // back itself.
  set_report_name(nullptr);
  platform::headless_dialogs().reset();
  platform::headless_ui().reset();
}

TEST_F(DrcDialogs, ReviewStepsThroughShownViolations) {
  overlay_hooks::move_crosshair = [](int32_t x, int32_t y) { moved_to = {x, y}; };
  // Codes 1, 13 and 14 belong to three different kinds. 13 is the outline violation, counted in
  // row 4 of the Error Types sheet.
  drc_violations.records = {at(1, 1000, 2000), at(13, 5000, 6000), at(14, 9000, 9000)};
  CDRCErrorsDisplay review(nullptr);
  review.first->click();
  EXPECT_EQ(review.windowTitle().toStdString(), "DRC Error: #1/3");
  EXPECT_FALSE(review.previous->isEnabled());
  review.next->click();
  EXPECT_EQ(review.windowTitle().toStdString(), "DRC Error: #2/3");
  // The crosshair goes to the violation's first point, not to the middle of its two points, which
  // would be (5000, 8000).
  EXPECT_EQ(moved_to, (lPOINT{5000, 6000}));
  EXPECT_EQ(review.status->text().toStdString().rfind("Outline violation, board layer 1 (", 0), 0u);
  EXPECT_TRUE(review.previous->isEnabled());

  // The Error Types sheet: switching off the outline kind leaves two shown.
  CDRCErrorTypesSheet types(&review);
  EXPECT_EQ(types.windowTitle().toStdString(), "3 DRC Violations");
  EXPECT_EQ(types.kind_counts[4]->text().toStdString(), "1");
  types.kind_checks[4]->setChecked(false);
  types.accept();
  // A set bit shows its kind. Clearing bit 4 turns 0xFFFF into 0xFFEF.
  EXPECT_EQ(drc_kind_mask, 0xFFFF & ~(1u << 4));
  // The position and the total in the caption count shown violations alone, so after the hidden
  // outline error the record with code 14 becomes #2/2.
  review.first->click();
  review.next->click();
  EXPECT_EQ(review.windowTitle().toStdString(), "DRC Error: #2/2");
  EXPECT_EQ(moved_to, (lPOINT{9000, 9000}));
  EXPECT_FALSE(review.next->isEnabled());

  // A violation off screen: the view goes to it.
  const int32_t far = 500000000;
  // Added straight to the records, so the review hears nothing of it and its Next button stays
  // disabled from the step before. Qt ignores click() on a disabled button, which is why
  // navigate() is called directly below.
  drc_violations.records.push_back(at(14, far, far));
  // Cleared so that a value still at zero proves the hook was not called: for a point off screen
  // the view and its own crosshair are moved instead.
  moved_to = {0, 0};
  review.navigate(DRC_NAV::NEXT);
  EXPECT_EQ(moved_to, (lPOINT{0, 0}));
  EXPECT_EQ(view_window.crosshair_x, far);
  EXPECT_TRUE(point_on_screen({far, far})) << "the view follows the review";

  // The records are still there, but no kind is shown, and the review must treat that like an
  // empty list.
  drc_kind_mask = 0;
  review.first->click();
  EXPECT_EQ(review.status->text().toStdString(), "No errors");
}

namespace {

int view_invalidations = 0;
std::vector<int> posted_commands;
COLORREF picked_colour = 0;
bool colour_dialog_ok = true;
int colour_dialog_opened_on = -1;

// Stands in for the colour dialog. On cancel it returns before writing to chosen, so a caller must
// not read that value after false. The starting colour is noted so that a test can check it.
bool fake_colour_picker(COLORREF initial, const COLORREF[16], COLORREF& chosen) {
  colour_dialog_opened_on = int(initial);
  if (!colour_dialog_ok) return false;
  chosen = picked_colour;
  return true;
}

// The review installed as the program installs it, the view's redraws counted.
class DrcReview : public DrcDialogs {
 protected:
  void SetUp() override {
    DrcDialogs::SetUp();
    install_drc_review_window(nullptr);
    navigation_hooks::invalidate_view = [] { ++view_invalidations; };
    overlay_hooks::move_crosshair = [](int32_t x, int32_t y) { moved_to = {x, y}; };
    view_invalidations = 0;
  }
  // The order matters: the review is closed through its hook before reset_all() takes the hooks
  // away. Its deletion is a posted event, and as no event loop runs here it has to be delivered by
  // hand before the state it uses is reset.
  void TearDown() override {
    drc_review_hooks::close_review();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drc_review_hooks::reset_all();
    drc_overlay_hooks::reset();
    navigation_hooks::reset();
    nav_state = NAV_STATE{};
    CLayerColor::colour_picker = saved_picker_;
    DrcDialogs::TearDown();
  }
  // Collects through the same hook as the view, into a new list, so it must be called again after
  // each step to see the change.
  static DRC_MARK_LIST marks() {
    DRC_MARK_LIST list;
    drc_overlay_hooks::collect_marks(list);
    return list;
  }
  // Initialised when the fixture is constructed, before a test body can install its fake, so it
  // holds the real picker for TearDown.
  CLayerColor::COLOUR_PICKER saved_picker_ = CLayerColor::colour_picker;
};

}  // namespace

TEST_F(DrcReview, OpenReviewDrawsTheShownViolationsAndTheCurrentFollowsTheWindow) {
  layer_attrs[1].cfg.state |= LAYER_VISIBLE, layer_attrs[1].cfg.bnum = 1;
  // The ring carries a second pair of points with four different values, so that a mix-up in
  // copying them to the mark would show.
  CDRCViolation ring = at(9, 5000, 6000);
  ring.has_second = 1, ring.x3 = 1, ring.y3 = 2, ring.x4 = 3, ring.y4 = 4;
  drc_violations.records = {at(1, 1000, 2000), ring, at(14, 9000, 9000)};
  EXPECT_EQ(nav_state.mode, NAV_NONE) << "the view draws no violations before the review opens";

  show_drc_errors();
  CDRCErrorsDisplay* review = drc_review_window();
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(nav_state.mode, NAV_DRC_VIOLATIONS) << "the view draws the violations while the review is open";
  EXPECT_EQ(review->windowTitle().toStdString(), "DRC Error: #1/3");
  DRC_MARK_LIST list = marks();
  ASSERT_EQ(list.marks.size(), 3u);
  EXPECT_EQ(list.current, 0);
  EXPECT_EQ(list.marks[0].first, (POINT_PAIR{1000, 2000, 1000, 6000}));
  EXPECT_EQ(list.marks[0].colour, drc_colour(0));
  EXPECT_EQ(list.marks[1].colour, drc_colour(4)) << "annular rings take colour 4";
  EXPECT_TRUE(list.marks[1].ring);
  EXPECT_TRUE(list.marks[1].has_second);
  EXPECT_EQ(list.marks[1].second, (POINT_PAIR{1, 2, 3, 4}));
  EXPECT_EQ(list.marks[2].colour, drc_colour(7)) << "pad to pad contact";
  EXPECT_FALSE(list.x_marker_for_all);

  // Compared with greater-than below, so a step may cause more than one redraw.
  const int before = view_invalidations;
  review->next->click();
  EXPECT_EQ(marks().current, 1);
  EXPECT_GT(view_invalidations, before) << "the marks are redrawn when the review moves";
  review->x_marker->click();
  EXPECT_TRUE(marks().x_marker_for_all);
  posted_commands.clear();
  // The frame's command hook is saved and put back here, around the two clicks that use it.
  const auto saved_post = post_frame_command;
  post_frame_command = [](int id) { posted_commands.push_back(id); };
  review->zoom_in->click();
  review->zoom_out->click();
  post_frame_command = saved_post;
  EXPECT_EQ(posted_commands, (std::vector<int>{ID_VIEW_ZOOM_UP, ID_VIEW_ZOOM_DOWN})) << "the frame's zoom commands";

  // Switching a kind off takes its violation out of the drawing; the current one counts among the shown.
  drc_kind_mask = uint16_t(~(1u << drc_code_kind(1)));
  // Stepping to the first shown violation makes the ring, record 1, the current one. Its expected
  // index is 0 because the hidden record 0 is not counted.
  review->first->click();
  list = marks();
  ASSERT_EQ(list.marks.size(), 2u);
  EXPECT_TRUE(list.marks[0].ring);
  EXPECT_EQ(list.current, 0);

  // A clear closes the review; a load right after opens a new one that keeps the mode when the old one goes.
  clear_drc_violations();
  drc_violations.records = {at(1, 1000, 2000)};
  drc_kind_mask = 0xFFFF;
  show_drc_errors();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(drc_review_window(), nullptr);
  // Both windows existed at the same time, so they cannot share an address and the comparison is
  // sound.
  EXPECT_NE(drc_review_window(), review);
  EXPECT_EQ(nav_state.mode, NAV_DRC_VIOLATIONS);
  drc_review_window()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(drc_review_window(), nullptr);
  EXPECT_EQ(nav_state.mode, NAV_NONE) << "closing the review ends the drawing";
}

TEST_F(DrcReview, ColourButtonsEditTheSheetsCopyAndOnlyOkStoresIt) {
  CLayerColor::colour_picker = fake_colour_picker;
  // Button rows and colour numbers differ: row 4, Outline, edits colour 5, row 6 edits ring colour
  // 4 and row 11 edits colour 7.
  const COLORREF outline_before = drc_colour(5), ring_before = drc_colour(4);
  {
    CDRCErrorTypesSheet sheet(nullptr);
    ASSERT_NE(sheet.colour_buttons[4], nullptr);
    EXPECT_EQ(sheet.colour_buttons[4]->text().toStdString(), "&Outline");
    EXPECT_EQ(sheet.colour_buttons[7], nullptr) << "the ring kinds share the first ring kind's button";

    // Cancel in the colour dialog changes nothing.
    colour_dialog_ok = false;
    sheet.colour_buttons[4]->click();
    EXPECT_EQ(colour_dialog_opened_on, int(outline_before)) << "the dialog starts on the kind's colour";
    EXPECT_EQ(sheet.colours[5], outline_before);

    colour_dialog_ok = true;
    picked_colour = 0x123456;
    const QString swatch_before = sheet.swatches[4]->styleSheet();
    sheet.colour_buttons[4]->click();
    EXPECT_EQ(sheet.colours[5], 0x123456u);
    EXPECT_NE(sheet.swatches[4]->styleSheet(), swatch_before);
    // A COLORREF holds blue, green and red from high to low byte, so 0x123456 is red 56, green 34,
    // blue 12, written #563412 in a style sheet.
    EXPECT_TRUE(sheet.swatches[4]->styleSheet().contains("#563412")) << "red in the low byte";
    EXPECT_EQ(drc_colour(5), outline_before) << "the settings wait for the sheet's OK";
    picked_colour = 0x00FF00;
    sheet.colour_buttons[6]->click();
    EXPECT_EQ(sheet.colours[4], 0x00FF00u);
    sheet.reject();
  }
  EXPECT_EQ(drc_colour(5), outline_before) << "Cancel of the sheet stores nothing";
  EXPECT_EQ(drc_colour(4), ring_before);

  // A new sheet starts from the stored settings, so the colours dropped with the cancelled one
  // cannot reach them through this OK.
  CDRCErrorTypesSheet sheet(nullptr);
  picked_colour = 0xABCDEF;
  sheet.colour_buttons[11]->click();
  sheet.accept();
  EXPECT_EQ(drc_colour(7), 0xABCDEFu) << "PP contact is colour 7";
  // Colours are 32-bit words like the rules, so colour 7 lies 28 bytes past SB_DRC_COLOURS.
  EXPECT_EQ(uint32_t(settings_block.word(SB_DRC_COLOURS + 4 * 7)), 0xABCDEFu);
  EXPECT_EQ(drc_colour(5), outline_before);
}
