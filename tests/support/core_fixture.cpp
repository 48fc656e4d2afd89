// The white-box fixture: fresh stand-ins and DriverState around every test.

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

#if defined(_WIN32)
#include <windows.h>
#endif

void CoreTest::SetUp() {
    stand_ins::Reset();
#if defined(_WIN32)
    // The doubles go into the test program itself, which stays loaded between tests, so one patch
    // per process is enough.
    static bool attached = false;
    if (!attached) {
        windows_double::Attach(GetModuleHandleA(nullptr));
        attached = true;
    }
#endif
    ResetDriverState();
}

void CoreTest::TearDown() {
    if (driverState.isOpen != 0) AcqClose();
    for (int32_t id : handedOut) simhost_delete_image(id);
    EXPECT_EQ("", stand_ins::Leaks());
    ResetDriverState();
}
