#include "TestTimeScale.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// The sanitized build runs the same code several times slower, and its test runner allows each program three
// times as long (900 s against 300 s): its limits stretch alike, so a slow but working test is not failed.
#ifdef QUILLO_SANITIZED_TESTS
constexpr int kBuildScale = 3;
#else
constexpr int kBuildScale = 1;
#endif
// A machine scale past this says the number was mistyped rather than measured: scripts/test.sh never sets more.
constexpr int kMostMachineScale = 8;

} // namespace

int TestTimeScale::build()
{
    return kBuildScale;
}

int TestTimeScale::machine()
{
    static const int scale = [] {
        bool ok = false;
        const int given = qEnvironmentVariableIntValue("QUILLO_TEST_MACHINE_SCALE", &ok);
        return ok ? std::clamp(given, 1, kMostMachineScale) : 1;
    }();
    return scale;
}

int TestTimeScale::total()
{
    return build() * machine();
}
