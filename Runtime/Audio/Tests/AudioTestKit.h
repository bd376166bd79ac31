#pragma once
// A kit system on the no-sound output, paced by a virtual clock the test advances, and a
// folder inside the application bundle for sound files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Audio/AudioKitHooks.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileSystem.h"
#include "Tools/AudioBank/AudioBankWriter.h"

class AudioKitTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = std::filesystem::temp_directory_path() /
                   ("orvex-audio-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
        ApplicationFolders folders;
        folders.bundlePath = m_Folder.string().c_str();
        SetApplicationFolders(folders);
        if (!FileSystemExists())
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        AudioKitSetHostClock(&m_Clock);
    }
    void TearDown() override
    {
        AudioKitSetHostClock(nullptr);
        AudioKitSetOutputFile("");
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        SetApplicationFolders(ApplicationFolders());
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    /// A mono 16-bit WAV of frames samples at 48 kHz inside the bundle.
    std::string WriteWavFile(const char* name, size_t frames)
    {
        std::vector<float> samples(frames);
        for (size_t i = 0; i < frames; ++i)
            samples[i] = float(i % 100) / 100.0f;
        const std::vector<uint8_t> bytes = WriteWav(samples, 1, 48000, 1, 16);
        const std::string path = (m_Folder / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    /// Moves the clock on by seconds, so that a paced output mixes that much at the next update.
    void Advance(double seconds) { m_Clock.AdvanceBy(HostSecondsToNanoseconds(seconds)); }

    std::filesystem::path m_Folder;
    HostVirtualClock m_Clock;
    bool m_OwnsFileSystem = false;
};
