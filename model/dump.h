#pragma once
// A canonical text listing of the job: units, layers, apertures, tools and every element, sorted so
// that two equal jobs print the same text whatever order their elements were added in. Used by the
// command-line tool's --dump and by golden-file tests.

#include <string>

std::string dump_job();
