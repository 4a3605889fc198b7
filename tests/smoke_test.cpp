/*
 * Runs the converter with no arguments in a temporary directory, expecting exit code 255.
 */
#include <gtest/gtest.h>

#include "test_support.h"

TEST(Smoke, RunsWithoutArguments)
{
    qvk::test::TempDir dir;
    const auto r = qvk::test::run_program(QVKCONV_PATH, {}, dir.path());
    EXPECT_EQ(r.exit_code, 255);
}
