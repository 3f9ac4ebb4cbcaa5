#pragma once
// The open netlist file of one writer and the records not yet handed to it; records reach the
// file's buffer in small portions, so the export's memory stays flat whatever the board's size.
// The file takes its real name only when complete.

#include <string>

#include "netlist_engine/netlist_records.h"

class RECORD_OUTPUT {
 public:
  // "base.extension"; throws NET_EXCEPTION 6 when the file cannot be created.
  explicit RECORD_OUTPUT(const char* extension);
  std::string& text() { return pending_; }
  void spill_when_large() {
    if (pending_.size() >= SPILL_BYTES) spill();
  }
  // Renames the complete file into place; throws NET_EXCEPTION 6 when that fails.
  void commit();

 private:
  static constexpr size_t SPILL_BYTES = 16384;
  void spill();

  std::string path_;
  NETLIST_OUTPUT_FILE file_;
  std::string pending_;
};
