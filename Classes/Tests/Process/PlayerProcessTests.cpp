// The player program as a process: its exit codes and streams, the way a shell runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/Process/PlayerProcessRun.h"
#include "Platform/Host/Tests/HostTestFolder.h"

namespace
{
using playerprocess::Outcome;
using playerprocess::RunPlayer;

// Paths used as bundles and sandboxes lie in the folder that the base fixture provides through
// Path(), WriteFile() and m_Root.
class PlayerProcess : public HostTestFolder
{
};

TEST_F(PlayerProcess, AClosedOutputDoesNotEndThePlayer)
{
    // Writing to a pipe that nobody reads raises SIGPIPE, which by default ends a process before
    // it can return an exit code, so the signal is checked apart from the exit code.
    const Outcome help = RunPlayer({"--help"}, true);
    EXPECT_EQ(help.signal, 0);
    EXPECT_EQ(help.exitCode, 0) << help.text;

    // The help run only prints, so this one repeats the check across engine start-up and three
    // frames of logging.
    const Outcome run = RunPlayer({"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--headless", "--frames", "3", "--sandbox",
                                   Path("Sandbox")},
                                  true);
    EXPECT_EQ(run.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.exitCode, 0) << run.text;
}

// Headless, the sample draws on the OpenGL ES device through surfaceless EGL; every frame it
// presents is the screen-sized, opaque first picture of level0's camera.
TEST_F(PlayerProcess, DumpedFramesAreTheScreenSizedOpaqueFirstPicture)
{
    const playerprocess::PictureRun& pictures = playerprocess::RunForPictures(ORVEX_SAMPLE_BUNDLE_DIR);
    const Outcome& run = pictures.outcome;
    ASSERT_EQ(run.exitCode, 0) << run.text;
    for (const char* line : {"Renderer: ", "Vendor: ", "Version: ", "GLES: ", "OPENGL LOG: Creating OpenGL ES "})
        EXPECT_NE(run.text.find(line), std::string::npos) << line << "\n" << run.text;
    // Every entry is counted, because the loop below looks only for the names it expects and would
    // not notice a surplus file.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(pictures.frames))
    {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, size_t(playerprocess::kPictureRunFrames));
    for (int n = 0; n < playerprocess::kPictureRunFrames; ++n)
    {
        char name[32];
        // The number is padded to five digits and the slash joins it to the folder: n = 2 gives
        // "/frame-00002.png".
        std::snprintf(name, sizeof(name), "/frame-%05d.png", n);
        DumpedFrame frame;
        // These three are assertions because the centre offset below is fixed for 640 x 480; a
        // smaller or undecoded picture would be read out of bounds.
        ASSERT_TRUE(DecodeDumpedFrame(pictures.frames + name, frame)) << name;
        ASSERT_EQ(frame.width, 640) << name << ": the sample device's screen";
        ASSERT_EQ(frame.height, 480) << name;
        const std::vector<uint8_t>& pixels = frame.rgba;
        size_t translucent = 0;
        // Pixels are four bytes each with alpha last, and each comparison adds 0 or 1, so the sum
        // is the number of pixels that are not opaque.
        for (size_t i = 0; i < pixels.size(); i += 4)
            translucent += pixels[i + 3] != 255;
        EXPECT_EQ(translucent, 0u) << name << ": pixels that are not opaque";
        // The camera's background (0.19, 0.30, 0.47) in the top-left corner, the cube's
        // orange in the middle.
        const uint8_t* corner = pixels.data();
        // Row 240, column 320: (153600 + 320) * 4 is byte 615680.
        const uint8_t* centre = pixels.data() + (240 * 640 + 320) * 4;
        // The background scaled to bytes is 0.19 * 255 = 48.45, 0.30 * 255 = 76.5 and 0.47 * 255 =
        // 119.85; the tolerance of 1 absorbs the rounding.
        EXPECT_NEAR(corner[0], 48, 1) << name;
        EXPECT_NEAR(corner[1], 77, 1) << name;
        EXPECT_NEAR(corner[2], 120, 1) << name;
        EXPECT_NEAR(centre[0], 255, 1) << name;
        EXPECT_NEAR(centre[1], 128, 1) << name;
        EXPECT_NEAR(centre[2], 0, 1) << name;
    }
}

TEST_F(PlayerProcess, AWindowWithoutADisplaySaysWhyAndExitsOne)
{
    const char* display = std::getenv("DISPLAY");
    // The value is copied before unsetenv(), which may invalidate the pointer from getenv().
    // Afterwards the pointer only tells whether the variable was set at all.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const Outcome run = RunPlayer({"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--window", "--frames", "2", "--sandbox",
                                   Path("Sandbox")},
                                  false);
    // The environment belongs to the whole test process, so it is put back before the checks, and
    // a variable that was unset stays unset.
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1) << run.text;
    EXPECT_NE(run.text.find("OrvexPlayer: --window needs an X display: "), std::string::npos) << run.text;
    EXPECT_EQ(run.text.find("Initialize engine version"), std::string::npos) << "ends before the engine's graphics";
}

TEST_F(PlayerProcess, ARefusedCommandLineSaysWhyAndExitsTwo)
{
    // 4294967296 is 2^32, one more than 32 unsigned bits hold, so a parser that truncated it would
    // see 0. That case names a bundle folder that is never created, yet expects the complaint
    // about the frames, so the number has to be refused before the bundle is looked at.
    const struct
    {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, "OrvexPlayer: no application bundle given: --bundle DIR is required\n"},
        {{"--bundle", Path("Bundle"), "--frames", "4294967296"}, "OrvexPlayer: --frames takes a whole number"},
        {{"--bundle", Path("absent")}, "OrvexPlayer: the bundle '" + Path("absent") + "' does not exist\n"},
        {{"--bundle", Path("a-file")}, "OrvexPlayer: the bundle '" + Path("a-file") + "' is not a folder\n"},
        {{"--bundle", m_Root}, "holds no Data folder"},
    };
    // The table holds only the path; the file has to exist before the loop, or its case would
    // report a missing bundle instead of one that is not a folder.
    WriteFile("a-file", "");
    for (const auto& c : cases)
    {
        const Outcome o = RunPlayer(c.args, false);
        EXPECT_EQ(o.exitCode, 2) << o.text;
        EXPECT_NE(o.text.find(c.says), std::string::npos) << o.text;
        EXPECT_NE(o.text.find("--help"), std::string::npos) << "points at the options";
    }
}
// Start-up failures in the engine's entry points print what failed and end the process
// with exit code 1, before any frame (a missing "globalgamemanagers": samples/CMakeLists).
TEST_F(PlayerProcess, StartUpFailuresSayWhatFailedAndExitOne)
{
    const std::string metadata = std::string(ORVEX_SAMPLE_BUNDLE_DIR) + "/Data/Managed/global-metadata.dat";
    const struct
    {
        const char* name;
        bool withMetadata;
        const char* managers; ///< the bytes of "globalgamemanagers"
        std::vector<std::string> says;
    } cases[] = {
        {"NoMetadata", false, "", {"   Quarn intialization failed\n"}},
        {"DamagedManagers", true, "not a serialized file at all",
         {"PlayerInitEngineNoGraphics settings: ", "   engine intialization failed\n"}},
    };
    for (const auto& c : cases)
    {
        // Each case builds its own bundle folder, so the metadata copied for one cannot satisfy
        // the other.
        const std::string bundle = Path(c.name);
        std::filesystem::create_directories(bundle + "/Data/Managed");
        if (c.withMetadata)
            std::filesystem::copy_file(metadata, bundle + "/Data/Managed/global-metadata.dat");
        WriteFile(std::string(c.name) + "/Data/globalgamemanagers", c.managers);
        const Outcome o = RunPlayer({"--bundle", bundle, "--sandbox", Path("Sandbox")}, false);
        EXPECT_EQ(o.exitCode, 1) << c.name << "\n" << o.text;
        size_t at = 0;
        for (const std::string& line : c.says)
        {
            // Searching from the previous match checks the order as well as the presence. After a
            // miss the position is npos, so the remaining lines of that case fail too.
            at = o.text.find(line, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << line << "\n" << o.text;
        }
        EXPECT_EQ(o.text.find("Initialize engine version"), std::string::npos) << c.name << ": no graphics start";
    }
}
} // namespace
