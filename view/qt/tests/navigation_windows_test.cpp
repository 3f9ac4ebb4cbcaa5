/*
 * Drives the navigation windows, the navigation bar and the marker overlay against a real view and
 * checks the state they leave in the program's globals. A fixture renders the view and installs
 * the navigation before each test, then closes, deletes and resets everything, because the tests
 * share view_window, nav_state, nav_points, marker_set and layer_attrs. Tests feed in points,
 * markers or database elements, click the windows' buttons, and read back titles, view position,
 * layer visibility and beeps. Closed windows are deleted through posted events, so the tests
 * deliver those themselves wherever a deletion matters.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include "model/job_file.h"
#include "model/layers.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/text_units.h"
#include "view/overlays.h"
#include "view/qt/floating_windows.h"
#include "view/qt/main_view.h"
#include "view/qt/navigation_bar.h"
#include "view/qt/point_navigation.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// A rendered 401 x 301 view of the empty job centred on the origin, with the navigation windows
// hooked in.
class NavigationWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<CK4170View>();
    view->OnInitialUpdate();
    view_window.update_pixel_scale();
    view_window.set_centre(0, 0);
    // The size has to be pending before OnDraw, which renders the first picture at that size.
    view->pending_cx = 400;
    view->pending_cy = 300;
    view->OnDraw();
    install_point_navigation();
  }
  // Windows go first, then the view they work on, and the globals last, so that nothing closing
  // writes into state that was already reset.
  void TearDown() override {
    remove_point_navigation();
    // Still open only when a test ended early at a failed ASSERT; otherwise the tests that show
    // the bar hide it themselves.
    if (navigation_bar) navigation_bar->close();
    clear_database(true, false);
    // No event loop runs between tests, so deferred deletes must be delivered by hand; a null
    // receiver means those of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view.reset();
    reset_overlays();
    nav_state = NAV_STATE{};
    nav_points = NAV_POINT_LIST{};
    marker_set.reset();
    job_display = JOB_DISPLAY_STATE{};
    reset_view_options();
    platform::headless_ui().reset();
  }

  // The QByteArray constructor copies the pixels, so a snapshot stays as it was when the view
  // draws into its image again.
  QByteArray screen_bytes() const {
    const QImage& image = view->screen_image();
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
  }

  std::unique_ptr<CK4170View> view;
};

TEST_F(NavigationWindowsTest, MarksArrowsAndLabelsDrawnTwiceLeaveTheScreenAsItWas) {
  marker_set = std::make_unique<MARKER_SET>();
  MARKER arrow;
  arrow.kind = MARKER_ARROW;
  arrow.layer = 1;
  arrow.x1 = -200000, arrow.y1 = -100000, arrow.x2 = 300000, arrow.y2 = 200000;
  MARKER position;
  position.layer = 1;
  position.x1 = position.x2 = 50000;
  marker_set->markers = {arrow, position};
  nav_state.mode = NAV_DRAW_MARKERS;  // markers drawn without a window

  const QByteArray clean = screen_bytes();
  for (int round = 0; round < 2; ++round) {
    // Built anew each round, because drawing uses up the overlay's labels.
    NAV_OVERLAY overlay;
    build_navigation_overlay(overlay);
    ASSERT_EQ(overlay.labels.size(), 1u);  // the arrow's length
    draw_navigation_overlay(*view, overlay);
    EXPECT_TRUE(overlay.labels.empty());
    // Without this check the final comparison would also pass if nothing were drawn at all.
    if (round == 0) {
      EXPECT_NE(screen_bytes(), clean);
    }
  }
  EXPECT_EQ(screen_bytes(), clean);
}

TEST_F(NavigationWindowsTest, PointWindowsJoinAndLeaveTheFloatingListAndStep) {
  set_navigate_points({{1000, 0}, {2000, 0}}, "Navigate", "pad");
  CNavigateWindow* points_window = navigation_window();
  ASSERT_NE(points_window, nullptr);
  EXPECT_TRUE(is_floating_window(points_window));
  EXPECT_TRUE(points_window->windowFlags() & Qt::Tool);
  EXPECT_EQ(points_window->windowTitle().toStdString(), "Navigate: " + count_noun_text(2, "pad", true));
  // The window opens with no point current: the first click goes to 1000, the second to 2000,
  // hence "2 of 2" and the centre below.
  points_window->button(IDC_NAV_NEXT)->click();
  points_window->button(IDC_NAV_NEXT)->click();
  EXPECT_EQ(points_window->windowTitle().toStdString(), "Navigate: 2 of 2 pads");
  EXPECT_EQ(view_window.centre_x, 2000);

  // Short circuits replace the window; their list survives the old window's closing.
  set_short_circuit_points({{5, 5}, {6, 6}, {7, 7}});
  // The old window's deletion runs here, after the new list is set, and must not clear the three
  // new points. The window is fetched again from now on, as points_window may be dangling.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(navigation_window(), nullptr);
  EXPECT_EQ(floating_window_count(), 1);
  EXPECT_EQ(nav_points.points.size(), 3u);
  EXPECT_EQ(navigation_window()->windowTitle().toStdString(),
            "Netlist extract: " + count_noun_text(3, "short circuit", true));

  // With no successor, closing does end the mode and empty the list.
  navigation_window()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(navigation_window(), nullptr);
  EXPECT_EQ(floating_window_count(), 0);
  EXPECT_EQ(nav_state.mode, NAV_NONE);
  EXPECT_TRUE(nav_points.points.empty());
}

TEST_F(NavigationWindowsTest, NavigateSelectionStepsThroughTheSelectedElementsOnly) {
  navigate_selection("selected");
  EXPECT_EQ(navigation_window(), nullptr) << "an empty selection opens nothing";

  const uint32_t aperture = round_aperture(10, 100);
  add_pad(SELECTED_DATABASE, 1, 1, aperture, 1000, 0);
  add_pad(SELECTED_DATABASE, 1, 1, aperture, 3000, 0);
  // Lies between the two selected pads, so a list that ignored the selection would hold three
  // points instead of two.
  add_pad(UNSELECTED_DATABASE, 1, 1, aperture, 2000, 0);
  navigate_selection("selected");
  ASSERT_NE(navigation_window(), nullptr);
  EXPECT_EQ(nav_points.points.size(), 2u);
  EXPECT_EQ(navigation_window()->windowTitle().toStdString(), "Navigate: " + count_noun_text(2, "selected", true));
}

TEST_F(NavigationWindowsTest, MarkersWindowShowsOnlyTheMarkersLayersAndGivesThemBack) {
  marker_set = std::make_unique<MARKER_SET>();
  MARKER first;
  first.layer = 2;
  first.x1 = first.x2 = 1000;
  MARKER second = first;
  second.layer = 3;
  second.polygons.emplace_back(lPOLY(lRECT{0, 0, 10, 10}));
  marker_set->markers = {first, second};
  // Static so that the hook's lambda can use it without a capture; cleared because it outlives a
  // single run of the test.
  static std::vector<int> corrected_layers;
  corrected_layers.clear();
  navigation_hooks::correct_marker = [](const MARKER& m) {
    corrected_layers.push_back(m.layer);
    // The return value counts as polygons inserted: 0 for the first marker and 1 for the second,
    // which gives the total of 1 in the status pane below.
    return static_cast<int>(m.polygons.size());
  };
  set_navigation_mode(NAV_MARKERS, "Check", "marker");
  CNavigateWindow* window = navigation_window();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->button(IDC_NAV_CORRECT), nullptr);  // a marker has polygons
  // The window starts on the first marker, which has no polygons: the button exists because the
  // second one has some, but is disabled here. Only layer 2 is shown, not layer 1.
  EXPECT_FALSE(window->button(IDC_NAV_CORRECT)->isEnabled());
  EXPECT_FALSE(layer_attrs[1].cfg.state & LAYER_VISIBLE);
  EXPECT_TRUE(layer_attrs[2].cfg.state & LAYER_VISIBLE);
  window->button(IDC_NAV_PREVIOUS)->click();  // wraps to the last with a beep
  EXPECT_EQ(platform::headless_ui().beeps().size(), 1u);
  EXPECT_EQ(window->windowTitle().toStdString(), "Check: 2/" + count_noun_text(2, "marker", false));
  EXPECT_TRUE(layer_attrs[3].cfg.state & LAYER_VISIBLE);
  EXPECT_TRUE(window->button(IDC_NAV_CORRECT)->isEnabled());
  window->button(IDC_NAV_CORRECT_ALL)->click();
  // Correct all visits both markers in list order, including the one without polygons.
  EXPECT_EQ(corrected_layers, (std::vector<int>{2, 3}));
  EXPECT_EQ(platform::headless_ui().pane(1), count_found_text(1, "polygon", "inserted"));
  EXPECT_FALSE(window->button(IDC_NAV_CORRECT)->isEnabled());
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Layer 200 belongs to no marker; it checks that closing restores layers beyond those navigated.
  for (int layer : {1, 2, 3, 200}) EXPECT_TRUE(layer_attrs[layer].cfg.state & LAYER_VISIBLE) << layer;
  EXPECT_EQ(nav_state.mode, NAV_NONE);
}

TEST_F(NavigationWindowsTest, NavigationBarJoinsTheListAndReopensWhereItWas) {
  show_navigation_bar(true, true);
  ASSERT_NE(navigation_bar, nullptr);
  EXPECT_TRUE(is_floating_window(navigation_bar));
  EXPECT_EQ(navigation_bar->windowTitle(), "Navigation");
  navigation_bar->move(120, 80);
  // Read back rather than assumed to be (120, 80), since the window system may place the window
  // elsewhere.
  const QPoint placed = navigation_bar->pos();
  show_navigation_bar(false, true);
  EXPECT_EQ(navigation_bar, nullptr);
  EXPECT_EQ(floating_window_count(), 0);
  EXPECT_FALSE(navigation_bar_shown);

  // Two bars exist for a moment: the late deletion of the old one must leave the navigation_bar
  // pointer to the new one alone, which the second ASSERT below checks.
  show_navigation_bar(true, true);  // before the closed one is deleted
  ASSERT_NE(navigation_bar, nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(navigation_bar, nullptr);
  EXPECT_EQ(navigation_bar->pos(), placed);
  show_navigation_bar(false, true);
}

TEST_F(NavigationWindowsTest, NavigationBarDrawsTheExtentsAndTakesClicksAndBands) {
  add_trace(0, 1, 1, round_aperture(10, 1000), -1000000, -1000000, 1000000, 1000000);
  show_navigation_bar(true, true);
  ASSERT_NE(navigation_bar, nullptr);
  navigation_bar->resize(206, 106);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(navigation_bar));
  navigation_bar->repaint();
  const QImage& picture = navigation_bar->picture();
  ASSERT_FALSE(picture.isNull());
  // Half of 206 x 106 is (103, 53), and the trace runs symmetrically through the origin. The mask
  // drops the alpha byte.
  EXPECT_EQ(picture.pixel(103, 53) & 0xFFFFFF, 0x00FF00u);  // the extents' middle

  const double zoom = view_window.zoom;
  // Converted before the click, so that the expected centre doesn't depend on what the click
  // changes.
  const lPOINT target = navigation_bar->logic().to_world({60, 40});
  QTest::mouseClick(navigation_bar, Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_EQ(view_window.centre_x, target.x);
  // A plain click moves the view without zooming; the band drawn below has to zoom in.
  EXPECT_EQ(view_window.zoom, zoom);

  navigation_bar->repaint();
  QTest::mousePress(navigation_bar, Qt::LeftButton, {}, QPoint(90, 40));
  for (const QPoint p : {QPoint(91, 41), QPoint(105, 55), QPoint(120, 70)}) {
    // A move carries no button of its own but must report the left one as held. The steps grow
    // from one pixel to 30 in each direction, and by the last the bar must be dragging.
    QMouseEvent move(QEvent::MouseMove, p, navigation_bar->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(navigation_bar, &move);
  }
  EXPECT_EQ(navigation_bar->logic().drag_state(), NAV_BAR_LOGIC::DRAGGING);
  QTest::mouseRelease(navigation_bar, Qt::LeftButton, {}, QPoint(120, 70));
  EXPECT_GT(view_window.zoom, zoom);
  show_navigation_bar(false, true);
}

}  // namespace
