/*
 * Base for fixtures that need real files: SetUp keeps the new folder's path in m_Root, against
 * which Path and WriteFile resolve names, while IsFolder takes a full path.
 */
#pragma once
// An empty temporary folder per test, removed with everything in it afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class HostTestFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the final name over the six X's.
        char pattern[] = "/tmp/orvexhost.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
    }
    void TearDown() override
    {
        // With an error code remove_all reports failures there instead of throwing from TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }

    std::string Path(const std::string& name) const { return m_Root + "/" + name; }
    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        FILE* file = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    static bool IsFolder(const std::string& path) { return std::filesystem::is_directory(path); }

    std::string m_Root;
};
