#pragma once
// The base of every test suite that talks to the fixture's FlightGear.

#include <gtest/gtest.h>

#include "FlightGearHttp.h"

namespace fg_http {

// When the fixture could not install FlightGear, every test is skipped with a loud line instead
// of passing unseen. The skip is taken per test: gtest 1.12 still runs each test's set-up and
// body after a skip in SetUpTestSuite. A suite's own set-up goes in SetUpFlightGear.
class FlightGearSuite : public ::testing::Test {
protected:
    void SetUp() final {
        if (not_installed())
            GTEST_SKIP() << kSkipped;
        SetUpFlightGear();
    }
    virtual void SetUpFlightGear() {}
};

}  // namespace fg_http
