/*
 * Stages property changes for the selection and writes them back into the elements' linked
 * property lists. collect_selection sorts what the selected elements carry into common and some;
 * take_in and remove_common then alter common, pending and removed together without touching an
 * element; apply turns pending and removed into list edits, element by element. Element lists are
 * reached through a visitor that gets the list head by reference, so it can replace the head.
 * Staging and writing compare names as NAME pointers, not as strings. The free functions check a
 * typed pair and build the pick lists from the name table.
 */
#include "edit/custom_property_edit.h"

#include <algorithm>
#include <functional>

#include "edit/edit_engine.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "utility/messages.h"
#include "utility/str_printf.h"
#include "utility/tokenizer.h"

namespace {

using RECORD_VISITOR = std::function<void(CUST_PROP*& list)>;

// Every element record of a bucket, through its property list field.
bool visit_bucket_records(EL_BUCKET* bucket, void* arg) {
  const auto& visit = *static_cast<const RECORD_VISITOR*>(arg);
  // A null field means there is no list to visit, so that record is skipped.
  for (EL_REC* r = bucket->first; r; r = r->next)
    if (CUST_PROP** field = element_properties_field(bucket->type, r)) visit(*field);
  return true;
}

void for_each_selected_list(const RECORD_VISITOR& visit) {
  for_each_selected_bucket(visit_bucket_records, const_cast<RECORD_VISITOR*>(&visit), nullptr);
}

bool holds_match(const std::vector<CUST_PROP>& list, const CUST_PROP& p) {
  return std::any_of(list.begin(), list.end(), [&](const CUST_PROP& q) { return q.matches(p); });
}

// Unlinks and frees the nodes the predicate picks; true when any went.
template <class PRED>
bool delete_nodes(CUST_PROP*& list, PRED pick) {
  bool any = false;
  // link points at the pointer that leads to the current node, so removing the head updates the
  // caller's list without a special case. After a deletion link stays put, because *link already
  // holds the following node.
  for (CUST_PROP** link = &list; *link;) {
    if (pick(**link)) {
      CUST_PROP* gone = *link;
      *link = gone->next;
      delete gone;
      any = true;
    } else {
      link = &(*link)->next;
    }
  }
  return any;
}

bool starts_with_underscore(const std::string& s) { return !s.empty() && s[0] == '_'; }

}  // namespace

// Leaves pending, removed and remove_all alone, so changes staged earlier survive a new
// collection.
void SELECTION_PROPERTIES::collect_selection() {
  common.clear();
  some.clear();
  lists_seen_ = false;
  for_each_selected_list([this](CUST_PROP*& list) { add_list(list); });
}

void SELECTION_PROPERTIES::add_list(const CUST_PROP* list) {
  if (!lists_seen_) {
    // Set even when the first list is empty: common being empty cannot show whether a list was
    // seen, and a later list would otherwise fill common with properties the first element lacks.
    lists_seen_ = true;
    for (const CUST_PROP* p = list; p; p = p->next) common.emplace_back(p->name, p->value);
    return;
  }
  std::vector<bool> marked(common.size(), false);
  for (const CUST_PROP* p = list; p; p = p->next) {
    bool matched = false;
    for (size_t i = 0; i < common.size(); ++i) {
      if (common[i].matches(*p)) {
        marked[i] = true;
        matched = true;
      }
    }
    if (!matched && !holds_match(some, *p)) some.emplace_back(p->name, p->value);
  }
  // With A=1, B=2 in common and a next list of B=2, C=3, the loop above puts C=3 into some; here
  // B=2 is kept and A=1 follows C=3 into some.
  std::vector<CUST_PROP> kept;
  for (size_t i = 0; i < common.size(); ++i) {
    if (marked[i]) kept.push_back(common[i]);
    else if (!holds_match(some, common[i])) some.push_back(common[i]);
  }
  common.swap(kept);
}

bool SELECTION_PROPERTIES::take_in(const std::string& text) {
  std::string name, value;
  split_property_text(text, name, value);
  if (name.empty()) return false;
  CUST_PROP node;
  if (!node.set_from_text(name, value) || !node.name) return false;
  for (size_t i = 0; i < common.size(); ++i) {
    if (common[i].name != node.name) continue;
    if (common[i].matches(node)) return false;
    // Erasing shifts the entries behind i, so the loop has to end here. For a property not staged
    // before, this also puts the name into removed, so it can stand in removed and pending at
    // once; apply deletes before it adds.
    remove_common(i);
    break;
  }
  pending.push_back(node);
  common.push_back(node);
  return true;
}

void SELECTION_PROPERTIES::remove_common(size_t index) {
  if (index >= common.size()) return;
  // Copied before the erase, which would leave a reference into common pointing at the wrong entry
  // or past the end.
  const NAME* name = common[index].name;
  common.erase(common.begin() + static_cast<std::ptrdiff_t>(index));
  // Dropping a staged change does not bring the old value back. If X=1 was replaced by X=2, X is
  // already in removed; taking X=2 out of pending leaves it there, and apply still deletes X=1.
  const auto staged = std::find_if(pending.begin(), pending.end(), [&](const CUST_PROP& p) { return p.name == name; });
  if (staged != pending.end()) pending.erase(staged);
  else removed.insert(name);
}

int SELECTION_PROPERTIES::apply() const {
  int changed = 0;
  // Remove all takes precedence: pending and removed are ignored. Elements without properties are
  // not counted.
  if (remove_all) {
    for_each_selected_list([&](CUST_PROP*& list) {
      if (!list) return;
      free_property_list(list);
      // list is the record's own field, which would otherwise keep pointing at freed nodes.
      list = nullptr;
      ++changed;
    });
  } else {
    // A false Boolean is written as the property's absence.
    std::vector<CUST_PROP> additions;
    for (const CUST_PROP& p : pending)
      if (p.name && p.has_value() && !p.is_false_boolean()) additions.push_back(p);
    // A common property changed to False gets past this test although it yields no addition:
    // take_in put its name into removed, and that deletion is the whole change.
    if (removed.empty() && additions.empty()) return 0;
    for_each_selected_list([&](CUST_PROP*& list) {
      const bool any_removed = delete_nodes(list, [&](const CUST_PROP& p) { return removed.count(p.name) != 0; });
      if (!additions.empty()) {
        // Clears old values of the names about to be added. A property found only in some never
        // enters removed through take_in, so without this step an element could end up with two
        // nodes of one name.
        delete_nodes(list, [&](const CUST_PROP& p) {
          return std::any_of(additions.begin(), additions.end(), [&](const CUST_PROP& a) { return a.name == p.name; });
        });
        // Nodes are pushed at the head, so going backwards keeps the staged order: A, B become A,
        // B, then the old nodes. Each element gets nodes of its own, since its list is freed
        // separately.
        for (auto it = additions.rbegin(); it != additions.rend(); ++it) {
          auto* node = new CUST_PROP(it->name, it->value);
          node->next = list;
          list = node;
        }
      }
      // With additions, every visited element counts, even one that already had the same values.
      if (any_removed || !additions.empty()) ++changed;
    });
  }
  show_count_status(changed, nullptr, "changed");
  if (changed) model_hooks::set_job_modified();
  return changed;
}

void split_property_text(const std::string& text, std::string& name, std::string& value) {
  field_key(name, text);
  field_value(value, text);
}

PROPERTY_FIELD check_property_entry(const std::string& name, const std::string& value, std::string& result,
                                    std::string& message) {
  result.clear();
  // An empty name is accepted whatever the value, with an empty result. message is not cleared on
  // success, so callers must go by the returned field.
  if (name.empty()) return PROPERTY_OK;
  if (starts_with_underscore(name) || starts_with_underscore(value)) {
    message = "Strings starting with an underscore\nare reserved for system properties";
    return starts_with_underscore(name) ? PROPERTY_NAME_FIELD : PROPERTY_VALUE_FIELD;
  }
  CUST_PROP node;
  // The return value is not needed, because the tests below inspect what the node ended up
  // holding.
  node.set_from_text(name, value);
  // Only a named property with a value can be written; a text value must not be a property name.
  const bool text_is_a_name =
      node.name && node.name->kind == PROP_TEXT && node.value_name() && node.value_name()->kind != PROP_TEXT_VALUE;
  if (!node.name || !node.has_value() || text_is_a_name) {
    const NAME* known = name_table.find(name);
    message = str_printf("'%s' is not a valid value for property '%s'\n", value.c_str(), name.c_str());
    if (known && known->kind == PROP_TEXT) {
      message += "'Name' and 'Value' cannot be the same";
    } else {
      // A text value is not a property name, so it is treated like an unknown name and the type
      // shown is that of a nameless property.
      const CUST_PROP kind_of_name(known && known->kind != PROP_TEXT_VALUE ? known : nullptr, 0);
      message += str_printf("(Property type is <%s>)", kind_of_name.kind_name());
    }
    return PROPERTY_VALUE_FIELD;
  }
  node.value_text(result, false);
  return PROPERTY_OK;
}

std::vector<std::string> property_name_choices() {
  std::vector<std::string> out{"<New name>"};
  for (int i = 0; i < name_table.count(); ++i)
    if (name_table.at(i)->kind != PROP_TEXT_VALUE) out.push_back(name_table.at(i)->text);
  return out;
}

uint32_t property_kind_named(const std::string& name) {
  const NAME* n = name.empty() ? nullptr : name_table.find(name);
  return n ? n->kind : 0;
}

// Kind 0, as property_kind_named gives for an unknown name, gets the general title.
std::string property_value_title(uint32_t kind) {
  switch (kind) {
    case PROP_BOOLEAN: return "Boolean Value";
    case PROP_NUMBER: return "Numeric Value";
    case PROP_TEXT: return "Text Value";
    default: return "Property Value";
  }
}

std::vector<std::string> property_value_choices(const std::string& name, uint32_t kind, bool empty_first) {
  std::vector<std::string> out;
  if (empty_first) out.emplace_back();
  // Kind 0 passes all three kind tests, so an undecided property is offered False, True, the
  // number entry, the new name entry and the text values.
  if (kind == 0 || kind == PROP_BOOLEAN) {
    out.emplace_back("False");
    out.emplace_back("True");
  }
  if (kind == 0 || kind == PROP_NUMBER) out.emplace_back("<A number>");
  if (kind == PROP_NUMBER) {
    const NAME* wanted = name_table.find(name);
    std::vector<std::string> values;
    // Values are compared as text and kept in the order met. value_text fills text inside the
    // condition, after the name test, so the push uses the text just compared.
    const RECORD_VISITOR collect = [&](CUST_PROP*& list) {
      std::string text;
      for (const CUST_PROP* p = list; p; p = p->next)
        if (p->name == wanted && std::find(values.begin(), values.end(), p->value_text(text, true)) == values.end())
          values.push_back(text);
    };
    visit_both_databases(false, true, visit_bucket_records, const_cast<RECORD_VISITOR*>(&collect));
    out.insert(out.end(), values.begin(), values.end());
  }
  if (kind == 0 || kind == PROP_TEXT) {
    out.emplace_back("<New name>");
    for (int i = 0; i < name_table.count(); ++i)
      if (name_table.at(i)->kind == PROP_TEXT_VALUE) out.push_back(name_table.at(i)->text);
  }
  return out;
}
