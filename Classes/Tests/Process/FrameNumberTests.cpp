// One frame number for the input script, --frames and the dumped files, the way a user meets it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "Classes/Tests/Process/PlayerProcessRun.h"
#include "Platform/Host/Tests/HostTestFolder.h"

namespace
{
class PlayerFrameNumbers : public HostTestFolder
{
};

TEST_F(PlayerFrameNumbers, AQuitAtFrameThreeEndsARunOfFiveFramesAfterFramesZeroToTwo)
{
    // The script asks for exit code 4, so a run that ignored it and simply finished its five
    // frames with another code cannot pass.
    WriteFile("quit.txt", "3 quit 4\n");
    const playerprocess::Outcome run =
        playerprocess::RunPlayer({"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--headless", "--device", ORVEX_SAMPLE_DEVICE_FILE,
                                  "--frames", "5", "--script", Path("quit.txt"), "--sandbox", Path("sandbox"),
                                  "--dump-frames", Path("frames")},
                                 false);
    EXPECT_EQ(run.exitCode, 4) << run.text;
    // Directory iteration has no fixed order, so the names go into a sorted set before the
    // comparison.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Path("frames")))
        files.insert(entry.path().filename().string());
    // The quit takes effect before frame 3 is dumped, and numbering starts at 0, which leaves
    // three files. A stray file in the folder fails the test too.
    EXPECT_EQ(files, (std::set<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png"}));
}
} // namespace
