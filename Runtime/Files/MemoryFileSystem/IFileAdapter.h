#pragma once
// Serves one IFile to FileEntryData and FileAccessor without a path: the handler of the
// entries that CreateMemoryFileEntry makes. It owns the file and lives while any entry
// refers to it (AttachEntry and ReleaseEntry count the references).
#include <atomic>

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Files/MemoryFileSystem/IFileHandler.h"
#include "Runtime/Files/MemoryFileSystem/IFile.h"

class IFileAdapter : public IFileHandler
{
public:
    /// Takes over file (allocated under label); the caller's entry holds the first reference.
    IFileAdapter(IFile* file, MemLabelIdentifier label);
    ~IFileAdapter() override;

    /// Fills entry so that it refers to this adapter (one reference taken).
    void AttachTo(FileEntryData& entry, const char* path);
    IFile* GetFile() const { return m_File; }

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileEntryData& entry) override;
    uint64_t GetLength(FileEntryData& entry) override;

    bool HandlesPath(const char* path) override { return false; }
    EngineString ToAbsolute(const char* path) override { return EngineString(path); }
    bool IsAbsolute(const char* path) override { return true; }
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override;
    const char* GetHandlerName() override { return "Memory"; }
    bool GetParentPath(const char* path, EngineString& parent) override { return false; }
    const char* LastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileEntryData& entry) override { return false; }
    bool Reserved21(FileEntryData& entry) override { return false; }
    bool IsSymLink(FileEntryData& entry) override { return false; }
    DateTime GetModificationTime(FileEntryData& entry) override { return DateTime(); }
    bool IsLocked(FileEntryData& entry) override { return false; }
    bool Reserved25(FileEntryData& entry, int value) override { return false; }
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override { return false; }
    bool CreateAsFile(FileEntryData& entry) override { return false; }
    bool CreateAsDirectory(FileEntryData& entry) override { return false; }
    bool Delete(FileEntryData& entry, bool recursive) override { return false; }
    bool DeleteTree(FileEntryData& entry) override { return false; }
    bool ResolveLink(FileEntryData& entry, FileEntryData& resolved) override { return false; }
    bool Lock(FileEntryData& entry, int operation, uint32_t flags) override { return false; }
    bool Copy(FileEntryData& from, FileEntryData& to) override { return false; }
    bool Move(FileEntryData& from, FileEntryData& to) override { return false; }
    std::pair<uint64_t, uint64_t> Reserved35(FileEntryData& entry) override { return {0, 0}; }
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override { return true; }
    bool Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                   uint32_t filter) override
    {
        return false;
    }
    bool Reserved38(FileEntryData& entry) override { return false; }
    bool Exists(FileEntryData& entry) override { return true; }

private:
    IFile* m_File;
    MemLabelIdentifier m_Label;
    std::atomic<int> m_References;
};
