/*
 * Copies, frees and measures the linked property lists of element records, and moves numbers in
 * and out of a node's value by copying bytes, because the same 64 bits may hold a pointer instead.
 */
#include "model/cust_prop.h"

#include <cstring>

double CUST_PROP::number() const {
  double v;
  std::memcpy(&v, &value, sizeof v);
  return v;
}

void CUST_PROP::set_number(double v) { std::memcpy(&value, &v, sizeof v); }

CUST_PROP* copy_prop_list(const CUST_PROP* list) {
  CUST_PROP* head = nullptr;
  CUST_PROP** tail = &head;
  for (; list; list = list->next) {
    *tail = new CUST_PROP{nullptr, list->name, list->value};
    tail = &(*tail)->next;
  }
  return head;
}

void free_prop_list(CUST_PROP* list) {
  while (list) {
    CUST_PROP* next = list->next;
    delete list;
    list = next;
  }
}

uint32_t prop_list_bytes(const CUST_PROP* list) {
  uint32_t n = 0;
  for (; list; list = list->next) n += 16;
  return n;
}
