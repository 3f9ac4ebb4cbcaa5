#pragma once
// How much the conversion library reports of its own: 0 nothing, 1 problems, 2 progress as well.

// Levels outside 0..2 are clamped.
void SetVerbosity(int level);
int converter_verbosity();
