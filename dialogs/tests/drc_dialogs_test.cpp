// The design-rules check's windows: the set-up sheet's OK stores what it shows, the review steps
// through the shown violations and moves the crosshair, the Error Types sheet sets the kind mask.

#include "dialogs/drc_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include "analysis/drc_run.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "view/overlays.h"

namespace {

class DrcDialogs : public JobTest {
 protected:
  void TearDown() override {
    settings_block.reset_defaults();
    drc_violations = DRC_VIOLATION_ARRAY{};
    drc_kind_mask = 0xFFFF;
    overlay_hooks::reset();
    for (int layer = 1; layer <= 2; ++layer) reset_layer_attr(layer);
    JobTest::TearDown();
  }
};

CDRCViolation at(int code, int32_t x, int32_t y) {
  CDRCViolation v;
  v.code = code, v.board_layer = 1, v.distance = 4000, v.x1 = x, v.y1 = y, v.x2 = x, v.y2 = y + 4000;
  return v;
}

lPOINT moved_to{0, 0};

}  // namespace

TEST_F(DrcDialogs, SetupSheetStoresRulesOptionsAndMarks) {
  add_trace(0, 1, 1, round_aperture(10, 1000), 0, 0, 1000, 0);
  add_trace(0, 2, 1, round_aperture(10, 1000), 0, 0, 1000, 0);
  CDRCSetupSheet sheet(nullptr, false);
  ASSERT_EQ(sheet.layers->count(), 2);
  sheet.layers->item(1)->setCheckState(Qt::Checked);
  for (auto& [bit, check] : sheet.rule_checks) check->setChecked(bit == DRC_TRACE_TRACE);
  sheet.rule_edits[0].second->setText("0.004");
  sheet.max_errors->setText("-1");
  sheet.accept();
  EXPECT_EQ(sheet.result(), QDialog::Rejected) << "a refused field keeps the sheet open";
  EXPECT_EQ(settings_block.word(SB_DRC_RULES), 5000);
  sheet.max_errors->setText("20");
  sheet.accept();
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(settings_block.word(SB_DRC_RULES), 4000);
  EXPECT_EQ(settings_block.word(SB_DRC_RULES + 4 * DRC_W_MAX_ERRORS), 20);
  EXPECT_EQ(uint32_t(settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS)), DRC_TRACE_TRACE | DRC_SHOW_HISTOGRAM);
  EXPECT_FALSE(is_marked(1));
  EXPECT_TRUE(is_marked(2));
  EXPECT_TRUE(finish_drc_setup(false));
  EXPECT_EQ(layer_attrs[2].name, "layer2");
}

TEST_F(DrcDialogs, ReviewStepsThroughShownViolations) {
  overlay_hooks::move_crosshair = [](int32_t x, int32_t y) { moved_to = {x, y}; };
  drc_violations.records = {at(1, 1000, 2000), at(13, 5000, 6000), at(14, 9000, 9000)};
  CDRCErrorsDisplay review(nullptr);
  review.first->click();
  EXPECT_EQ(review.windowTitle().toStdString(), "DRC Error: #1/3");
  EXPECT_FALSE(review.previous->isEnabled());
  review.next->click();
  EXPECT_EQ(review.windowTitle().toStdString(), "DRC Error: #2/3");
  EXPECT_EQ(moved_to, (lPOINT{5000, 6000}));
  EXPECT_EQ(review.status->text().toStdString().rfind("Outline violation, board layer 1 (", 0), 0u);
  EXPECT_TRUE(review.previous->isEnabled());

  // The Error Types sheet: switching off the outline kind leaves two shown.
  CDRCErrorTypesSheet types(&review);
  EXPECT_EQ(types.windowTitle().toStdString(), "3 DRC Violations");
  EXPECT_EQ(types.kind_counts[4]->text().toStdString(), "1");
  types.kind_checks[4]->setChecked(false);
  types.accept();
  EXPECT_EQ(drc_kind_mask, 0xFFFF & ~(1u << 4));
  review.first->click();
  review.next->click();
  EXPECT_EQ(review.windowTitle().toStdString(), "DRC Error: #2/2");
  EXPECT_EQ(moved_to, (lPOINT{9000, 9000}));
  EXPECT_FALSE(review.next->isEnabled());

  drc_kind_mask = 0;
  review.first->click();
  EXPECT_EQ(review.status->text().toStdString(), "No errors");
}
