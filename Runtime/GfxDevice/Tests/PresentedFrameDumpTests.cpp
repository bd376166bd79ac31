// Presented frames written as numbered PNG files: the folder is made when missing (with every
// missing folder above it), a file in its place is refused, the player's frame numbers name them, frames decode as they were read back, and a failed write is logged.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
class PresentedFrameDumpTest : public HostTestFolder
{
protected:
    // The dump folder is held outside the fixture and would carry over into the next test, so it
    // is set again here before the base class does its own teardown.
    void TearDown() override
    {
        std::string ignored;
        SetPresentedFrameDumpFolder("", ignored);
        HostTestFolder::TearDown();
    }
    // Gives an empty vector when the file cannot be opened, which a test then notices when the
    // decoder refuses the data.
    static std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb"))
        {
            // The character is kept as an int so that a 0xFF byte, common in these images, is not
            // mistaken for EOF.
            for (int c; (c = std::fgetc(f)) != EOF;)
                bytes.push_back(uint8_t(c));
            std::fclose(f);
        }
        return bytes;
    }
};

TEST_F(PresentedFrameDumpTest, FramesAreNumberedAndDecodeAsTheyWereReadBack)
{
    std::string error;
    ASSERT_TRUE(SetPresentedFrameDumpFolder(Path("frames"), error)) << error;
    EXPECT_TRUE(IsFolder(Path("frames"))) << "made when missing";
    // Bottom row red, top row blue, as GL reads them.
    const std::vector<uint8_t> frame = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // The same picture is dumped twice so that numbering can be seen: the files become frame 0 and
    // frame 1, with the number padded to five digits.
    DumpPresentedFrame(frame.data(), 2, 2);
    DumpPresentedFrame(frame.data(), 2, 2);
    EXPECT_EQ(GetDumpedFrameCount(), 2u);
    EXPECT_EQ(PresentedFramePath(1), Path("frames") + "/frame-00001.png");
    const std::vector<uint8_t> png = ReadFile(Path("frames/frame-00001.png"));
    PngDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(png.data(), png.size()));
    ASSERT_EQ(decoder.GetWidth(), 2);
    ASSERT_EQ(decoder.GetHeight(), 2);
    std::vector<uint8_t> top(16, 0);
    // A row is 2 pixels * 4 bytes = 8 bytes, so the picture fills 16. Byte 2 is the blue of the
    // first pixel in the top row and byte 8 the red of the first pixel in the row below. The input
    // had red first, so the rows must have been flipped on writing.
    ASSERT_TRUE(decoder.Decode(top.data(), 8, 0, kTexFormatRGBA32));
    EXPECT_EQ(top[2], 255) << "the file's first row is the picture's top: blue";
    EXPECT_EQ(top[8], 255) << "its last row red";
    EXPECT_TRUE(std::filesystem::exists(Path("frames/frame-00000.png")));
}

TEST_F(PresentedFrameDumpTest, TheWholePathIsMadeAndThePlayersFrameNumbersNameTheFiles)
{
    std::string error;
    ASSERT_TRUE(SetPresentedFrameDumpFolder(Path("a/b/c"), error)) << error;
    EXPECT_TRUE(IsFolder(Path("a/b/c")));
    const uint8_t pixel[4] = {0, 0, 0, 255};
    DumpPresentedFrame(pixel, 1, 1);
    // The number set here names the next file, and later dumps count on from it: 3, then 4. The
    // dumped count follows the frames handed over and not their numbers, so it ends at 3.
    SetPresentedFrameNumber(3); // frames 1 and 2 presented nothing
    DumpPresentedFrame(pixel, 1, 1);
    DumpPresentedFrame(pixel, 1, 1);
    for (const char* name : {"frame-00000.png", "frame-00003.png", "frame-00004.png"})
        EXPECT_TRUE(std::filesystem::exists(Path("a/b/c/") + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(Path("a/b/c/frame-00001.png")));
    EXPECT_EQ(GetDumpedFrameCount(), 3u);

    // An ordinary file stands where a parent folder would be needed, so the folder below it cannot
    // be made and the error text must say so.
    WriteFile("file", "x");
    EXPECT_FALSE(SetPresentedFrameDumpFolder(Path("file/sub"), error));
    EXPECT_NE(error.find("cannot make the frame folder"), std::string::npos) << error;
}

TEST_F(PresentedFrameDumpTest, AFileInThePlaceOfTheFolderIsRefusedAndWriteFailuresAreLogged)
{
    WriteFile("taken", "x");
    std::string error;
    EXPECT_FALSE(SetPresentedFrameDumpFolder(Path("taken"), error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
    EXPECT_FALSE(IsDumpingPresentedFrames());

    ASSERT_TRUE(SetPresentedFrameDumpFolder(Path("gone"), error));
    // The folder is removed after it was accepted, so the failure first shows when a frame is
    // written. This remove works because nothing has been dumped and the folder is still empty.
    std::filesystem::remove(Path("gone"));
    const uint8_t pixel[4] = {0, 0, 0, 255};
    ConsoleCapture console;
    DumpPresentedFrame(pixel, 1, 1);
    EXPECT_EQ(console.Count("Could not write the presented frame to '" + Path("gone") + "/frame-00000.png'"), 1u)
        << console.GetText();
    DumpPresentedFrame(pixel, 1, 1);
    // Frames whose write failed are counted too, so two failed dumps give 2.
    EXPECT_EQ(GetDumpedFrameCount(), 2u) << "dumping goes on";
}
} // namespace
