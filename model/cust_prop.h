#pragma once
// TEMPORARY: the least of the custom-property node that element records carry (a list the record
// owns, copied deeply with the record, freed with it). The name table and the typed values belong
// to the custom-property code that replaces this file.

#include <cstdint>
#include <string>

struct NAME {
  std::string text;
  uint32_t kind = 0;  // 1 Boolean, 2 Number, 3 Text property name, 4 a text value
};

struct CUST_PROP {
  CUST_PROP* next = nullptr;
  const NAME* name = nullptr;
  uint64_t value = 0;  // the 8-byte value: an f64, a NAME*, or 0

  double number() const;
  void set_number(double v);
};

CUST_PROP* copy_prop_list(const CUST_PROP* list);
void free_prop_list(CUST_PROP* list);
// 16 bytes per node, as the undo budget counts them.
uint32_t prop_list_bytes(const CUST_PROP* list);
