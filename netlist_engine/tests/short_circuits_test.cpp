/*
 * Checks the text of the short circuit report from its parts upward: a coordinate padded to at
 * least ten columns, the name of a plane type, then a whole line. The line is built from a
 * FLASH_CONTACTS that collects planes and nets one call at a time, and neither the order of those
 * calls nor repeats may show in the output.
 */
#include "netlist_engine/short_circuits.h"

#include <gtest/gtest.h>

#include "netlist_engine/layer_stack.h"

TEST(ShortCircuitReport, CoordinatesInMillions) {
  // The sign has to survive a whole part of zero: -500 has 0 before the point, yet prints as
  // -0.000500. -123456789 needs eleven columns and is not cut.
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{0, "  0.000000"},         {500, "  0.000500"},      {-500, " -0.000500"},
               {-999999, " -0.999999"},   {-1000000, " -1.000000"}, {-1500000, " -1.500000"},
               {123456789, "123.456789"}, {1000000, "  1.000000"},  {-123456789, "-123.456789"}};
  for (const auto& c : cases) EXPECT_EQ(report_coordinate(c.value), c.text) << c.value;
  // A metric job's report is in millimetres, 100,000 units each, in the same ten columns.
  const struct {
    int32_t value;
    const char* text;
  } metric[] = {{0, "   0.00000"},       {1270000, "  12.70000"}, {-50, "  -0.00050"},       {-99999, "  -0.99999"},
                {-100000, "  -1.00000"}, {-635000, "  -6.35000"}, {123456789, "1234.56789"}, {-12345678, "-123.45678"}};
  for (const auto& c : metric) EXPECT_EQ(report_coordinate(c.value, true), c.text) << c.value;
}

TEST(ShortCircuitReport, PlaneTypeNames) {
  const struct {
    int type;
    const char* name;
  } cases[] = {{LT_GD1, "GD1"}, {LT_GD5, "GD5"}, {LT_PW1, "PW1"}, {LT_PW5, "PW5"},
               {LT_P01, "P01"}, {LT_P99, "P99"}, {LT_SIG, ""},    {LT_CPU, ""}};
  for (const auto& c : cases) EXPECT_EQ(plane_type_name(c.type), c.name) << c.type;
}

TEST(ShortCircuitReport, LinesListPlanesAscendingAndCountEachDirectPlaneOnce) {
  FLASH_CONTACTS contacts;
  contacts.add_plane(LT_P01 + 1, false);
  contacts.add_plane(LT_GD1, true);
  contacts.add_plane(LT_GD1, true);  // a second layer of the same plane type
  EXPECT_EQ(contacts.direct_planes, 1);
  // GD1 is the one direct plane so far, so the line says indirect; PW1 adds a second direct plane
  // and turns it to direct.
  EXPECT_EQ(short_circuit_line(-20000, 3000000, contacts), " -0.020000    3.000000  indirect  GD1, P02\n");
  contacts.add_plane(LT_PW1, true);
  EXPECT_TRUE(contacts.is_short_circuit());
  EXPECT_EQ(short_circuit_line(0, 0, contacts), "  0.000000    0.000000   direct   GD1, PW1, P02\n");

  contacts.add_net(260);
  contacts.add_net(250);
  contacts.add_net(260);
  EXPECT_EQ(contacts.nets, (std::vector<int32_t>{250, 260}));
}
