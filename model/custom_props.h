#pragma once
// Custom properties of elements: a property name with a typed value (Boolean, number or text). Names
// and text values live once in one name table, sorted without regard to case; an element record owns
// a singly linked list of property nodes that point into the table. A node without a name stands for
// "a property of that name with any value" (a pattern of the selection filter).

#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
  PROP_NONE = 0,  // the kind of the value text "?": no value
  PROP_BOOLEAN = 1,
  PROP_NUMBER = 2,
  PROP_TEXT = 3,
  PROP_TEXT_VALUE = 4,  // a text value, not a property name
};

struct NAME {
  std::string text;
  uint32_t kind = 0;
};

class NAME_TABLE {
 public:
  NAME_TABLE() = default;
  NAME_TABLE(const NAME_TABLE&) = delete;
  NAME_TABLE& operator=(const NAME_TABLE&) = delete;
  ~NAME_TABLE() { clear(); }

  // Binary search without case: the index, or -1.
  int index_of(const std::string& text) const;
  NAME* find(const std::string& text) const;
  // The index of an equal name (whatever its kind), else of a new entry at its sorted place.
  int add(const std::string& text, uint32_t kind);
  // Null for an empty text or an existing name of another kind; else the entry, added when missing.
  NAME* get(const std::string& text, uint32_t kind);
  NAME* add_entry(const std::string& text, uint32_t kind);
  // Throws std::out_of_range for an index outside the table.
  NAME* at(int index) const;
  int count() const { return static_cast<int>(names_.size()); }
  // Removes the entries the predicate rejects (the reserved names' cache follows); the number removed.
  template <class KEEP>
  int remove_unless(KEEP keep);
  void clear();

  // The reserved component names, registered as Text properties on first use.
  NAME* component_name_id();
  NAME* component_type_id();
  NAME* component_pin_id();
  NAME* rotation_id();

 private:
  NAME* reserved(int which);
  void forget_reserved(const NAME* n);

  std::vector<NAME*> names_;
  NAME* reserved_[4] = {nullptr, nullptr, nullptr, nullptr};
};

template <class KEEP>
int NAME_TABLE::remove_unless(KEEP keep) {
  int removed = 0;
  std::vector<NAME*> kept;
  kept.reserve(names_.size());
  for (NAME* n : names_) {
    if (keep(n)) {
      kept.push_back(n);
    } else {
      forget_reserved(n);
      delete n;
      ++removed;
    }
  }
  names_.swap(kept);
  return removed;
}

extern NAME_TABLE name_table;

struct CUST_PROP {
  CUST_PROP* next = nullptr;
  const NAME* name = nullptr;
  uint64_t value = 0;  // a Boolean: the name pointer or 0; a Number: the f64 bits; a Text: the NAME*

  CUST_PROP() = default;
  CUST_PROP(const NAME* n, uint64_t v) : name(n), value(v) {}
  // A Text-valued node: the value is the kind-4 entry of the text.
  CUST_PROP(const NAME* n, const std::string& value_text);

  double number() const;
  void set_number(double v);
  const NAME* value_name() const { return reinterpret_cast<const NAME*>(static_cast<uintptr_t>(value)); }
  void set_value_name(const NAME* n) { value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(n)); }
  void set_boolean(bool on);
  bool is_false_boolean() const;
  bool has_value() const;
  // "name=value" (only the value when value_only); "?" for what has no value.
  std::string& value_text(std::string& out, bool value_only) const;
  bool matches(const CUST_PROP& other) const;
  const char* kind_name() const;
  // Sets the node from a name and a value text; false (node cleared) when it cannot be.
  bool set_from_text(const std::string& name_text, const std::string& value_text);
  void clear() {
    name = nullptr;
    value = 0;
  }
};

// The kind a value text implies: 1 Boolean (empty, "True", "False"), 2 a plain decimal number,
// 0 "?", else 3.
uint32_t property_kind_of(const std::string& text);

CUST_PROP* copy_property_list(const CUST_PROP* list);
void free_property_list(CUST_PROP* list);
// 16 bytes per node, as the undo budget counts them.
uint32_t property_list_size(const CUST_PROP* list);

// Removes from the name table every entry that no property list of the unselected and selected
// elements uses (run right before a job file writes the names); the number removed.
int purge_property_names();
