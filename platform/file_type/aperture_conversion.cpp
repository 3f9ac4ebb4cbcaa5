#include "platform/file_type/aperture_conversion.h"

// No conversion rules are known: nothing is written and the request fails.
bool Kelvane(APERTURE_CONVERSION* request) { return request && false; }
bool AutoKelvane(APERTURE_CONVERSION* request) { return request && false; }
