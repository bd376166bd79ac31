// The player's audio through the real AudioManager: the sample bundle's defaults on the
// no-sound output, the WAV-file output paced by the headless clock, and the fall-back to the
// no-sound output when the file cannot be written.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "Classes/Tests/Process/PlayerProcessRun.h"

namespace
{
using playerprocess::Outcome;
using playerprocess::RunPlayer;

const char* const kFallback =
    "FMOD failed to initialize the output device, attempting to initialize the null output.";

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("orvex-audio-out-") +
                                                      std::to_string(getpid()) + "-" + name))
        .string();
}

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Outcome RunHeadless(int frames, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--headless", "--device",
                                     ORVEX_SAMPLE_DEVICE_FILE, "--frames", std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPlayer(args, false);
}

TEST(PlayerAudio, TheSampleBundleRunsOnTheNoSoundOutputWithoutAWord)
{
    const Outcome run = RunHeadless(5, {});
    EXPECT_EQ(run.exitCode, 0) << run.text;
    EXPECT_EQ(run.text.find("FMOD"), std::string::npos) << run.text;
}

TEST(PlayerAudio, SixtyHeadlessFramesWriteTheSameWavTwice)
{
    const std::string first = TempPath("first.wav"), second = TempPath("second.wav");
    const Outcome a = RunHeadless(60, {"--audio-out", first});
    const Outcome b = RunHeadless(60, {"--audio-out", second});
    ASSERT_EQ(a.exitCode, 0) << a.text;
    ASSERT_EQ(b.exitCode, 0) << b.text;
    const std::vector<char> bytesA = ReadAll(first), bytesB = ReadAll(second);
    ASSERT_GE(bytesA.size(), 44u);
    EXPECT_EQ(bytesA, bytesB);
    EXPECT_EQ(std::memcmp(bytesA.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytesA.data() + 8, "WAVE", 4), 0);
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0, dataSize = 0, riffSize = 0;
    std::memcpy(&riffSize, bytesA.data() + 4, 4);
    std::memcpy(&channels, bytesA.data() + 22, 2);
    std::memcpy(&rate, bytesA.data() + 24, 4);
    std::memcpy(&bits, bytesA.data() + 34, 2);
    std::memcpy(&dataSize, bytesA.data() + 40, 4);
    EXPECT_EQ(riffSize + 8, bytesA.size());
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 32);
    ASSERT_GT(rate, 0u);
    const uint64_t frames = dataSize / (uint64_t(channels) * 4);
    // The frames the kit lived through on the headless display link at 30 per second: it
    // starts with the global managers and its last blocks post at the last update, so a
    // few frame intervals of the sixty fall outside it; whole blocks of 1024 frames.
    const double perFrame = double(rate) / 30.0;
    EXPECT_EQ(frames % 1024, 0u) << frames;
    EXPECT_GE(double(frames), 55 * perFrame - 1024) << frames;
    EXPECT_LE(double(frames), 60 * perFrame + 1024) << frames;
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

TEST(PlayerAudio, AnUnwritableFileFallsBackToTheNoSoundOutput)
{
    const Outcome run = RunHeadless(5, {"--audio-out", "/nonexistent-orvex-folder/out.wav"});
    EXPECT_EQ(run.exitCode, 0) << run.text;
    EXPECT_NE(run.text.find(kFallback), std::string::npos) << run.text;
}
} // namespace
