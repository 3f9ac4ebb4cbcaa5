// No outside conversion is available in this build: both calls refuse, so a run that asks for them
// ends cancelled and an export that reaches them fails.
#include "platform/outside_netlist/ravensill.h"

extern "C" {

__attribute__((visibility("default"))) bool InitializeZazadIruziNetlist(RAVENSILL_INIT_RECORD* record) {
  if (record) record->text = nullptr;
  return false;
}

__attribute__((visibility("default"))) bool ZazadIruziNetlist(RAVENSILL_CONVERT_RECORD*) { return false; }
}
