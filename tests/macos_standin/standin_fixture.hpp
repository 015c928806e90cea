#pragma once

// A test against the stand-in frameworks: each starts a new world, and fails at its end on any
// misuse the stand-in saw and on every reference the code under test never gave back.

#include "standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace macos_standin {

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        EXPECT_THAT(faults(), ::testing::IsEmpty()) << "misuse of the platform calls";
        EXPECT_THAT(leaks(), ::testing::IsEmpty()) << "references not given back";
    }
};

} // namespace macos_standin
