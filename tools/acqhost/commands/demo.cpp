// acqhost demo: snap and integrate, written into one folder.

#include "tools/acqhost/commands/demo.h"

#include <CLI/CLI.hpp>
#include <filesystem>

#include "integration/accumulator_set.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/commands/integrate/integrate.h"
#include "tools/acqhost/commands/snap.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/files/file_replace.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

void AddDemoFlags(CLI::App *c, DemoOptions *o) {
    const std::string kMostFrames = std::to_string(kIntegrationFrameLimit);
    c->description("the main job: a snap and an integration of a noisy board written as PNG files");
    c->add_option("--output-dir", o->outputDir, "folder for the files")->capture_default_str();
    c->add_option("--frames", o->frames, "frames to integrate (at most " + kMostFrames + ")")
        ->check(WholeNumber(1, kIntegrationFrameLimit))
        ->capture_default_str();
}

int RunDemo(const GlobalOptions &global, const DemoOptions &o) {
    std::error_code made;
    std::filesystem::create_directories(PathOf(o.outputDir), made);
    if (made) {
        Session::Fail("cannot create " + o.outputDir + ": " + made.message());
        return kExitFailed;
    }
    GlobalOptions demo = global;
    // Unless told otherwise, a noisy board: the integration then shows what
    // it is for.
    bool noiseGiven = false;
    for (const auto &field : demo.board.numbers) noiseGiven = noiseGiven || field.first == "noise";
    if (!noiseGiven && demo.board.file.empty() && demo.simulatedBoard) {
        demo.board.numbers.emplace_back("noise", 40);
    }
    SnapOptions snap;
    snap.output = PathText(PathOf(o.outputDir) / "snap.png");
    IntegrateOptions integrate;
    integrate.output = PathText(PathOf(o.outputDir) / "integrated.png");
    integrate.frames = o.frames;
    int result = RunSnap(demo, snap);
    if (result == kExitOk) result = RunIntegrate(demo, integrate);
    if (result == kExitOk) {
        Note("demo: one snapped frame in %s, the mean of %d frames in %s", snap.output.c_str(),
             static_cast<int>(o.frames), integrate.output.c_str());
    }
    return result;
}

}  // namespace acqhost
