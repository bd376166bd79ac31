// ThumbnailProbe in Level1 (loaded by SceneLoader) makes a 16 x 16 texture, applies it and
// encodes it as JPEG through the engine API, as the game does for a build's thumbnail. The
// run ends on its last line.
#include <gtest/gtest.h>

#include <string>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"

namespace
{
TEST(ThumbnailProbe, EncodesANewTextureAsJPEGInLevel1)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 20000;
    ScratchFolder folder;
    const ProbeRun run =
        RunSampleUntilProbeLine(folder.Path(), "ThumbnailProbe: ", "ThumbnailProbe: done", kFrameCap);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.frames, uint64_t(kFrameCap)) << "the run ended on the probe's last line";
    ASSERT_EQ(run.lines.size(), 2u);
    const std::string& line = run.lines[0];
    const std::string head = "ThumbnailProbe: JPG of 16 x 16, ";
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    const int length = std::stoi(line.substr(head.size()));
    // A JPEG file: the start-of-image marker, and more than its fixed headers.
    EXPECT_GT(length, 300) << line;
    EXPECT_NE(line.find(" bytes, starting FF D8"), std::string::npos) << line;
}
} // namespace
