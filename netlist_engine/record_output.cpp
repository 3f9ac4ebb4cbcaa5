/*
 * Collects one netlist file's text in pending_ and writes it out through file_; commit() spills
 * the remainder first, and a failed open, write or commit raises TLK_FILE_ERROR.
 */
#include "netlist_engine/record_output.h"

#include "netlist_engine/run_state.h"

RECORD_OUTPUT::RECORD_OUTPUT(const char* extension) : path_(run.base_filename + "." + extension) {
  if (!file_.open(path_)) throw_net_error(TLK_FILE_ERROR, "Can't open netlist output file: " + path_);
}

void RECORD_OUTPUT::commit() {
  spill();
  if (!file_.commit()) throw_net_error(TLK_FILE_ERROR, "Can't write netlist output file: " + path_);
}

void RECORD_OUTPUT::spill() {
  if (!file_.write(pending_)) throw_net_error(TLK_FILE_ERROR, "Can't write netlist output file: " + path_);
  pending_.clear();
}
