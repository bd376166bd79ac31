// The scripted quad built through the UI toolkit's vertex helper: the player on its bundle
// draws the mesh-setter variant's frames, and two runs log the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/Process/PlayerProcessRun.h"
#include "Platform/Host/Tests/HostTestFolder.h"

namespace
{
// The same constant sets the player's --frames and the number of dumps compared.
constexpr int kFrames = 3;

/// The script's lines of a run's output, in order.
std::vector<std::string> ScriptLines(const std::string& text)
{
    // rfind() with position 0 can match only at the start of the line, so a prefix quoted further
    // along in an engine message is not taken for script output.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ScriptedQuad: ", 0) == 0 || line.rfind("VertexHelperQuad: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Each Run() deletes what the one before left in Path("run"), so Keep() has to move the frames
// away before the next Run().
class VertexHelperQuad : public HostTestFolder
{
protected:
    /// A headless run of kFrames frames into Path("run"); its folders are the same every time.
    playerprocess::Outcome Run(const std::string& bundle)
    {
        // The sandbox goes too, so no run sees files saved by an earlier one. The error_code
        // overload reports a failure instead of throwing, and before the first run there is simply
        // nothing to remove.
        std::error_code ignored;
        std::filesystem::remove_all(Path("run"), ignored);
        return playerprocess::RunPlayer({"--bundle", bundle, "--headless", "--device", ORVEX_SAMPLE_DEVICE_FILE,
                                         "--frames", std::to_string(kFrames), "--sandbox", Path("run/sandbox"),
                                         "--dump-frames", Path("run/frames")},
                                        false);
    }
    void Keep(const std::string& as)
    {
        // Only the frames move; the sandbox stays behind until the next Run() clears it.
        std::filesystem::rename(Path("run/frames"), Path(as));
    }
};

TEST_F(VertexHelperQuad, DrawsTheScriptedQuadsFramesAndLogsTheSameInTwoRuns)
{
    // The scripted quad's own bundle supplies the expected pictures, so no stored images are
    // needed.
    const playerprocess::Outcome reference = Run(ORVEX_SCRIPTED_QUAD_BUNDLE_DIR);
    ASSERT_EQ(reference.exitCode, 0) << reference.text;
    Keep("reference");
    const playerprocess::Outcome first = Run(ORVEX_VERTEX_HELPER_QUAD_BUNDLE_DIR);
    ASSERT_EQ(first.exitCode, 0) << first.text;
    Keep("first");
    const playerprocess::Outcome second = Run(ORVEX_VERTEX_HELPER_QUAD_BUNDLE_DIR);
    ASSERT_EQ(second.exitCode, 0) << second.text;
    Keep("second");

    const std::vector<std::string> lines = ScriptLines(first.text);
    // The count is asserted first because lines[1] is read next.
    ASSERT_EQ(lines.size(), 5u) << first.text;
    EXPECT_EQ(lines[1], "VertexHelperQuad: filled 8 vertices and 12 indices");
    EXPECT_EQ(lines, ScriptLines(second.text));
    EXPECT_EQ(first.text.find("Exception"), std::string::npos) << first.text;
    for (int n = 0; n < kFrames; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", n);
        DumpedFrame expected;
        ASSERT_TRUE(DecodeDumpedFrame(Path("reference") + name, expected)) << name;
        for (const char* run : {"first", "second"})
        {
            DumpedFrame frame;
            ASSERT_TRUE(DecodeDumpedFrame(Path(run) + name, frame)) << run << name;
            ASSERT_EQ(frame.width, expected.width);
            ASSERT_EQ(frame.height, expected.height);
            int off = 0;
            // Equal sizes were asserted above, so one index serves both buffers. A channel counts
            // only when it differs by 2 or more: 127 against 128 passes.
            for (size_t i = 0; i < frame.rgba.size(); ++i)
                off += std::abs(int(frame.rgba[i]) - int(expected.rgba[i])) > 1;
            EXPECT_EQ(off, 0) << run << name << ": channels more than 1/255 from the scripted quad's";
            // Matching frames could all be blank, so the centre of the 640 x 480 picture is also
            // held to an absolute colour.
            EXPECT_TRUE(NearColor(frame.At(320, 240), 0, 1, 0)) << "the green quad at the centre";
        }
    }
}
} // namespace
