// Every state of the net area that the writing runs of the fault loops and
// the crash tests start from, one row each. The fault loops
// (tests/e2e/write_faults_test.cpp) fail every call of a run on a row's
// state in turn; the crash tests (tests/e2e/crash_test.cpp) kill the run
// before each of its calls and replay every state that a power loss could
// leave of it. Each row is a test of its own in each suite that runs it,
// named by the row: "WriteFaults.EveryCall/SquishAppend".
#pragma once

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "net_areas.h"

namespace support {

// Which suites run a row.
enum class run_by { fault_loops, crash_tests, both };

struct scenario {
    const char* name;   // the last part of its tests' names: letters and digits
    net_state (*make)(); // the state, built when the test runs (some builders run DRUVO)
    run_by by;
};

// The registry: the rows that the fault loops, or the crash tests, run.
std::vector<scenario> scenarios_for(run_by suite);

// The name of a row's test, for INSTANTIATE_TEST_SUITE_P.
std::string scenario_name(const ::testing::TestParamInfo<scenario>& info);

// A row as the test's messages show it.
void PrintTo(const scenario& s, std::ostream* os);

} // namespace support
