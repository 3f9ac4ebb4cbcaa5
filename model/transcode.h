#pragma once
// Transcoding: files imported into one job often give one D code (or tool number) different shapes.
// While a file is read, every different shape given to a D code that elements already use becomes an
// equivalent record of its own, outside the D-code index, and the file's elements are stored with
// the record that was current when they were read. At the end of the file every such record that
// elements use gets a D code of its own (or a new tool); each renumbering is logged to the report
// file and counted for the summary message.

#include <cstdint>
#include <string>
#include <vector>

struct APERTURE;
struct APERTURE_SHAPE;
struct NC_TOOL;

// The records that share one original D code. The last member is the master: the record most
// recently defined or chosen for the D code. Only the record the index names owns the D code in the
// index; the others keep the original D code in their dcode field.
struct EQUIV_GROUP {
  std::vector<APERTURE*> members;
  int32_t dcode = 0;

  APERTURE* master() const { return members.empty() ? nullptr : members.back(); }
};

// The master of the record's group, or the record itself when it is in none.
APERTURE* MasterDCode(APERTURE* record);
// The groups not resolved yet, oldest first.
const std::vector<EQUIV_GROUP*>& open_equivalence_groups();

// ---- The transcoding log ------------------------------------------------------------------------

struct TRANSCODE_COUNTS {
  int dcodes = 0;        // D codes transcoded in this file
  int tools = 0;         // tools transcoded in this file
  int total_dcodes = 0;  // running totals of the import
  int total_tools = 0;
};
extern TRANSCODE_COUNTS transcode_counts;

// Stores the name for the report heading (empty for null: no report is written) and zeroes the
// counters.
void transcode_begin(const char* name);
const std::string& transcode_name();
// The report file the log writes to, kept once per import (a second call changes nothing until it
// is cleared); empty: the preset report name.
void transcode_set_report_name(const char* name);
void transcode_clear_report_name();
const std::string& transcode_report_name();
// One renumbering: kind 0 a D code, 1 a tool; nothing when from equals to.
void transcode_log(int kind, int from, int to);
// Closes the file's report section and moves the file's counts to the totals; out receives the
// summary message ("One D Code, 2 Tools transcoded" and the report's name) unless the log has no
// name or, without force, an error was reported or nothing was transcoded. Returns the file's count.
int transcode_summary(bool force, std::string& out);

// ---- Defining apertures while reading ------------------------------------------------------------

// The readers' entry: gives the D code of current_aperture the shape (simplified and validated), with
// allow_equivalents through an equivalent record when the D code's record is used with another
// shape; current_aperture.index becomes the record to use. False after a reported error (an invalid
// shape, or the table full: error 7).
bool define_current_aperture(const APERTURE_SHAPE& shape, bool allow_equivalents);
// The record to use for the shape: the record itself, a member of its group, or a new member; null
// when the table is full (error 7 shown).
APERTURE* equivalent_for_shape(const APERTURE_SHAPE& shape, APERTURE* record);
APERTURE* find_equivalent_aperture(APERTURE* record, const APERTURE_SHAPE& shape);
APERTURE* find_equivalent_tool_aperture(APERTURE* record, const NC_TOOL& tool);
// A new member for the record's D code, made the master; null when the table is full (error 7).
APERTURE* new_equivalent_record(APERTURE* record);

// ---- Settling at the end of a file ------------------------------------------------------------------

bool resolve_equivalent(APERTURE* member);
bool resolve_group(EQUIV_GROUP* group);
void leave_equivalence_group(APERTURE* member);
// Resolves every open group, then shows the summary message in the status line. Returns the number of
// D codes and tools transcoded, or -1 when the D-code or tool table ran full: the error has been
// shown, the file's staged elements are dropped and no record is left outside the index, so the
// caller abandons the file.
int finish_equivalences();
