#pragma once
// A tree of files and directories kept in memory under a root path ("mem:/" for the one
// the file-system root owns). Keys are case-insensitive for ASCII letters.
#include <map>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/MemoryFileSystem/IFileHandler.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileData.h"

struct MemoryFileEntry
{
    enum State
    {
        kOpenedForReading = 1,
        kOpenedForWriting = 2,
        kIdle = 8,
    };
    MemoryFileData* store = nullptr; ///< null for a directory
    DateTime modificationTime;
    int state = kIdle;
};

class MemoryFileSystem : public IFileHandler
{
public:
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

    /// The map key of a path: after the root, without leading '/' or one trailing '/', lower case.
    EngineString GetKey(const char* path) const;
    const EngineString& GetRoot() const { return m_Root; }

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileEntryData& entry) override;
    uint64_t GetLength(FileEntryData& entry) override;

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetHandlerName() override { return "Memory"; }
    bool GetParentPath(const char* path, EngineString& parent) override;
    const char* LastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool Reserved21(FileEntryData& entry) override { return false; }
    bool IsSymLink(FileEntryData& entry) override { return false; }
    DateTime GetModificationTime(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool Reserved25(FileEntryData& entry, int value) override { return false; }
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override { return false; }
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteTree(FileEntryData& entry) override { return false; }
    bool ResolveLink(FileEntryData& entry, FileEntryData& resolved) override { return false; }
    bool Lock(FileEntryData& entry, int operation, uint32_t flags) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override { return false; }
    bool Move(FileEntryData& from, FileEntryData& to) override;
    std::pair<uint64_t, uint64_t> Reserved35(FileEntryData& entry) override { return {0, 0}; }
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override { return false; }
    bool Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                   uint32_t filter) override;
    bool Reserved38(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

private:
    typedef std::map<EngineString, MemoryFileEntry*, std::less<EngineString>,
                     stl_allocator<std::pair<const EngineString, MemoryFileEntry*>, kMemFile>>
        EntryMap;

    MemoryFileEntry* Find(const EngineString& key);
    MemoryFileEntry* MakeEntry(const EngineString& key, MemoryFileData* store);
    void FreeEntry(EntryMap::iterator it);

    EntryMap m_Entries;
    Mutex m_Mutex;
    EngineString m_Root;
};

/// The EnumerateFilter rules shared by the in-memory and archive listings; true when the
/// listed entry is dropped.
bool IsFilteredOut(const FileSystemEntryInfo& info, uint32_t filter);

/// The factory the file-system root uses for its "mem:/" handler.
FileSystemHandler* CreateMemoryFileSystem(const char* root);
