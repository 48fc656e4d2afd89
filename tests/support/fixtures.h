// Test fixtures: a plug-in module loaded afresh for every test, or the
// plug-in's code linked in (white-box), over freshly reset stand-ins. Both
// check after the test that nothing is left held.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/plugin_module.h"
#include "tests/support/stand_ins.h"
#include "tests/support/windows_double.h"

// Wine-style check: the value goes into the message.
#define EXPECT_HEX_EQ(expected, got)                                       \
    EXPECT_EQ(static_cast<uint64_t>(expected), static_cast<uint64_t>(got)) \
        << std::hex << "got 0x" << (got)

// The module loaded afresh over fresh stand-ins for every test; afterwards
// unloaded for real, with nothing held but the images the host was given.
class PluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stand_ins::Reset();
        std::string error;
        ASSERT_TRUE(plugin.Load(&error)) << error;
    }
    void TearDown() override {
        plugin.Unload();
        EXPECT_EQ("", stand_ins::Leaks(handedOut));
        EXPECT_FALSE(PluginModuleIsLoaded());
    }
    // One row of a table as a test of its own: unloads, checks that nothing
    // is held, and loads afresh over fresh stand-ins.
    void Reload() {
        plugin.Unload();
        EXPECT_EQ("", stand_ins::Leaks(handedOut));
        handedOut.clear();
        stand_ins::Reset();
        std::string error;
        ASSERT_TRUE(plugin.Load(&error)) << error;
    }
    // Installs a board; its index, or -1 when the board table is full.
    int InstallBoard(const SimBoardDescription &board) { return stand_ins::Install(board); }

    PluginModule plugin;
    std::vector<int32_t> handedOut;  // images the plug-in handed to the host
};

// The plug-in's code linked in (white-box) over fresh stand-ins and a fresh
// DriverState; afterwards the board closed and nothing held.
class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<int32_t> handedOut;  // images the plug-in handed to the host (deleted after)
};
