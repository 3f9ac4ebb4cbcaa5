#pragma once
// Our own vector design-rules check, in place of the outside check library. It checks the job in
// memory (the marked layers; lengths in library units, 1/100 of a database unit; only the frame's
// data when the rules say so) with the DFM analyses, appends one violation per fault, and leaves its
// answer in the run's parameter file. Every rule the options ask for runs; none refuses the others.

#include <string>
#include <vector>

#include "analysis/drc_run.h"

void vector_drc_dll(DRC_RULES* rules, const char* report_path, std::vector<CDRCViolation>* violations);
void vector_histogram_dll(DRC_RULES* rules, const char* report_path);
// The port the program installs at start-up.
PELLWORTH_PORT pellworth_vector_port();

// The histogram of the gaps below the largest gap rule: one "<gap>, <count>" line per 1/10 of it,
// gap in database units (the upper edge of the bin).
std::string drc_gap_histogram_text(const std::vector<uint32_t>& gaps, int32_t max_gap);
