#pragma once

// How many times the time a quiet machine's plain build needs a test's waits and limits allow here. Kept apart
// from the dialog watchdog, so that the fuzz programs, built by a compiler without std::source_location, take
// the test environment without it.
class TestTimeScale
{
public:
    // The sanitized build runs the same code several times slower: 3 there, 1 in the plain build.
    static int build();
    // How many times slower than on a machine with only the suite on it the programs run here: the suite's
    // script measures the load beside it when it starts and says it in QUILLO_TEST_MACHINE_SCALE; 1 without.
    static int machine();
    // Both together: what a wait for something that comes, or a watchdog, stretches by.
    static int total();
};
