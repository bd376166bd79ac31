/*
 * Decides which handler serves a path and owns the built-in handlers. Mounted handlers are asked
 * first, newest to oldest, and the root handler takes whatever none of them claims. The root is
 * the local file system until a player data archive is mounted, then a chain of both. Resolved
 * entries keep the handler found at that moment, so later mounts do not affect them. The mounted
 * list and the root share one mutex, which must allow nested locking by the same thread.
 */
#include "Runtime/Files/FileSystem.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/HandlerChain.h"
#include "Runtime/Files/LocalFileSystemiPhone.h"

namespace
{
FileSystem* g_FileSystem = nullptr;
CreateMemoryFileSystemFunction g_CreateMemoryFileSystem = nullptr;
OpenPlayerDataArchiveFunction g_OpenPlayerDataArchive = nullptr;
}

void SetMemoryFileSystemFactory(CreateMemoryFileSystemFunction create)
{
    // Read once by the FileSystem constructor, so it has to be set before CreateFileSystem.
    g_CreateMemoryFileSystem = create;
}

void SetPlayerDataArchiveOpener(OpenPlayerDataArchiveFunction open)
{
    // Read at the moment an archive is mounted, so it may be set after the file system exists.
    g_OpenPlayerDataArchive = open;
}

FileSystem::FileSystem()
    : m_RootHandler(nullptr), m_LocalHandler(nullptr), m_PlayerDataArchive(nullptr), m_PlayerDataChain(nullptr),
      m_MemoryHandler(nullptr), m_Mounted(kMemFile), m_MemoryUsers(0)
{
    m_CurrentDirectory[0] = '\0';
    m_LocalHandler = ORVEX_NEW(LocalFileSystemiPhone, kMemFile)();
    m_RootHandler = m_LocalHandler;
    // Created here but not mounted; the first AcquireMemoryFileSystem does that.
    if (g_CreateMemoryFileSystem)
        m_MemoryHandler = g_CreateMemoryFileSystem("mem:/");
}

FileSystem::~FileSystem()
{
    ORVEX_DELETE(m_MemoryHandler, kMemFile);
    // The chain only points at the archive and the local handler: drop it first.
    ORVEX_DELETE(m_PlayerDataChain, kMemFile);
    ORVEX_DELETE(m_PlayerDataArchive, kMemFile);
    ORVEX_DELETE(m_LocalHandler, kMemFile);
}

void FileSystem::Mount(FileSystemHandler* handler)
{
    if (!handler)
        return;
    AutoLock lock(m_MountedMutex);
    // The list does not own its handlers: the caller must unmount one before destroying it.
    m_Mounted.push_back(handler);
}

void FileSystem::Unmount(FileSystemHandler* handler)
{
    AutoLock lock(m_MountedMutex);
    // Drops every occurrence and keeps the order of the rest, so a handler mounted twice is gone
    // after one call: A, B, A without A leaves B.
    FileSystemHandler** kept = std::remove(m_Mounted.begin(), m_Mounted.end(), handler);
    m_Mounted.resize_uninitialized(size_t(kept - m_Mounted.begin()));
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    AutoLock lock(m_MountedMutex);
    // Counting down lets a later mount override an earlier one for the same path.
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->HandlesPath(path))
            return m_Mounted[i];
    }
    return m_RootHandler;
}

void FileSystem::ResolveEntry(FileEntryData& entry, const char* path)
{
    entry.Clear();
    CopyEntryPath(entry.m_Path, path);
    for (char* c = entry.m_Path; *c; ++c)
    {
        // Entries made here hold forward slashes only: "a\b" is stored as "a/b".
        if (*c == '\\')
            *c = '/';
    }
    // Held through the attach so that an unmount cannot slip in between.
    AutoLock lock(m_MountedMutex);
    // FindHandler locks the same mutex again inside this scope.
    FindHandler(path)->AttachEntry(entry);
}

bool FileSystem::IsAbsoluteInMounted(const char* path)
{
    AutoLock lock(m_MountedMutex);
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->IsAbsolute(path))
            return true;
    }
    return false;
}

EngineString FileSystem::ToAbsolute(const char* path)
{
    // A path that a mounted handler calls absolute is returned unchanged; the rest is left to the
    // local handler.
    if (IsAbsoluteInMounted(path))
        return EngineString(path);
    return m_LocalHandler->ToAbsolute(path);
}

bool FileSystem::IsAbsolute(const char* path)
{
    return IsAbsoluteInMounted(path) || m_LocalHandler->IsAbsolute(path);
}

const char* FileSystem::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorText();
}

FileSystemHandler* FileSystem::AcquireMemoryFileSystem()
{
    AutoLock lock(m_Mutex);
    // The test sees the count before the increment, so only the step from 0 to 1 mounts. Users are
    // counted even when no memory handler exists, and the result is then null.
    if (m_MemoryUsers++ == 0 && m_MemoryHandler)
        Mount(m_MemoryHandler);
    return m_MemoryHandler;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    AutoLock lock(m_Mutex);
    // An unmatched release must not drive the count below zero and unmount for a user
    // that still holds the handler.
    if (m_MemoryUsers <= 0)
        return;
    // The old value 1 marks the last user: with two users the first release only lowers the count
    // to 1, and the second unmounts.
    if (m_MemoryUsers-- == 1 && m_MemoryHandler)
        Unmount(m_MemoryHandler);
}

EngineString FileSystem::GetCurrentDirectory()
{
    AutoLock lock(m_CurrentDirectoryMutex);
    return EngineString(m_CurrentDirectory);
}

EngineString FileSystem::SetCurrentDirectory(const char* path)
{
    AutoLock lock(m_CurrentDirectoryMutex);
    EngineString previous(m_CurrentDirectory);
    CopyEntryPath(m_CurrentDirectory, path ? path : "");
    // Returned so that the caller can restore it later. The directory is only stored text here;
    // ResolveEntry does not consult it.
    return previous;
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileEntryData entry(path);
    return entry.m_Handler && entry.m_Handler->Delete(entry, recursive);
}

bool FileSystem::Enumerate(const char* path, FileSystemEntryInfoList& list, bool recursive, uint32_t filter)
{
    FileEntryData entry;
    // Unlike ResolveEntry, this keeps backslashes in the path as given.
    CopyEntryPath(entry.m_Path, path);
    {
        AutoLock lock(m_MountedMutex);
        FindHandler(path)->AttachEntry(entry);
    }
    int context = 0;
    return entry.m_Handler && entry.m_Handler->Enumerate(entry, list, recursive, &context, filter);
}

void FileSystem::MountPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    FileEntryData archive(archivePath);
    // A missing archive is no error: the local handler simply stays the root.
    if (!archive.m_Handler || !archive.m_Handler->Exists(archive))
        return;
    if (m_PlayerDataArchive)
    {
        PrintConsole("Player data archive is already mounted!");
        return;
    }
    // Without a registered opener this counts as a failed open and is logged below.
    FileSystemHandler* handler = g_OpenPlayerDataArchive ? g_OpenPlayerDataArchive(dataFolder, archivePath) : nullptr;
    if (!handler)
    {
        PrintConsole("Failed to install Player data archive: %s!", archivePath);
        return;
    }
    HandlerChain* chain = ORVEX_NEW(HandlerChain, kMemFile)();
    chain->Push(m_LocalHandler);
    chain->Push(handler);
    m_PlayerDataArchive = handler;
    m_PlayerDataChain = chain;
    // FindHandler reads the root under this mutex, so the chain is published only once both
    // handlers are in it.
    AutoLock lock(m_MountedMutex);
    m_RootHandler = chain;
}

void CreateFileSystem()
{
    if (!g_FileSystem)
        g_FileSystem = ORVEX_NEW(FileSystem, kMemFile)();
}

void DestroyFileSystem()
{
    ORVEX_DELETE(g_FileSystem, kMemFile);
    // Makes FileSystemExists false and lets CreateFileSystem build a new instance.
    g_FileSystem = nullptr;
}

FileSystem& GetFileSystem()
{
    // Valid only between CreateFileSystem and DestroyFileSystem; code that may run outside that
    // span must ask FileSystemExists first.
    return *g_FileSystem;
}

bool FileSystemExists()
{
    return g_FileSystem != nullptr;
}

void MountPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    GetFileSystem().MountPlayerDataArchive(dataFolder, archivePath);
}
