#pragma once
// The least D-code choice: a number box preset to the given code; OK makes a valid code the filter's
// current D code (a refused code shows its error and counts as no choice).

#include <cstdint>

class QWidget;

// True with dcode the chosen, accepted code.
bool choose_current_dcode(int32_t& dcode, QWidget* parent = nullptr);
