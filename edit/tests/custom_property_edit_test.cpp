// Editing the selection's custom properties: what is common and what only some elements carry, the
// staged changes and their writing into every selected element, the check of one typed property and
// the pick lists' choices.

#include "edit/custom_property_edit.h"

#include "edit/tests/edit_test_support.h"
#include "model/commit.h"

namespace {

class CustomPropertyEdit : public EditTest {
 protected:
  // A selected pad on layer 1 carrying the properties ("Ref=A", "Width=5", ...).
  // A selected pad on layer 1 carrying the properties ("Ref=A", "Width=5", ...).
  PAD_REC* selected_pad(std::initializer_list<const char*> props) {
    // The last argument is the number of pads made so far times 1000, so successive pads get 0,
    // 1000, 2000 and differ from one another.
    PAD_REC* pad = add_pad_with_properties(SELECTED_DATABASE, props, static_cast<int32_t>(pads_.size()) * 1000);
    pads_.push_back(pad);
    return pad;
  }

  static std::string texts(const CUST_PROP* list) { return property_texts(list); }
  static std::string texts(const std::vector<CUST_PROP>& list) {
    std::string out, one;
    for (const CUST_PROP& p : list) out += (out.empty() ? "" : "; ") + p.value_text(one, false);
    return out;
  }

  // Plain pointers, of which the tests read just the count. Empty it whenever the database is
  // cleared, or it keeps records of the previous job.
  std::vector<PAD_REC*> pads_;
};

}  // namespace

TEST_F(CustomPropertyEdit, CommonAndSomeLists) {
  // Width=5 is on all three pads. Done is missing on the third, and Ref is A, B and A, so neither
  // can be common. A bare name stands for a Boolean, which is why Done reads back as Done=True.
  selected_pad({"Ref=A", "Width=5", "Done"});
  selected_pad({"Ref=B", "Width=5", "Done"});
  selected_pad({"Width=5", "Ref=A"});
  SELECTION_PROPERTIES sel;
  sel.collect_selection();
  EXPECT_EQ(texts(sel.common), "Width=5");
  // The same name with two values shows twice among some, never as common (the newest pad is
  // visited first, so its Ref=A starts as common and moves to some after the second pad).
  EXPECT_EQ(texts(sel.some), "Ref=B; Done=True; Ref=A");
}

TEST_F(CustomPropertyEdit, StagedChangesWrittenIntoEverySelectedElement) {
  struct CASE {
    const char* what;
    std::vector<const char*> added;  // texts taken in, in order
    // Carried out before the texts of added, although declared after them; remove_all is set last,
    // right before apply.
    bool remove_width_first;
    bool remove_all;
    int changed;
    const char* first_pad;  // the first pad's properties afterwards
    const char* second_pad;
  };
  const CASE cases[] = {
      {"an equal value changes nothing", {"Width=5"}, false, false, 0, "Width=5; Ref=A", "Width=5"},
      {"a false Boolean adds nothing", {"Flag=False"}, false, false, 0, "Width=5; Ref=A", "Width=5"},
      {"a new value replaces the old", {"Width=7"}, false, false, 2, "Width=7; Ref=A", "Width=7"},
      {"remove then add the same name", {"Width=9"}, true, false, 2, "Width=9; Ref=A", "Width=9"},
      {"a new property goes in front",
       {"Layer=Top"},
       false,
       false,
       2,
       "Layer=Top; Width=5; Ref=A",
       "Layer=Top; Width=5"},
      {"remove only", {}, true, false, 2, "Ref=A", ""},
      {"remove all", {}, false, true, 2, "", ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    pads_.clear();
    clear_database(true, false);
    PAD_REC* first = selected_pad({"Width=5", "Ref=A"});
    PAD_REC* second = selected_pad({"Width=5"});
    SELECTION_PROPERTIES sel;
    sel.collect_selection();
    ASSERT_EQ(texts(sel.common), "Width=5");
    // Index 0 is Width, as the assertion above proves. Removing it first means the later Width=9
    // has to cancel that removal and end as a replacement: both pads get Width=9, still in front
    // of Ref=A.
    if (c.remove_width_first) sel.remove_common(0);
    for (const char* text : c.added) sel.take_in(text);
    sel.remove_all = c.remove_all;
    // Static so that the lambda can count without a capture. It is set to 0 for each case because
    // a static keeps its value from pass to pass.
    static int modified;
    modified = 0;
    model_hooks::set_job_modified = [] { ++modified; };
    EXPECT_EQ(sel.apply(), c.changed);
    // The hook runs once per apply however many elements change, and not at all when none does.
    EXPECT_EQ(modified, c.changed ? 1 : 0);
    EXPECT_EQ(texts(first->props), c.first_pad);
    EXPECT_EQ(texts(second->props), c.second_pad);
  }
}

TEST_F(CustomPropertyEdit, RemovingAStagedAdditionForgetsIt) {
  selected_pad({"Width=5"});
  SELECTION_PROPERTIES sel;
  sel.collect_selection();
  ASSERT_TRUE(sel.take_in("Note=abc"));
  // A staged addition is shown at the end of common, so Note has index 1 and Width keeps index 0.
  // Among a pad's own properties a new one goes in front.
  ASSERT_EQ(texts(sel.common), "Width=5; Note=abc");
  sel.remove_common(1);
  EXPECT_TRUE(sel.pending.empty());
  EXPECT_TRUE(sel.removed.empty()) << "a name no element carries is not removed from the elements";
  EXPECT_FALSE(sel.take_in(" = 4")) << "an empty name is ignored";
  EXPECT_EQ(sel.apply(), 0);
}

TEST_F(CustomPropertyEdit, TypedPropertyChecks) {
  // The pad supplies the known types: Width is a number, Ref a text and Done a Boolean. Names it
  // lacks, such as Height and New, have no type yet.
  selected_pad({"Width=5", "Ref=A", "Done"});
  struct CASE {
    const char* name;
    const char* value;
    PROPERTY_FIELD field;
    const char* text;  // the result, or the message
  };
  const CASE cases[] = {
      {"", "x", PROPERTY_OK, ""},
      {"Width", "7.5", PROPERTY_OK, "Width=7.5"},
      {"Height", "", PROPERTY_OK, "Height=True"},
      {"Ref", "B", PROPERTY_OK, "Ref=B"},
      {"_Component_Name", "U1", PROPERTY_NAME_FIELD,
       "Strings starting with an underscore\nare reserved for system properties"},
      {"Ref", "_x", PROPERTY_VALUE_FIELD, "Strings starting with an underscore\nare reserved for system properties"},
      {"Width", "wide", PROPERTY_VALUE_FIELD,
       "'wide' is not a valid value for property 'Width'\n(Property type is <Number>)"},
      {"Done", "12", PROPERTY_VALUE_FIELD,
       "'12' is not a valid value for property 'Done'\n(Property type is <Boolean>)"},
      {"Ref", "Width", PROPERTY_VALUE_FIELD,
       "'Width' is not a valid value for property 'Ref'\n'Name' and 'Value' cannot be the same"},
      {"Ref", "?", PROPERTY_VALUE_FIELD,
       "'?' is not a valid value for property 'Ref'\n'Name' and 'Value' cannot be the same"},
      {"New", "?", PROPERTY_VALUE_FIELD, "'?' is not a valid value for property 'New'\n(Property type is <Undefined>)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    std::string result, message;
    EXPECT_EQ(check_property_entry(c.name, c.value, result, message), c.field);
    EXPECT_EQ(c.field == PROPERTY_OK ? result : message, c.text);
  }
  std::string name, value;
  // The blank in front of the name is kept while those before the equals sign go, and the value
  // loses its surrounding blanks and parentheses.
  split_property_text(" Ref  = (A B) ", name, value);
  EXPECT_EQ(name, " Ref");
  EXPECT_EQ(value, "A B");
}

TEST_F(CustomPropertyEdit, PickListChoices) {
  selected_pad({"Width=5", "Ref=A"});
  // This pad is not selected and lies on another layer, so its Width=2.5 and Done show that the
  // choices come from the job beyond the selection.
  add_pad(UNSELECTED_DATABASE, 2, 1, round_aperture(10, 100), 0, 0);
  CUST_PROP* list = nullptr;
  ASSERT_TRUE(set_property_from_token(list, "Width=2.5", true));
  ASSERT_TRUE(set_property_from_token(list, "Done=False", true));
  // add_pad leaves the new pad in current_element, so this has to run before another element is
  // made.
  static_cast<PAD_REC*>(current_element.record)->props = list;
  update_highest_layers(0x3);

  EXPECT_EQ(property_name_choices(), (std::vector<std::string>{"<New name>", "Done", "Ref", "Width"}));
  struct CASE {
    const char* name;
    uint32_t kind;
    const char* title;
    std::vector<std::string> values;
  };
  // Names are matched without regard to case, as done finds Done. An empty or unknown name has
  // kind 0 and is offered the entries of all three kinds, without the numbers found in the job.
  const CASE cases[] = {
      {"Width", PROP_NUMBER, "Numeric Value", {"<A number>", "2.5", "5"}},
      {"done", PROP_BOOLEAN, "Boolean Value", {"False", "True"}},
      {"Ref", PROP_TEXT, "Text Value", {"<New name>", "A"}},
      {"", 0, "Property Value", {"False", "True", "<A number>", "<New name>", "A"}},
      {"Unknown", 0, "Property Value", {"False", "True", "<A number>", "<New name>", "A"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(property_kind_named(c.name), c.kind);
    EXPECT_EQ(property_value_title(c.kind), c.title);
    std::vector<std::string> values = property_value_choices(c.name, c.kind, false);
    // The placeholder stays first; the numbers behind it are sorted here so that the test does not
    // depend on the order in which they are found.
    if (c.kind == PROP_NUMBER) std::sort(values.begin() + 1, values.end());
    EXPECT_EQ(values, c.values);
  }
  EXPECT_EQ(property_value_choices("Done", PROP_BOOLEAN, true), (std::vector<std::string>{"", "False", "True"}));
}
