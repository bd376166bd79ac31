#pragma once
// The process-wide file-system root: picks the handler that serves a path (mounted
// handlers newest first, else the root handler) and holds the current directory.
// Facade of the file area.
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"

class LocalFileSystemiPhone;
class HandlerChain;

/// Seams for the handlers that other parts of the file area supply. Each returns a handler
/// allocated with ORVEX_NEW under kMemFile (the root deletes it under that label), or null.
typedef FileSystemHandler* (*CreateMemoryFileSystemFunction)(const char* root);
/// Opens the archive at archivePath with dataFolder as its root; null when that fails.
typedef FileSystemHandler* (*OpenPlayerDataArchiveFunction)(const char* dataFolder, const char* archivePath);
void SetMemoryFileSystemFactory(CreateMemoryFileSystemFunction create);
void SetPlayerDataArchiveOpener(OpenPlayerDataArchiveFunction open);

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    /// Appends a handler (null is ignored); the newest mount is asked first. Not owned.
    void Mount(FileSystemHandler* handler);
    /// Removes every occurrence of the handler.
    void Unmount(FileSystemHandler* handler);
    FileSystemHandler* FindHandler(const char* path);

    /// Resets the entry, copies the path with '\\' turned into '/', and attaches it.
    void ResolveEntry(FileEntryData& entry, const char* path);
    EngineString ToAbsolute(const char* path);
    bool IsAbsolute(const char* path);

    LocalFileSystemiPhone* GetLocalHandler() const { return m_LocalHandler; }
    FileSystemHandler* GetRootHandler() const { return m_RootHandler; }
    const char* GetLastErrorText();

    /// The memory handler, mounted while it has users.
    FileSystemHandler* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    EngineString GetCurrentDirectory();
    /// Returns the previous value; keeps at most 1039 characters.
    EngineString SetCurrentDirectory(const char* path);

    bool Delete(const char* path, bool recursive);
    /// Lists the path without converting backslashes.
    bool Enumerate(const char* path, FileSystemEntryInfoList& list, bool recursive, uint32_t filter);

    /// Switches the root handler to [local, archive] when the archive opens.
    void MountPlayerDataArchive(const char* dataFolder, const char* archivePath);
    bool HasPlayerDataArchive() const { return m_PlayerDataArchive != nullptr; }

private:
    bool IsAbsoluteInMounted(const char* path);

    FileSystemHandler* m_RootHandler;
    LocalFileSystemiPhone* m_LocalHandler;
    FileSystemHandler* m_PlayerDataArchive;
    HandlerChain* m_PlayerDataChain;
    FileSystemHandler* m_MemoryHandler;
    dynamic_array<FileSystemHandler*> m_Mounted; ///< newest last
    Mutex m_Mutex;         ///< memory-handler users and their mount
    Mutex m_MountedMutex;  ///< the mounted list: resolved from several threads at once
    int m_MemoryUsers;
    Mutex m_CurrentDirectoryMutex;
    char m_CurrentDirectory[kFileEntryPathSize];
};

void CreateFileSystem();
void DestroyFileSystem();
FileSystem& GetFileSystem();
bool FileSystemExists();

/// Called with the data folder and that folder joined with "data.orvex3d".
void MountPlayerDataArchive(const char* dataFolder, const char* archivePath);
