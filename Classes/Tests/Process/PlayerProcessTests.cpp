// The player program as a process: its exit codes and streams, the way a shell runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"

namespace
{
struct Outcome
{
    int exitCode = -1; ///< -1: ended by a signal
    int signal = 0;
    std::string text; ///< standard error, and standard output unless it was closed
};

// Runs the player with args; its standard output goes into a pipe whose reader is already
// gone when closedOutput is set, else along with standard error into text.
Outcome RunPlayer(const std::vector<std::string>& args, bool closedOutput)
{
    std::vector<std::string> all = args;
    all.insert(all.begin(), ORVEX_PLAYER_PATH);
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    if (closedOutput)
    {
        close(out[0]);
        out[0] = -1;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(closedOutput ? out[1] : err[1], 1);
        dup2(err[1], 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (out[0] >= 0)
        close(out[0]);
    Outcome o;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        o.text.append(buffer, size_t(n));
    close(err[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status))
        o.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        o.signal = WTERMSIG(status);
    return o;
}

class PlayerProcess : public HostTestFolder
{
};

TEST_F(PlayerProcess, AClosedOutputDoesNotEndThePlayer)
{
    const Outcome help = RunPlayer({"--help"}, true);
    EXPECT_EQ(help.signal, 0);
    EXPECT_EQ(help.exitCode, 0) << help.text;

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
    const Outcome run = RunPlayer({"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--headless", "--device", ORVEX_SAMPLE_DEVICE_FILE,
                                   "--frames", "5", "--sandbox", Path("Sandbox"), "--dump-frames", Path("out")},
                                  false);
    ASSERT_EQ(run.exitCode, 0) << run.text;
    for (const char* line : {"Renderer: ", "Vendor: ", "Version: ", "GLES: ", "OPENGL LOG: Creating OpenGL ES "})
        EXPECT_NE(run.text.find(line), std::string::npos) << line << "\n" << run.text;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("out")))
    {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 5u);
    for (int n = 0; n < 5; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "out/frame-%05d.png", n);
        std::string bytes;
        if (FILE* f = std::fopen(Path(name).c_str(), "rb"))
        {
            for (int c; (c = std::fgetc(f)) != EOF;)
                bytes.push_back(char(c));
            std::fclose(f);
        }
        PngDecoder decoder;
        ASSERT_TRUE(decoder.OpenMemory(bytes.data(), bytes.size())) << name;
        ASSERT_EQ(decoder.GetWidth(), 640) << name << ": the sample device's screen";
        ASSERT_EQ(decoder.GetHeight(), 480) << name;
        std::vector<uint8_t> pixels(640 * 480 * 4, 7);
        ASSERT_TRUE(decoder.Decode(pixels.data(), 640 * 4, 0, kTexFormatRGBA32)) << name;
        size_t translucent = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            translucent += pixels[i + 3] != 255;
        EXPECT_EQ(translucent, 0u) << name << ": pixels that are not opaque";
        // The camera's background (0.19, 0.30, 0.47) in the top-left corner, the cube's
        // orange in the middle.
        const uint8_t* corner = pixels.data();
        const uint8_t* centre = pixels.data() + (240 * 640 + 320) * 4;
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
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const Outcome run = RunPlayer({"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--window", "--frames", "2", "--sandbox",
                                   Path("Sandbox")},
                                  false);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1) << run.text;
    EXPECT_NE(run.text.find("OrvexPlayer: --window needs an X display: "), std::string::npos) << run.text;
    EXPECT_EQ(run.text.find("Initialize engine version"), std::string::npos) << "ends before the engine's graphics";
}

TEST_F(PlayerProcess, ARefusedCommandLineSaysWhyAndExitsTwo)
{
    const struct
    {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "OrvexPlayer: no application bundle given: --bundle DIR is required\n"},
        {{"--bundle", Path("Bundle"), "--frames", "4294967296"}, "OrvexPlayer: --frames takes a whole number"},
        {{"--bundle", Path("absent")}, "is not a folder"},
        {{"--bundle", m_Root}, "holds no Data folder"},
    };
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
            at = o.text.find(line, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << line << "\n" << o.text;
        }
        EXPECT_EQ(o.text.find("Initialize engine version"), std::string::npos) << c.name << ": no graphics start";
    }
}
} // namespace
