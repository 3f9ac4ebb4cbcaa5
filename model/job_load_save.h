#pragma once
// The three operations on whole job files: save the job (or part of it), load a job in place of the
// current one, and import a job file into the current job at a layer offset and a coordinate offset.

#include <cstdint>
#include <string>

class LAYER_SET;

// mode 1 a full job file; 2 and 3 a reduced old-format file of flashes, traces and arcs (2 every
// element, 3 those in the frame). A positive version is written as it is; a negative one is the
// highest version the user allows and goes through the version check. The file is written beside
// the target and replaces it only when everything was written; on any failure or cancel the target
// stays as it was and the result is false (a cancel is told as "Aborted by user", never thrown).
bool save_job_file(const std::string& path, int version, uint8_t options, const LAYER_SET& set, int mode);
// The caller has emptied the job. A file that fails after its header leaves what was read before the
// failure in the job (its error reported once); the caller decides what to do with half a job.
bool load_job_file(const std::string& path, bool interactive);
// Layers of the file go to layer + first_layer - 1, coordinates are moved by (dx, dy). A file that
// fails leaves the job as it was (elements, layers, apertures, tools, net names).
bool import_job_file(const std::string& path, int first_layer, int32_t dx, int32_t dy, bool interactive,
                     bool into_staging);
