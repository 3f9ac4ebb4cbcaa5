#pragma once
// A counter of changes to the job's elements and layer states. Every element database change and
// layer-state change passes one of the model's primitives that bump it (undo recording, adding,
// freeing and unlinking records or buckets, commits, moves, clears, layer attribute setters), so a
// cache of derived data keyed by it goes stale with the job whoever changed it.

#include <cstdint>

extern uint64_t job_change_count;

inline void note_job_change() { ++job_change_count; }
