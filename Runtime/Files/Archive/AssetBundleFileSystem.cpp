/*
 * Serves paths under one root by passing file entries on to an ArchiveFileSystem that holds the
 * added bundles. AddArchive mounts the handler and creates that inner object on demand, and both
 * it and RemoveArchive end in UnmountWhenIdle when no bundle may be left. These changes run under
 * m_Mutex, while AttachEntry reads only the atomic pointer. The single instance has its own mutex.
 */
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"

#include <cstring>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemiPhone.h"

namespace
{
AssetBundleFileSystem* g_AssetBundleFileSystem = nullptr;
Mutex g_AssetBundleFileSystemMutex;

void CleanupAssetBundleFileSystem(void*)
{
    DestroyAssetBundleFileSystem();
}

InitCleanupRegistrar g_AssetBundleFileSystemCleanup(nullptr, CleanupAssetBundleFileSystem, 0);
}

AssetBundleFileSystem* GetAssetBundleFileSystem()
{
    AutoLock lock(g_AssetBundleFileSystemMutex);
    if (!g_AssetBundleFileSystem)
        g_AssetBundleFileSystem = ORVEX_NEW(AssetBundleFileSystem, kMemFile)("archive:/");
    return g_AssetBundleFileSystem;
}

void DestroyAssetBundleFileSystem()
{
    AutoLock lock(g_AssetBundleFileSystemMutex);
    ORVEX_DELETE(g_AssetBundleFileSystem, kMemFile);
    g_AssetBundleFileSystem = nullptr;
}

AssetBundleFileSystem::AssetBundleFileSystem(const char* root)
    : m_Root(root ? root : ""), m_Archives(nullptr), m_Mounted(false)
{
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    // The root must not keep asking a handler that is gone.
    if (m_Mounted && FileSystemExists())
        GetFileSystem().Unmount(this);
    ORVEX_DELETE(m_Archives.load(), kMemFile);
}

bool AssetBundleFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    AutoLock lock(m_Mutex);
    if (!m_Mounted)
    {
        GetFileSystem().Mount(this);
        m_Mounted = true;
    }
    ArchiveFileSystem* archives = m_Archives.load();
    if (!archives)
    {
        archives = ORVEX_NEW(ArchiveFileSystem, kMemFile)(m_Root.c_str());
        // The release store pairs with the acquire load in AttachEntry: a thread that sees the
        // pointer without the lock also sees the fully constructed object.
        m_Archives.store(archives, std::memory_order_release);
    }
    if (!archives->AddArchive(reader))
    {
        // A failed first add would otherwise leave the handler mounted with nothing to serve; with
        // other bundles present this does nothing.
        UnmountWhenIdle();
        return false;
    }
    return true;
}

bool AssetBundleFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    AutoLock lock(m_Mutex);
    ArchiveFileSystem* archives = m_Archives.load();
    if (!archives)
        return false;
    bool removed = archives->RemoveArchive(reader);
    UnmountWhenIdle();
    return removed;
}

bool AssetBundleFileSystem::IsMounted()
{
    AutoLock lock(m_Mutex);
    return m_Mounted;
}

void AssetBundleFileSystem::UnmountWhenIdle()
{
    ArchiveFileSystem* archives = m_Archives.load();
    // Only the mount is undone. The inner ArchiveFileSystem lives until the destructor, so a
    // pointer already loaded by AttachEntry stays valid.
    if (m_Mounted && archives && !archives->HasArchives())
    {
        GetFileSystem().Unmount(this);
        m_Mounted = false;
    }
}

EngineString AssetBundleFileSystem::ToAbsolute(const char* path)
{
    if (IsAbsolute(path))
        return EngineString(path);
    return JoinPath(m_Root, path ? path : "");
}

bool AssetBundleFileSystem::IsAbsolute(const char* path)
{
    // Case-sensitive prefix test: with root "archive:/" the first 9 characters decide, so
    // "archive:/a/b" matches and "Archive:/a/b" does not.
    return path && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

void AssetBundleFileSystem::AttachEntry(FileEntryData& entry)
{
    // No redirections are ever registered, so every path goes to the bundles' handler.
    FileSystemHandler* handler = m_Archives.load(std::memory_order_acquire);
    // Null only until the first AddArchive has stored the object.
    if (!handler)
        handler = GetFileSystem().GetLocalHandler();
    handler->AttachEntry(entry);
}
