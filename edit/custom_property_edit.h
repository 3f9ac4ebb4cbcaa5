#pragma once
// Editing the custom properties of the selection, without the widgets: the properties common to all
// selected elements and those only some carry, the changes the user stages (additions, removals,
// remove all) and their writing into every selected element; the check of one typed name = value
// pair; and the choices the name and value pick lists offer.

#include <set>
#include <string>
#include <vector>

#include "model/custom_props.h"

struct SELECTION_PROPERTIES {
  std::vector<CUST_PROP> common;   // carried by every selected element
  std::vector<CUST_PROP> some;     // carried by some but not all
  std::vector<CUST_PROP> pending;  // new or changed properties to write
  std::set<const NAME*> removed;   // names to remove from every selected element
  bool remove_all = false;

  // Common and some from the property lists of the selected elements of the visible layers.
  void collect_selection();
  // One more element's list: the first fills common; later ones move what they lack to some.
  void add_list(const CUST_PROP* list);

  // A property text confirmed by the one-property dialog: nothing for an empty name; an equal common
  // property changes nothing; a different one of the same name is removed first. True when common
  // changed.
  bool take_in(const std::string& text);
  // Drops the common property at index; a pending one of its name goes, else the name is removed.
  void remove_common(size_t index);

  // Writes the changes into the selected elements; the number of elements changed.
  int apply() const;

 private:
  bool lists_seen_ = false;
};

// The name and the value of a property text: before the first "=" (right-trimmed) and after it
// (trimmed, parentheses removed).
void split_property_text(const std::string& text, std::string& name, std::string& value);

enum PROPERTY_FIELD { PROPERTY_OK, PROPERTY_NAME_FIELD, PROPERTY_VALUE_FIELD };

// Checks a typed name and value, creating missing names. OK: result is the property's text ("name=value"),
// empty for an empty name. Otherwise the field at fault and the message.
PROPERTY_FIELD check_property_entry(const std::string& name, const std::string& value, std::string& result,
                                    std::string& message);

// The name list: "<New name>" and every name of the table that is not a text value.
std::vector<std::string> property_name_choices();
// The kind of the named property, 0 when the name is empty or unknown.
uint32_t property_kind_named(const std::string& name);
// "Boolean Value", "Numeric Value", "Text Value" or "Property Value" by the kind.
std::string property_value_title(uint32_t kind);
// The value list for a property of the kind: an empty first item when asked, the Boolean words, the
// number entry with every value a Number property of that name has in the job, the text values.
std::vector<std::string> property_value_choices(const std::string& name, uint32_t kind, bool empty_first);
