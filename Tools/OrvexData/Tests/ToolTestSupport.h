#pragma once
// Shared by the tool tests: a scratch folder with the file-system root, and a run of a tool
// function whose two streams are caught in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Files/FileSystem.h"

class ToolFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_OwnsFileSystem = !FileSystemExists();
        if (m_OwnsFileSystem)
            CreateFileSystem();
        char folder[] = "/tmp/orvex_tool_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        (void)std::system(("rm -rf " + m_Folder).c_str());
    }

    std::string Path(const std::string& name) const { return m_Folder + "/" + name; }
    std::string Save(const std::vector<uint8_t>& bytes, const std::string& name) const
    {
        const std::string path = Path(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    /// run(out, err) returns the tool's status; m_Out and m_Err get what it printed.
    template <class Run>
    int Capture(Run run)
    {
        char *outText = nullptr, *errText = nullptr;
        size_t outSize = 0, errSize = 0;
        FILE* out = open_memstream(&outText, &outSize);
        FILE* err = open_memstream(&errText, &errSize);
        const int status = run(out, err);
        std::fclose(out);
        std::fclose(err);
        m_Out.assign(outText, outSize);
        m_Err.assign(errText, errSize);
        std::free(outText);
        std::free(errText);
        return status;
    }

    bool m_OwnsFileSystem = false;
    std::string m_Folder;
    std::string m_Out, m_Err;
};
