// The screen's size as the player draws it: a rotated device draws the sample as a device made
// in that shape does, and a device larger than the graphics device can draw is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/Process/PlayerProcessRun.h"
#include "Platform/Host/Tests/HostTestFolder.h"

namespace
{
using playerprocess::Outcome;
using playerprocess::RunPlayer;

struct Box
{
    int width = 0, height = 0;
    double Ratio() const { return height ? double(width) / double(height) : 0.0; }
};

/// The extent of the orange cube's pixels: the unlit cube is one flat colour.
Box OrangeCube(const DumpedFrame& frame)
{
    int x0 = frame.width, x1 = -1, y0 = frame.height, y1 = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (NearColor(frame.At(x, y), 1.0f, 128.0f / 255.0f, 0.0f))
            {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? Box() : Box{x1 - x0 + 1, y1 - y0 + 1};
}

class PlayerScreenSize : public HostTestFolder
{
protected:
    /// The last of 20 frames of the sample on the device, with the script.
    DumpedFrame LastFrame(const std::string& name, const std::string& device, const std::string& script)
    {
        WriteFile(name + "-device.txt", device);
        WriteFile(name + "-script.txt", script);
        const Outcome run = RunPlayer({"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--headless", "--device",
                                       Path(name + "-device.txt"), "--script", Path(name + "-script.txt"), "--frames",
                                       "20", "--sandbox", Path(name + "-sandbox"), "--dump-frames", Path(name)},
                                      false);
        EXPECT_EQ(run.exitCode, 0) << run.text;
        DumpedFrame frame;
        EXPECT_TRUE(DecodeDumpedFrame(Path(name + "/frame-00019.png"), frame)) << name;
        return frame;
    }
};

// The cameras take the new surface's aspect when the shell rebuilds it at the rotated size.
TEST_F(PlayerScreenSize, ARotatedDeviceDrawsTheCubeInTheShapeANativeOneDoes)
{
    const DumpedFrame rotated = LastFrame("rotated", "screenWidth=640\nscreenHeight=480\nscreenScale=1\n",
                                          "4 orientation 3\n");
    const DumpedFrame native = LastFrame("native", "screenWidth=480\nscreenHeight=640\nscreenScale=1\n", "");
    ASSERT_EQ(rotated.width, 480) << "the rotated surface";
    ASSERT_EQ(rotated.height, 640);
    ASSERT_EQ(native.width, 480);
    ASSERT_EQ(native.height, 640);
    const Box turned = OrangeCube(rotated), upright = OrangeCube(native);
    ASSERT_GT(upright.width, 40) << "the cube shows";
    ASSERT_GT(turned.width, 40);
    EXPECT_NEAR(turned.Ratio(), upright.Ratio(), 0.05 * upright.Ratio())
        << "rotated " << turned.width << " x " << turned.height << ", native " << upright.width << " x "
        << upright.height;
}

TEST_F(PlayerScreenSize, ASurfaceLargerThanTheDeviceDrawsSaysSoAndExitsOne)
{
    WriteFile("huge.txt", "screenWidth=16384\nscreenHeight=16384\nscreenScale=8\n");
    const Outcome run = RunPlayer({"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--headless", "--device", Path("huge.txt"),
                                   "--frames", "3", "--sandbox", Path("sandbox"), "--dump-frames", Path("frames")},
                                  false);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1) << run.text;
    EXPECT_NE(run.text.find("OrvexPlayer: the screen's surface of 131072 x 131072 pixels is larger than the graphics "
                            "device can draw: its render buffers are at most "),
              std::string::npos)
        << run.text;
    EXPECT_EQ(run.text.find("OpenGLES error"), std::string::npos) << "refused before any buffer is made";
    EXPECT_TRUE(std::filesystem::is_empty(Path("frames"))) << "no frame";
}
} // namespace
