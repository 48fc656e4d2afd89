// DriverState as the plug-in's code leaves it.

#include "plugin/driver_state.h"
#include "tests/support/fixtures.h"

namespace {

TEST(DriverStateAtLoad, EveryFieldIsZeroButTheErrorText) {
    ResetDriverState();
    DriverState zero{};
    zero.errorText = driverState.errorText;
    EXPECT_EQ(0, memcmp(&zero, &driverState, sizeof zero));
    ASSERT_NE(nullptr, driverState.errorText);
    EXPECT_STREQ("", driverState.errorText);
}

}  // namespace
