// What the user sees where the libraries below the window ask it through their hooks: the element
// description when Other Endpoint steps a polygon, the short element counts of the layer lists, the
// drill options' first new D code on tool apertures, the pad tool's preview after a new D code, the
// layer panel after the layer table toggles the visibility, the crosshair after a popup menu in Drag Cursor With Mouse
// mode, Correct in the markers window, and the open D-code table after a tool size change.

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "analysis/quote_module.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "app/tests/app_test_support.h"
#include "app/window_hooks.h"
#include "dialogs/current_bar.h"
#include "dialogs/dcode_grid.h"
#include "dialogs/dcode_table_dialog.h"
#include "dialogs/dcode_table_operations.h"
#include "dialogs/layer_list.h"
#include "dialogs/layer_pick_dialogs.h"
#include "dialogs/layer_table_dialog.h"
#include "dialogs/nc_tools_dialog.h"
#include "edit/dcode_batch.h"
#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "edit/layer_operations.h"
#include "edit/nc_tools_setup.h"
#include "formats/import_commands.h"
#include "model/dcode_table.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "utility/command_ids.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/qt/controls.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "view/pick_modes.h"
#include "view/point_navigation.h"
#include "view/qt/point_navigation.h"
#include "view/transform.h"

namespace {

class WindowHooks : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    install_window_hooks();
  }
  void TearDown() override {
    end_quote_session();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    quote_wp = QUOTE_PLACEMENT();
    frame.reset();
    nav_state = NAV_STATE{};
    marker_set.reset();
    platform::headless_ui().reset();
    edit_tool.reset();
    reset_pick_modes();
    selection_filter.restore_defaults();
    settings_block.reset_defaults();
    reset_view_transform();
    hooks::reset_all();
    model_hooks::reset_all();
    layer_operation_hooks::reset_all();
    FrameTest::TearDown();
  }

  void run(int id) { ASSERT_TRUE(frame->route().run(id)) << id; }
  void show_frame() {
    frame->OnCreate();
    frame->show();
    QCoreApplication::processEvents();
  }
};

}  // namespace

// Go > Other Endpoint (E) on a polygon steps to its next vertex and tells what the element is.
TEST_F(WindowHooks, OtherEndpointOnAPolygonDescribesItInTheStatusLine) {
  use_unit_view();
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* box = box_group(0, 0, 100, 50);
  add_polygon_record(box);
  layer_attrs[1].cfg.state |= LAYER_VISIBLE;
  update_highest_layers(0x3);
  run(ID_GO_ACTIVE_FIRST);
  ASSERT_EQ(active_element.type, EL_POLYGON);

  status_line_text.clear();
  run(ID_GO_OTHER_ENDPOINT);
  EXPECT_EQ(status_line_text.rfind("Polygon: 4 vertices.", 0), 0u) << status_line_text;
}

// The layer lists show each layer's counts in the short form: traces with arcs, polygons, pads, and
// the routing paths only when there are some.
TEST_F(WindowHooks, LayerListsShowTheShortElementCounts) {
  const uint32_t d10 = round_aperture(10, 100);
  add_trace(0, 1, 1, d10, 0, 0, 1000, 0);
  add_trace(0, 1, 1, d10, 0, 0, 0, 1000);
  add_pad(0, 1, 1, d10, 0, 0);
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* box = box_group(0, 0, 100, 50);
  add_polygon_record(box);
  add_pad(0, 2, 1, d10, 0, 0);
  layer_attrs[1].set_name("top.gbr");
  layer_attrs[2].set_name("bottom.gbr");
  update_highest_layers(0x3);

  LAYER_SET layers;
  layers.set(1, true);
  layers.set(2, true);
  CLayersListDialog dialog(&layers, 0, "Layers", 1, nullptr);
  std::vector<std::string> rows;
  for (int row = 0; row < dialog.list->count(); ++row) {
    const std::string text = dialog.list->item(row)->text().toStdString();
    if (text.find(".gbr") != std::string::npos) rows.push_back(text);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"  1) top.gbr  (2, 1, 1)", "  2) bottom.gbr  (0, 0, 1)"}));
}

// Edit > Edit Selection > Special > Convert Routing Paths To Traces gives the traces the tool's
// aperture, numbered from the drill options page's First New D Code, before any import has run.
TEST_F(WindowHooks, PathTracesTakeTheDrillOptionsFirstNewDCode) {
  install_edit_engine();
  IMPORT_SETTINGS settings = import_settings();
  settings.drill_format.first_new_dcode = 700;
  store_import_settings(settings);
  const uint32_t d10 = round_aperture(10, 1000);
  add_trace(1, 1, 1, d10, 0, 0, 40000, 0);
  add_trace(1, 1, 1, d10, 40000, 0, 40000, 40000);
  add_trace(1, 1, 1, d10, 40000, 40000, 0, 40000);
  add_trace(1, 1, 1, d10, 0, 40000, 0, 0);
  update_highest_layers(0xF);
  run(ID_EDIT_SELECTION_TO_PATHS);
  run(ID_EDIT_PATHS_TO_TRACES);
  ASSERT_EQ(status_line_text, "One path converted to 4 traces");

  std::vector<int32_t> dcodes;
  for (SUBLAYER* s = element_dbs[1].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_TRACE) dcodes.push_back(apertures[b->aperture].dcode);
  EXPECT_EQ(dcodes, (std::vector<int32_t>{700}));
}

// Insert > Pad shows the pad of the current D code at the crosshair; a D code typed into the current
// bar redraws it at the new size.
TEST_F(WindowHooks, PadToolPreviewFollowsTheDCodeTypedIntoTheCurrentBar) {
  show_frame();
  use_unit_view();
  round_aperture(10, 100);
  round_aperture(20, 300);
  selection_filter.set_dcode(10);
  run(ID_INSERT_PAD);
  edit_tool.show(true);
  ASSERT_TRUE(edit_tool.aperture_outline && edit_tool.aperture_outline->first);
  const auto width = [] {
    const lRECT box = edit_tool.aperture_outline->first->polygons->box;
    return box.xmax - box.xmin;
  };
  EXPECT_EQ(width(), 100);

  CCurrentBar* bar = frame->current_bar();
  bar->dcode_edit->setText("20");
  bar->dcode_edit->setModified(true);
  bar->on_dcode_kill_focus();
  ASSERT_EQ(selection_filter.dcode, 20);
  ASSERT_TRUE(edit_tool.aperture_outline && edit_tool.aperture_outline->first);
  EXPECT_EQ(width(), 300) << "the preview shows the new D code's pad";
  for (const PROCESS_STATE& state : process_states())
    if (state.name == "idle prompt") state.reset();
}

// Toggle Visibility in Setup > Layer Table shows in the layer panel at once, while the table is open.
TEST_F(WindowHooks, LayerTableVisibilityShowsInTheLayerPanelAtOnce) {
  show_frame();
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 2, 1, d10, 0, 0);
  layer_attrs[1].cfg.state |= LAYER_VISIBLE;
  layer_attrs[2].cfg.state &= ~LAYER_VISIBLE;
  update_highest_layers(0x3);
  if (!frame->layers_bar_visible()) run(ID_VIEW_BAR_LAYERS);
  ASSERT_TRUE(frame->layers_bar_visible());
  CLayersListBox* panel = frame->layer_list();
  panel->refresh_items(false);
  ASSERT_EQ(panel->item(0)->checkState(), Qt::Checked);
  ASSERT_EQ(panel->item(1)->checkState(), Qt::Unchecked);

  std::vector<Qt::CheckState> shown;
  when_shown<CSetupLayers>([&shown, panel](CSetupLayers* table) {
    for (QPushButton* button : table->findChildren<QPushButton*>())
      if (button->text() == "Toggle Visibility") button->click();
    shown = {panel->item(0)->checkState(), panel->item(1)->checkState()};
    table->reject();
  });
  run(ID_SETUP_LAYER_TABLE);
  EXPECT_EQ(shown, (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked}));
}

// With Drag Cursor With Mouse on, the mouse move that follows a popup menu leaves the crosshair where
// it was; the next one moves it again.
TEST_F(WindowHooks, PopupMenuInDragCursorModeKeepsTheCrosshair) {
  show_frame();
  use_unit_view();
  QWidget* view = frame->view();
  ASSERT_NE(view, nullptr);
  view_window.go_to(100, 100, false);
  ASSERT_TRUE(view_hooks::drag_cursor_with_mouse()) << "on from the start";
  const lPOINT before{view_window.crosshair_x, view_window.crosshair_y};

  QMenu menu;
  menu.addAction("Row");
  QTimer::singleShot(0, &menu, [&menu] { menu.close(); });
  track_popup_menu(&menu, nullptr, 0);
  const auto move_to = [view](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
  };
  // The move the closing menu leaves behind (Qt's own, or the first that arrives) is not the user's.
  QApplication::processEvents();
  EXPECT_EQ(view_window.crosshair_x, before.x);
  EXPECT_EQ(view_window.crosshair_y, before.y);
  move_to(QPoint(30, 40));
  move_to(QPoint(50, 60));
  EXPECT_NE(view_window.crosshair_x, before.x) << "the moves after it drag the crosshair again";
}

// Correct in the markers window inserts the marker's polygon on a new top-level level of its layer: a
// dark one selected on a paint level, a clear one unselected on a scratch level, the two swapped on a
// negative layer; Undo takes it out again.
TEST_F(WindowHooks, CorrectInTheMarkersWindowInsertsTheMarkersPolygon) {
  struct CASE {
    uint32_t polarity;
    bool negative_layer;
    int database;
    int32_t ordinal;  // above the layer's levels 1 and 2
  };
  for (const CASE& c : {CASE{1, false, 1, 3}, CASE{0, false, 0, 4}, CASE{1, true, 1, 4}, CASE{0, true, 0, 3}}) {
    SCOPED_TRACE(testing::Message() << "polarity " << c.polarity << (c.negative_layer ? ", negative layer" : ""));
    const uint32_t d10 = round_aperture(10, 100);
    add_pad(0, 2, 1, d10, 0, 0);
    add_pad(0, 2, 2, d10, 500, 0);
    layer_attrs[2].cfg.state |= LAYER_VISIBLE;
    if (c.negative_layer) layer_attrs[2].cfg.state |= LAYER_NEGATIVE;
    update_highest_layers(0x3);
    undo_clear();
    const std::string before = dump_job_for_test();

    marker_set = std::make_unique<MARKER_SET>();
    MARKER marker;
    marker.layer = 2;
    marker.x1 = marker.x2 = 1000;
    marker.polarity = c.polarity;
    marker.polygons.emplace_back(lPOLY(lRECT{0, 0, 400, 300}));
    marker_set->markers = {marker};
    set_navigation_mode(NAV_MARKERS, "Check", "marker");
    CNavigateWindow* window = navigation_window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->button(IDC_NAV_CORRECT)->isEnabled()) << "the marker has a polygon";
    window->button(IDC_NAV_CORRECT)->click();
    EXPECT_EQ(platform::headless_ui().pane(1), count_found_text(1, "polygon", "inserted"));

    std::vector<std::pair<int, int32_t>> polygons;  // database, level
    for (int db : {0, 1})
      for (SUBLAYER* s = element_dbs[db].layers[2].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          if (b->type == EL_POLYGON) polygons.push_back({db, s->ordinal});
    EXPECT_EQ(polygons, (std::vector<std::pair<int, int32_t>>{{c.database, c.ordinal}}));

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(undo_available());
    undo_last();
    EXPECT_EQ(dump_job_for_test(), before) << "Undo takes the polygon out";
    clear_database(true, false);
    layer_attrs[2].cfg.state = 0;
  }
}

// A tool diameter changed in Tool Codes shows at once in the rows of the open D-code table.
TEST_F(WindowHooks, ToolSizeChangedInToolCodesShowsInTheOpenDCodeTable) {
  install_dcode_table_operations();
  APERTURE_SHAPE tool(SHAPE_NC_TOOL, 20000);
  tool.second_size = 2;
  set_dcode_shape(102, tool);
  nc_tool_table.set({2, 20000, TOOL_PLATED});
  int32_t dcode = 102;
  {
    CSetupDCodes table(nullptr, &dcode);
    DC_GRID& grid = table.grid();
    const auto row_text = [&grid] {
      const int row = grid.row_of_dcode(102);
      std::string text;
      for (int column = 0; column < grid.model()->columnCount(); ++column)
        text += grid.model()->data(grid.model()->index(row, column), Qt::DisplayRole).toString().toStdString() + "|";
      return text;
    };
    ASSERT_NE(row_text().find("0.02"), std::string::npos) << row_text();
    {
      CSetupToolcodes tools(nullptr, 2);
      when_shown<CToolSettings>([](CToolSettings* settings) {
        settings->diameter_edit->setText("0.05");
        settings->accept();
      });
      tools.on_type_and_diameter();
      ASSERT_EQ(nc_tool_table.size[2], 50000u);
    }
    EXPECT_NE(row_text().find("0.05"), std::string::npos) << row_text();
  }
  nc_tool_table.type[2] = TOOL_UNDEFINED, nc_tool_table.size[2] = 0;
  dcode_table_refresh_hook = nullptr;
  nc_tool_hooks::reset_all();
}
