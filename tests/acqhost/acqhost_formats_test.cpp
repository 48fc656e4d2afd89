// The files acqhost writes, read back by tools written elsewhere: libtiff's
// tiffinfo and tiffdump, pngcheck, and Python's Pillow and tifffile
// (Debian's /usr/bin/python3 with python3-pil and python3-tifffile,
// installed by scripts/install-deps). Their samples must equal the
// simulated board's frames.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tests/acqhost/acqhost_run.h"
#include "tests/support/row_names.h"
#include "tests/support/stand_ins.h"
#include "tools/acqhost/files/ome_tiff.h"
#include "tools/acqhost/files/tiff_file.h"

namespace acqhost_test {
namespace {

using nlohmann::json;
using row_names::NamedRow;

SimBoardDescription Board(uint32_t depth, uint32_t width = 32, uint32_t height = 16,
                          uint32_t noise = 0) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = depth;
    board.width = width;
    board.height = height;
    board.noise = noise;
    return board;
}

// A PNG sample of `bits` widened to 16 bits by bit replication, as the PNG
// standard recommends for samples under sBIT.
uint32_t Scaled(uint32_t sample, uint32_t bits) {
    // For 12 bits, 0xABC becomes 0xABC0 | 0xA = 0xABCA, and full scale 0xFFF becomes 0xFFFF. At 16
    // bits the sample comes back unchanged. `bits` must lie between 8 and 16: under 8 the unsigned
    // 2 * bits - 16 wraps round to a huge shift.
    return (sample << (16 - bits) | sample >> (2 * bits - 16)) & 0xFFFF;
}

// Adds outside readers to the acqhost fixture. Run starts a tool; Pil and Ome turn a Python
// script's output into JSON through it; Metadata chooses where a file keeps its fields. A reader
// that fails records the failure and returns a value that is not an object, so callers check
// is_object() before they index into it.
class FormatsTest : public AcqhostTest {
  protected:
    // A tool run in the test's folder.
    ToolRun Run(const std::string &command) {
        // The cd happens in the shell that system() starts, so the test process keeps its own
        // working directory. The redirections bind to the last simple command alone, so `command`
        // should be one command, not a pipeline. A single quote in `dir_` would end the quoting
        // early. Input comes from /dev/null, so a tool that reads it meets end of file instead of
        // waiting.
        const std::string line = "cd '" + dir_ + "' && " + command + " >'" + dir_ +
                                 "/.tool-out' 2>'" + dir_ + "/.tool-err' </dev/null";
        ToolRun run;
        const int status = system(line.c_str());
        // A shell that did not exit normally gives -1, which no exit code equals. A tool the shell
        // cannot find gives 127, so a missing package shows up as a plain nonzero code.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadText(dir_ + "/.tool-out");
        run.err = ReadText(dir_ + "/.tool-err");
        // The captured output must go before the test looks at the folder again, since tests
        // compare the whole list of files there with what acqhost should have written.
        std::filesystem::remove(dir_ + "/.tool-out");
        std::filesystem::remove(dir_ + "/.tool-err");
        return run;
    }

    // What Pillow reads from a file (see pil_dump.py); a failure when Pillow
    // is missing or cannot read it.
    json Pil(const std::string &name) {
        // ACQHOST_PIL_DUMP must be a macro that expands to a string literal, as it is joined to
        // its neighbours at compile time. The file name is in single quotes, so it may hold
        // spaces, & or double quotes, but no single quote.
        const ToolRun run = Run("/usr/bin/python3 '" ACQHOST_PIL_DUMP "' '" + name + "'");
        // EXPECT rather than ASSERT: a fatal assertion returns void, which a function returning
        // json cannot do. The failure is recorded here and the next line leaves by hand.
        EXPECT_EQ(0, run.exitCode)
            << "Pillow (python3-pil, scripts/install-deps) cannot read " << name << ": " << run.err;
        if (run.exitCode != 0) return json();
        // With exceptions turned off, malformed output gives a discarded value, which is not an
        // object and so fails the caller's is_object() check instead of throwing.
        return json::parse(run.out, nullptr, false);
    }

    // What tifffile reads from an OME-TIFF (see ome_dump.py); a failure when
    // tifffile is missing, cannot read it or its OME-XML is not well-formed.
    json Ome(const std::string &name) {
        const ToolRun run = Run("/usr/bin/python3 '" ACQHOST_OME_DUMP "' '" + name + "'");
        EXPECT_EQ(0, run.exitCode) << "tifffile (python3-tifffile, scripts/install-deps) cannot "
                                      "read "
                                   << name << ": " << run.err;
        // A null value here keeps a failed tool apart from an empty result; the test then stops at
        // its own is_object() check.
        if (run.exitCode != 0) return json();
        return json::parse(run.out, nullptr, false);
    }

    // The metadata a file carries: PNG's Description text, TIFF's
    // ImageDescription (of page `page`), the raw file's sidecar.
    json Metadata(const std::string &name, size_t page = 0) {
        // The comparison is case-sensitive and uses the last extension only: f.ome.tif counts as
        // .tif, while f.RAW would be handed to Pillow.
        const std::string extension = std::filesystem::path(name).extension().string();
        if (extension == ".raw") return json::parse(ReadText(Path(name + ".json")), nullptr, false);
        const json read = Pil(name);
        // Covers both a reader that failed and a page number past the end; either gives null,
        // which HoldsFields reports as no metadata object.
        if (!read.is_object() || read["pages"].size() <= page) return json();
        const json &p = read["pages"][page];
        // Whatever is not .png is read as TIFF, where 270 is the ImageDescription tag. Absent text
        // becomes an empty string, which does not parse as JSON and so ends as a discarded value,
        // not as an exception.
        const std::string text =
            extension == ".png" ? p["info"].value("Description", "") : p["tags"].value("270", "");
        return json::parse(text, nullptr, false);
    }
};

// Every field of `expected` equals the file's.
::testing::AssertionResult HoldsFields(const json &metadata, const json &expected) {
    // Null and discarded values from the readers above end here, before any lookup by key.
    if (!metadata.is_object()) {
        return ::testing::AssertionFailure() << "no metadata object: " << metadata.dump();
    }
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // contains() comes first because operator[] on a const object needs the key to exist. It
        // also means that a field expected to be null must be present and null, not merely absent.
        // Types count: the string "32" does not equal the number 32. Fields that `expected` does
        // not name are ignored, and the first mismatch ends the search.
        if (!metadata.contains(it.key()) || metadata[it.key()] != it.value()) {
            return ::testing::AssertionFailure() << "field " << it.key() << " should be "
                                                 << it.value().dump() << " in " << metadata.dump();
        }
    }
    return ::testing::AssertionSuccess();
}

// Fixes the shape only: exactly three decimals and a closing Z for UTC. It is used with
// regex_match, which needs the whole string to fit, so text before or after the time fails.
const std::regex kIsoTime("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z");

// --- the TIFF stack ------------------------------------------------------------

TEST_F(FormatsTest, TiffStackOfTenTwelveBitFramesReadsBackPageByPage) {
    const SimBoardDescription board = Board(12, 32, 16, 300);
    // --skip-first 1 drops the frame stamped 0, so the ten pages hold stamps 1 to 10. Page number
    // and stamp therefore always differ by one, and mixing them up cannot go unnoticed.
    const ToolRun run =
        Acqhost(BoardFlags(board) + " sequence --frames 10 --skip-first 1 " + "--stack seq.tif");
    ASSERT_EQ(0, run.exitCode) << run.err;
    // The exact list, so a sidecar or a temporary file left beside the stack fails as well.
    EXPECT_EQ(std::vector<std::string>{"seq.tif"}, Files());
    EXPECT_TRUE(Contains(run.out, "seq.tif page 9 (frame 10)"));

    const ToolRun info = Run("tiffinfo seq.tif");
    ASSERT_EQ(0, info.exitCode) << "tiffinfo (libtiff-tools, scripts/install-deps): " << info.err;
    // libtiff's tools print warnings about odd tags to the error stream and can still exit with 0,
    // so the exit code alone would not show them.
    EXPECT_EQ("", info.err);
    // Each of these strings appears once for a page, so a tag left off a single page gives 9
    // instead of 10.
    EXPECT_EQ(10u, Count(info.out, "TIFF Directory at offset")) << info.out;
    EXPECT_EQ(10u, Count(info.out, "Bits/Sample: 16")) << info.out;
    // The samples occupy 16-bit words, but the largest value is that of the board's 12 bits: 2^12
    // - 1 = 4095.
    EXPECT_EQ(10u, Count(info.out, "Max Sample Value: 4095")) << info.out;
    EXPECT_EQ(10u, Count(info.out, "Software: acqhost ")) << info.out;
    EXPECT_EQ(10u, Count(info.out, "DateTime: ")) << info.out;
    const ToolRun dump = Run("tiffdump seq.tif");
    ASSERT_EQ(0, dump.exitCode) << "tiffdump: " << dump.err;
    // tiffdump lists the raw directory entries with tag number and type, so this checks how the
    // tags are stored and not just how tiffinfo presents them.
    for (const char *tag : {"ImageDescription (270) ASCII", "PageName (285) ASCII",
                            "Software (305) ASCII", "DateTime (306) ASCII", "PageNumber (297)"}) {
        EXPECT_EQ(10u, Count(dump.out, tag)) << tag << " in\n" << dump.out;
    }

    const json read = Pil("seq.tif");
    ASSERT_TRUE(read.is_object()) << read.dump();
    EXPECT_EQ("TIFF", read["format"]);
    ASSERT_EQ(10u, read["pages"].size());
    // Carries the previous page's time into the next turn of the loop. Times may be equal, but may
    // not go back.
    double previous = -1;
    for (uint32_t k = 0; k < 10; ++k) {
        const json &page = read["pages"][k];
        const uint32_t stamp = k + 1;  // frame 0 was skipped
        SCOPED_TRACE("page " + std::to_string(k));
        // tiffinfo prints the PageNumber tag's two values, the page counted from 0 and the total,
        // so the last page reads 9-10.
        EXPECT_TRUE(Contains(info.out, "Page Number: " + std::to_string(k) + "-10"));
        EXPECT_TRUE(Contains(info.out, "PageName: frame " + std::to_string(stamp)));
        EXPECT_EQ("I;16", page["mode"]);
        EXPECT_EQ(json::array({32, 16}), page["size"]);
        // The expected samples are computed afresh from the board's description and the stamp, so
        // a page holding a neighbouring frame fails even when its tags are right.
        const std::vector<uint32_t> expected = ExpectedSamples(board, RenderFrame(board, stamp));
        const std::vector<uint32_t> samples = page["samples"].get<std::vector<uint32_t>>();
        // Fatal, because the loop below indexes both vectors by the same count, here 32 * 16 =
        // 512.
        ASSERT_EQ(expected.size(), samples.size());
        // Comparing one by one stops at the first difference and names its index, where comparing
        // the vectors would print every value.
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(expected[i], samples[i]) << "sample " << i;
        }
        EXPECT_EQ("frame " + std::to_string(stamp), page["tags"].value("285", ""));
        // TIFF's own DateTime form: colons in the date, a space before the time and no fraction.
        // The JSON in ImageDescription carries the ISO form, checked further down.
        EXPECT_TRUE(std::regex_match(page["tags"].value("306", ""),
                                     std::regex("\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d")))
            << page["tags"].dump();
        const json m = json::parse(page["tags"].value("270", ""), nullptr, false);
        // `depth` describes the samples in the file and `boardDepth` those of the board. They
        // agree here because nothing reduced the samples; the rows of TiffLayout include cases
        // where they differ.
        EXPECT_TRUE(HoldsFields(m, {{"frameNumber", stamp},
                                    {"command", "sequence"},
                                    {"width", 32},
                                    {"height", 16},
                                    {"depth", 12},
                                    {"boardDepth", 12},
                                    {"eightBitView", false}}));
        EXPECT_TRUE(std::regex_match(m.value("time", ""), kIsoTime)) << m.dump();
        EXPECT_GE(m.value("secondsFromStart", -1.0), previous) << "pages in the order acquired";
        previous = m.value("secondsFromStart", -1.0);
    }
}

// --- TIFF of every layout ----------------------------------------------------

enum class Expect { kAsStored, kHighByte, kFourBytes };

// One run of acqhost that writes a single one-page TIFF, with the layout Pillow should find in it.
struct TiffRow {
    const char *name;
    uint32_t depth;
    // The command and its options, placed after the board's flags.
    const char *arguments;
    const char *file;
    const char *mode;  // as Pillow names it
    // Chooses how the expected samples are derived from the rendered frame: kAsStored takes
    // ExpectedSamples as it is, kHighByte keeps the upper eight bits of each, and kFourBytes
    // bypasses ExpectedSamples to keep the fourth byte of a 32-bit pixel.
    Expect expect;
    const char *fields;  // metadata fields the file must hold (JSON)
};

class TiffLayout : public FormatsTest, public ::testing::WithParamInterface<TiffRow> {};

// Runs the row's command on a board with `noise` at 0, then checks the file in turn with tiffinfo
// for structure and with Pillow for mode, samples and metadata.
TEST_P(TiffLayout, HoldsTheBoardsSamples) {
    const TiffRow &c = GetParam();
    const SimBoardDescription board = Board(c.depth);
    const ToolRun run = Acqhost(BoardFlags(board) + " " + c.arguments);
    ASSERT_EQ(0, run.exitCode) << c.arguments << ": " << run.err;
    EXPECT_EQ(std::vector<std::string>{c.file}, Files());
    const ToolRun info = Run(std::string("tiffinfo ") + c.file);
    EXPECT_EQ(0, info.exitCode) << info.err;
    EXPECT_EQ("", info.err);
    const json read = Pil(c.file);
    ASSERT_TRUE(read.is_object());
    ASSERT_EQ(1u, read["pages"].size());
    const json &page = read["pages"][0];
    EXPECT_EQ(c.mode, page["mode"]) << info.out;
    // The rows skip no frames, so the one page holds the frame with stamp 0.
    const std::vector<uint8_t> frame = RenderFrame(board, 0);
    std::vector<uint32_t> expected;
    if (c.expect == Expect::kFourBytes) {
        // The board stores blue, green, red and a fourth byte; Pillow gives RGBX. Bytes 10, 20,
        // 30, 40 are therefore expected as 30, 20, 10, 40. The condition at + 4 <= size keeps the
        // reads inside the frame even if its size were no multiple of four.
        for (size_t at = 0; at + 4 <= frame.size(); at += 4) {
            expected.insert(expected.end(),
                            {frame[at + 2], frame[at + 1], frame[at], frame[at + 3]});
        }
    } else {
        expected = ExpectedSamples(board, frame);
        if (c.expect == Expect::kHighByte) {
            // The upper byte of a 16-bit word: 0x1234 becomes 0x12. The shift of 8 suits 16-bit
            // samples only, which is the depth of the row that uses it.
            for (uint32_t &s : expected) s >>= 8;
        }
    }
    EXPECT_EQ(expected, page["samples"].get<std::vector<uint32_t>>());
    // Both parses throw on malformed text, and GoogleTest reports the exception as a failure of
    // this row.
    EXPECT_TRUE(HoldsFields(json::parse(page["tags"].value("270", "")), json::parse(c.fields)));
}

// Depth 32 appears twice because the two commands store different things: the snap holds three
// samples a pixel and says depth 24, the sequence holds four and says depth 32. The eight-bit view
// likewise says depth 8 beside boardDepth 16. The grey16 row gives no name and so also checks the
// default, snap.tif.
INSTANTIATE_TEST_SUITE_P(
    Rows, TiffLayout,
    ::testing::Values(
        TiffRow{"grey8", 8, "snap -o f.tif", "f.tif", "L", Expect::kAsStored,
                R"({"depth": 8, "boardDepth": 8, "frameNumber": 0, "command": "snap"})"},
        TiffRow{"grey10_as_stored", 10, "snap -o f.tiff", "f.tiff", "I;16", Expect::kAsStored,
                R"({"depth": 10, "boardDepth": 10})"},
        TiffRow{"grey16", 16, "snap --format tiff", "snap.tif", "I;16", Expect::kAsStored,
                R"({"depth": 16})"},
        TiffRow{"eight_bit_view", 16, "snap --eight-bit -o f.tif", "f.tif", "L", Expect::kHighByte,
                R"({"depth": 8, "boardDepth": 16, "eightBitView": true})"},
        TiffRow{"rgb24", 24, "snap -o f.tif", "f.tif", "RGB", Expect::kAsStored,
                R"({"depth": 24})"},
        // A snap of a 32-bit board holds what the plug-in passes on: RGB.
        TiffRow{"rgb32_snap", 32, "snap -o f.tif", "f.tif", "RGB", Expect::kAsStored,
                R"({"depth": 24, "boardDepth": 32})"},
        // A sequence keeps the frame as the board stored it, fourth byte too.
        TiffRow{"bgrx32_sequence", 32, "sequence --frames 1 --stack f.tif", "f.tif", "RGBX",
                Expect::kFourBytes, R"({"depth": 32, "boardDepth": 32, "frameNumber": 0})"}),
    NamedRow{});

// --- OME-TIFF --------------------------------------------------------------------

struct OmeRow {
    // One run that writes an OME-TIFF, with the series tifffile should find in it.
    const char *name;
    uint32_t depth;
    const char *board;      // flags before the command, besides the board's size and depth
    const char *arguments;  // the command
    // Relative to the test's folder, and may include a folder of its own; the image name in the
    // XML is expected without it.
    const char *file;
    // Time, height, width and, for colour, samples: [3, 16, 32, 3] is three RGB frames of 32 x 16.
    // With a single plane the time axis is missing.
    const char *shape;  // as tifffile gives the series (JSON)
    const char *dtype;
    // Counted per sample, not per pixel, so it is 8 for the 24-bit and 32-bit boards.
    uint32_t significantBits;
    // The length of this list is also the number of planes expected throughout the test.
    std::vector<uint32_t> stamps;  // of the planes, in order
    // Zero asks for nothing beyond the check that each time is positive.
    double leastLastTime;          // the last plane's DeltaT is at least this (seconds)
};

class OmeTiff : public FormatsTest, public ::testing::WithParamInterface<OmeRow> {};

// tifffile sees one OME series of the frames in time, each plane the
// delivered frame (a colour board's as RGB), with its time since the capture
// began and its stamp and metadata in the annotation the plane refers to.
TEST_P(OmeTiff, ReadsAsATimeSeries) {
    // Checks from the outside in: the series as a whole, the Pixels element, then every plane's
    // position, time, annotation and samples, and last the bare TIFF structure with tiffinfo.
    const OmeRow &c = GetParam();
    const SimBoardDescription board = Board(c.depth, 32, 16, 40);
    const std::string arguments =
        std::string(c.board) + " " + BoardFlags(board) + " " + c.arguments;
    const ToolRun run = Acqhost(arguments);
    ASSERT_EQ(0, run.exitCode) << arguments << ": " << run.err;
    const json read = Ome(c.file);
    ASSERT_TRUE(read.is_object()) << read.dump();
    const size_t planes = c.stamps.size();
    EXPECT_EQ(true, read["is_ome"]);
    EXPECT_EQ(false, read["is_bigtiff"]);
    EXPECT_EQ("ome", read["kind"]);
    EXPECT_EQ(1, read["series"]);
    EXPECT_EQ(planes, read["pages"]);
    EXPECT_EQ(json::parse(c.shape), read["shape"]);
    EXPECT_EQ(c.dtype, read["dtype"]);
    EXPECT_EQ(json::array(), read["otherDescriptions"]) << "OME-XML on the first page alone";
    EXPECT_EQ(std::filesystem::path(c.file).filename().string(), read["image"].value("Name", ""));
    EXPECT_TRUE(std::regex_match(read.value("acquisitionDate", ""), kIsoTime)) << read.dump();
    // Depths 24 and 32 both count as colour with three samples a pixel, as the fourth byte is not
    // written.
    const bool colour = c.depth >= 24;
    const json &pixels = read["pixels"];
    // The values are strings because they are XML attributes passed on as text, and HoldsFields
    // does not equate "32" with 32. The frames run along T: SizeZ stays 1 and SizeT is the number
    // of planes.
    EXPECT_TRUE(HoldsFields(pixels, {{"DimensionOrder", "XYCZT"},
                                     {"Type", c.dtype},
                                     {"SizeX", "32"},
                                     {"SizeY", "16"},
                                     {"SizeC", colour ? "3" : "1"},
                                     {"SizeZ", "1"},
                                     {"SizeT", std::to_string(planes)},
                                     {"SignificantBits", std::to_string(c.significantBits)},
                                     {"BigEndian", "false"}}));
    // Colour is one channel of three samples, not three channels, although SizeC says 3. This is
    // why every plane below has TheC 0.
    ASSERT_EQ(1u, read["channels"].size()) << read["channels"].dump();
    EXPECT_EQ(colour ? "3" : "1", read["channels"][0].value("SamplesPerPixel", ""));
    // A single TiffData element starting at directory 0 and covering all planes, which makes the
    // plane number and the TIFF page number the same.
    EXPECT_EQ(json::array({{{"IFD", "0"}, {"PlaneCount", std::to_string(planes)}}}),
              read["tiffdata"]);

    // These three lists are indexed together by plane below, so a short one must end the test
    // here.
    ASSERT_EQ(planes, read["planes"].size());
    ASSERT_EQ(planes, read["times"].size());
    ASSERT_EQ(planes, read["samples"].size());
    double previous = 0;
    for (size_t k = 0; k < planes; ++k) {
        SCOPED_TRACE("plane " + std::to_string(k));
        const json &plane = read["planes"][k];
        EXPECT_TRUE(
            HoldsFields(plane, {{"TheT", std::to_string(k)}, {"TheC", "0"}, {"TheZ", "0"}}));
        // The time as tifffile reads it: seconds since the capture began, in
        // the order acquired, and the time the plane's metadata give.
        const json &time = read["times"][k];
        // Each entry holds the plane's index, its time and the unit, in that order.
        ASSERT_EQ(3u, time.size()) << time.dump();
        EXPECT_EQ(k, time[0]);
        EXPECT_EQ("s", time[2]);
        const double deltaT = time[1].get<double>();
        EXPECT_GT(deltaT, 0);
        EXPECT_GE(deltaT, previous) << "planes in the order acquired";
        previous = deltaT;
        const json &annotation = plane["annotation"];
        ASSERT_TRUE(annotation.is_object()) << plane.dump();
        // Compared with the constant from acqhost's own header, so a change of the namespace there
        // carries over to this check.
        EXPECT_EQ(acqhost::kOmeFrameNamespace, annotation["namespace"]);
        const json &values = annotation["values"];
        // The annotation's values are text, while the JSON nested in its `metadata` value keeps
        // real numbers; the stamp is thus compared as a string here and as a number below.
        EXPECT_EQ(std::to_string(c.stamps[k]), values.value("frameNumber", "")) << values.dump();
        EXPECT_TRUE(std::regex_match(values.value("time", ""), kIsoTime)) << values.dump();
        const json m = json::parse(values.value("metadata", ""), nullptr, false);
        // The last field ties the two copies of the time together: the one in the annotation and
        // the one in the nested JSON must be the same string.
        EXPECT_TRUE(HoldsFields(m, {{"frameNumber", c.stamps[k]},
                                    {"width", 32},
                                    {"height", 16},
                                    {"boardDepth", c.depth},
                                    {"time", values.value("time", "")}}));
        const double seconds = m.value("secondsFromStart", -1.0);
        // The allowance is mostly relative, 1e-7 of the value: about 1.5e-8 s at 0.15 s. That
        // leaves room for rounding to single precision. A missing field reads as -1, which makes
        // the allowance negative, so the check fails.
        EXPECT_NEAR(seconds, deltaT, 1e-12 + 1e-7 * seconds) << m.dump();
        // The plane's samples: the frame the board delivered.
        const std::vector<uint32_t> expected =
            ExpectedSamples(board, RenderFrame(board, c.stamps[k]));
        const std::vector<uint32_t> samples = read["samples"][k].get<std::vector<uint32_t>>();
        ASSERT_EQ(expected.size(), samples.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(expected[i], samples[i]) << "sample " << i;
        }
    }
    // After the loop `previous` holds the last plane's time.
    EXPECT_GE(previous, c.leastLastTime) << "the last plane's time";
    // The TIFF itself, as libtiff's own reader finds it.
    const ToolRun info = Run(std::string("tiffinfo '") + c.file + "'");
    EXPECT_EQ(0, info.exitCode) << info.err;
    EXPECT_EQ("", info.err);
    EXPECT_EQ(planes, Count(info.out, "TIFF Directory at offset")) << info.out;
    // Three samples a pixel and, below, no Extra Samples tag: together they show that a 32-bit
    // board's fourth byte was dropped and not kept as an additional channel.
    EXPECT_EQ(planes, Count(info.out, "Samples/Pixel: " + std::string(colour ? "3" : "1")))
        << info.out;
    EXPECT_EQ(0u, Count(info.out, "Extra Samples")) << info.out;
}

// The stamps follow from the skip flags. --skip-first 1 starts at 1. --skip-between 1 skips before
// each frame, the first included, and gives 1, 3, 5. In the last row, --skip-first 2 puts stamps 2
// and 3 in two files, and s-001 is the second. At 20 frames per second three intervals take 3 / 20
// = 0.15 s.
INSTANTIATE_TEST_SUITE_P(
    Rows, OmeTiff,
    ::testing::Values(
        OmeRow{"grey12_stack",
               12,
               "",
               "sequence --frames 10 --skip-first 1 --stack seq.ome.tif",
               "seq.ome.tif",
               "[10, 16, 32]",
               "uint16",
               12,
               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
               0},
        OmeRow{"grey8_by_flag_on_a_tif_name",
               8,
               "",
               "sequence --frames 3 --skip-between 1 --stack s.tif --format ome-tiff",
               "s.tif",
               "[3, 16, 32]",
               "uint8",
               8,
               {1, 3, 5},
               0},
        OmeRow{"grey16_any_case",
               16,
               "",
               "sequence --frames 2 --stack S.OME.TIFF",
               "S.OME.TIFF",
               "[2, 16, 32]",
               "uint16",
               16,
               {0, 1},
               0},
        OmeRow{"rgb24_stack",
               24,
               "",
               "sequence --frames 3 --stack c.ome.tif",
               "c.ome.tif",
               "[3, 16, 32, 3]",
               "uint8",
               8,
               {0, 1, 2},
               0},
        // RGB as OME has it: the fourth byte, which the plug-in never passes on, is left out.
        OmeRow{"rgb32_stack",
               32,
               "",
               "sequence --frames 2 --stack c.ome.tif",
               "c.ome.tif",
               "[2, 16, 32, 3]",
               "uint8",
               8,
               {0, 1},
               0},
        // At 20 frames per second four frames take at least three intervals.
        OmeRow{"times_pass_at_20_fps",
               10,
               "--fps 20",
               "sequence --frames 4 --stack t.ome.tif --output-dir d",
               "d/t.ome.tif",
               "[4, 16, 32]",
               "uint16",
               10,
               {0, 1, 2, 3},
               0.15},
        // Markup and characters past ASCII in the name, as references in the XML.
        OmeRow{"markup_in_the_name",
               8,
               "",
               "sequence --frames 2 --stack 'a&b <\"café\">.ome.tif'",
               "a&b <\"café\">.ome.tif",
               "[2, 16, 32]",
               "uint8",
               8,
               {0, 1},
               0},
        // One frame's file: one plane, which tifffile gives without the T axis.
        OmeRow{"snap", 12, "", "snap -o f.ome.tif", "f.ome.tif", "[16, 32]", "uint16", 12, {0}, 0},
        OmeRow{"sequence_file_per_frame",
               24,
               "",
               "sequence --frames 2 --skip-first 2 --format ome-tiff --prefix s",
               "s-001.ome.tif",
               "[16, 32, 3]",
               "uint8",
               8,
               {3},
               0}),
    NamedRow{});

// Past the size that 32-bit offsets reach the file is BigTIFF, and still the
// OME-TIFF it was (the limit lowered here: a file of 4 GiB is no test's).
TEST_F(FormatsTest, BigOmeTiffReadsBackAsOme) {
    // Two images of 4 x 3 pixels at 2 bytes each: 24 bytes an image, 48 in all.
    std::vector<uint8_t> bytes(2 * 4 * 3 * 2);
    // As 37 is odd, the values repeat only after 256 steps, so all 48 bytes differ and a swapped
    // byte, row or image changes the result.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 5);
    std::vector<acqhost::ImageBytes> images(2);
    std::vector<acqhost::FileMetadata> metadata(2);
    std::vector<acqhost::TiffPage> pages(2);
    for (size_t k = 0; k < 2; ++k) {
        // The images point into `bytes`, the second 24 bytes after the first, so that vector must
        // keep its storage until the pages are written.
        images[k].data = bytes.data() + k * 4 * 3 * 2;
        images[k].width = 4;
        images[k].height = 3;
        images[k].bytesPerPixel = 2;
        images[k].sampleBits = 16;
        metadata[k].command = "sequence";
        // Gives 0.25 and 0.5, which binary floating point holds exactly, so the times can be
        // compared for equality further down.
        metadata[k].secondsFromStart = 0.25 * static_cast<double>(k + 1);
        pages[k].image = images[k];
    }
    // The XML describes both images but goes on the first page alone; the second page's
    // description stays as it was constructed.
    pages[0].description = acqhost::OmeXml(images, metadata, "big.ome.tif");
    std::string error;
    // The final 0 is the lowered limit, which makes even this tiny file a BigTIFF.
    ASSERT_TRUE(acqhost::WriteTiffPages(Path("big.ome.tif"), pages, &error, 0)) << error;
    const json read = Ome("big.ome.tif");
    ASSERT_TRUE(read.is_object());
    EXPECT_EQ(true, read["is_bigtiff"]);
    EXPECT_EQ(true, read["is_ome"]);
    EXPECT_EQ(json::parse("[2, 3, 4]"), read["shape"]);
    EXPECT_EQ(json::parse(R"([[0, 0.25, "s"], [1, 0.5, "s"]])"), read["times"]);
    for (size_t k = 0; k < 2; ++k) {
        std::vector<uint32_t> expected;
        for (size_t i = 0; i < 12; ++i) {
            const size_t at = k * 24 + 2 * i;
            // Samples are little-endian: the first two bytes are 5 and 42, so the first sample is
            // 5 + 42 * 256 = 10757. The second image's samples start at byte 24.
            expected.push_back(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8);
        }
        EXPECT_EQ(expected, read["samples"][k].get<std::vector<uint32_t>>()) << "plane " << k;
    }
}

// --- PNG under sBIT --------------------------------------------------------------

struct PngRow {
    // One snap to PNG from a board of the given depth.
    const char *name;
    uint32_t depth;
    // Adds --raw-samples, under which the 16-bit samples keep the board's values instead of being
    // scaled to the full range.
    bool rawSamples;
};

class PngDepth : public FormatsTest, public ::testing::WithParamInterface<PngRow> {};

// Checks the chunks with pngcheck, then the samples and texts with Pillow. The sBIT checks apply
// to the raw row too: the chunk names the board's depth whether or not the samples were scaled.
TEST_P(PngDepth, SamplesAreScaledUnderSbit) {
    const PngRow &c = GetParam();
    const SimBoardDescription board = Board(c.depth, 32, 16, 100);
    const ToolRun run =
        Acqhost(BoardFlags(board) + " snap -o f.png" + (c.rawSamples ? " --raw-samples" : ""));
    ASSERT_EQ(0, run.exitCode) << run.err;
    // -v lists the chunks and -t prints the text ones; the checks below need both.
    const ToolRun check = Run("pngcheck -vt f.png");
    ASSERT_EQ(0, check.exitCode) << "pngcheck (scripts/install-deps): " << check.out << check.err;
    EXPECT_TRUE(Contains(check.out, "16-bit grayscale"));
    EXPECT_TRUE(Contains(check.out, "chunk sBIT"));
    EXPECT_TRUE(Contains(check.out, "gray = " + std::to_string(c.depth)));
    EXPECT_TRUE(Contains(check.out, "keyword: Software"));
    EXPECT_TRUE(Contains(check.out, "No errors detected"));

    const json read = Pil("f.png");
    ASSERT_TRUE(read.is_object());
    std::vector<uint32_t> expected = ExpectedSamples(board, RenderFrame(board, 0));
    if (!c.rawSamples) {
        // Only the scaled rows expect widened samples: at 12 bits 0xABC is read back as 0xABCA,
        // and in the raw row as 0xABC.
        for (uint32_t &s : expected) s = Scaled(s, c.depth);
    }
    const std::vector<uint32_t> samples = read["pages"][0]["samples"].get<std::vector<uint32_t>>();
    ASSERT_EQ(expected.size(), samples.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(expected[i], samples[i]) << i;
    const json &info = read["pages"][0]["info"];
    EXPECT_TRUE(Contains(info.value("Software", ""), "acqhost ")) << info.dump();
    EXPECT_TRUE(std::regex_match(info.value("Creation Time", ""), kIsoTime)) << info.dump();
    EXPECT_TRUE(HoldsFields(json::parse(info.value("Description", "")),
                            {{"depth", c.depth}, {"boardDepth", c.depth}, {"frameNumber", 0}}));
}

// Depths between 8 and 16 are those where widening changes the samples, so a file that skipped the
// scaling cannot pass.
INSTANTIATE_TEST_SUITE_P(Rows, PngDepth,
                         ::testing::Values(PngRow{"bits10", 10, false}, PngRow{"bits12", 12, false},
                                           PngRow{"bits14", 14, false},
                                           PngRow{"bits12_raw_samples", 12, true}),
                         NamedRow{});

// A word with bits above the board's depth is past every sample the depth
// has: it becomes the brightest, not a wrapped dark one.
TEST_F(FormatsTest, WordsAboveTheDepthSaturate) {
    // The largest 12-bit sample is 0xFFF. The word 0x1abc is limited to that and then scaled to
    // 0xFFFF; dropping the upper bits instead would leave 0xABC and give 0xABCA. The 8 x 2 frame
    // makes the 16 samples expected below.
    const ToolRun run = Acqhost(
        "--depth 12 --width 8 --height 2 --pattern constant --pattern-value 0x1abc --no-stamp "
        "snap -o f.png");
    ASSERT_EQ(0, run.exitCode) << run.err;
    const json read = Pil("f.png");
    ASSERT_TRUE(read.is_object());
    EXPECT_EQ(std::vector<uint32_t>(16, 0xFFFF),
              read["pages"][0]["samples"].get<std::vector<uint32_t>>());
}

// --- raw files and their sidecars ------------------------------------------------

struct RawRow {
    // One run that writes a raw file, with the bytes and the sidecar fields it should have.
    const char *name;
    uint32_t depth;
    const char *arguments;
    const char *file;
    // The stamp of the frame in `file`, which for a sequence need not be the first one written.
    uint32_t stamp;
    bool asStored;        // the frame's own bytes; otherwise the RGB the plug-in passes on
    const char *sidecar;  // fields the sidecar must hold (JSON)
};

class RawFile : public FormatsTest, public ::testing::WithParamInterface<RawRow> {};

// Compares the raw file byte for byte with the rendered frame, then checks that the sidecar parses
// and describes those bytes.
TEST_P(RawFile, HoldsTheBytesTheSidecarDescribes) {
    const RawRow &c = GetParam();
    const SimBoardDescription board = Board(c.depth, 32, 16, 20);
    const ToolRun run = Acqhost(BoardFlags(board) + " " + c.arguments);
    ASSERT_EQ(0, run.exitCode) << c.arguments << ": " << run.err;
    const std::vector<uint8_t> frame = RenderFrame(board, c.stamp);
    std::vector<uint8_t> expected = frame;
    if (!c.asStored) {
        const std::vector<uint32_t> rgb = ExpectedSamples(board, frame);
        // Narrows each 32-bit value to a byte, which loses nothing for the 8-bit colour samples
        // this branch handles. At 32 x 16 pixels the RGB file has 1536 bytes, where the board's
        // own frame has 2048.
        expected.assign(rgb.begin(), rgb.end());
    }
    const std::string bytes = ReadText(Path(c.file));
    ASSERT_EQ(expected.size(), bytes.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // char may be signed, in which case a byte of 0xFF would compare as -1 without the cast.
        ASSERT_EQ(expected[i], static_cast<uint8_t>(bytes[i])) << "byte " << i;
    }
    // The sidecar as Python's own json module reads it.
    const ToolRun python = Run(
        std::string("/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                    "print(d['width'], d['height'], d['bytesPerPixel'], d['channelOrder'])\" ") +
        c.file + ".json");
    ASSERT_EQ(0, python.exitCode) << python.err;
    const json sidecar = Metadata(c.file);
    EXPECT_TRUE(HoldsFields(sidecar, json::parse(c.sidecar)));
    // `bytes` must equal the size just compared with the file, and `file` is the bare name, so
    // r/frame-001.raw is recorded as frame-001.raw.
    EXPECT_TRUE(
        HoldsFields(sidecar, {{"width", 32},
                              {"height", 16},
                              {"bytes", expected.size()},
                              {"boardDepth", c.depth},
                              {"frameNumber", c.stamp},
                              {"file", std::filesystem::path(c.file).filename().string()}}));
    EXPECT_TRUE(std::regex_match(sidecar.value("time", ""), kIsoTime)) << sidecar.dump();
}

// In the sequence row one frame is skipped, so frame-000 holds stamp 1 and frame-001 holds stamp
// 2. Its byteOrder must be present and null, as its samples are single bytes; the 12-bit row has
// two-byte samples and names an order.
INSTANTIATE_TEST_SUITE_P(
    Rows, RawFile,
    ::testing::Values(
        RawRow{"bits32_sequence", 32,
               "sequence --frames 2 --skip-first 1 --format raw --output-dir r", "r/frame-001.raw",
               2, true,
               R"({"depth": 32, "bytesPerPixel": 4, "channelOrder": "BGRX", "byteOrder": null,
                   "command": "sequence"})"},
        RawRow{"bits12_snap", 12, "snap --format raw -o f.raw", "f.raw", 0, true,
               R"({"depth": 12, "bytesPerPixel": 2, "channelOrder": "grey",
                   "byteOrder": "little-endian"})"},
        RawRow{"bits32_snap", 32, "snap -o f.raw", "f.raw", 0, false,
               R"({"depth": 24, "bytesPerPixel": 3, "channelOrder": "RGB"})"}),
    NamedRow{});

// --- metadata of every command ---------------------------------------------------

struct MetadataRow {
    // One command and the fields its file must carry, in whichever format the file name asks for.
    const char *name;
    const char *arguments;
    const char *file;
    const char *fields;
};

class MetadataOf : public FormatsTest, public ::testing::WithParamInterface<MetadataRow> {};

// Metadata() picks the reader from the file's extension, so the same checks serve PNG, TIFF and
// the raw sidecar.
TEST_P(MetadataOf, EveryFormatCarriesIt) {
    const MetadataRow &c = GetParam();
    // Only the size is set here; a row may put further board flags, such as --depth, before its
    // command.
    const ToolRun run = Acqhost(std::string("--width 32 --height 16 ") + c.arguments);
    ASSERT_EQ(0, run.exitCode) << c.arguments << ": " << run.err;
    const json m = Metadata(c.file);
    EXPECT_TRUE(HoldsFields(m, json::parse(c.fields))) << c.arguments;
    EXPECT_TRUE(Contains(m.value("software", ""), "acqhost ")) << m.dump();
    // Only the presence of these two is checked; a row that cares about triggerMode names its
    // value in `fields`.
    EXPECT_TRUE(m.contains("triggerMode") && m.contains("secondsFromStart")) << m.dump();
}

// A null frameNumber must be written out as null, for an integration of several frames as for a
// board without stamps. With --skip-between 2 the sequence keeps stamps 2 and 5, so s-001 holds 5.
// The live row names only the command, since it runs for a length of time and not for a number of
// frames.
INSTANTIATE_TEST_SUITE_P(
    Rows, MetadataOf,
    ::testing::Values(
        MetadataRow{"integrate_tiff", "--depth 12 integrate --frames 3 -o m.tif", "m.tif",
                    R"({"command": "integrate", "integratedFrames": 3, "divisor": 3,
                        "frameNumber": null, "boardWidth": 32, "boardHeight": 16})"},
        MetadataRow{"integrate_png_divisor", "integrate --frames 4 --divisor 2 -o m.png", "m.png",
                    R"({"integratedFrames": 4, "divisor": 2})"},
        // The snap switches a free-running board to the external trigger mode.
        MetadataRow{"external_trigger_raw", "snap --external-trigger -o t.raw", "t.raw",
                    R"({"externalTrigger": true, "triggerMode": 11, "frameNumber": 0})"},
        MetadataRow{"no_stamp_png", "--no-stamp snap -o n.png", "n.png",
                    R"({"frameNumber": null, "triggerMode": 1})"},
        MetadataRow{"live_tiff", "live --seconds 0.1 --fps 20 -o l.tif", "l.tif",
                    R"({"command": "live"})"},
        MetadataRow{"sequence_file_per_frame_tiff",
                    "sequence --frames 2 --skip-between 2 --format tiff --prefix s", "s-001.tif",
                    R"({"command": "sequence", "frameNumber": 5})"}),
    NamedRow{});

// --- choosing the format ---------------------------------------------------------

struct ChoiceRow {
    // One command line with the outcome of choosing its format: the exit code, a piece of the
    // message and the files left behind.
    const char *name;
    const char *arguments;
    int exitCode;
    const char *text;  // in the output (exit 0) or the errors
    // Compared in order with Files(), so a row with several files must list them in the order that
    // gives. Empty for the refused commands.
    std::vector<std::string> files;
};

class FormatChoice : public FormatsTest, public ::testing::WithParamInterface<ChoiceRow> {};

// None of the checks is fatal, so one run of a failing row shows the exit code, the message and
// the files together.
TEST_P(FormatChoice, FollowsTheOneRule) {
    const ChoiceRow &c = GetParam();
    const ToolRun run = Acqhost(std::string("--width 16 --height 8 ") + c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode) << c.arguments << ": " << run.err;
    // Success is reported on the output stream and refusals on the error stream; looking in the
    // matching one also checks that the message went there.
    EXPECT_TRUE(Contains(c.exitCode == 0 ? run.out : run.err, c.text)) << c.arguments;
    EXPECT_EQ(c.files, Files()) << c.arguments;
}

// Refused command lines exit with 2 and leave no file. Raw output always comes as a pair, the data
// and its .json sidecar. An upper-case extension is recognised and kept as typed. The two stack
// rows with 0 and 65536 frames sit just outside the accepted range of 1 to 65535 on either side.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatChoice,
    ::testing::Values(
        ChoiceRow{
            "tiff_by_extension", "snap -o f.TIF", 0, "f.TIF (16 x 8, 8-bit grey, tiff)", {"f.TIF"}},
        ChoiceRow{"raw_by_flag_any_name",
                  "snap --format raw -o f.bin",
                  0,
                  "f.bin",
                  {"f.bin", "f.bin.json"}},
        ChoiceRow{"default_name_follows_the_format",
                  "integrate --frames 2 --format raw",
                  0,
                  "integrated.raw",
                  {"integrated.raw", "integrated.raw.json"}},
        ChoiceRow{
            "flag_and_extension_agree", "snap --format tiff -o f.tiff", 0, "f.tiff", {"f.tiff"}},
        ChoiceRow{
            "sequence_raw_files",
            "sequence --frames 2 --format raw --output-dir q",
            0,
            "q/frame-001.raw",
            {"q/frame-000.raw", "q/frame-000.raw.json", "q/frame-001.raw", "q/frame-001.raw.json"}},
        ChoiceRow{"stack_in_the_output_folder",
                  "sequence --frames 2 --stack s.tif --output-dir d",
                  0,
                  "d/s.tif page 1",
                  {"d/s.tif"}},
        ChoiceRow{"contradiction",
                  "snap --format raw -o f.png",
                  2,
                  "--format raw contradicts the name f.png, which says png",
                  {}},
        ChoiceRow{"unknown_extension", "snap -o f.jpg", 2, "cannot tell the format of f.jpg", {}},
        ChoiceRow{
            "no_extension", "live --seconds 0 -o frame", 2, "cannot tell the format of frame", {}},
        ChoiceRow{"unknown_format",
                  "snap --format gif",
                  2,
                  "--format gif: acqhost writes png, tiff, ome-tiff or raw",
                  {}},
        ChoiceRow{"ome_tiff_by_extension",
                  "snap -o f.ome.tif",
                  0,
                  "f.ome.tif (16 x 8, 8-bit grey, ome-tiff)",
                  {"f.ome.tif"}},
        // An OME-TIFF is a TIFF: a plain .tif name may hold one.
        ChoiceRow{"ome_tiff_flag_on_a_tif_name",
                  "snap --format ome-tiff -o f.tif",
                  0,
                  "f.tif",
                  {"f.tif"}},
        ChoiceRow{"ome_tiff_default_name",
                  "integrate --frames 2 --format ome-tiff",
                  0,
                  "integrated.ome.tif",
                  {"integrated.ome.tif"}},
        ChoiceRow{"ome_tiff_sequence_files",
                  "sequence --frames 2 --format ome-tiff --output-dir q",
                  0,
                  "q/frame-001.ome.tif",
                  {"q/frame-000.ome.tif", "q/frame-001.ome.tif"}},
        // A plain TIFF named .ome.tif would send OME readers looking for
        // metadata it does not hold.
        ChoiceRow{"plain_tiff_under_an_ome_name",
                  "sequence --frames 2 --stack s.ome.tif --format tiff",
                  2,
                  "--format tiff contradicts the name s.ome.tif, which says ome-tiff",
                  {}},
        ChoiceRow{"ome_tiff_flag_against_png",
                  "snap --format ome-tiff -o f.png",
                  2,
                  "--format ome-tiff contradicts the name f.png, which says png",
                  {}},
        ChoiceRow{"stack_not_tiff",
                  "sequence --frames 2 --stack s.png",
                  2,
                  "a stack is one multi-page TIFF",
                  {}},
        ChoiceRow{"stack_against_the_flag",
                  "sequence --frames 2 --stack s.tif --format raw",
                  2,
                  "--format raw contradicts the name s.tif",
                  {}},
        ChoiceRow{"empty_stack",
                  "sequence --frames 0 --stack s.tif",
                  2,
                  "--stack s.tif holds 1 to 65535 frames, not 0",
                  {}},
        ChoiceRow{"stack_past_tiffs_page_numbers",
                  "sequence --frames 65536 --stack s.tif",
                  2,
                  "holds 1 to 65535 frames, not 65536",
                  {}},
        ChoiceRow{"sequence_unknown_format",
                  "sequence --frames 2 --format jpeg",
                  2,
                  "--format jpeg",
                  {}}),
    NamedRow{});

// --- a failed write leaves nothing -------------------------------------------------

struct LeftoverRow {
    // A command whose output cannot be written, and what stands in its way.
    const char *name;
    const char *folder;  // made first, where a file should go
    const char *arguments;
    const char *text;
};

class FailedWrite : public FormatsTest, public ::testing::WithParamInterface<LeftoverRow> {};

// A folder bearing the name of an output file blocks it whatever the user's rights are, whereas
// withdrawn write permission would not stop root.
TEST_P(FailedWrite, LeavesNoFile) {
    const LeftoverRow &c = GetParam();
    // Creates the parents too, so r/frame-001.raw.json also makes the output folder r.
    std::filesystem::create_directories(Path(c.folder));
    const ToolRun run = Acqhost(std::string("--width 16 --height 8 ") + c.arguments);
    // A failed write exits with 1, unlike the 2 of a command line refused in FormatChoice.
    EXPECT_EQ(1, run.exitCode) << c.arguments << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, c.text)) << c.arguments;
    // The folder made above is still there, so this holds only because Files() does not count
    // folders.
    EXPECT_TRUE(Files().empty()) << c.arguments;
}

// In the last row only the second frame's sidecar is blocked, yet frame-000 must not appear
// either: the names are checked before anything is captured. The third row makes an unrelated
// folder, so no/such is really absent and the message is a different one.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailedWrite,
    ::testing::Values(
        LeftoverRow{"raw_whose_sidecar_is_a_folder", "f.raw.json", "snap -o f.raw",
                    "cannot write f.raw.json: it is a folder; nothing was captured"},
        LeftoverRow{"stack_onto_a_folder", "seq.tif", "sequence --frames 3 --stack seq.tif",
                    "cannot write ./seq.tif: it is a folder; nothing was captured"},
        LeftoverRow{"tiff_in_no_folder", "other", "snap -o no/such/f.tif",
                    "cannot write no/such/f.tif: the folder no/such does not exist"},
        LeftoverRow{"raw_sequence_part_way", "r/frame-001.raw.json",
                    "sequence --frames 3 --format raw --output-dir r",
                    "cannot write r/frame-001.raw.json: it is a folder; nothing was captured"}),
    NamedRow{});

}  // namespace
}  // namespace acqhost_test
