// The file and document commands in the main frame's menus: each row has its menu item, its handler
// and its update rule in the states that matter; the File menu ends with Exit; empty favourite lists
// show no rows; the save question is a box whatever the messages mode; the prompt pane keeps whole
// words; the menu picker gives a nested command's path.

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/element_commands.h"
#include "app/custom_toolbar.h"
#include "app/document/document.h"
#include "app/frame_commands.h"
#include "app/frame_document.h"
#include "app/main_frame.h"
#include "app/settings/profile.h"
#include "app/tests/app_test_support.h"
#include "dialogs/generic_dialogs.h"
#include "formats/env_file.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "platform/qt/qt_ui.h"
#include "platform/shell.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"
#include "view/blankouts.h"
#include "view/overlays.h"
#include "view/qt/floating_windows.h"

namespace fs = std::filesystem;

namespace {

// Fixture that builds a document and its command handlers on top of the test frame and hooks them
// into the command route. A test drives commands by id through run(), reads their update rule
// through state(), and looks at the headless dialogs, boxes and panes for the effect. Much of what
// the commands change is global, so TearDown puts that back for the next test.
class DocumentMenus : public FrameTest {
 protected:
  void SetUp() override {
    // The base must run first, since the frame used below is not created here. The document takes
    // the host's address and the commands are built over the document, which fixes the order of
    // the next lines. The route receives a bare pointer and owns nothing.
    FrameTest::SetUp();
    install_document_hooks();
    document = std::make_unique<CK4170Doc>(&host);
    commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    frame->set_route_targets(commands.get(), nullptr);
  }
  void TearDown() override {
    // Taken down in the reverse of the setup: the frame was handed a bare pointer to the commands,
    // and the commands were built over the document, so each goes before what it refers to.
    frame.reset();
    commands.reset();
    document.reset();
    review_list.reset();
    favourite_positions.clear();
    favourite_directories.clear();
    // The save question test leaves the mode at 0, which would otherwise carry over into later
    // tests.
    set_messages_mode(1, false);
    settings_block.reset_defaults();
    selection_filter.restore_defaults();
    platform::headless_dialogs().reset();
    platform::headless_ui().reset();
    platform::headless_shell().reset();
    FrameTest::TearDown();
  }

  CMD_UI state(int id) const { return frame->route().update(id); }
  // An ASSERT in a helper returns from the helper alone: a command that is not taken marks the
  // test as failed, but the test body goes on.
  void run(int id) { ASSERT_TRUE(frame->route().run(id)) << id; }
  // The menu item of the id under the menu path, after the menu's update ran.
  QAction* item(const char* path, int id) const {
    // The path is made of menu labels joined by '>', with their ampersands as written in the menu.
    // An unknown path and an id that is not in the menu both give null.
    QMenu* menu = frame->menu(QString::fromUtf8(path));
    if (!menu) return nullptr;
    // Must come before the search, because callers read the returned action's visibility, which
    // depends on the present state.
    frame->update_menu(menu);
    // Rows that open a submenu are passed over, so the match is a command of this very menu and
    // not of one nested below it.
    for (QAction* action : menu->actions())
      if (!action->menu() && action->data().toInt() == id) return action;
    return nullptr;
  }
  // Texts are in the order the boxes were shown, so back() is the latest one.
  static std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const auto& b : platform::headless_ui().boxes()) out.push_back(b.text);
    return out;
  }

  FOLDER_KEEPER keep_current_directory;  // a save makes the job's folder current
  TEST_FOLDER folder;
  // Declared before the document, which keeps its address; members are destroyed in reverse order,
  // so the host outlives it.
  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> commands;
};

// Every row: where it stands and that the route takes it.
TEST_F(DocumentMenus, EachRowStandsInItsMenuWithAHandler) {
  struct ROW {
    const char* path;
    int id;
  } rows[] = {
      {"&File", ID_FILE_REVERT_TO_SAVED},
      {"&File>&Milestone", ID_FILE_MILESTONE_SAVE},
      {"&File>&Milestone", ID_FILE_MILESTONE_REVERT},
      {"&File", ID_FILE_SAVE_BY_BOARD_LAYER},
      {"&File>Save Op&tions", ID_FILE_SAVE_PREFERENCES},
      {"&File", ID_FILE_PROPERTIES},
      {"&File>&Report", ID_FILE_REPORT_GENERATE},
      {"&File>&Report", ID_FILE_REPORT_VIEW},
      {"&File>&Export", ID_FILE_EXPORT_ENV},
      {"&File>&Import>File Path Options", ID_FILE_DISCARD_PATH_IN_NAMES},
      {"&File>&Import>File Path Options", ID_FILE_LAYERS_CWD},
      {"&File>&Import>File Path Options", ID_FILE_CURRENT_DIR_ON_IMPORT},
      {"Set&up>&Preferences>User Confirmation For", ID_SETUP_CONFIRM_DELETE},
      {"Set&up>&Preferences>User Confirmation For", ID_SETUP_CONFIRM_DRAG_LAYERS},
      {"Set&up>E&xclusion Zones", ID_BLANKOUTS_INSERT},
      {"&Edit>Layers Stackup", ID_EDIT_SWAP_TWO_LAYERS},
      {"&Edit>Layers Stackup", ID_EDIT_TRANSFER_LAYER},
      {"&Edit>Layers Stackup", ID_EDIT_REPLICATE_LAYER},
      {"&View>&Visibility>&Layer", ID_VIEW_MAKE_LAYERS_VISIBLE},
      {"&View>&Visibility>&Layer", ID_VIEW_MAKE_LAYERS_INVISIBLE},
      {"&Tools>DFM", ID_DFM_DISPLAY_RESULTS},
  };
  // One pad on layer 1 and that layer in the selection filter give the commands something to work
  // on; with an empty job, saving by board layer would be greyed.
  add_pad(0, 1, 1, round_aperture(10, 100), 0, 0);
  update_highest_layers(0x3);
  selection_filter.set_layer(1, true);
  // A missing row is an EXPECT, not an ASSERT, so one failure does not hide the rows after it.
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_NE(item(row.path, row.id), nullptr) << row.path;
  }
  // Enabled in the state each row names (the rest greyed for want of it is checked below).
  for (int id : {ID_FILE_SAVE_BY_BOARD_LAYER, ID_FILE_SAVE_PREFERENCES, ID_FILE_PROPERTIES, ID_FILE_REPORT_GENERATE,
                 ID_FILE_REPORT_VIEW, ID_FILE_EXPORT_ENV, ID_EDIT_SWAP_TWO_LAYERS, ID_EDIT_TRANSFER_LAYER,
                 ID_EDIT_REPLICATE_LAYER, ID_VIEW_MAKE_LAYERS_VISIBLE, ID_VIEW_MAKE_LAYERS_INVISIBLE})
    EXPECT_TRUE(state(id).enabled) << id;
}

// Command, state, effect.
TEST_F(DocumentMenus, FileCommandsFollowTheJobState) {
  // These four are checked while the job is still untouched; the steps below supply each missing
  // condition in turn.
  EXPECT_FALSE(state(ID_FILE_REVERT_TO_SAVED).enabled) << "no path";
  EXPECT_FALSE(state(ID_FILE_MILESTONE_REVERT).enabled) << "no milestone";
  EXPECT_FALSE(state(ID_FILE_SAVE_BY_BOARD_LAYER).enabled) << "an empty job";
  EXPECT_FALSE(state(ID_DFM_DISPLAY_RESULTS).enabled) << "no review list";

  add_pad(0, 1, 1, round_aperture(10, 100), 0, 0);
  update_highest_layers(0x3);
  run(ID_FILE_MILESTONE_SAVE);
  EXPECT_EQ(status_line_text, "Milestone saved");
  EXPECT_TRUE(state(ID_FILE_MILESTONE_REVERT).enabled);
  // The job is emptied first, so the element found on layer 1 afterwards can have come from
  // nowhere but the milestone.
  clear_database(true, false);
  run(ID_FILE_MILESTONE_REVERT);
  EXPECT_TRUE(layer_has_elements(1)) << "the milestone is the job again";

  const std::string job = folder / "job.bin";
  // The answer has to be queued before the command runs, because the command asks for the file
  // while it is running.
  platform::headless_dialogs().queue_files({job});
  run(ID_FILE_SAVE_AS);
  ASSERT_TRUE(fs::exists(job));
  EXPECT_TRUE(state(ID_FILE_REVERT_TO_SAVED).enabled);

  const std::string env = folder / "job.env";
  platform::headless_dialogs().queue_files({env});
  run(ID_FILE_EXPORT_ENV);
  // Reading the export back shows that its content parses, which the mere presence of a file would
  // not.
  ENV_CONTENT content;
  EXPECT_TRUE(read_env_file(env.c_str(), true, content));

  for (int id : {ID_SETUP_CONFIRM_DELETE, ID_SETUP_CONFIRM_DRAG_LAYERS, ID_FILE_DISCARD_PATH_IN_NAMES,
                 ID_FILE_CURRENT_DIR_ON_IMPORT}) {
    SCOPED_TRACE(id);
    // Compared with the starting value, not with a fixed one, so the check holds whatever the
    // default is. The second run brings the option back to where it was.
    const bool before = state(id).checked;
    run(id);
    EXPECT_NE(state(id).checked, before);
    run(id);
    EXPECT_EQ(state(id).checked, before);
  }

  review_list = std::make_unique<REVIEW_LIST>();
  EXPECT_FALSE(state(ID_DFM_DISPLAY_RESULTS).enabled) << "a list without markers";
  review_list->markers.emplace_back();
  EXPECT_TRUE(state(ID_DFM_DISPLAY_RESULTS).enabled);
}

TEST_F(DocumentMenus, ExitClosesTheFileMenuAndEmptyFavouritesShowNoRows) {
  QMenu* file = frame->menu("&File");
  ASSERT_NE(file, nullptr);
  frame->update_menu(file);
  const QList<QAction*> actions = file->actions();
  ASSERT_FALSE(actions.isEmpty());
  // The last action must carry the Exit id itself; a separator left at the end, having no data,
  // would read as 0 and fail.
  EXPECT_EQ(actions.back()->data().toInt(), ID_APP_EXIT);
  // Exit was just shown to be last, so finding a submenu anywhere in the list proves that it
  // stands above Exit.
  for (const char* submenu : {"Open Options", "&Import", "Save Op&tions"}) {
    const auto found = std::find_if(actions.begin(), actions.end(), [submenu](const QAction* a) {
      return a->menu() && a->text() == QString::fromUtf8(submenu);
    });
    EXPECT_NE(found, actions.end()) << submenu << " stands above Exit";
  }

  // The rows exist in the menu and are hidden, not absent. The loop counts on the ids being
  // consecutive.
  for (int id = ID_GO_FAVORITE_POSITION_1; id <= ID_GO_FAVORITE_POSITION_6; ++id)
    EXPECT_FALSE(item("&Go>Favorite &Positions", id)->isVisible()) << id;
  for (int id = ID_SETUP_FAVORITE_DIR_1; id <= ID_SETUP_FAVORITE_DIR_5; ++id)
    EXPECT_FALSE(item("Set&up>Favorite &Directories", id)->isVisible()) << id;
  // No explicit refresh is needed, as item() updates the menu on each call. One directory shows
  // row 1 and must leave row 2 hidden.
  favourite_directories.push_back(folder.path());
  EXPECT_TRUE(item("Set&up>Favorite &Directories", ID_SETUP_FAVORITE_DIR_1)->isVisible());
  EXPECT_FALSE(item("Set&up>Favorite &Directories", ID_SETUP_FAVORITE_DIR_2)->isVisible());
}

TEST_F(DocumentMenus, TheSaveQuestionIsABoxEvenInBatchMode) {
  set_messages_mode(0, false);
  add_pad(0, 1, 1, round_aperture(10, 100), 0, 0);
  document->SetPathName(folder / "board.bin", false);
  set_job_modified();
  // The first close is answered with Cancel and must be refused; the second, with No, must go
  // through and still write no file.
  platform::headless_ui().queue_answer(platform::BoxAnswer::cancel);
  EXPECT_FALSE(document->can_close_frame());
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(), "Save changes to board.bin?");
  EXPECT_TRUE(platform::headless_dialogs().file_requests().empty()) << "no file dialog before the answer";
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  EXPECT_TRUE(document->can_close_frame()) << "No leaves without saving";
  EXPECT_FALSE(fs::exists(folder / "board.bin"));
}

// Snap To Grid: greyed while the grid is hidden; with it shown, the selection goes onto the grid the
// view draws, as one undo step.
TEST_F(DocumentMenus, SnapToGridFollowsTheShownGridAndUndoesInOneStep) {
  ASSERT_NE(item("&Edit>Edit Selection", ID_EDIT_SELECTION_SNAP_TO_GRID), nullptr);
  const uint32_t d10 = round_aperture(10, 100);
  // The coordinates lie just to either side of half a step, so rounding in both directions is
  // seen. With a step of 100 the pad goes from 149, 151 to 100, 200, and the trace from 149, 51
  // and 251, -49 to 100, 100 and 300, 0.
  add_pad(1, 1, 1, d10, 149, 151);
  add_trace(1, 1, 1, d10, 149, 51, 251, -49);
  update_highest_layers(0x3);
  job_display.grid_step = {100, 100};
  // The step and the elements are already in place, so the hidden grid is the one reason left for
  // the command to be greyed.
  set_grid_options(0);
  EXPECT_FALSE(state(ID_EDIT_SELECTION_SNAP_TO_GRID).enabled) << "grid hidden";
  set_grid_options(GRID_DISPLAYED);
  EXPECT_TRUE(state(ID_EDIT_SELECTION_SNAP_TO_GRID).enabled);

  const std::string before = dump_job();
  run(ID_EDIT_SELECTION_SNAP_TO_GRID);
  EXPECT_EQ(status_line_text, "2 elements snapped to grid");
  const std::string after = dump_job();
  EXPECT_NE(after.find("PAD D10 100 200"), std::string::npos) << after;
  EXPECT_NE(after.find("TRACE D10 100 100 300 0"), std::string::npos) << after;
  EXPECT_TRUE(document->IsModified());
  // A single undo must restore the exact dump, and nothing may be left to undo; two steps, one per
  // element, would fail both checks.
  undo_last();
  EXPECT_EQ(dump_job(), before);
  EXPECT_FALSE(undo_available());

  clear_database(true, false);
  update_highest_layers(0x3);
  EXPECT_FALSE(state(ID_EDIT_SELECTION_SNAP_TO_GRID).enabled) << "nothing selected";
  // The grid step is global and this fixture's TearDown does not touch it, so the default is taken
  // from a fresh state object.
  job_display.grid_step = JOB_DISPLAY_STATE().grid_step;
  update_screen_grid();
}

// File > Print To ".bmp" File proposes the job's name as the picture's file, though no such file exists
// yet; Cancel prints nothing.
TEST_F(DocumentMenus, PrintToBmpProposesTheJobsName) {
  // Hides the fixture's folder of the same name, so the check for an empty folder at the end
  // concerns this one.
  TEST_FOLDER folder;
  CK4170Doc* const saved_document = g_document;
  // Points the global at the fixture's document for the length of the command. It is put back
  // before the checks, so it never refers to a document that TearDown has destroyed.
  g_document = document.get();
  document->SetPathName(folder / "board.bin", false);
  QString proposed;
  when_shown<QFileDialog>([&](QFileDialog* dialog) {
    // Qt's own file dialog gives its name field this object name. If the field is not found, the
    // proposed name stays empty and the comparison below fails.
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) proposed = name->text();
    dialog->reject();
  });
  run(ID_BMP_VIEW);
  g_document = saved_document;
  EXPECT_EQ(proposed.toStdString(), "board.bmp");
  EXPECT_TRUE(folder.names().empty());
}

// Blankouts > Read From File... replaces the areas by the file's, but a file that cannot be read (here
// one past the reader's size limit) leaves the areas as they were.
TEST_F(DocumentMenus, BlankoutsReadFromFileKeepsTheAreasWhenTheFileCannotBeRead) {
  TEST_FOLDER folder;
  const std::string good = folder / "two.msk", huge = folder / "huge.msk";
  // Two areas go into the good file and one different area is set before reading, so the count
  // tells a replaced list (2) from a kept one (1) or an appended one (3).
  add_blankout_area({0, 0, 1000, 1000});
  add_blankout_area({5000, 5000, 6000, 6000});
  ASSERT_TRUE(write_mask_file(good.c_str()));
  remove_all_blankouts();
  // The temporary stream closes at the end of the statement, leaving a one-byte file for
  // resize_file, which needs an existing file. The new size is 67,108,864 + 1 bytes.
  std::ofstream(huge).put('x');
  fs::resize_file(huge, (int64_t{64} << 20) + 1);  // sparse: no disk is used
  const auto read_from = [&](const std::string& path) {
    when_shown<QFileDialog>([path](QFileDialog* dialog) {
      type_file_name(dialog, QString::fromStdString(path));
      // QFileDialog's accept is protected, so it is invoked by name through the meta-object.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    run(ID_BLANKOUTS_READ);
  };
  add_blankout_area({100, 100, 200, 200});
  read_from(huge);
  EXPECT_EQ(last_error_number, 25);
  EXPECT_EQ(job_display.blankouts, (std::vector<lRECT>{{100, 100, 200, 200}})) << "the areas stay";
  read_from(good);
  EXPECT_EQ(job_display.blankouts.size(), 2u);
  // The areas, their shown flag and the last error number are globals that this fixture's TearDown
  // leaves alone, so the test clears them itself.
  remove_all_blankouts();
  set_blankouts_shown(false);
  last_error_number = 0;
}

// Hovering a menu row puts its prompt in pane 0: the program's own prompt where it has one, else
// the row's label.
TEST_F(DocumentMenus, MenuRowsShowTheirPromptInPaneZero) {
  frame->show();  // the first showing builds the status bar and its prompt pane
  // The first two rows are the same command in two menus and must give the same prompt; the last
  // two expect the plain label.
  struct ROW {
    const char* path;
    int id;
    const char* prompt;
  } rows[] = {
      {"&View>&Visibility>&Element", ID_VIEW_BLANK_DCODES, "Blank or unblank groups of D Codes"},
      {"Set&up", ID_VIEW_BLANK_DCODES, "Blank or unblank groups of D Codes"},
      {"&Edit>Edit Selection", ID_EDIT_SELECTION_TRANSCODE, "Transcode selection to a new D Code"},
      {"&Edit>Edit Selection", ID_EDIT_SELECTION_SNAP_TO_GRID, "Snap To Grid"},
      {"&File>&Report", ID_FILE_REPORT_SET_NAME, "Set Name"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.id);
    QAction* action = item(row.path, row.id);
    ASSERT_NE(action, nullptr);
    // Clears the pane before each hover. The first two rows expect the same text, so a prompt left
    // over from one would otherwise pass for the other.
    platform::headless_ui().reset();
    action->showStatusText(frame->menuBar());  // the widget a menu reports its hover to
    EXPECT_EQ(platform::headless_ui().pane(0), row.prompt);
  }
}

TEST(PromptPane, LongPromptsEndAtAWholeWord) {
  const QFontMetrics metrics(QApplication::font());
  const QString prompt = "Layers: choose the current layer, Enter shows or hides it";
  // The width is measured from the prompt itself, so the limit falls inside the word "shows"
  // whatever font is in use.
  const int width = metrics.horizontalAdvance("Layers: choose the current layer, Enter sho");
  const QString shown = platform::fit_prompt_to_width(prompt, metrics, width);
  ASSERT_TRUE(shown.endsWith("..."));
  EXPECT_LE(metrics.horizontalAdvance(shown), width);
  const QString words = shown.chopped(3);
  // After the dots are removed, the text must be followed by a space in the prompt: ending at
  // "Enter" passes, ending at "Ent" or "sho" does not.
  EXPECT_TRUE(prompt.startsWith(words + ' ')) << shown.toStdString();
  EXPECT_EQ(platform::fit_prompt_to_width("Ready", metrics, width), "Ready");
}

TEST(FloatingWindows, EscapeAndReturnClose) {
  for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
    // Closing may also delete the window. The QPointer then turns null, which the check accepts as
    // closed, and deleting null afterwards does nothing.
    QPointer<CFloatingDialog> window = new CFloatingDialog;
    window->show();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Delivered straight to the window and handled before the call returns, so neither keyboard
    // focus nor an event loop is needed.
    QApplication::sendEvent(window, &press);
    EXPECT_TRUE(!window || !window->isVisible()) << key;
    delete window.data();
  }
}

// The menu tree, a nested command picked: its path runs that command from the custom bar.
TEST(MenuPicker, ANestedCommandIsPickedAndFoundAgain) {
  QMenuBar bar;
  QMenu* file = bar.addMenu("&File");
  file->addAction("&New\tCtrl+N")->setData(57600);
  QMenu* import = file->addMenu("&Import");
  import->addAction("&Gerber...\tF2")->setData(32869);
  import->addAction("&Drill / Rout...")->setData(32772);
  CMenuPicker picker(&bar, '|', nullptr);
  ASSERT_EQ(picker.tree->topLevelItemCount(), 1);
  // Child 0 is New and child 1 is Import, following the order in which the menu was filled.
  QTreeWidgetItem* import_item = picker.tree->topLevelItem(0)->child(1);
  ASSERT_NE(import_item, nullptr);
  ASSERT_EQ(import_item->childCount(), 2);
  picker.tree->setCurrentItem(import_item->child(0));
  picker.accept();
  // The path drops the ampersand, the dots and the shortcut after the tab: "&Gerber...\tF2"
  // becomes "Gerber". The lookup turns it back into the id stored as the action's data, and gives
  // 0 where the path names no command.
  EXPECT_EQ(picker.picked, "File | Import | Gerber");
  EXPECT_EQ(find_menu_path(&bar, picker.picked), 32869);
  EXPECT_EQ(find_menu_path(&bar, "File | Import | Gerber..."), 32869) << "a path saved with the dots";
  EXPECT_EQ(find_menu_path(&bar, "File | Import"), 0) << "a submenu";
}

}  // namespace
