// DriverState as the plug-in's code leaves it.

#include "plugin/driver_state.h"
#include "tests/support/fixtures.h"

namespace {

// What the load leaves is read from a freshly loaded module in the module
// tests (lifecycle_test.cpp); this is the reset that process detach and the
// tests use.
TEST(DriverStateAfterReset, EveryFieldIsZeroButTheErrorText) {
    ResetDriverState();
    DriverState zero{};
    zero.errorText = driverState.errorText;
    EXPECT_EQ(0, memcmp(&zero, &driverState, sizeof zero));
    ASSERT_NE(nullptr, driverState.errorText);
    EXPECT_STREQ("", driverState.errorText);
}

}  // namespace
