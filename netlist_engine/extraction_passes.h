#pragma once
// The passes of one extraction, in their order, over the layers the run has taken in.

// Throws NET_EXCEPTION on failure or cancel.
void run_extraction_passes();
