// The main frame's own commands: the option toggles as one table, the selection commands, the
// messages mode, the plotter resolution, favourite positions and the design-check mail.

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "app/design_check_mail.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/settings/profile.h"
#include "app/tests/app_test_support.h"
#include "dialogs/layer_list.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/headless/headless_cancel.h"
#include "utility/command_ids.h"
#include "utility/files.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/paths.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"
#include "view/render_pass.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// What a new view shows; the tests hide kinds from it.
const uint8_t all_kinds_shown = view_visibility_flags;

// Drives commands as the menus do: run(id) goes through the frame's route and state(id) asks the
// same route for the enabled flag, mark and text. The commands work on process-wide globals, so
// what a test changes there must be put back, either in TearDown or, for state not listed there
// such as layer visibility and favourite directories, at the end of the test itself.
class FrameCommandsTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    use_unit_view();
  }
  // The frame goes first, while the globals it was working with still hold the test's values; the
  // base fixture is torn down last.
  void TearDown() override {
    frame.reset();
    set_messages_mode(1, false);
    settings_block.reset_defaults();
    reset_view_options();
    reset_view_transform();
    profile_values = {};
    favourite_positions.clear();
    plotter_resolution_code = 0;
    view_visibility_flags = all_kinds_shown;
    model_hooks::reset_all();
    FrameTest::TearDown();
  }

  CMD_UI state(int id) const { return frame->route().update(id); }
  // The ASSERT leaves only this helper, so a test carries on after a command that was not handled;
  // the id in the message tells which one it was.
  void run(int id) { ASSERT_TRUE(frame->route().run(id)) << id; }
};

// Counts over the whole layer set, with the largest possible limit so that the count is not cut
// short.
uint32_t elements_in(int database) { return element_dbs[database].count_layer_set(LAYER_SET(true), UINT32_MAX); }

// Runs each table entry twice, so every toggle is back at its old value before the next one is
// tried and the entries don't influence each other.
TEST_F(FrameCommandsTest, EachToggleFlipsItsBitAndShowsItsMark) {
  view_options.display_option_byte |= DISPLAY_ZERO_WIDTH;  // Pads Outlined applies only then
  for (const OPTION_TOGGLE& toggle : option_toggles()) {
    SCOPED_TRACE(toggle.id);
    if (toggle.id == ID_VIEW_ZERO_WIDTH) continue;  // checked below, with the rule it drives
    const bool before = option_bit_set(toggle);
    run(toggle.id);
    EXPECT_NE(option_bit_set(toggle), before);
    const CMD_UI ui = state(toggle.id);
    EXPECT_TRUE(ui.enabled);
    if (toggle.marked) {
      // The mark follows the bit, or its inverse where mark_when_clear is set: a set bit with
      // mark_when_clear gives true != true, so the item must be unchecked.
      EXPECT_EQ(ui.checked, option_bit_set(toggle) != toggle.mark_when_clear);
    }
    run(toggle.id);
    EXPECT_EQ(option_bit_set(toggle), before);
  }
  // The bit was set at the top of the test, so this single run switches the zero-width display
  // off.
  run(ID_VIEW_ZERO_WIDTH);
  EXPECT_FALSE(state(ID_VIEW_ZERO_WIDTH).checked);
  EXPECT_FALSE(state(ID_VIEW_PADS_OUTLINED).enabled) << "outlines need the zero-width display";
  // The splash item is marked while its bit, "no splash", is clear.
  EXPECT_TRUE(state(ID_SETUP_SPLASH_SCREEN).checked);
}

TEST_F(FrameCommandsTest, AllVisibleShowsEveryKindAndLayer) {
  EXPECT_FALSE(state(ID_VIEW_ALL_VISIBLE).enabled) << "all is shown already";
  // Three independent ways of hiding something: the zero-width display, one kind of element, one
  // layer. Each is undone by the command before the next is applied, so each alone must enable it.
  for (const auto& hide : std::vector<std::function<void()>>{
           [] { view_options.display_option_byte |= DISPLAY_ZERO_WIDTH; },
           [] { view_visibility_flags = static_cast<uint8_t>(all_kinds_shown & ~VISIBLE_UNSELECTED); },
           [] { layer_attrs[200].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE); }}) {
    hide();
    EXPECT_TRUE(state(ID_VIEW_ALL_VISIBLE).enabled);
    run(ID_VIEW_ALL_VISIBLE);
    EXPECT_FALSE(state(ID_VIEW_ALL_VISIBLE).enabled);
  }
  EXPECT_TRUE(layer_attrs[200].cfg.state & LAYER_VISIBLE);
}

TEST_F(FrameCommandsTest, ZoomLevelIsTakenAboutTheCentre) {
  view_window.zoom_to(1.0, 5000, 6000, false, true);
  // Queued before the command runs, because run() returns only once the dialog is closed; the
  // timer fires inside the dialog's own event loop.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QInputDialog*>(w); dialog && dialog->isVisible()) {
        EXPECT_EQ(dialog->windowTitle(), "Zoom level");
        dialog->setDoubleValue(4.0);
        dialog->accept();
      }
  });
  run(ID_VIEW_ZOOM_SET_LEVEL);
  // The zoom changes from 1 to 4 while the centre stays at the point set above.
  EXPECT_DOUBLE_EQ(view_window.zoom, 4.0);
  EXPECT_EQ(view_window.centre_x, 5000);
  EXPECT_EQ(view_window.centre_y, 6000);
}

// Database 0 holds the unselected elements and database 1 the selected ones, so selecting means
// moving between them. Three pads start unselected and one trace selected; inverting moves all
// four and leaves three selected and one unselected.
TEST_F(FrameCommandsTest, SelectAllAndInvertMoveTheVisibleElements) {
  const uint32_t d10 = round_aperture(10, 1000);
  for (int i = 0; i < 3; ++i) add_pad(0, 1, 1, d10, i * 5000, 0);
  add_trace(1, 2, 1, d10, 0, 0, 9000, 0);
  EXPECT_TRUE(state(ID_SELECT_INVERT).enabled);

  EXPECT_EQ(invert_selection(), 4u);
  EXPECT_EQ(elements_in(SELECTED_DATABASE), 3u);
  EXPECT_EQ(elements_in(UNSELECTED_DATABASE), 1u);
  EXPECT_EQ(status_line_text, "4 inverted");

  // With the selected kind hidden the invert moves nothing at all: the unselected trace stays
  // where it is too, and the count is 0.
  view_visibility_flags = static_cast<uint8_t>(all_kinds_shown & ~VISIBLE_SELECTED);
  EXPECT_EQ(invert_selection(), 0u) << "hidden selected elements stay as they are";
  EXPECT_EQ(elements_in(SELECTED_DATABASE), 3u);
  EXPECT_EQ(status_line_text, "No inverted");

  view_visibility_flags = all_kinds_shown;
  run(ID_SELECT_ALL);
  EXPECT_EQ(elements_in(SELECTED_DATABASE), 4u);
  run(ID_SELECT_CLEAR);
  EXPECT_EQ(elements_in(UNSELECTED_DATABASE), 4u);
}

TEST_F(FrameCommandsTest, SelectionCommandsGreyOnAnEmptyJob) {
  for (const int id : {ID_SELECT_ALL, ID_SELECT_CLEAR, ID_SELECT_INVERT, ID_TOOLS_DESIGN_CHECK})
    EXPECT_FALSE(state(id).enabled) << id;
}

// A favourite is kept as text and parsed again when it is used, so an entry that doesn't parse in
// the current units must be refused instead of moving the view.
TEST_F(FrameCommandsTest, FavouritePositionsRoundTripAndRefuseOtherUnits) {
  view_window.zoom_to(2.5, 12700, -25400, false, true);
  run(ID_GO_FAVORITE_ADD);
  ASSERT_EQ(favourite_positions.size(), 1u);
  EXPECT_EQ(status_line_text, "Added: " + favourite_positions[0]);
  EXPECT_EQ(state(ID_GO_FAVORITE_POSITION_1).text, "&1 " + favourite_positions[0]) << "the menu names the position";
  // Moves the view away first, so that the position and zoom checked below must come from the
  // favourite.
  view_window.zoom_to(1.0, 0, 0, false, true);

  run(ID_GO_FAVORITE_POSITION_1);
  EXPECT_EQ(view_window.crosshair_x, 12700);
  EXPECT_EQ(view_window.crosshair_y, -25400);
  EXPECT_DOUBLE_EQ(view_window.zoom, 2.5);

  messages_mode = 0;
  // One entry for each kind of refusal: an unknown unit, a missing third value, a third value of
  // zero, and a first value that is no number.
  for (const char* entry : {"1 furlong, 2, 1", "1, 2", "1, 2, 0", "x, 2, 1"}) {
    favourite_positions = {entry};
    status_line_text.clear();
    EXPECT_FALSE(go_to_favorite_position(0)) << entry;
    EXPECT_NE(status_line_text.find("Parameters are incorrect in current units"), std::string::npos) << entry;
  }
  run(ID_GO_FAVORITE_REMOVE_ALL);
  EXPECT_FALSE(state(ID_GO_FAVORITE_POSITION_1).enabled);
}

TEST_F(FrameCommandsTest, FavouriteDirectoriesEnterTheFolderAndNameItInTheMenu) {
  const TEST_FOLDER first;
  const TEST_FOLDER second;
  // The current folder belongs to the whole process, so it is remembered here and set again at the
  // end.
  const std::string start = current_directory(false);
  set_current_folder((first.path() + "/").c_str());
  run(ID_SETUP_FAVORITE_DIR_ADD_CURRENT);
  EXPECT_EQ(state(ID_SETUP_FAVORITE_DIR_ADD_CURRENT).text, "&Add '" + first.path() + "' As Favorite");
  add_favourite_directory(second.path());
  // The first folder is already in the list from the command above; adding it again must neither
  // repeat it nor change the order.
  add_favourite_directory(first.path());
  EXPECT_EQ(favourite_directories, (std::vector<std::string>{first.path(), second.path()}));
  EXPECT_EQ(state(ID_SETUP_FAVORITE_DIR_2).text, "&2 " + second.path());
  EXPECT_FALSE(state(ID_SETUP_FAVORITE_DIR_3).enabled);

  run(ID_SETUP_FAVORITE_DIR_2);
  EXPECT_EQ(current_directory(false), second.path());
  // TearDown of this fixture clears the favourite positions but not the directories.
  favourite_directories.clear();
  set_current_folder((start + "/").c_str());
}

TEST_F(FrameCommandsTest, LayersWithSelectionShowsExactlyThoseLayers) {
  const uint32_t d10 = round_aperture(10, 1000);
  EXPECT_FALSE(state(ID_VIEW_LAYERS_WITH_SELECTION).enabled);
  add_pad(SELECTED_DATABASE, 2, 1, d10, 0, 0);
  add_pad(SELECTED_DATABASE, 5, 1, d10, 0, 0);
  add_pad(UNSELECTED_DATABASE, 3, 1, d10, 0, 0);
  // Hides a layer that has a selection, so the command has to show a layer as well as hide the
  // others.
  layer_attrs[2].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
  ASSERT_TRUE(state(ID_VIEW_LAYERS_WITH_SELECTION).enabled);
  run(ID_VIEW_LAYERS_WITH_SELECTION);
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    EXPECT_EQ(layer_is_visible(layer), layer == 2 || layer == 5) << layer;
  // Layer 2 shown, the other 253 hidden.
  EXPECT_NE(status_line_text.find("254"), std::string::npos) << status_line_text;
  EXPECT_EQ(show_only_layers_with_selection(), 0) << "a second time changes nothing";
  // Layer states are not among what this fixture's TearDown resets, so the layers are shown again
  // here.
  for (int layer = 1; layer <= MAX_LAYER; ++layer) layer_attrs[layer].cfg.state |= LAYER_VISIBLE;
}

TEST_F(FrameCommandsTest, ToggleCurrentFlipsTheLayerChosenInThePanel) {
  frame->show();
  CLayersListBox* list = frame->layer_list();
  ASSERT_NE(list, nullptr);
  // Rows count from 0 and layers from 1, so row 6 is layer 7.
  list->setCurrentRow(6);
  ASSERT_TRUE(layer_is_visible(7));
  run(ID_VIEW_TOGGLE_CURRENT_LAYER);
  EXPECT_FALSE(layer_is_visible(7));
  run(ID_VIEW_TOGGLE_CURRENT_LAYER);
  EXPECT_TRUE(layer_is_visible(7));
  selection_filter.restore_defaults();
}

TEST_F(FrameCommandsTest, PlotterResolutionMarksTheJobOnlyWhenItChanges) {
  // Static because the hook below captures nothing; it is set to zero separately since a static
  // keeps its value if the test is repeated in the same process.
  static int modified_calls;
  modified_calls = 0;
  model_hooks::set_job_modified = [] { ++modified_calls; };
  // Code 3 is the 4000 resolution, so choosing 4000 is no change and must not mark the job; 20000
  // is code 8 and marks it once.
  plotter_resolution_code = 3;
  run(ID_SETUP_PLOTTER_4000);
  EXPECT_EQ(modified_calls, 0);
  EXPECT_TRUE(state(ID_SETUP_PLOTTER_4000).checked);
  run(ID_SETUP_PLOTTER_20000);
  EXPECT_EQ(plotter_resolution_code, 8);
  EXPECT_EQ(modified_calls, 1);
  EXPECT_FALSE(state(ID_SETUP_PLOTTER_4000).checked);
}

// Background is stored as messages mode -1 and Detailed as 2. Choosing Background twice must not
// act as a toggle, as only another mode resumes painting.
TEST_F(FrameCommandsTest, BackgroundModeSuspendsPaintingUntilLeft) {
  ASSERT_FALSE(painting_suspended());
  run(ID_SETUP_MESSAGES_BACKGROUND);
  EXPECT_TRUE(painting_suspended());
  EXPECT_EQ(settings_block.word(SB_MESSAGES_MODE), -1);
  EXPECT_TRUE(state(ID_SETUP_MESSAGES_BACKGROUND).checked);
  run(ID_SETUP_MESSAGES_BACKGROUND);
  EXPECT_TRUE(painting_suspended()) << "Background again changes nothing";
  run(ID_SETUP_MESSAGES_DETAILED);
  EXPECT_FALSE(painting_suspended());
  EXPECT_EQ(messages_mode, 2);
}

// A PATH whose xdg-email (when given) writes each argument on a line of its own to a file.
class DesignCheckMailTest : public FrameCommandsTest {
 protected:
  void SetUp() override {
    FrameCommandsTest::SetUp();
    folder = make_temp_folder("mailtest");
    ASSERT_FALSE(folder.empty());
    // getenv gives null for an unset PATH, which must not reach std::string.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    messages_mode = 0;
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    delete_temp_folder(folder.c_str());
    FrameCommandsTest::TearDown();
  }
  // The exit code lets a test play a mailer that succeeds or fails; the arguments are recorded in
  // both cases.
  void install_fake_mailer(int exit_code) {
    const std::string script = folder + "/xdg-email";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" << folder
                          << "/arguments'\nexit " << exit_code << "\n";
    // The temporary stream is closed at the end of the statement above, so the script is complete
    // before it is made executable and run.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The test folder comes first, so the fake is found before an installed xdg-email.
    setenv("PATH", (folder + ":/bin:/usr/bin").c_str(), 1);
  }
  // Splits at a line holding only --, so an argument of several lines, such as the mail body,
  // stays in one piece. "--subject\n--\nHello\n--\n" gives "--subject" and "Hello"; the step of 4
  // is the separator's length. Without a recorded file the result is empty.
  std::vector<std::string> recorded_arguments() const {
    std::ifstream in(folder + "/arguments");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> arguments;
    std::string all = text.str();
    for (size_t start = 0, end; (end = all.find("\n--\n", start)) != std::string::npos; start = end + 4)
      arguments.push_back(all.substr(start, end - start));
    return arguments;
  }

  std::string folder;
  std::string saved_path;
};

TEST_F(DesignCheckMailTest, MailCarriesTheScrambledJobUnderItsDisplayName) {
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 5000, 7000);
  install_fake_mailer(0);
  run(ID_TOOLS_DESIGN_CHECK);

  const std::vector<std::string> arguments = recorded_arguments();
  // Three options with their values and the address as the last argument.
  ASSERT_EQ(arguments.size(), 7u);
  EXPECT_EQ(arguments[0], "--subject");
  EXPECT_EQ(arguments[1], DESIGN_CHECK_SUBJECT);
  EXPECT_EQ(arguments[2], "--body");
  EXPECT_EQ(arguments[3], design_check_body({}));
  EXPECT_EQ(std::count(arguments[3].begin(), arguments[3].end(), '\n'), 3) << "four lines";
  EXPECT_EQ(arguments[4], "--attach");
  EXPECT_EQ(arguments[6], design_check_address());
  const std::string attachment = arguments[5];
  EXPECT_EQ(std::filesystem::path(attachment).filename(), "Design Data.chkd");
  ASSERT_TRUE(std::filesystem::exists(attachment)) << "the composer reads it after xdg-email returns";
  EXPECT_TRUE(in_temp_folder(attachment.c_str()));

  // The head unscrambles to a job file that loads.
  std::ifstream scrambled(attachment, std::ios::binary);
  char head[4] = {};
  scrambled.read(head, 4);
  // Scrambling the head a second time restores it, which makes the attachment a plain job file
  // again.
  ASSERT_TRUE(scramble_file_head(attachment.c_str()));
  // Empties the job, so the one element counted below must come from the attachment.
  clear_database(true, false);
  EXPECT_TRUE(load_job_file(attachment, false));
  EXPECT_EQ(elements_in(UNSELECTED_DATABASE) + elements_in(SELECTED_DATABASE), 1u);
  // The command leaves the attachment in place for the mail program, so the test removes its
  // folder.
  delete_temp_folder(std::filesystem::path(attachment).parent_path().c_str());
}

TEST_F(DesignCheckMailTest, NoMailerOrAFailingOneGivesTheSupportText) {
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  // First PATH holds only the empty test folder, so no mailer is found; then one is found that
  // exits with 3. Both must end in the same text.
  for (const bool with_mailer : {false, true}) {
    SCOPED_TRACE(with_mailer);
    if (with_mailer) install_fake_mailer(3);
    else setenv("PATH", folder.c_str(), 1);
    // Cleared in each pass, or the text of the first would satisfy the check of the second.
    status_line_text.clear();
    run(ID_TOOLS_DESIGN_CHECK);
    EXPECT_NE(status_line_text.find("Could not create the email. Please email " + support_address() + "."),
              std::string::npos)
        << status_line_text;
  }
}

// Escape during the save of the attachment ended the program; now the save stops, nothing is
// mailed, no attachment is left behind and the support text, meant for failures, stays unsaid.
TEST_F(DesignCheckMailTest, EscapeDuringTheSaveStopsQuietlyAndLeavesNothing) {
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  install_fake_mailer(0);
  // Lists the attachment folders by their name prefix. The error_code form doesn't throw if the
  // temp folder can't be opened; the set is then empty.
  const auto mail_folders = [] {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temp_folder(), error))
      if (entry.path().filename().string().starts_with("QTRmail")) names.insert(entry.path().string());
    return names;
  };
  // Other runs may have left folders of this kind, so the test compares the sets before and after
  // and doesn't expect none.
  const std::set<std::string> before = mail_folders();
  status_line_text.clear();
  // Requested before the command starts, so the cancel is already pending when the save begins.
  platform::headless_cancel().request_cancel();
  run(ID_TOOLS_DESIGN_CHECK);
  EXPECT_NE(status_line_text.find("Aborted by user"), std::string::npos) << status_line_text;
  EXPECT_EQ(status_line_text.find("Please email"), std::string::npos) << status_line_text;
  EXPECT_FALSE(std::filesystem::exists(folder + "/arguments")) << "nothing was mailed";
  EXPECT_EQ(mail_folders(), before);
}

}  // namespace

namespace {

// A folder goes only if it has the mail prefix and is old enough: the fresh one has the prefix but
// not the age, the other one the age but not the prefix.
TEST(KeptMailAttachments, OnlyTheLongHandedOverAreRemovedAtStart) {
  const std::string old_folder = make_temp_folder("QTRmail");
  const std::string fresh_folder = make_temp_folder("QTRmail");
  const std::string other_folder = make_temp_folder("QTRother");
  ASSERT_FALSE(old_folder.empty() || fresh_folder.empty() || other_folder.empty());
  const auto two_hours_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  // Sets the folder's own modification time back, which makes it look two hours old without
  // waiting.
  std::filesystem::last_write_time(old_folder, two_hours_ago);
  std::filesystem::last_write_time(other_folder, two_hours_ago);
  remove_kept_mail_attachments();
  EXPECT_FALSE(std::filesystem::exists(old_folder));
  EXPECT_TRUE(std::filesystem::exists(fresh_folder)) << "a mail handed over moments ago by another run";
  EXPECT_TRUE(std::filesystem::exists(other_folder)) << "not ours to remove";
  delete_temp_folder(fresh_folder.c_str());
  delete_temp_folder(other_folder.c_str());
}

}  // namespace
