#pragma once
// The netlist commands of the automation interface, without the interface itself: extract the nets
// of the design (optionally saving the job and listing the pads the mask marks as midpoints),
// compare them with a reference job file, and clear net information. Each answers with the
// automation status, the result texts and, on failure, the text the command ends with.

#include <cstdint>
#include <string>
#include <vector>

struct TRELLICK_API;

struct NETLIST_COMMAND_RESULT {
  int status = 0;
  std::string error;               // the text a failing command ends with (empty: shown already)
  std::vector<std::string> lines;  // result texts, in order
  std::string engine_message;      // the extraction's own message (possible short circuits), not shown yet
};

// One netlist extraction, as every caller asks for it: the ExtractNetlist command, camtool netlist
// extract and export.
struct NETLIST_EXTRACTION {
  bool mask_midpoints = false;  // list the pads the mask marks as midpoints
  std::string save_path;        // the netlist layers are saved there as a job file when not empty
  std::string title;            // the base of the engine's file names; empty: the job's
  std::string macro;            // the engine's options in place of the command's own
  bool export_files = false;    // the netlist files the options select are written too
  // Formats a pad's position as the result lines show points (with mask_midpoints).
  std::string (*point_text)(int32_t x, int32_t y) = nullptr;
};

// The automation handlers (arguments read and results written through the link).
// ExtractNetlist mask_midpoints [, path]: one "layer, point" text per marked pad of CPU and CPL.
void ExtractNetlist();
// NetCompare path: "0 errors", or "N errors", "REF: layers" and one "i, Short|Open, nets" per error,
// separated by "; " (the control takes the answer as one run of text).
void NetCompare();
// RemoveNetInformation.
void RemoveNetInformation();

// Every element of the layers that hold elements loses its net.
void remove_net_information();

// The one road of an extraction. The visible layers of the types the engine reads (netlist, mask,
// via, silkscreen and paste layers) that hold elements take part, except the reference a comparison
// left for review: exactly they are visible, the mask and paste layers numbered as board layers of
// their own above the highest; visibility and board numbers come back whatever happens. Two drill
// layers among them refuse the run with error 184, a silkscreen on a copper layer's board number
// error 197. The job is marked changed once the run has begun.
NETLIST_COMMAND_RESULT extract_netlist_command(const TRELLICK_API& api, const NETLIST_EXTRACTION& request);

// Imports the job file above the job's layers and compares. "0 errors" empties the reference layers
// again; otherwise they stay for review and the errors follow, one text each. A copy of the same
// reference that an earlier comparison left in the job is replaced, not compared as the job's own.
NETLIST_COMMAND_RESULT net_compare_command(const std::string& reference_path);
