/*
 * Lets a list of handlers stand in for a single FileSystemHandler, so the root can use either one
 * in the same way. Path queries and Open are passed on to the children, while reads, writes and
 * seeks have fixed answers, since by then the entry belongs to the child that opened it. Push has
 * to be finished before several threads use the chain.
 */
#pragma once
// Stacks several handlers into one: every query asks the last pushed child first.
// Built once at start-up and only read afterwards, so it takes no lock.
#include <vector>

#include "Runtime/Files/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain() {}
    ~HandlerChain() override {} ///< the children belong to the creator

    /// Appends a child; it is asked before every earlier one.
    void Push(FileSystemHandler* handler);
    size_t GetChildCount() const { return m_Handlers.size(); }

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    // Reads, writes and position calls need a stream, which the chain does not hold, so they
    // report failure or zero.
    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data,
                 uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, SeekOrigin origin) override;
    uint64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    // Unlike its neighbours this works by path, from the newest child that has the file, and gives
    // 0 when none does.
    uint64_t GetLength(FileEntryData& entry) override;

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    // Nothing to undo: attaching just stores the chain's address in the entry.
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetHandlerName() override { return "Chain"; }
    bool GetParentPath(const char* path, EngineString& parent) override;
    const char* LastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool Reserved21(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    DateTime GetModificationTime(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool Reserved25(FileEntryData& entry, int value) override;
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    // Goes through the chain's own Delete, so the children get a recursive Delete and not
    // DeleteTree, and the result is false when none of them succeeds.
    bool DeleteTree(FileEntryData& entry) override { return Delete(entry, true); }
    bool ResolveLink(FileEntryData& entry, FileEntryData& resolved) override;
    bool Lock(FileEntryData& entry, int operation, uint32_t flags) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    std::pair<uint64_t, uint64_t> Reserved35(FileEntryData& entry) override;
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override;
    // The result is false even when entries were added, so a caller has to look at the list.
    bool Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                   uint32_t filter) override;
    bool Reserved38(FileEntryData& entry) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    /// The newest child that has the path, or null.
    FileSystemHandler* FindExisting(FileEntryData& entry);

    // Oldest first: the walks start at the end, so the asking order is the reverse of the index
    // order.
    std::vector<FileSystemHandler*, stl_allocator<FileSystemHandler*, kMemFile>> m_Handlers;
};
