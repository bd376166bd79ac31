/*
 * Gives tests a disposable folder on the real disk and a fake handler that needs no disk at all.
 * The free functions call the C library directly and not the engine's file layer, so a test can
 * prepare or check disk state without relying on the code it exercises. TempFolderTest creates the
 * engine file system and then the folder, so a derived fixture that overrides SetUp or TearDown
 * has to call the base version too. StubHandler is driven through its public fields: a test fills
 * m_Paths, passes the stub to the code under test, then looks at the entry or at the call counter.
 */
#pragma once
// Shared pieces of the file-area tests: a fixture with a fresh root and a temporary folder,
// console capture, and a stub handler that answers from a small in-memory path table.
#include <gtest/gtest.h>

#include <ftw.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace filetest
{
// Callback for nftw. A non-zero return stops the walk, so the first entry that cannot be removed
// ends the cleanup. remove() takes both files and empty directories, which is why one callback is
// enough.
inline int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

inline void RemoveTree(const std::string& path)
{
    // FTW_DEPTH visits the contents before their directory, so each directory is already empty
    // when its turn comes. FTW_PHYS keeps the walk from following symbolic links: a link made by a
    // test is removed itself and its target is not entered through it. 16 limits how many
    // directories nftw holds open at once.
    nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

inline std::string Str(const EngineString& s)
{
    // The size is passed explicitly so that zero bytes inside the string survive the conversion.
    return std::string(s.data(), s.size());
}

inline void WriteRaw(const std::string& path, const std::string& content)
{
    FILE* f = fopen(path.c_str(), "wb");
    // A fatal assertion needs a function returning void, and it leaves just this helper: the
    // calling test is marked as failed but runs on.
    ASSERT_NE(f, nullptr) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

// A file that cannot be opened gives the text "<missing>", which keeps it apart from an empty
// file, whose result is an empty string.
inline std::string ReadRaw(const std::string& path)
{
    std::string result;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    char buffer[4096];
    size_t n;
    // A short read is appended with its real count n, and a count of zero ends the loop.
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        result.append(buffer, n);
    fclose(f);
    return result;
}

inline bool PathExists(const std::string& path)
{
    struct stat info;
    // lstat looks at the link itself, so a link whose target is gone still counts as existing.
    // Tests that delete links depend on this.
    return lstat(path.c_str(), &info) == 0;
}

using ::ConsoleCapture;

/// A fresh root and an empty temporary folder per test; both go away afterwards.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        char pattern[] = "/tmp/orvexfiles.XXXXXX";
        // mkdtemp writes the generated name into its argument, so pattern has to be a writable
        // array and is copied to m_Root only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. Removing the folder does not need the engine file system.
        RemoveTree(m_Root);
        DestroyFileSystem();
    }

public:
    std::string Path(const std::string& name) const { return m_Root + "/" + name; }

    std::string m_Root;
};

/// A handler over an in-memory table of paths (directories end without '/'). It serves
/// the paths that start with its prefix and records which entries it was asked about.
class StubHandler : public FileSystemHandler
{
public:
    // An empty prefix accepts any path. The name is kept as a pointer, not copied, so it has to
    // outlive the stub; a string literal does.
    explicit StubHandler(const char* prefix = "", const char* name = "Stub") : m_Prefix(prefix), m_Name(name) {}

    std::map<std::string, bool> m_Paths; ///< path -> is directory
    std::string m_Prefix;
    const char* m_Name;
    std::string m_AbsoluteResult; ///< ToAbsolute answer; the input when empty
    // Lets a test prove that a stub was skipped, not just that its answer was ignored.
    int m_IsDirectoryCalls = 0;

    // Compares the exact text: "dir/" does not match an entry stored as "dir".
    bool Has(const FileEntryData& entry) const { return m_Paths.count(entry.m_Path) != 0; }

    // On success the entry is bound to this stub, so a test can tell which stub opened it. On an
    // unknown path the entry is left untouched.
    bool Open(FileEntryData& entry, FileOpenMode, uint32_t) override
    {
        if (!Has(entry))
            return false;
        entry.m_Handler = this;
        entry.m_Adapter = this;
        // Any non-null value marks the entry as open; the stub's own address serves, and Close
        // sets it back to null.
        entry.m_File = this;
        return true;
    }
    bool ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileEntryData&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData& entry) override
    {
        entry.m_File = nullptr;
        return true;
    }
    bool Seek(FileEntryData&, int64_t, SeekOrigin) override { return false; }
    uint64_t GetPosition(FileEntryData&) override { return 0; }
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    // A fixed non-zero length, so that a test can tell a known path (7) from an unknown one (0).
    uint64_t GetLength(FileEntryData& entry) override { return Has(entry) ? 7 : 0; }
    bool HandlesPath(const char* path) override { return std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    EngineString ToAbsolute(const char* path) override
    {
        return m_AbsoluteResult.empty() ? EngineString(path) : EngineString(m_AbsoluteResult.c_str());
    }
    // The prefix check comes first because HandlesPath accepts everything when the prefix is
    // empty, which would make relative paths count as absolute.
    bool IsAbsolute(const char* path) override { return !m_Prefix.empty() && HandlesPath(path); }
    void AttachEntry(FileEntryData& entry) override
    {
        entry.m_Handler = this;
        entry.m_Adapter = this;
    }
    void ReleaseEntry(FileEntryData&) override {}
    const char* GetHandlerName() override { return m_Name; }
    bool GetParentPath(const char*, EngineString&) override { return false; }
    const char* LastPathComponent(const char*) override { return nullptr; }
    bool IsDirectory(FileEntryData& entry) override
    {
        // Counted before the lookup, so questions about unknown paths are included.
        ++m_IsDirectoryCalls;
        auto it = m_Paths.find(entry.m_Path);
        return it != m_Paths.end() && it->second;
    }
    bool Reserved21(FileEntryData&) override { return false; }
    bool IsSymLink(FileEntryData&) override { return false; }
    DateTime GetModificationTime(FileEntryData&) override { return DateTime(); }
    bool IsLocked(FileEntryData&) override { return false; }
    bool Reserved25(FileEntryData&, int) override { return false; }
    bool SetFileFlags(FileEntryData&, uint32_t, uint32_t) override { return false; }
    bool CreateAsFile(FileEntryData&) override { return false; }
    bool CreateAsDirectory(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool DeleteTree(FileEntryData&) override { return false; }
    bool ResolveLink(FileEntryData&, FileEntryData&) override { return false; }
    bool Lock(FileEntryData&, int, uint32_t) override { return false; }
    bool Copy(FileEntryData&, FileEntryData&) override { return false; }
    bool Move(FileEntryData& from, FileEntryData&) override
    {
        // The error is stored on the source entry, not on the destination.
        from.m_Error = kFileEntryUnsupported;
        return false;
    }
    std::pair<uint64_t, uint64_t> Reserved35(FileEntryData&) override { return {0, 0}; }
    bool ExistsWithOptions(FileEntryData& entry, uint32_t) override { return Has(entry); }
    // Ignores the entry, the recursion flag and the filter, and lists the whole table in the map's
    // sorted order. It appends without clearing, so several stubs can fill the same list.
    bool Enumerate(FileEntryData&, FileSystemEntryInfoList& list, bool, int*, uint32_t) override
    {
        for (const auto& item : m_Paths)
        {
            FileSystemEntryInfo info = {};
            // The size limit cuts a path that is too long and keeps the terminating zero.
            std::snprintf(info.path, sizeof(info.path), "%s", item.first.c_str());
            info.isDirectory = item.second;
            list.push_back(info);
        }
        return true;
    }
    bool Reserved38(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override { return Has(entry); }
};
} // namespace filetest
