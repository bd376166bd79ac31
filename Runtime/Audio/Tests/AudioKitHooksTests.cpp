// The kit's memory hooks (type to label) and file hooks (results, roots, regions).
#include <gtest/gtest.h>

#include <fstream>

#include "Runtime/Audio/AudioKitHooks.h"
#include "Runtime/Audio/Tests/AudioTestKit.h"

namespace
{
// The type is taken as a whole value, not bit by bit: 1 and 2 are streams, yet 3, which is both
// bits together, falls back to the general label, as 5 and 7 do. Of the combined values listed,
// only 0x200004 has a label of its own.
TEST(AudioKitMemoryHooks, EachMemoryTypeCountsUnderItsLabel)
{
    const struct
    {
        FMOD_MEMORY_TYPE type;
        MemLabelIdentifier label;
    } cases[] = {
        {1, kMemFMODStream}, {2, kMemFMODStream}, {4, kMemFMODSample}, {0x200004, kMemFMODSample},
        {8, kMemFMODExtraDSP}, {0, kMemFMOD},     {3, kMemFMOD},       {5, kMemFMOD},
        {7, kMemFMOD},         {16, kMemFMOD},    {0x10000, kMemFMOD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioKitMemoryLabel(c.type), c.label) << std::hex << c.type;

    void* block = AudioKitAlloc(100, 0x200004, "test");
    ASSERT_NE(block, nullptr);
    // Blocks start on a 16-byte boundary, which the size of 100 would not bring about by itself.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    block = AudioKitRealloc(block, 4000, 0x200004, "test");
    ASSERT_NE(block, nullptr);
    // The same type goes to all three calls, so the block is allocated, grown and freed under one
    // label.
    AudioKitFree(block, 0x200004, "test");
}

class AudioKitFileHooks : public AudioKitTestBase
{
protected:
    // Writes in binary mode so that the size on disk equals the string's length. The stream is a
    // temporary and closes at the end of its statement, so the file is complete when its path is
    // returned.
    std::string WriteBytes(const char* name, const std::string& bytes)
    {
        const std::string path = (m_Folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(AudioKitFileHooks, OpenReadSeekAndCloseAnswerTheKitsCodes)
{
    const std::string path = WriteBytes("data.bin", "0123456789");
    unsigned int size = 0;
    void* handle = nullptr;
    ASSERT_EQ(AudioKitFileOpen(path.c_str(), 0, &size, &handle, nullptr), FMOD_OK);
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    unsigned int read = 0;
    EXPECT_EQ(AudioKitFileRead(handle, buffer, 4, &read, nullptr), FMOD_OK);
    EXPECT_EQ(read, 4u);
    // The position is counted from the start of the file: after a read of 4 bytes this goes to
    // byte 7, not 11.
    EXPECT_EQ(AudioKitFileSeek(handle, 7, nullptr), FMOD_OK);
    // Eight bytes are asked for and 10 - 7 = 3 are left. The end-of-file code does not mean that
    // nothing came: the three bytes and their count are still delivered.
    EXPECT_EQ(AudioKitFileRead(handle, buffer, 8, &read, nullptr), FMOD_ERR_FILE_EOF) << "a read at the end";
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(AudioKitFileClose(handle, nullptr), FMOD_OK);

    // A null handle is answered with a code and not followed, and close uses a different code from
    // read and seek.
    EXPECT_EQ(AudioKitFileRead(nullptr, buffer, 1, &read, nullptr), FMOD_ERR_INTERNAL);
    EXPECT_EQ(AudioKitFileSeek(nullptr, 0, nullptr), FMOD_ERR_INTERNAL);
    EXPECT_EQ(AudioKitFileClose(nullptr, nullptr), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(AudioKitFileOpen((m_Folder / "missing.wav").string().c_str(), 0, &size, &handle, nullptr),
              FMOD_ERR_FILE_NOTFOUND);
}

TEST_F(AudioKitFileHooks, NamesOutsideEveryRootAreRefused)
{
    // The file really exists, so the not-found answer below comes from the check of the roots and
    // not from a missing file.
    const std::string outside = (std::filesystem::temp_directory_path() / "orvex-audio-outside.bin").string();
    std::ofstream(outside, std::ios::binary) << "secret";
    const std::string inside = WriteBytes("inside.bin", "ok");
    // The second name begins with the allowed folder and leaves it through "..", so comparing the
    // beginning of the text would not be enough.
    for (const std::string& name : {outside, (m_Folder / ".." / "orvex-audio-outside.bin").string(),
                                    std::string("/etc/passwd")})
    {
        void* handle = nullptr;
        EXPECT_EQ(AudioKitFileOpen(name.c_str(), 0, nullptr, &handle, nullptr), FMOD_ERR_FILE_NOTFOUND) << name;
        EXPECT_EQ(handle, nullptr);
    }
    // The counterpart: a file inside the folder opens, so the refusals above are not simply every
    // open failing.
    void* handle = nullptr;
    ASSERT_EQ(AudioKitFileOpen(inside.c_str(), 0, nullptr, &handle, nullptr), FMOD_OK);
    AudioKitFileClose(handle, nullptr);
    std::filesystem::remove(outside);
}

TEST_F(AudioKitFileHooks, ARegionMustLieInsideItsFile)
{
    const std::string path = WriteBytes("bank.bin", std::string(100, 'x'));
    // The end of a region may equal the file's size: 60 + 40 = 100 is accepted and 60 + 41 = 101
    // is not. An offset of 101 is past the end even with a length of 0.
    EXPECT_EQ(CheckAudioFileRegion(path.c_str(), 0, 100), FMOD_OK);
    EXPECT_EQ(CheckAudioFileRegion(path.c_str(), 60, 40), FMOD_OK);
    EXPECT_EQ(CheckAudioFileRegion(path.c_str(), 60, 41), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(CheckAudioFileRegion(path.c_str(), 101, 0), FMOD_ERR_FILE_BAD);
    // Added in 64 bits this offset and length wrap round to 1, which would look like a region
    // inside the file.
    EXPECT_EQ(CheckAudioFileRegion(path.c_str(), ~0ull, 2), FMOD_ERR_FILE_BAD) << "no wrap-around";
    EXPECT_EQ(CheckAudioFileRegion((m_Folder / "none").string().c_str(), 0, 1), FMOD_ERR_FILE_NOTFOUND);
}

TEST_F(AudioKitFileHooks, AMissingStreamFailsToCreateWithFileNotFound)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::createSystem(&system), FMOD_OK);
    // The hooks are installed before init, so the stream below is opened through AudioKitFileOpen
    // and its code has to come back unchanged from createSound.
    system->setFileSystem(&AudioKitFileOpen, &AudioKitFileClose, &AudioKitFileRead, &AudioKitFileSeek, nullptr, nullptr,
                          -1);
    ASSERT_EQ(system->init(8, 0, nullptr), FMOD_OK);
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound((m_Folder / "missing.ogg").string().c_str(), FMOD_CREATESTREAM, nullptr, &sound),
              FMOD_ERR_FILE_NOTFOUND);
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND), "File not found.");
    system->release();
}
} // namespace
