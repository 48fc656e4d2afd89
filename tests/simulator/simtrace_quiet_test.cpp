// The stand-ins with the journal off (benchmarks): nothing is recorded, calls
// are still counted and faults still fire.

#include "platform/host_image_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

namespace {

class SimtraceQuietTest : public CoreTest {
  protected:
    // Runs even when a failed assertion cuts the test short, so the journal is switched back on
    // before the base teardown.
    void TearDown() override {
        simtrace_set_enabled(1);
        CoreTest::TearDown();
    }
};

TEST_F(SimtraceQuietTest, JournalOffRecordsNothingButCountsAndFails) {
    stand_ins::Install(stand_ins::DefaultBoard());
    simtrace_set_enabled(0);
    EXPECT_EQ(0, simtrace_journaling());
    // The first inquiry passes and the second fails, so the open gets past FgOpenBoard before it
    // gives up.
    simtrace_fail("FgInquire", 2, kSimStatusBadArgument);
    EXPECT_EQ(kOpenInquiryFailed, AcqOpen());
    EXPECT_EQ(0u, simtrace_count());
    EXPECT_EQ(2u, simtrace_calls("FgInquire")) << "the second inquiry failed and ended the open";
    EXPECT_EQ(1u, simtrace_calls("FgOpenBoard"));

    simtrace_set_enabled(1);
    EXPECT_EQ(1, simtrace_journaling());
    AcqSnap();
    EXPECT_EQ(0u, simtrace_count()) << "no board is open: the snap calls nothing";
    // An id no image was given, so the call returns -1; its line shows the journal records again
    // and the snap's zero was real.
    HostDeleteImage(12345);
    EXPECT_EQ(std::vector<std::string>{"HostDeleteImage(12345)=-1"}, stand_ins::Journal("host"));
}

}  // namespace
