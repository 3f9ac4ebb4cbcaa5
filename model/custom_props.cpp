/*
 * Keeps the custom properties of elements as linked nodes whose names and text values point into
 * one shared, sorted name table. A node pairs a name with a value whose meaning follows the kind
 * of the name: a number's bits, a truth mark or a pointer to another table entry. Text entered by
 * a user is classified first, then stored through the table, so equal strings share one entry and
 * compare by pointer. Because nodes hold bare pointers, entries may be deleted only when no node
 * refers to them; the purge at the end marks what is in use before it removes the rest.
 */
#include "model/custom_props.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "model/element_db.h"
#include "model/selection_filter.h"
#include "model/text_block.h"
#include "utility/process_state.h"
#include "utility/text_units.h"

NAME_TABLE name_table;

namespace {

const char* const reserved_names[4] = {"_Component_Name", "_Component_Type", "_Component_Pin", "_Rotation"};

// Lookup and insertion must share this ordering, since both binary-search the same vector.
bool less_nocase(const NAME* n, const std::string& text) { return strcasecmp(n->text.c_str(), text.c_str()) < 0; }

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// An optional sign, then digits with at most one decimal point, and nothing else.
bool is_plain_decimal(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') digit = true;
    else if (s[i] == '.' && !point) point = true;
    else return false;
  }
  return digit;
}

bool table_is_default() { return name_table.count() == 0; }
// Deletes every entry, so property nodes that outlive this call must not be read through their
// names.
void reset_table() { name_table.clear(); }
const bool table_registered = register_process_state("property name table", table_is_default, reset_table);
// A new job starts with an empty table.
const bool cleared_with_job = (register_clear_callback(reset_table), true);

void mark_used(const CUST_PROP* p, std::unordered_set<const NAME*>& used) {
  for (; p; p = p->next) {
    if (p->name) used.insert(p->name);
    // The value is a table pointer only for text properties and nameless patterns. A number holds
    // the bits of a double here, and a true Boolean points to its own name, which is already
    // marked.
    if (!p->name || p->name->kind == PROP_TEXT) used.insert(p->value_name());
  }
}

// Recurses into groups and SR blocks, as their elements hang on a nested bucket list. A group's
// text block carries properties of its own.
void mark_list(const BUCKET_HEAD* head, std::unordered_set<const NAME*>& used) {
  for (const EL_BUCKET* b = head ? head->first : nullptr; b; b = b->next) {
    if (b->type == EL_GROUP) {
      if (const TEXT_BLOCK* t = b->text_block()) mark_used(t->props, used);
      mark_list(b->block, used);
    } else if (b->type == EL_SR_BLOCK) {
      mark_list(b->block, used);
    } else {
      for (EL_REC* r = b->first; r; r = r->next)
        if (CUST_PROP** f = element_properties_field(b->type, r)) mark_used(*f, used);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Name table

int NAME_TABLE::index_of(const std::string& text) const {
  auto it = std::lower_bound(names_.begin(), names_.end(), text, less_nocase);
  if (it == names_.end() || strcasecmp((*it)->text.c_str(), text.c_str()) != 0) return -1;
  return static_cast<int>(it - names_.begin());
}

NAME* NAME_TABLE::find(const std::string& text) const {
  int i = index_of(text);
  return i < 0 ? nullptr : names_[static_cast<size_t>(i)];
}

// Returns the entry that already has this text in any letter case, keeping its old spelling and
// kind. The index holds only until the next insertion: "b" at 0 moves to 1 once "a" is added. The
// NAME pointer stays valid, as each entry is allocated separately.
int NAME_TABLE::add(const std::string& text, uint32_t kind) {
  auto it = std::lower_bound(names_.begin(), names_.end(), text, less_nocase);
  if (it != names_.end() && strcasecmp((*it)->text.c_str(), text.c_str()) == 0)
    return static_cast<int>(it - names_.begin());
  auto* n = new NAME{text, kind};
  it = names_.insert(it, n);
  return static_cast<int>(it - names_.begin());
}

// Unlike add_entry, refuses empty text and an existing entry of another kind by returning null.
NAME* NAME_TABLE::get(const std::string& text, uint32_t kind) {
  if (text.empty()) return nullptr;
  if (NAME* n = find(text)) return n->kind == kind ? n : nullptr;
  return add_entry(text, kind);
}

NAME* NAME_TABLE::add_entry(const std::string& text, uint32_t kind) {
  return names_[static_cast<size_t>(add(text, kind))];
}

NAME* NAME_TABLE::at(int index) const {
  if (index < 0 || index >= count()) throw std::out_of_range("name table index");
  return names_[static_cast<size_t>(index)];
}

void NAME_TABLE::clear() {
  for (NAME* n : names_) delete n;
  names_.clear();
  for (auto& r : reserved_) r = nullptr;
}

// Without this, reserved() would go on returning the cached pointer after the entry is gone.
void NAME_TABLE::forget_reserved(const NAME* n) {
  for (auto& r : reserved_)
    if (r == n) r = nullptr;
}

NAME* NAME_TABLE::reserved(int which) {
  // A null result, when the name exists with another kind, is not kept, so the next call tries
  // again.
  if (!reserved_[which]) reserved_[which] = get(reserved_names[which], PROP_TEXT);
  return reserved_[which];
}

NAME* NAME_TABLE::component_name_id() { return reserved(0); }
NAME* NAME_TABLE::component_type_id() { return reserved(1); }
NAME* NAME_TABLE::component_pin_id() { return reserved(2); }
NAME* NAME_TABLE::rotation_id() { return reserved(3); }

// ---------------------------------------------------------------------------------------------
// Property nodes

CUST_PROP::CUST_PROP(const NAME* n, const std::string& value_text) : name(n) {
  // Values share the table with property names, so this may return an entry that also serves as a
  // name.
  set_value_name(name_table.add_entry(value_text, PROP_TEXT_VALUE));
}

double CUST_PROP::number() const {
  double v;
  std::memcpy(&v, &value, sizeof v);
  return v;
}

void CUST_PROP::set_number(double v) { std::memcpy(&value, &v, sizeof v); }

// True is stored as a pointer to the property's own name and False as null, so the name must be
// set first.
void CUST_PROP::set_boolean(bool on) { set_value_name(on ? name : nullptr); }

bool CUST_PROP::is_false_boolean() const { return name && name->kind == PROP_BOOLEAN && value == 0; }

bool CUST_PROP::has_value() const {
  // False and 0.0 are real values although their stored bits are zero.
  if (name && (name->kind == PROP_BOOLEAN || name->kind == PROP_NUMBER)) return true;
  return value != 0;
}

std::string& CUST_PROP::value_text(std::string& out, bool value_only) const {
  out.clear();
  if (!name) {
    // A nameless node with a value is a pattern, printed as "Width=?" for any value of Width.
    if (value && !value_only) out = value_name()->text + "=";
    out += "?";
    return out;
  }
  if (!value_only) out = name->text + "=";
  switch (name->kind) {
    case PROP_BOOLEAN: out += value ? "True" : "False"; break;
    case PROP_NUMBER: {
      char buf[64];
      // Six significant digits at most: 2.50 prints as 2.5 and 1234.5678 as 1234.57.
      std::snprintf(buf, sizeof buf, "%g", number());
      out += buf;
      break;
    }
    case PROP_TEXT: out += value ? value_name()->text : std::string(); break;
    default: out += "?"; break;
  }
  return out;
}

bool CUST_PROP::matches(const CUST_PROP& other) const {
  // A pattern matches any property with the name it points to, from either side, and two nameless
  // nodes always match.
  if (!name) return !other.name || value_name() == other.name;
  if (!other.name) return other.value_name() == name;
  if (name != other.name) return false;
  // Compared as doubles because the bits can differ for equal numbers, as with 0.0 and -0.0.
  if (name->kind == PROP_NUMBER) return number() == other.number();
  return value == other.value;
}

const char* CUST_PROP::kind_name() const {
  if (name) {
    switch (name->kind) {
      case PROP_BOOLEAN: return "Boolean";
      case PROP_NUMBER: return "Number";
      case PROP_TEXT: return "Text";
      default: return "Undefined";
    }
  }
  return value ? "Pattern" : "Undefined";
}

// The text decides the kind: "2.50" makes a number, empty text a true Boolean, and "?" a pattern,
// which needs a name already in the table. A known name keeps its kind, so a text of another kind
// clears the node and returns false.
bool CUST_PROP::set_from_text(const std::string& name_text, const std::string& text) {
  if (name_text.empty() || strcasecmp(name_text.c_str(), "?") == 0) {
    clear();
    return false;
  }
  uint32_t kind = property_kind_of(text);
  NAME* existing = name_table.find(name_text);
  if (kind == PROP_NONE) {
    clear();
    if (!existing) return false;
    set_value_name(existing);
    return true;
  }
  NAME* n = existing ? existing : name_table.add_entry(name_text, kind);
  if (n->kind != kind) {
    clear();
    return false;
  }
  name = n;
  switch (kind) {
    case PROP_BOOLEAN: set_boolean(strcasecmp(trimmed(text).c_str(), "False") != 0); break;
    case PROP_NUMBER: {
      double v = 0;
      std::sscanf(trimmed(text).c_str(), "%lf", &v);
      set_number(v);
      break;
    }
    // Stored as given, blanks included; trimming only served to find the kind.
    default: set_value_name(name_table.add_entry(text, PROP_TEXT_VALUE)); break;
  }
  return true;
}

uint32_t property_kind_of(const std::string& text) {
  // Tested before trimming, so text of blanks alone is not a Boolean but falls through to text.
  if (text.empty()) return PROP_BOOLEAN;
  std::string t = trimmed(text);
  if (strcasecmp(t.c_str(), "True") == 0 || strcasecmp(t.c_str(), "False") == 0) return PROP_BOOLEAN;
  double v;
  if (is_plain_decimal(t) && std::sscanf(t.c_str(), "%lf", &v) == 1) return PROP_NUMBER;
  if (t == "?") return PROP_NONE;
  return PROP_TEXT;
}

CUST_PROP* copy_property_list(const CUST_PROP* list) {
  CUST_PROP* head = nullptr;
  // Pointing at the link to fill next keeps the order and needs no special case for the first
  // node. The copies share the table's names.
  CUST_PROP** tail = &head;
  for (; list; list = list->next) {
    *tail = new CUST_PROP(list->name, list->value);
    tail = &(*tail)->next;
  }
  return head;
}

void free_property_list(CUST_PROP* list) {
  while (list) {
    CUST_PROP* next = list->next;
    delete list;
    list = next;
  }
}

uint32_t property_list_size(const CUST_PROP* list) {
  uint32_t n = 0;
  for (; list; list = list->next) n += 16;
  return n;
}

// Any further place that stores NAME pointers must be marked here as well, or its pointers dangle
// after the purge.
int purge_property_names() {
  std::unordered_set<const NAME*> used;
  for (int db = 0; db < 2; ++db)
    for (int l = 1; l <= MAX_LAYER; ++l)
      for (const SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next) mark_list(s, used);
  // The filter's criterion and its copied element properties point into the table as well.
  if (selection_filter.criterion.has_value()) {
    // A copy without a successor, so that marking stops after the criterion itself.
    const CUST_PROP criterion_only(selection_filter.criterion.name, selection_filter.criterion.value);
    mark_used(&criterion_only, used);
  }
  mark_used(selection_filter.element_props, used);
  // A text property without a value marks null.
  used.erase(nullptr);
  return name_table.remove_unless([&](const NAME* n) { return used.count(n) != 0; });
}
