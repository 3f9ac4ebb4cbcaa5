#pragma once
// Phase test data: for every testable feature, the plane net it reaches on each plane layer,
// directly or across a thermal-relief gap, kept as a text per feature for the netlist writers.

#include <cstdint>
#include <string>

class KRX_POLY_TREE;

// The plane net (1..199) a point with the given D-code sizes reaches on a plane layer's contours:
// the contour containing it, or the nearest one within the allowed gap (half the larger size plus
// 2000, at most 20000, or 35000 inside a clearance hole of that contour); 0 when none.
int32_t plane_net_reached(const KRX_POLY_TREE& tree, int32_t x, int32_t y, int32_t size_x, int32_t size_y);

// Hole entries whose boxes plane_net_reached tested in the clearance holes of plane contours, since
// the program started (a count of work).
extern uint64_t plane_holes_tested;

// The pass (option bit 0x0004, combined layers). Throws NET_EXCEPTION on cancel.
void phase_net_pass();
// The plane nets of the feature at the flash position on the job layer, one per plane layer in
// stack order joined by ","; empty when the pass did not run or filed no such feature.
std::string plane_net_text(int32_t x, int32_t y, int layer);
// Frees the records (release of the run).
void release_phase_nets();
