// Custom properties: value kinds, the case-insensitive name table, setting nodes from text, texts and
// matching, and the purge of names no element uses.

#include <gtest/gtest.h>

#include "model/custom_props.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"

using CustomProps = JobTest;

TEST_F(CustomProps, KindOfValueText) {
  struct CASE {
    const char* text;
    uint32_t kind;
  };
  const CASE cases[] = {{"", PROP_BOOLEAN},   {"  true ", PROP_BOOLEAN}, {"FALSE", PROP_BOOLEAN}, {"-2.5", PROP_NUMBER},
                        {"+7", PROP_NUMBER},  {"3.", PROP_NUMBER},       {"1e3", PROP_TEXT},      {"12abc", PROP_TEXT},
                        {"1.2.3", PROP_TEXT}, {"-", PROP_TEXT},          {"?", PROP_NONE},        {"abc", PROP_TEXT}};
  for (const CASE& c : cases) EXPECT_EQ(property_kind_of(c.text), c.kind) << '"' << c.text << '"';
}

TEST_F(CustomProps, TableIsSortedWithoutCaseAndIndexesFollowInsertions) {
  name_table.add("beta", PROP_TEXT);
  name_table.add("Delta", PROP_TEXT);
  EXPECT_EQ(name_table.add("ALPHA", PROP_NUMBER), 0);
  EXPECT_EQ(name_table.index_of("delta"), 2);
  EXPECT_EQ(name_table.add("BETA", PROP_BOOLEAN), 1);  // present: the kind is not compared
  EXPECT_EQ(name_table.count(), 3);
  EXPECT_EQ(name_table.at(1)->text, "beta");
  EXPECT_EQ(name_table.index_of("gamma"), -1);
  EXPECT_EQ(name_table.get("beta", PROP_NUMBER), nullptr);  // another kind
  EXPECT_EQ(name_table.get("", PROP_TEXT), nullptr);
  EXPECT_THROW(name_table.at(3), std::out_of_range);

  NAME* reserved = name_table.component_name_id();
  ASSERT_NE(reserved, nullptr);
  EXPECT_EQ(reserved->kind, PROP_TEXT);
  EXPECT_EQ(name_table.component_name_id(), reserved);
  EXPECT_EQ(name_table.get("_Component_Name", PROP_NUMBER), nullptr);
}

TEST_F(CustomProps, NodesFromTextAndTheirTexts) {
  CUST_PROP width;
  ASSERT_TRUE(width.set_from_text("Width", "5"));
  EXPECT_STREQ(width.kind_name(), "Number");
  std::string text;
  EXPECT_EQ(width.value_text(text, false), "Width=5");

  // The name exists as a Number whatever its case.
  CUST_PROP other;
  EXPECT_FALSE(other.set_from_text("width", "abc"));
  EXPECT_EQ(other.name, nullptr);

  CUST_PROP pattern;
  ASSERT_TRUE(pattern.set_from_text("Width", "?"));
  EXPECT_STREQ(pattern.kind_name(), "Pattern");
  EXPECT_EQ(pattern.value_text(text, false), "Width=?");
  EXPECT_TRUE(pattern.matches(width));
  EXPECT_TRUE(width.matches(pattern));
  CUST_PROP unknown;
  EXPECT_FALSE(unknown.set_from_text("Height", "?"));  // no such name
  EXPECT_STREQ(unknown.kind_name(), "Undefined");

  CUST_PROP a, b;
  ASSERT_TRUE(a.set_from_text("Size", "2"));
  ASSERT_TRUE(b.set_from_text("Size", "2.0"));
  EXPECT_TRUE(a.matches(b));
  CUST_PROP t1, t2;
  ASSERT_TRUE(t1.set_from_text("Ref", "A"));
  ASSERT_TRUE(t2.set_from_text("Ref", "a"));
  EXPECT_EQ(t1.value, t2.value);  // one text entry, found without case
  EXPECT_TRUE(t1.matches(t2));

  CUST_PROP flag;
  ASSERT_TRUE(flag.set_from_text("Done", " false "));
  EXPECT_TRUE(flag.is_false_boolean());
  EXPECT_EQ(flag.value_text(text, true), "False");
  EXPECT_STREQ(flag.kind_name(), "Boolean");
  EXPECT_FALSE(flag.set_from_text("?", "x"));
}

TEST_F(CustomProps, PurgeKeepsWhatElementsUse) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 1, 1, ap, 0, 0);
  auto* rec = static_cast<PAD_REC*>(current_element.record);
  rec->props = new CUST_PROP(name_table.get("Comp", PROP_TEXT), std::string("U1"));
  name_table.get("Unused", PROP_NUMBER);
  name_table.add_entry("stale value", PROP_TEXT_VALUE);
  EXPECT_EQ(purge_property_names(), 2);
  EXPECT_EQ(name_table.count(), 2);
  EXPECT_NE(name_table.find("Comp"), nullptr);
  EXPECT_NE(name_table.find("U1"), nullptr);

  // Copies share the entries; the list size counts 16 bytes a node.
  CUST_PROP* copy = copy_property_list(rec->props);
  EXPECT_EQ(copy->value, rec->props->value);
  EXPECT_EQ(property_list_size(copy), 16u);
  free_property_list(copy);
}

TEST_F(CustomProps, PurgeKeepsWhatTheSelectionFilterPointsAt) {
  // The filter's criterion and element list outlive the purge: freeing their names would leave the
  // filter pointing at freed entries.
  selection_filter.criterion = CUST_PROP(name_table.get("Side", PROP_TEXT), std::string("Top"));
  selection_filter.element_props = new CUST_PROP(name_table.get("Height", PROP_NUMBER), uint64_t{0});
  selection_filter.element_props->set_number(2.5);
  name_table.get("Unused", PROP_NUMBER);
  EXPECT_EQ(purge_property_names(), 1);
  for (const char* kept : {"Side", "Top", "Height"}) EXPECT_NE(name_table.find(kept), nullptr) << kept;
  EXPECT_EQ(name_table.find("Unused"), nullptr);
  selection_filter.restore_defaults();
}
