#include "view/transform.h"

#include <gtest/gtest.h>
