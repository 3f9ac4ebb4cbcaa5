/*
 * Checks that selecting elements by a list of D codes ignores the selection filter's settings and
 * puts them back afterwards. One test fills both element databases, turns the filter against the
 * wanted elements, runs the command and counts records per database. Database 1 holds the selected
 * elements, database 0 the others.
 */
#include "edit/dcode_select_elements.h"

#include <gtest/gtest.h>

#include "edit/tests/edit_test_support.h"
#include "model/selection_filter.h"

namespace {

class DcodeSelectElementsTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    install_selection_filter();
  }
  void TearDown() override {
    // The filter is a global, so its defaults must return before the next test.
    selection_filter.restore_defaults();
    EditTest::TearDown();
  }
};

TEST_F(DcodeSelectElementsTest, SelectsTheElementsOfTheDcodesOnlyAndLeavesTheFilterAsItWas) {
  const uint32_t d10 = round_aperture(10, 100), d11 = round_aperture(11, 200), d12 = round_aperture(12, 300);
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 2, 1, d10, 500, 0);  // another layer than the filter's
  add_trace(0, 1, 1, d11, 0, 0, 1000, 0);
  add_pad(0, 1, 1, d12, 2000, 0);
  add_pad(1, 2, 1, d12, 3000, 0);  // selected before: deselected
  selection_filter.set_layer(1, false);
  selection_filter.set_all_layers(false);
  selection_filter.set_element_type_named("Pads", false);
  selection_filter.set_dcode(12);
  selection_filter.set_all_dcodes(true);
  const uint8_t type_row = selection_filter.type_row;

  // Both D10 pads, on layers 1 and 2, and the D11 trace make three, though the filter excludes
  // pads and other layers.
  EXPECT_EQ(select_elements_of_dcodes({10, 11}), "3 elements selected");
  EXPECT_EQ(records_of(1, EL_PAD, d10), 2);
  EXPECT_EQ(records_of(1, EL_TRACE, d11), 1);
  EXPECT_EQ(records_of(1, EL_PAD, d12), 0);
  // The pad that began in database 1 has joined the other D12 pad here.
  EXPECT_EQ(records_of(0, EL_PAD, d12), 2);

  EXPECT_EQ(selection_filter.dcode, 12);
  EXPECT_EQ(selection_filter.aperture_index(), d12);
  EXPECT_EQ(selection_filter.all_layers, 0);
  EXPECT_EQ(selection_filter.all_dcodes, 1);
  EXPECT_EQ(selection_filter.type_row, type_row);
  EXPECT_EQ(selection_filter.layer, 1);

  // The filter's own D code selects its elements too; no D codes change nothing.
  EXPECT_EQ(select_elements_of_dcodes({12}), "2 elements selected");
  EXPECT_EQ(records_of(1, EL_PAD, d12), 2);
  EXPECT_EQ(select_elements_of_dcodes({}), "");
  EXPECT_EQ(records_of(1, EL_PAD, d12), 2);
}

}  // namespace
