// Every command a user can reach in the main window - the main menu, the view's context menu and the
// view's keys - has a handler on the command route and is enabled in some state of a real board; the
// rows of the view's keys and modes stand in their menus and act; the start-up trimming leaves out
// the rows this edition does not offer; every edit command that changes the job marks it changed.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/drc_violations.h"
#include "analysis/element_commands.h"
#include "app/app_state.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/k4170_app.h"
#include "app/main_frame.h"
#include "app/settings/profile.h"
#include "app/status_bar.h"
#include "dialogs/generic_dialogs.h"
#include "dialogs/layer_list.h"
#include "edit/edit_tool.h"
#include "edit/step_repeat.h"
#include "formats/component_list.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/nets.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/stroke_text.h"
#include "model/tests/model_test_support.h"
#include "model/text_commands.h"
#include "platform/headless/headless_ui.h"
#include "platform/settings_store.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"
#include "utility/window_helpers.h"
#include "view/blankouts.h"
#include "view/key_map.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/qt/view_input.h"
#include "view/qt/view_tool_modes.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// Handled by the application object, which a test cannot make: it is the QApplication itself.
constexpr int APPLICATION_COMMANDS[] = {33039, 33090, 33767, 33768, 33772};
// Enabled only with data the test board does not hold: elements on the clipboard of another program.
constexpr int NEED_OTHER_DATA[] = {57637};

// The component list an ODB++ conversion writes: one top component with a pin on the board's pad.
constexpr const char* COMPONENT_LIST = "CMP 0 TOP R1 0 0.5 0.5 90 0 ?\nPIN 0 1 0.5 0.5\n";

struct REACHED {
  std::string where;  // the first place the command was met: a menu path, "context menu" or a key
};

// Goes down the menu tree and notes each command number with the path to its row, the parts joined
// by ">". A row that opens a sub-menu adds to the path but gives no number of its own; separators
// and rows whose data is no number, or 0, are passed over. emplace() keeps an entry that is
// already there, so a command met twice stays with its first place.
void walk_menu(const QMenu& menu, const std::string& path, std::map<int, REACHED>& out) {
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    const std::string here = path + ">" + action->text().toStdString();
    if (action->menu()) {
      walk_menu(*action->menu(), here, out);
      continue;
    }
    bool ok = false;
    const int id = action->data().toInt(&ok);
    if (ok && id != 0) out.emplace(id, REACHED{here});
  }
}

// Goes through each row of the key map with each modifier combination from MOD_NONE to
// MOD_SHIFT_CTRL. A cell counts when its action is post, send or focus_layer_list and its number
// is not 0. A command that out already holds from a menu keeps its menu path.
void walk_keys(std::map<int, REACHED>& out) {
  int count = 0;
  const KEY_ROW* rows = key_map_rows(count);
  for (int row = 0; row < count; ++row)
    for (int modifiers = MOD_NONE; modifiers <= MOD_SHIFT_CTRL; ++modifiers) {
      const KEY_CELL& cell = rows[row].cells[modifiers];
      const bool posts = cell.action == KEY_ACTION::post || cell.action == KEY_ACTION::send ||
                         cell.action == KEY_ACTION::focus_layer_list;
      if (posts && cell.id != 0)
        out.emplace(cell.id,
                    REACHED{"key " + std::to_string(rows[row].key) + " modifiers " + std::to_string(modifiers)});
    }
}

// The array is taken by reference so that its length N is deduced and std::end() works on it.
template <size_t N>
bool listed(const int (&ids)[N], int id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Gives each test a shown main frame with a document and a live command route, and puts the global
// state back afterwards. Most of what the commands touch is global (selection, filter, pick mode,
// view window), so whatever a new test changes there has to be undone in TearDown().
class MenuWalk : public JobTest {
 protected:
  // Clears what an earlier test left in the state and the settings first, then installs the hooks,
  // then makes the document and last the frame. The frame gets the document's commands as a route
  // target before OnCreate() runs. g_document is a plain pointer to the document that the fixture
  // owns.
  void SetUp() override {
    reset_app_state();
    platform::clear_default_settings_store();
    install_document_hooks();
    install_selection_filter();  // insertions go to the filter's layers, as in the program
    document = std::make_unique<CK4170Doc>(&host);
    g_document = document.get();
    document_commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    frame = std::make_unique<CMainFrame>();
    frame->set_route_targets(document_commands.get(), nullptr);
    frame->OnCreate();
    frame->resize(1200, 800);
    frame->show();
    // Lets the events of the resize and the show arrive before the test body starts.
    QCoreApplication::processEvents();
  }
  // Takes things down in the reverse direction: hooks and modes first, then the frame, then the
  // document, and the settings and job after that. The mode is cancelled and the review closed
  // while the frame and the document still exist.
  void TearDown() override {
    // Several tests put their own function here; the one saved when the fixture was made goes
    // back.
    run_text_entry_dialog = text_dialog_before;
    last_command = 0;  // the menu rows chosen
    pick_mode.cancel(true);
    remove_all_blankouts();
    drc_review_hooks::close_review();
    // Naming the event type delivers the deletions asked for with deleteLater() now, while the
    // frame still exists, instead of leaving them to some later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame.reset();
    // Cleared before the document is destroyed, so that the global pointer does not point at a
    // deleted object in between.
    g_document = nullptr;
    document.reset();
    settings_block.reset_defaults();
    last_error_number = 0;
    reset_app_state();
    platform::clear_default_settings_store();
    JobTest::TearDown();
    // A session on the board makes a layer and a D code current, moves the relative origin, switches
    // the scroll bars and the display options, keeps favourite positions, repeats, design-check errors
    // and the last Edit Traces mode: all put back as a new session finds them (clearing the job moves
    // the filter as well).
    model_hooks::reset_all();
    // States are picked by name and the others in the table are left alone. A test that changes a
    // further state of the process needs its name added to this condition.
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "selection filter" || state.name == "profile values" || state.name == "edit tool" ||
          state.name == "favourite lists" || state.name == "view options" || state.name == "DRC violations" ||
          state.name == "automation review list" || state.name == "step-and-repeat defaults" ||
          state.name == "pick modes")
        state.reset();
  }

  // Opens a file of the test data folder. The open can leave a parked path behind that idle time
  // works off, so idle passes are run by hand until it is empty, ten at the most. Layer 1 must
  // hold elements afterwards, since the tests look for theirs there.
  void open_board(const char* name) {
    ASSERT_TRUE(document->open_document_file(std::string(APP_TEST_DATA) + "/" + name));
    for (int pass = 0; pass < 10 && !document->parked_path().empty(); ++pass) idle_pass(0);
    ASSERT_TRUE(layer_has_elements(1));
  }

  // Steps the current element through the board until it is of the type; false when there is none.
  static bool inspect_element_of_type(uint8_t type) {
    // Starts again from the first element on each call, so the result does not depend on what was
    // current before. At most 200 steps follow; the comparison at the end tells a match from a
    // search that ran out. On success active_element is the element found, and the tests read its
    // coordinates and aperture from there.
    if (!go_to_active_element(0)) return false;
    for (int step = 0; step < 200 && active_element.type != type; ++step) go_to_active_element(1);
    return active_element.type == type;
  }

  // Collects the commands for the state the program is in now. The context menu is built anew on
  // each call because its rows depend on that state. The order menu bar, context menu, keys
  // decides which place is reported for a command that has several.
  std::map<int, REACHED> reachable() const {
    std::map<int, REACHED> ids;
    for (const QAction* action : frame->menuBar()->actions())
      if (action->menu()) walk_menu(*action->menu(), action->text().toStdString(), ids);
    QMenu context;
    frame->view()->build_context_menu(context);
    walk_menu(context, "context menu", ids);
    walk_keys(ids);
    return ids;
  }

  TEST_FOLDER folder;
  // Saved while the fixture is constructed, before SetUp() or a test can replace the function.
  bool (*const text_dialog_before)(TEXT_CHANGE*) = run_text_entry_dialog;
  // Stands before document, which is given its address: members are destroyed in reverse order, so
  // the host outlives the document.
  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> document_commands;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(MenuWalk, EveryReachableCommandHasAHandlerAndIsEnabledInSomeState) {
  open_board("2-13-2_Polarities_and_Apertures.gbr");
  const COMMAND_ROUTE& route = frame->route();
  std::map<int, REACHED> ids;
  std::set<int> enabled_somewhere;
  // Adds the commands of the present state to those of earlier states. One state in which a
  // command is enabled is enough, so enabled_somewhere grows and nothing is taken out of it. Rows
  // that the context menu offers in a single state are caught as well.
  const auto look = [&] {
    for (const auto& [id, reached] : reachable()) {
      ids.emplace(id, reached);
      if (route.update(id).enabled) enabled_somewhere.insert(id);
    }
  };
  // The states a user meets in a session on one board, each building on the one before.
  const std::vector<std::pair<const char*, std::function<void()>>> states = {
      {"a board open", [] {}},
      {"a pad inspected and the mark set",
       [&] {
         ASSERT_TRUE(inspect_element_of_type(EL_PAD));
         route.run(ID_VIEW_MARK);
       }},
      {"an arc inspected", [&] { ASSERT_TRUE(inspect_element_of_type(EL_ARC)); }},
      {"a milestone saved", [&] { route.run(ID_FILE_MILESTONE_SAVE); }},
      {"five favourite folders in the settings",
       [] {
         // Writes Dir1 to Dir5 into the settings store. load_profile_values() has to follow, so
         // that the values held in memory are read again from the store.
         for (int i = 1; i <= 5; ++i)
           write_profile_string(FAVORITE_DIRECTORIES_KEY.section, ("Dir" + std::to_string(i)).c_str(),
                                std::string(APP_TEST_DATA) + "/folder" + std::to_string(i));
         load_profile_values();
       }},
      {"a pad repeated five times and One-up each time, then repeated as a block",
       [&] {
         ASSERT_TRUE(inspect_element_of_type(EL_PAD));
         route.run(ID_SELECT_CLEAR);
         // Selects the inspected pad by its own position, after the selection was cleared, so that
         // the repeats start from what is found at that point.
         ASSERT_TRUE(select_at_point(0, {active_element.x1, active_element.y1}, false));
         // Repeats with the distances 1000, 2000 and so on to 6000. One-up follows the first five;
         // the sixth repeat is left as a block, so that the commands for a block have something to
         // act on too.
         for (int32_t step = 1; step <= 6; ++step) {
           ASSERT_GT(step_and_repeat_selection({2, 1, 1000 * step, 0}, SR_DISTANCE_STEPS, false), 0);
           if (step < 6) route.run(ID_EDIT_SR_ONE_UP);
         }
       }},
      {"a grouped text inserted on layer 1 and everything selected",
       [&] {
         route.run(ID_SELECT_CLEAR);
         ASSERT_TRUE(inspect_element_of_type(EL_TRACE));
         // The text is drawn with the D code of a trace found on the board, so the code is known
         // to be in the aperture table.
         text_defaults.text_dcode = apertures[active_element.aperture].dcode;
         // OK in Add Text with a grouped text.
         run_text_entry_dialog = [](TEXT_CHANGE*) {
           // Stands for the user's entry: the text and the grouped option go into text_defaults,
           // and true means OK. The lambda captures nothing, as it must to be stored in a plain
           // function pointer.
           text_defaults.last_text = "WALK";
           text_defaults.option_bits |= TEXT_OPT_GROUPED;
           return true;
         };
         selection_filter.set_layer(1, true);
         set_crosshair_world(5000, 5000);
         route.run(ID_INSERT_TEXT);
         pick_click();
         EXPECT_EQ(pick_mode.id, 0u) << "the text is in: the mode is left";
         route.run(ID_SELECT_ALL);
       }},
      {"layer 1 separated into its polarity levels", [&] { route.run(ID_PAINT_SEPARATE_CURRENT); }},
      {"design-check errors loaded and a review list of markers",
       [&] {
         // Both ends of the error are the same point, (1000, 2000), on board layer 1. The error is
         // written out with the program's own text writer and then read back through the load
         // command.
         CDRCViolation v;
         v.x1 = v.x2 = 1000;
         v.y1 = v.y2 = 2000;
         v.board_layer = 1;
         v.code = 1;
         write_test_file(folder / "errors.txt", drc_errors_text({v}, "walk", "today"));
         // Queued before the command is run: the command shows a modal file dialog and does not
         // return until it is closed, so the answer has to come from the dialog's own event loop.
         // The path is captured by value. accept() is called through the QDialog base, where it is
         // public.
         QTimer::singleShot(0, [path = folder / "errors.txt"] {
           for (QWidget* w : QApplication::topLevelWidgets())
             if (auto* dialog = dynamic_cast<CFileBrowse*>(w); dialog && dialog->isVisible()) {
               type_file_name(dialog, QString::fromStdString(path));
               static_cast<QDialog*>(dialog)->accept();
             }
         });
         route.run(ID_TOOLS_DRC_LOAD_ERRORS);
         // The markers a design-check run over the automation link leaves for review.
         review_list = std::make_unique<REVIEW_LIST>();
         review_list->markers.emplace_back();
       }},
      {"everything selected and copied",
       [&] {
         route.run(ID_SELECT_ALL);
         route.run(ID_EDIT_COPY);
       }},
      {"a blankout area",
       [] {
         add_blankout_area({0, 0, 100000, 100000});
       }},
      {"the grid and zero-width elements shown",
       [&] {
         route.run(ID_VIEW_GRID_DISPLAY);
         route.run(ID_VIEW_ZERO_WIDTH);
       }},
      {"six favourite positions",
       [&] {
         // The crosshair moves before each command, which gives six different positions with x
         // from 0 to 5000.
         for (int32_t i = 0; i < 6; ++i) {
           set_crosshair_world(1000 * i, 0);
           route.run(ID_GO_FAVORITE_ADD);
         }
       }},
      {"the selection deleted (an undo step)", [&] { route.run(ID_EDIT_SELECTION_DELETE); }},
      {"a component list read with the board",
       [&] {
         write_test_file(folder / "components.dat", COMPONENT_LIST);
         // Layer 1 is given for the first side and an empty set for the second; the list holds a
         // single component, on the top.
         const LAYER_SET sides[2] = {LAYER_SET::single(1), LAYER_SET(false)};
         ASSERT_TRUE(import_component_list(folder / "components.dat", sides, highest_used_layer()));
       }},
      {"the distance gauge running", [&] { route.run(ID_VIEW_DISTANCE_TOOL); }},
      {"in Insert > Dimension", [&] { route.run(ID_INSERT_DIMENSION); }},
      {"a layer hidden", [] { layer_attrs[1].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE); }},
  };
  // The rows must stay in this order, since each builds on the ones before it. Posted events are
  // handled before look(), so that work a command has put off is done when the enabling is asked
  // for.
  for (const auto& [what, enter] : states) {
    SCOPED_TRACE(what);
    enter();
    QCoreApplication::processEvents();
    look();
  }
  // A walk that found next to nothing would let the loop below pass without checking much.
  ASSERT_GT(ids.size(), 300u);
  for (const auto& [id, reached] : ids) {
    SCOPED_TRACE(std::to_string(id) + " at " + reached.where);
    if (!listed(APPLICATION_COMMANDS, id)) {
      EXPECT_TRUE(route.handles(id)) << "no handler";
    }
    // A command without a handler is reported once, as that, and not a second time as one that is
    // not enabled.
    if (route.handles(id) && !listed(NEED_OTHER_DATA, id)) {
      EXPECT_TRUE(enabled_somewhere.count(id)) << "never enabled";
    }
  }
}

namespace {

// The job as the save question sees it: what a save keeps, the selection and the layers' visibility
// (a view of the job, not a change of it) aside.
std::string job_contents() {
  // Listed with every layer shown, then put back.
  uint8_t states[MAX_LAYER + 1];
  for (int l = 1; l <= MAX_LAYER; ++l) {
    // The whole state byte is kept and not just the visible bit, so putting it back restores
    // hidden and shown layers alike. Layers count from 1; entry 0 of the array is not used.
    states[l] = layer_attrs[l].cfg.state;
    layer_attrs[l].cfg.state |= LAYER_VISIBLE;
  }
  std::istringstream lines(dump_job());
  for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg.state = states[l];
  std::vector<std::string> kept;
  for (std::string line; std::getline(lines, line);) {
    // The number of the element database is masked, so that an element moved between the
    // unselected and the selected database gives the same line. Each marker is six characters
    // long, like its replacement, which is why 6 is given as the length.
    for (const char* table : {" db=0 ", " db=1 "})
      if (const size_t at = line.find(table); at != std::string::npos) line.replace(at, 6, " db=* ");
    kept.push_back(line);
  }
  // The dump's order changes when elements move between the databases; sorted, two dumps with the
  // same lines compare equal whatever the order.
  std::sort(kept.begin(), kept.end());
  std::string out;
  for (const std::string& line : kept) out += line + "\n";
  return out;
}

// Confirms every modal dialog the commands show, and cancels one that will not close on OK.
class DIALOG_ANSWERER {
 public:
  // Looks for an active modal dialog every 5 ms; the timer keeps firing inside the dialog's own
  // event loop while the command waits for it. A dialog seen for the first time is accepted. If
  // the same one is still there, ticks are counted, and from the 21st on, after about 105 ms, it
  // is rejected. A dialog that opens on top becomes the last one and starts the count again.
  DIALOG_ANSWERER() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Watched through a QPointer: a new dialog may take the address of one that is gone.
      if (dialog != last_.data()) {
        last_ = dialog;
        ticks_ = 0;
        dialog->accept();
      } else if (++ticks_ > 20) {
        dialog->reject();
      }
    });
    timer_.start();
  }

 private:
  QTimer timer_;
  QPointer<QDialog> last_;
  // Ticks since last_ was accepted; set to 0 with each dialog that differs from the one before.
  int ticks_ = 0;
};

}  // namespace

// Every command of the Edit menu and of the layer list's context menu that changes the job marks it
// changed, so that dropping the job asks the save question: each command run alone on layer 1, its
// dialogs confirmed, from each state of the table (all start from the job saved and read back).
TEST_F(MenuWalk, EditCommandsThatChangeTheJobMarkItChanged) {
  open_board("2-13-2_Polarities_and_Apertures.gbr");
  const COMMAND_ROUTE& route = frame->route();
  CLayersListBox* list = frame->layer_list();
  ASSERT_NE(list, nullptr);
  // Kept apart because they are run differently: the menu's commands through the route, the layer
  // list's through the list itself.
  std::map<int, REACHED> commands, layer_rows;
  for (const QAction* action : frame->menuBar()->actions())
    if (action->menu() && action->text() == "&Edit") walk_menu(*action->menu(), "&Edit", commands);
  // Fails when the menu is not found under the text "&Edit", which would leave the loops below
  // with nothing to run.
  ASSERT_GT(commands.size(), 60u);
  {
    std::unique_ptr<QMenu> menu(list->show_context_menu(QPoint(), true));
    walk_menu(*menu, "layer list", layer_rows);
  }
  ASSERT_GT(layer_rows.size(), 30u);
  // The common starting point: each run reads this file back, so no command sees what another one
  // did.
  const std::string saved = folder / "walk.bin";
  ASSERT_TRUE(document->OnSaveDocument(saved));
  const auto level_1_of_layer_1_selected = [] {
    // Moves the first sublayer of layer 1 by hand from the unselected to the selected database. It
    // is unlinked before it is linked, since it can stand in one chain at a time. The highest
    // layers are brought up to date afterwards, because no command did it.
    LAYER_DATA& unselected = element_dbs[UNSELECTED_DATABASE].layers[1];
    SUBLAYER* lowest = unselected.first;
    unselected.unlink_sublayer(lowest);
    element_dbs[SELECTED_DATABASE].layers[1].link_sublayer(lowest, nullptr);
    update_highest_layers(0x3);
  };
  const std::vector<std::pair<const char*, std::function<void()>>> states = {
      {"everything selected, layer 1 negative",
       [&] {
         layer_attrs[1].cfg.state |= LAYER_NEGATIVE;
         route.run(ID_SELECT_ALL);
       }},
      {"a step-and-repeat block selected, its step to undo",
       [&] {
         route.run(ID_SELECT_ALL);
         ASSERT_GT(step_and_repeat_selection({2, 1, 500000, 0}, SR_DISTANCE_STEPS, false), 0);
       }},
      {"layer 1 separated into three layers of one board layer", [&] { route.run(ID_PAINT_SEPARATE_CURRENT); }},
      {"layer 1 moved up to layer 3",
       [] {
         // The destination comes first and the source second: the data of layer 1 goes to layer 3.
         move_layer_data(element_dbs[UNSELECTED_DATABASE].layers[3], element_dbs[UNSELECTED_DATABASE].layers[1], false,
                         false);
         update_highest_layers(0x3);
       }},
      {"layer 1 starting with a clear level, its lowest level selected",
       [&] {
         // The ordinals are shifted before the lowest level is taken out. Done the other way
         // round, the level would already be in the selected database and would miss the shift of
         // the unselected layer.
         element_dbs[UNSELECTED_DATABASE].layers[1].shift_ordinals(1);
         level_1_of_layer_1_selected();
       }},
  };
  // Numbers of the commands that altered the job in at least one state; the checks at the end use
  // it to show that the runs really did something.
  std::set<int> changed;
  // Lives to the end of the test, so it answers the dialogs of each run below.
  DIALOG_ANSWERER answerer;
  const auto run_from = [&](const char* state, const std::function<void()>& enter, int id, const REACHED& reached,
                            bool on_layer_list) {
    SCOPED_TRACE(std::string(state) + ": " + reached.where);
    ASSERT_TRUE(document->restore_job_file(saved));
    enter();
    selection_filter.set_layer(1, false);
    QCoreApplication::processEvents();
    // Cleared after the state is entered, because entering it changes the job as well. From here
    // on the flag can be set by the command under test alone.
    document->SetModifiedFlag(false);
    if (on_layer_list) {
      // The list's menu is built again for each run, since what it enables depends on the state
      // just entered.
      std::unique_ptr<QMenu> menu(list->show_context_menu(QPoint(), true));
      bool enabled = true;
      // Follows the path noted in reached.where down through the sub-menus: at each level it takes
      // the row with the wanted number, or the sub-menu whose text occurs in the path. The command
      // counts as enabled when each row on the way is enabled. The final row has no menu, so m
      // becomes null and the loop ends.
      for (QMenu* m = menu.get(); m;) {
        QAction* row = nullptr;
        for (QAction* a : m->actions())
          if (a->data().toInt() == id ||
              (a->menu() && reached.where.find(a->text().toStdString()) != std::string::npos))
            row = a;
        if (!row) break;
        enabled = enabled && row->isEnabled();
        m = row->menu();
      }
      if (!enabled) return;
    } else if (!route.update(id).enabled) {
      return;
    }
    // Taken after the state is entered, so the comparison shows the command's work and not that of
    // the state.
    const std::string before = job_contents();
    if (on_layer_list) list->run_menu_command(id);
    else route.run(id);
    QCoreApplication::processEvents();
    // A command may have entered a pick mode; it is left here so that it does not reach into the
    // next run.
    pick_mode.cancel(true);
    // A command that changed nothing makes no demand on the flag, whether it was set or not.
    if (job_contents() == before) return;
    changed.insert(id);
    EXPECT_TRUE(document->IsModified()) << "the job changed and is not marked changed";
  };
  // Each command runs once from each state: the number of runs is the number of states times the
  // number of rows.
  for (const auto& [state, enter] : states) {
    for (const auto& [id, reached] : commands) run_from(state, enter, id, reached, false);
    for (const auto& [id, reached] : layer_rows) run_from(state, enter, id, reached, true);
  }
  // The table is not empty-handed: among the commands that changed the job in these states.
  for (const int id :
       {ID_EDIT_CONVERT_NEGATIVE, ID_EDIT_SELECTION_DELETE, ID_PAINT_SEPARATE_CURRENT, ID_PAINT_SEPARATE_ALL,
        ID_PAINT_COMBINE_LAYERS, ID_PAINT_RAISE_TO_TOP, ID_EDIT_UNDO, ID_EDIT_SR_ONE_UP, ID_EDIT_SR_UNGROUP,
        ID_EDIT_DELETE_LAYER_ALL, ID_LAYER_COMPACT, ID_PAINT_EXPOSE_SCRATCH})
    EXPECT_TRUE(changed.count(id)) << id << " changed nothing";
  // Keeps the test from passing with most commands disabled or without effect.
  EXPECT_GT(changed.size(), 40u);
}

lPOINT crosshair() { return {view_window.crosshair_x, view_window.crosshair_y}; }

// What the view's navigation and selection commands do on the board, one row per command and state.
TEST_F(MenuWalk, ViewCommandsActWhereTheCrosshairAndTheCurrentElementAre) {
  open_board("2-13-2_Polarities_and_Apertures.gbr");
  const COMMAND_ROUTE& route = frame->route();
  const auto selected_empty = [] { return element_dbs[SELECTED_DATABASE].is_empty(); };
  // Shared by the rows: arrange works out the position before the command runs, and check compares
  // the crosshair with it afterwards.
  lPOINT expected;
  // One step of a session: arrange, run the command, check. Command 0 runs nothing, for rows whose
  // arrange has already entered the mode and whose clicks do the work. The rows depend on their
  // order; the centre of the selection, for example, is that of the elements Shift+V has just
  // added.
  struct CASE {
    const char* what;
    std::function<void()> arrange;
    int command;
    std::function<void()> check;
  };
  const CASE cases[] = {
      {"V selects every element that passes the filter", [&] { route.run(ID_SELECT_CLEAR); }, ID_SELECT_GLOBAL_NEW,
       [&] { EXPECT_FALSE(selected_empty()); }},
      {"Ctrl+Shift+V removes them again", [] {}, ID_SELECT_GLOBAL_REMOVE, [&] { EXPECT_TRUE(selected_empty()); }},
      {"Shift+V adds", [] {}, ID_SELECT_GLOBAL_ADD, [&] { EXPECT_FALSE(selected_empty()); }},
      {"Go > Center Of Selection goes to the middle of the selection with its apertures",
       [&] {
         lRECT box = lRECT::empty();
         element_dbs[SELECTED_DATABASE].bbox(box, true, true, true, nullptr);
         // Added in 64 bits because the sum of two 32-bit coordinates can overflow: 2,000,000,000
         // + 2,100,000,000 is beyond the 32-bit range while the middle, 2,050,000,000, is within
         // it.
         expected = {static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2),
                     static_cast<int32_t>((int64_t{box.ymin} + box.ymax) / 2)};
       },
       ID_GO_CENTER_OF_SELECTION, [&] { EXPECT_EQ(crosshair(), expected); }},
      {"E with nothing inspected asks for an inspection first",
       [&] {
         route.run(ID_SELECT_CLEAR);
         active_element.reset();
         // Set to 0 so that the number checked afterwards can come from this command alone.
         last_error_number = 0;
       },
       ID_GO_OTHER_ENDPOINT, [] { EXPECT_EQ(last_error_number, 83); }},
      {"F makes the first active element current and goes to it", [] {}, ID_GO_ACTIVE_FIRST,
       [&] {
         ASSERT_NE(active_element.type, EL_NONE);
         lPOINT at;
         // The expected position is asked of the element after the command has run, because the
         // command is what chooses the element.
         active_element.pick_point(at);
         EXPECT_EQ(crosshair(), at);
       }},
      {"Shift+E on a pad: only arcs and polygons",
       [&] {
         ASSERT_TRUE(inspect_element_of_type(EL_PAD));
         last_error_number = 0;
       },
       ID_GO_ARC_CENTER, [] { EXPECT_EQ(last_error_number, 51); }},
      {"A aligns the crosshair to the closest pad",
       [&] {
         ASSERT_TRUE(inspect_element_of_type(EL_PAD));
         expected = {active_element.x1, active_element.y1};
         // Puts the crosshair 20 units off the pad in both directions; the command has to bring it
         // back to the exact centre.
         set_crosshair_world(expected.x + 20, expected.y - 20);
       },
       ID_GO_CLOSEST_ALIGN, [&] { EXPECT_EQ(crosshair(), expected); }},
      {"Shift+E on an arc goes to its centre",
       [&] {
         ASSERT_TRUE(inspect_element_of_type(EL_ARC));
         expected = {active_element.arc.cx, active_element.arc.cy};
       },
       ID_GO_ARC_CENTER, [&] { EXPECT_EQ(crosshair(), expected); }},
      {"E on a trace goes to its other end",
       [&] {
         ASSERT_TRUE(inspect_element_of_type(EL_TRACE));
         lPOINT at;
         // pick_point() tells which end of the trace is the current one, and the expected position
         // is the opposite end: (x2, y2) when it is (x1, y1), otherwise (x1, y1).
         active_element.pick_point(at);
         expected = at == lPOINT{active_element.x1, active_element.y1} ? lPOINT{active_element.x2, active_element.y2}
                                                                       : lPOINT{active_element.x1, active_element.y1};
       },
       ID_GO_OTHER_ENDPOINT, [&] { EXPECT_EQ(crosshair(), expected); }},
      {"Properties Tool: a click on a pad makes it current",
       [&] {
         ASSERT_TRUE(inspect_element_of_type(EL_PAD));
         expected = {active_element.x1, active_element.y1};
         // Forgotten before the click, so that the pad can become current again through the click
         // alone. The position was noted above, while the element was still there.
         active_element.reset();
         set_crosshair_world(expected.x, expected.y);
         // Enters the mode here; the row's own command is the same one and leaves it again, which
         // check confirms.
         route.run(ID_GO_PROPERTIES_TOOL);
         pick_click();
         QCoreApplication::processEvents();
       },
       ID_GO_PROPERTIES_TOOL,
       [&] {
         EXPECT_EQ(active_element.type, EL_PAD);
         EXPECT_EQ(pick_mode.id, 0u) << "the second run leaves the mode";
       }},
      {"Relative Origin Tool: a click sets the origin there and shows relative coordinates",
       [&] {
         // A position unlike the origin or the earlier crosshair, so that the expected values can
         // come from this click alone.
         set_crosshair_world(12345, 67890);
         route.run(ID_VIEW_REL_ORIGIN_TOOL);
       },
       0,
       [&] {
         pick_click();
         QCoreApplication::processEvents();
         EXPECT_EQ(edit_tool.relative_origin, (lPOINT{12345, 67890}));
         EXPECT_TRUE(edit_tool.relative_origin_set);
         EXPECT_EQ(pick_mode.id, 0u);
       }},
      {"Select > Net: a click takes every element of the net at the crosshair, on every layer, and the mode "
       "stays",
       [&] {
         route.run(ID_SELECT_CLEAR);
         ASSERT_TRUE(inspect_element_of_type(EL_PAD));
         const uint32_t aperture = active_element.aperture;
         // Three pads: net 5 on layer 9 at (900000, 0), net 5 on layer 10 at (950000, 0), and net
         // 6 on layer 9 at (900000, 50000). The click at (900000, 0) meets the first; the second
         // has to follow through the net, and the third has to stay unselected although it shares
         // the layer.
         for (const auto& [layer, x, net] : {std::tuple{9, 900000, 5}, {10, 950000, 5}, {9, 900000, 6}}) {
           add_pad(0, layer, 1, aperture, x, net == 5 ? 0 : 50000);
           // add_pad() leaves the new pad in current_element, so the net has to be set before the
           // next pad is added.
           static_cast<PAD_REC*>(current_element.record)->net = net_word_of(net);
         }
         // The pads went straight into layers 9 and 10 without a command, so the highest layers
         // are brought up to date by hand.
         update_highest_layers(0x3);
         selection_filter.all_layers = 1;  // the pick, like the net, looks on every layer
         set_crosshair_world(900000, 0);
         route.run(ID_SELECT_NET);
         pick_click();
       },
       0,
       [&] {
         EXPECT_EQ(element_dbs[SELECTED_DATABASE].layers[9].count_elements(100), 1u);
         EXPECT_EQ(element_dbs[SELECTED_DATABASE].layers[10].count_elements(100), 1u);
         EXPECT_EQ(element_dbs[0].layers[9].count_elements(100), 1u) << "the pad of the other net stays";
         EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(ID_SELECT_NET));
         // The mode is left here so that the next rows do not start inside it.
         route.run(ID_SELECT_NET);
         EXPECT_EQ(pick_mode.id, 0u) << "the second run leaves the mode";
       }},
      {"Move Chosen Tool: no layer chosen enters no mode",
       [&] {
         view_tool_hooks::choose_layers = [](const char*, LAYER_SET& layers) {
           // The comma expression empties the set and then returns true: the choice is confirmed,
           // yet holds no layer.
           return layers = LAYER_SET(false), true;
         };
       },
       ID_EDIT_MOVE_CHOSEN_TOOL,
       [&] {
         EXPECT_EQ(pick_mode.id, 0u);
         // Asserted first, because back() on an empty list is undefined. The boxes are cleared
         // afterwards so that later rows do not find this one.
         ASSERT_FALSE(platform::headless_ui().boxes().empty());
         EXPECT_EQ(platform::headless_ui().boxes().back().text, "You did not choose any layers");
         platform::headless_ui().reset();
       }},
      {"Move Chosen Tool: the first click sets the mark, the second moves the chosen layers by the way from it",
       [&] {
         route.run(ID_SELECT_CLEAR);
         view_tool_hooks::choose_layers = [](const char* title, LAYER_SET& layers) {
           EXPECT_STREQ(title, "Move");
           EXPECT_TRUE(layers.contains(1) && layers.contains(9) && layers.contains(10)) << "visible, with elements";
           // Narrows the offered layers to layer 9. Layer 10 holds a pad as well and serves to
           // show that a layer not chosen stays where it is.
           layers = LAYER_SET::single(9);
           return true;
         };
         route.run(ID_EDIT_MOVE_CHOSEN_TOOL);
         set_crosshair_world(800000, 0);
         pick_click();
         EXPECT_EQ(job_display.marked_position, (lPOINT{800000, 0}));
         // From the mark at (800000, 0) the way is +1000 in x and -2000 in y. The pads of layer 9
         // go from (900000, 0) and (900000, 50000) to (901000, -2000) and (901000, 48000), which
         // are the corners of the box checked below.
         set_crosshair_world(801000, -2000);
         pick_click();
       },
       0,
       [&] {
         lRECT moved = lRECT::empty();
         const LAYER_SET layer9 = LAYER_SET::single(9);
         element_dbs[0].bbox(moved, false, false, true, &layer9);
         EXPECT_EQ(moved, (lRECT{901000, -2000, 901000, 48000}));
         lRECT kept = lRECT::empty();
         const LAYER_SET layer10 = LAYER_SET::single(10);
         // The box of a single pad has no extent here, which shows that it is taken from the
         // centre without the aperture.
         element_dbs[0].bbox(kept, false, false, true, &layer10);
         EXPECT_EQ(kept, (lRECT{950000, 0, 950000, 0}));
         EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(ID_EDIT_MOVE_CHOSEN_TOOL)) << "ready for the next move";
         EXPECT_EQ(status_line_text, "Moving Layer 9");
         route.run(ID_EDIT_MOVE_CHOSEN_TOOL);
       }},
      {"Insert > Text cancelled in Add Text enters no mode",
       [] { run_text_entry_dialog = [](TEXT_CHANGE*) { return false; }; }, ID_INSERT_TEXT,
       [] { EXPECT_EQ(pick_mode.id, 0u); }},
      {"Blankouts > Insert shows the areas", [] { set_blankouts_shown(false); }, ID_BLANKOUTS_INSERT,
       [&] {
         EXPECT_TRUE(job_display.blankouts_shown);
         EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(ID_BLANKOUTS_INSERT));
         route.run(ID_BLANKOUTS_INSERT);
         set_blankouts_shown(false);
       }},
      {"Intensity Contrast By RGB flips its check", [] {}, ID_SETUP_CONTRAST_BY_RGB,
       [&] { EXPECT_TRUE(route.update(ID_SETUP_CONTRAST_BY_RGB).checked); }},
      {"View > Scroll Bars shows the bars", [] {}, ID_VIEW_SCROLL_BARS,
       [&] {
         QCoreApplication::processEvents();
         EXPECT_TRUE(frame->view()->scroll_bars_shown());
         EXPECT_TRUE(route.update(ID_VIEW_SCROLL_BARS).checked);
       }},
      {"Elements Overlapping Crosshair opens a text window",
       [&] {
         ASSERT_TRUE(inspect_element_of_type(EL_PAD));
         // With the crosshair on a pad there is at least one element for the window to list.
         set_crosshair_world(active_element.x1, active_element.y1);
       },
       ID_VIEW_INFO_OVERLAPPING,
       [&] {
         const QWidgetList windows = QApplication::topLevelWidgets();
         EXPECT_TRUE(std::any_of(windows.begin(), windows.end(),
                                 [](const QWidget* w) { return w->isVisible() && w->windowTitle() == "Overlapping"; }));
       }},
  };
  // A command has to be accepted by the route, shown by the result true, before its effect is
  // checked.
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    if (c.command) {
      EXPECT_TRUE(route.run(c.command));
    }
    c.check();
  }
}

// The menu row of the command under the path, brought up to date as opening its menu does.
QAction* menu_row(CMainFrame& frame, const char* path, int id) {
  // Gives null both for a path without a menu and for a menu without the command. Rows that open a
  // sub-menu are not taken, whatever their data. The update comes before the search, so the caller
  // can read isEnabled() from the result at once.
  QMenu* menu = frame.menu(QString::fromUtf8(path));
  if (!menu) return nullptr;
  frame.update_menu(menu);
  for (QAction* action : menu->actions())
    if (!action->menu() && action->data().toInt() == id) return action;
  return nullptr;
}

// The rows of commands the keys, bars and modes reach stand in their menus, enabled on a board, and
// choosing them acts.
TEST_F(MenuWalk, RowsOfTheViewsKeysAndModesStandInTheirMenusAndAct) {
  open_board("2-13-2_Polarities_and_Apertures.gbr");
  frame->activateWindow();
  // A widget has the keyboard focus only in the active window, and the rows about cancelling
  // depend on which widget has it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  CK4170View* view = frame->view();
  view->setFocus();
  const COMMAND_ROUTE& route = frame->route();
  // The command is not run by number but by triggering the menu's own row, which tests the
  // connection between the two as well.
  struct CASE {
    const char* path;
    int id;
    std::function<void()> arrange, check;
  };
  // Box of layer 1 before the move, noted by arrange for the check of the same row.
  lRECT layer_box = lRECT::empty();
  const auto box_of_layer_1 = [] {
    lRECT box = lRECT::empty();
    const LAYER_SET layer = LAYER_SET::single(1);
    element_dbs[0].bbox(box, false, false, true, &layer);
    return box;
  };
  // Centre of the first screenful. The row after it compares with these values, so the two rows
  // have to stay together.
  int32_t first_centre_x = 0, first_centre_y = 0;
  std::string dialog_title;
  lPOINT pad;
  // Makes the row for a command that switches a pick mode on and off: after the trigger the mode
  // is on and the command is checked; run again, it leaves the mode. The number is captured by
  // value, because the function is called after mode_row() has returned.
  const auto mode_row = [&](const char* path, int id) {
    return CASE{path, id, [] {},
                [&route, id] {
                  EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(id));
                  EXPECT_TRUE(route.update(id).checked);
                  route.run(id);
                  EXPECT_EQ(pick_mode.id, 0u) << "chosen again, the mode is left";
                }};
  };
  const CASE cases[] = {
      {"&View>&Pan View", ID_VIEW_FIRST_SCREENFUL, [] {},
       [&] {
         // The first screenful is recognised by the lower left corner of the data, apertures
         // included, being in the visible area.
         lRECT data = lRECT::empty();
         element_dbs[0].bbox(data, true, true, true, nullptr);
         EXPECT_TRUE(screen_transform.visible.contains(lPOINT{data.xmin, data.ymin})) << "the first screenful";
         first_centre_x = view_window.centre_x;
         first_centre_y = view_window.centre_y;
       }},
      {"&View>&Pan View", ID_VIEW_NEXT_SCREENFUL, [] {},
       [&] { EXPECT_TRUE(view_window.centre_x != first_centre_x || view_window.centre_y != first_centre_y); }},
      {"&View>&Visibility>&Selected", ID_VIEW_SELECTED_CONTRASTING, [] {},
       [&] {
         EXPECT_EQ(view_options.selection_display_mode, 1);
         // The commands of this range exclude one another: the chosen one is checked and each of
         // the others is not.
         for (int id = ID_VIEW_SELECTED_IN_WHITE; id <= ID_VIEW_SELECTED_GRAY; ++id)
           EXPECT_EQ(route.update(id).checked, id == ID_VIEW_SELECTED_CONTRASTING) << id;
       }},
      {"&View>&Visibility>&Selected", ID_VIEW_SELECTED_GRAY, [] {},
       [] { EXPECT_EQ(view_options.selection_display_mode, 3); }},
      {"&View>&Visibility>&Selected", ID_VIEW_SELECTED_IN_WHITE, [] {},
       [] { EXPECT_EQ(view_options.selection_display_mode, 0); }},
      {"&Edit", ID_EDIT_CANCEL_OPERATION,
       [&] {
         route.run(ID_VIEW_ZOOM_TOOL);
         view->setFocus();
         // The focus arrives through events, so the test waits for it instead of reading it
         // straight away.
         ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
       },
       [] { EXPECT_EQ(pick_mode.id, 0u) << "the view had the focus: the mode is cancelled"; }},
      {"&Edit", ID_EDIT_CANCEL_OPERATION,
       [&] {
         route.run(ID_VIEW_ZOOM_TOOL);
         // Takes the focus out of the view. In this case the command gives the focus back and
         // leaves the zoom mode running, unlike the row before, where the view had the focus.
         ASSERT_TRUE(frame->focus_control(1739));
         ASSERT_FALSE(view->hasFocus());
       },
       [&] {
         EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(ID_VIEW_ZOOM_TOOL)) << "from a bar the view takes the focus";
         EXPECT_TRUE(view->hasFocus());
         // Still running, as just checked, so it is switched off for the rows that follow.
         route.run(ID_VIEW_ZOOM_TOOL);
       }},
      {"&Go>Closest Active Element", ID_SELECT_OPTIONS,
       [&] {
         // Queued before the row is triggered, because the modal dialog holds up the trigger until
         // it is closed. The title is kept for check, and the dialog is rejected so that it
         // changes no options.
         QTimer::singleShot(0, [&dialog_title] {
           QWidget* dialog = QApplication::activeModalWidget();
           ASSERT_NE(dialog, nullptr);
           dialog_title = dialog->windowTitle().toStdString();
           static_cast<QDialog*>(dialog)->reject();
         });
       },
       [&] { EXPECT_EQ(dialog_title, "Selection and Alignment Options"); }},
      {"&View>&Distance", ID_VIEW_DISTANCE_FROM_EDGE, [&] { route.run(ID_VIEW_DISTANCE_TOOL); },
       [&] {
         EXPECT_EQ(idle_prompt(), "Pick an element") << "the running Distance tool asks for an element now";
         // Run a second time, the command goes back to measuring from a point, as the prompt
         // shows; the Distance tool itself is then switched off.
         route.run(ID_VIEW_DISTANCE_FROM_EDGE);
         EXPECT_EQ(idle_prompt(), "Pick the starting point of measurement");
         route.run(ID_VIEW_DISTANCE_TOOL);
       }},
      mode_row("&Select", ID_SELECT_SELECTION_TOOL),
      mode_row("Set&up>&Frame", ID_SETUP_FRAME_DRAW_NEW),
      mode_row("&Edit>Move Layers XY Position", ID_EDIT_MOVE_LAYER_TOOL),
      mode_row("&Routing", ID_ROUTING_SET_LEAD_IN),
      {"&Edit>Move Layers XY Position", ID_EDIT_MOVE_LAYERS, [&] { layer_box = box_of_layer_1(); },
       [&] {
         // The first click sets the start, the second the end of the way: +1000 in x and -2000 in
         // y. Both sides of the box move by the same amount, so its size stays as it was.
         set_crosshair_world(0, 0);
         pick_click();
         set_crosshair_world(1000, -2000);
         pick_click();
         const lRECT moved = box_of_layer_1();
         EXPECT_EQ(moved,
                   (lRECT{layer_box.xmin + 1000, layer_box.ymin - 2000, layer_box.xmax + 1000, layer_box.ymax - 2000}));
         route.run(ID_EDIT_MOVE_LAYERS);
       }},
      {"&Netlist", ID_NETLIST_SELECT_CONNECTED,
       [&] {
         route.run(ID_SELECT_CLEAR);
         ASSERT_TRUE(inspect_element_of_type(EL_PAD));
         const uint32_t aperture = active_element.aperture;
         // Two pads of net 5 on layers 9 and 10 and one of net 6 on layer 9, away from the click
         // at (900000, 0). One pad on each layer has to become selected, and the pad of net 6
         // stays in the unselected database.
         for (const auto& [layer, x, net] : {std::tuple{9, 900000, 5}, {10, 950000, 5}, {9, 900000, 6}}) {
           add_pad(0, layer, 1, aperture, x, net == 5 ? 0 : 50000);
           static_cast<PAD_REC*>(current_element.record)->net = net_word_of(net);
         }
         update_highest_layers(0x3);
         selection_filter.all_layers = 1;
         pad = {900000, 0};
       },
       [&] {
         // The click comes in check because the mode is entered by triggering the row, which
         // happens after arrange.
         set_crosshair_world(pad.x, pad.y);
         pick_click();
         EXPECT_EQ(element_dbs[SELECTED_DATABASE].layers[9].count_elements(100), 1u);
         EXPECT_EQ(element_dbs[SELECTED_DATABASE].layers[10].count_elements(100), 1u);
         EXPECT_EQ(element_dbs[0].layers[9].count_elements(100), 1u) << "the pad of the other net stays";
         EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(ID_NETLIST_SELECT_CONNECTED));
         route.run(ID_NETLIST_SELECT_CONNECTED);
       }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.id));
    c.arrange();
    // Looked up after arrange, so that the enabling read here belongs to the state just made.
    QAction* row = menu_row(*frame, c.path, c.id);
    ASSERT_NE(row, nullptr) << "no row";
    EXPECT_TRUE(row->isEnabled());
    row->trigger();
    c.check();
  }

  // The modes whose clicks act on elements are greyed in an empty job.
  clear_database(true, false);
  for (int id : {ID_SELECT_SELECTION_TOOL, ID_EDIT_MOVE_LAYERS, ID_EDIT_MOVE_LAYER_TOOL, ID_NETLIST_SELECT_CONNECTED,
                 ID_ROUTING_SET_LEAD_IN})
    EXPECT_FALSE(route.update(id).enabled) << id;
}

// View > Info > Components Text shows the component list the importer read; a new job empties it.
TEST_F(MenuWalk, ComponentsTextShowsTheListReadWithTheBoard) {
  open_board("2-13-2_Polarities_and_Apertures.gbr");
  EXPECT_FALSE(menu_row(*frame, "&View>&Info", ID_VIEW_INFO_COMPONENTS)->isEnabled()) << "no list read";
  write_test_file(folder / "components.dat", COMPONENT_LIST);
  const LAYER_SET sides[2] = {LAYER_SET::single(1), LAYER_SET(false)};
  ASSERT_TRUE(import_component_list(folder / "components.dat", sides, highest_used_layer()));
  // Fetched again after the import: menu_row() brings the menu up to date, and that is what
  // enables the row now.
  QAction* row = menu_row(*frame, "&View>&Info", ID_VIEW_INFO_COMPONENTS);
  ASSERT_TRUE(row->isEnabled());
  row->trigger();
  const QWidgetList windows = QApplication::topLevelWidgets();
  // The window has to be visible, carry the title and be a CShowTextDialog; the cast below relies
  // on the last of these.
  const auto shown = std::find_if(windows.begin(), windows.end(), [](const QWidget* w) {
    return w->isVisible() && w->windowTitle() == "Components" && dynamic_cast<const CShowTextDialog*>(w);
  });
  ASSERT_NE(shown, windows.end());
  // The text shown is the file as it was read, unchanged to the last line end.
  EXPECT_EQ(static_cast<CShowTextDialog*>(*shown)->text(), COMPONENT_LIST);
  static_cast<CShowTextDialog*>(*shown)->close();
  document->clear_job(true);
  EXPECT_FALSE(menu_row(*frame, "&View>&Info", ID_VIEW_INFO_COMPONENTS)->isEnabled()) << "the job cleared";
}

// The start-up trimming takes Mark As Text, Net Info and Custom Properties out of the menus; their
// commands stay on the route. Help stays the last menu, after Netlist and Routing.
TEST_F(MenuWalk, StartUpLeavesOutTheTrimmedRows) {
  std::map<int, REACHED> ids;
  for (const QAction* action : frame->menuBar()->actions())
    if (action->menu()) walk_menu(*action->menu(), action->text().toStdString(), ids);
  // Missing from the menus and still handled: the rows are taken out, not the commands, so other
  // ways of running them keep working.
  for (int id : {ID_EDIT_MARK_AS_TEXT, ID_FILE_IMPORT_NET_INFO, ID_SELECT_CUSTOM_PROPERTIES}) {
    EXPECT_EQ(ids.count(id), 0u) << id << " at " << (ids.count(id) ? ids.at(id).where : "");
    EXPECT_TRUE(frame->route().handles(id)) << id;
  }
  QStringList bar;
  for (const QAction* action : frame->menuBar()->actions()) bar << action->text();
  ASSERT_FALSE(bar.isEmpty());
  EXPECT_EQ(bar.back(), "&Help");
  EXPECT_TRUE(bar.contains("&Netlist") && bar.contains("&Routing")) << bar.join(' ').toStdString();
}

// The context menu offers the dialog of a single selected text or step-and-repeat block.
TEST_F(MenuWalk, ContextMenuOffersThePropertiesOfASingleSelectedTextOrBlock) {
  open_board("2-13-2_Polarities_and_Apertures.gbr");
  const COMMAND_ROUTE& route = frame->route();
  // Builds a fresh context menu for the present state and returns its enabled rows by number. Rows
  // inside sub-menus are not looked at, so a properties row has to stand at the top level to be
  // found.
  const auto context_rows = [&] {
    std::map<int, std::string> rows;
    QMenu context;
    frame->view()->build_context_menu(context);
    for (const QAction* action : context.actions())
      if (!action->menu() && !action->isSeparator() && action->isEnabled())
        rows[action->data().toInt()] = action->text().toStdString();
    return rows;
  };
  ASSERT_TRUE(inspect_element_of_type(EL_TRACE));
  // Read while the trace is still the current element; the inspection of the pad that follows
  // overwrites active_element.
  const int32_t trace_dcode = apertures[active_element.aperture].dcode;
  ASSERT_TRUE(inspect_element_of_type(EL_PAD));
  const lPOINT pad{active_element.x1, active_element.y1};
  // The states follow on one another: the block is made from the pad that the first row selected.
  struct CASE {
    const char* state;
    std::function<void()> enter;
    int shown;  // the one properties row offered, 0 for none
  };
  const CASE cases[] = {
      {"one pad selected",
       [&] {
         route.run(ID_SELECT_CLEAR);
         ASSERT_TRUE(select_at_point(0, pad, false));
       },
       0},
      {"the pad repeated as a block",
       [&] {
         ASSERT_GT(step_and_repeat_selection({3, 1, 2000, 0}, SR_DISTANCE_STEPS, false), 0);
       },
       ID_EDIT_SR_CHANGE},
      {"a grouped text alone selected",
       [&] {
         route.run(ID_SELECT_CLEAR);
         text_defaults.text_dcode = trace_dcode;
         run_text_entry_dialog = [](TEXT_CHANGE*) {
           text_defaults.last_text = "ONE";
           text_defaults.option_bits |= TEXT_OPT_GROUPED;
           return true;
         };
         // The text goes to layer 9, so that a selection limited to that layer takes the text
         // alone and none of the board's elements on layer 1.
         selection_filter.set_layer(9, true);
         set_crosshair_world(0, 0);
         route.run(ID_INSERT_TEXT);
         pick_click();
         select_passing_elements(0, LAYER_SET::single(9), nullptr, false, true);
       },
       ID_EDIT_TEXT_CHANGE},
      {"the text and more selected", [&] { route.run(ID_SELECT_ALL); }, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.state);
    c.enter();
    const std::map<int, std::string> rows = context_rows();
    // With shown 0 both properties rows have to be absent; otherwise the one that does not fit the
    // selection.
    for (int id : {ID_EDIT_SR_CHANGE, ID_EDIT_TEXT_CHANGE})
      if (id != c.shown) {
        EXPECT_EQ(rows.count(id), 0u) << id;
      }
    if (c.shown) {
      // Asserted because at() throws when the row is not there.
      ASSERT_EQ(rows.count(c.shown), 1u);
      EXPECT_EQ(rows.at(c.shown), c.shown == ID_EDIT_TEXT_CHANGE ? "Text Properties" : "Step And Repeat Properties");
    }
  }
}

// The pick-mode commands are greyed while their clicks would find nothing to act on, and Optimize
// Selection while the selection holds no polarity switch.
TEST_F(MenuWalk, PickModeCommandsAreEnabledByWhatTheirClicksNeed) {
  open_board("2-13-2_Polarities_and_Apertures.gbr");
  const COMMAND_ROUTE& route = frame->route();
  // For each state, the commands that have to be enabled and those that have to be greyed.
  // Commands in neither list are not looked at in that state.
  struct CASE {
    const char* state;
    std::function<void()> enter;
    std::vector<int> enabled, greyed;
  };
  const CASE cases[] = {
      {"a board, nothing selected",
       [&] { route.run(ID_SELECT_CLEAR); },
       {ID_EDIT_MOVE_CHOSEN_TOOL, ID_SELECT_NET, ID_VIEW_ZOOM_TOOL, ID_VIEW_REL_ORIGIN_TOOL, ID_BLANKOUTS_DELETE},
       {ID_EDIT_SELECTION_MOVE, ID_PAINT_OPTIMIZE_SELECTION}},
      {"everything selected and a blankout area",
       [&] {
         route.run(ID_SELECT_ALL);
         add_blankout_area({0, 0, 1000, 1000});
       },
       {ID_EDIT_SELECTION_MOVE, ID_BLANKOUTS_DELETE, ID_PAINT_OPTIMIZE_SELECTION},
       {}},
      {"layer 1 separated: one polarity on each layer",
       [&] {
         // The selection is cleared first and made again after the separation. Everything is then
         // selected as in the row before, but each layer holds a single polarity, and that alone
         // greys Optimize Selection.
         route.run(ID_SELECT_CLEAR);
         route.run(ID_PAINT_SEPARATE_CURRENT);
         route.run(ID_SELECT_ALL);
       },
       {ID_EDIT_SELECTION_MOVE},
       {ID_PAINT_OPTIMIZE_SELECTION}},
      {"the distance gauge running",
       [&] { route.run(ID_VIEW_DISTANCE_TOOL); },
       {ID_EDIT_MOVE_CHOSEN_TOOL},
       {ID_VIEW_REL_ORIGIN_TOOL}},
      {"an empty job",
       [&] {
         // Leaves the distance gauge started by the row before; while it ran, the Relative Origin
         // Tool was greyed, and here it has to be enabled again.
         route.run(ID_VIEW_DISTANCE_TOOL);
         clear_database(true, false);
         // Without any area left, Blankouts > Delete is still expected to be enabled, as it is in
         // the first row.
         remove_all_blankouts();
       },
       {ID_VIEW_ZOOM_TOOL, ID_VIEW_REL_ORIGIN_TOOL, ID_BLANKOUTS_DELETE},
       {ID_EDIT_MOVE_CHOSEN_TOOL, ID_SELECT_NET, ID_EDIT_SELECTION_MOVE}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.state);
    c.enter();
    for (int id : c.enabled) EXPECT_TRUE(route.update(id).enabled) << id;
    for (int id : c.greyed) EXPECT_FALSE(route.update(id).enabled) << id;
  }
}

}  // namespace
