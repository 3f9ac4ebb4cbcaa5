#include <gtest/gtest.h>
TEST(NcRoutReader, Placeholder) {}
