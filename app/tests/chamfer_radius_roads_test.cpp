// Insert > Chamfer of Radius in the window and camtool edit tool 26:R on the same corner: the same
// arc, or the same refusal of the radius, at both ends of the range the Radius question takes and
// just past them.

#include <QLineEdit>
#include <QTest>

#include <sstream>
#include <string>

#include "app/k4170_app.h"
#include "app/tests/window_job_test.h"
#include "dialogs/generic_dialogs.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "tools/camtool.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"
#include "view/transform.h"

namespace {

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

class ChamferRadiusRoads : public WindowJobTest {
 protected:
  void open_in_window(const std::string& job) {
    document->SetModifiedFlag(false);
    ASSERT_TRUE(document->open_document_file(job));
    for (int pass = 0; pass < 10 && !document->parked_path().empty(); ++pass) idle_pass(0);
    ASSERT_TRUE(frame->route().run(ID_VIEW_ZOOM_SHOW_ALL));
    settle();
    platform::headless_ui().reset();
  }
  void click_at(const lPOINT& world) {
    lPOINT screen;
    world_to_screen(screen, world.x, world.y);
    const QPoint at(screen.x, screen.y);
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    settle();
  }
  TEST_FOLDER folder;
};

}  // namespace

TEST_F(ChamferRadiusRoads, TheWindowAndCamtoolInsertTheSameChamferOrRefuseAlike) {
  // Two traces of an inch meeting at a right angle at (1, 0) inch, and two of 2000 inches meeting
  // at the bottom right corner of the coordinate range, where a radius past the range fits too.
  const uint32_t d10 = round_aperture(10, 10000);
  add_trace(0, 1, 1, d10, 0, 0, 1000000, 0);
  add_trace(0, 1, 1, d10, 1000000, 0, 1000000, 1000000);
  update_highest_layers(0x3);
  const std::string ell = folder / "ell.bin", wide = folder / "wide.bin";
  ASSERT_TRUE(save_job_file(ell, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  write_test_file(folder / "wide.gbr",
                  "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX-10000000Y-10000000D02*\n"
                  "X10000000Y-10000000D01*\nX10000000Y10000000D01*\nM02*\n");
  std::ostringstream imported, import_errors;
  ASSERT_EQ(camtool::run({"import", folder / "wide.gbr", "--save", wide}, imported, import_errors), 0)
      << import_errors.str();

  struct CASE {
    const char* typed;  // into the Radius question, in inches
    const char* units;  // camtool's radius
    bool inserted;
    bool wide = false;  // on the corner of the coordinate range
  };
  // A radius of 1000 inches does not fit the small corner: both take it and insert nothing.
  const CASE cases[] = {{"0.000001", "1", true},
                        {"0.1", "100000", true},
                        {"1000", "1000000000", false},
                        {"0", "0", false},
                        {"-0.1", "-100000", false},
                        {"1000.000001", "1000000001", false},
                        {"1000.000001", "1000000001", false, true},
                        {"4294.967296", "4294967296", false}};
  int n = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.wide ? " on the wide corner" : ""));
    // Each case clicks elsewhere near the corner: two clicks on one spot would make a double click.
    const lPOINT near_corner = c.wide ? lPOINT{COORD_LIMIT / 2, -COORD_LIMIT} : lPOINT{960000 - 20000 * n++, 0};
    const std::string job = c.wide ? wide : ell;
    std::ostringstream out, err;
    const int status =
        camtool::run({"edit", "tool", std::string("26:") + c.units,
                      std::to_string(near_corner.x) + "," + std::to_string(near_corner.y), job, "--dump"},
                     out, err);
    const std::string camtool_out = out.str();
    const size_t listing = camtool_out.find("UNITS ");

    open_in_window(job);
    const std::string before = dump_job();
    bool refused = false;
    when_shown<CDialogCoord>([&](CDialogCoord* dialog) {
      dialog->edit->setText(c.typed);
      dialog->accept();
      if ((refused = dialog->isVisible())) dialog->reject();
    });
    frame->route().run(ID_INSERT_CHAMFER_OF_RADIUS);
    settle();
    if (!refused) click_at(near_corner);
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
    const std::string window_job = dump_job();

    EXPECT_NE(listing, std::string::npos) << "camtool listed no job: " << err.str();
    EXPECT_EQ(camtool_out.substr(listing == std::string::npos ? camtool_out.size() : listing), window_job);
    EXPECT_EQ(window_job != before, c.inserted) << status_line_text;
    EXPECT_EQ(status == 0, c.inserted) << err.str();
    const bool camtool_refused_radius = err.str().rfind("Error 42: ", 0) == 0;
    EXPECT_EQ(camtool_refused_radius, refused) << err.str();
    if (refused) {
      const auto& boxes = platform::headless_ui().boxes();
      ASSERT_FALSE(boxes.empty()) << "the window refused without a word";
      std::string said = one_line(boxes.back().text);
      if (said.rfind("Error 42: ", 0) == 0) said.erase(0, 10);
      EXPECT_EQ(one_line(err.str()).rfind("Error 42: " + said, 0), 0u) << err.str() << " | " << said;
    }
  }
}
