/*
 * Passes whenever the test binary builds, links against GoogleTest and runs.
 */
#include <gtest/gtest.h>
TEST(Build, Configures) { SUCCEED(); }
