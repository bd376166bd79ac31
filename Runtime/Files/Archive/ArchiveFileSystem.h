#pragma once
// Serves the nodes of one or more archive storages as read-only files under a root path:
// the player data archive under the data folder, and the asset bundles' nodes under
// "archive:/" (through AssetBundleFileSystem). A node path that several archives hold is
// answered by the one added last.
#include <map>
#include <string_view>
#include <unordered_map>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/MemoryFileSystem/IFileHandler.h"

class ArchiveFileSystem : public IFileHandler
{
public:
    /// root loses one trailing '/'.
    explicit ArchiveFileSystem(const char* root);
    ~ArchiveFileSystem() override; ///< releases the readers that MountArchive opened

    /// Opens the archive and adds its nodes under prefix (null: none). An archive path is
    /// mounted once: a second mount of it fails and leaves the first.
    bool MountArchive(const char* archivePath, const char* prefix);
    /// Adds the nodes of a reader opened elsewhere; no reference is taken.
    bool AddArchive(ArchiveStorageReader* reader);
    /// Drops the reader's nodes; a node that an archive still mounted also holds is
    /// answered by that archive again.
    bool RemoveArchive(ArchiveStorageReader* reader);
    bool HasArchives();
    const EngineString& GetRoot() const { return m_Root; }

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileEntryData& entry) override;
    uint64_t GetLength(FileEntryData& entry) override;

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetHandlerName() override { return "Archive"; }
    bool GetParentPath(const char* path, EngineString& parent) override;
    const char* LastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileEntryData& entry) override;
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
    bool Move(FileEntryData& from, FileEntryData& to) override
    {
        from.m_Error = kFileEntryUnsupported;
        return false;
    }
    std::pair<uint64_t, uint64_t> Reserved35(FileEntryData& entry) override { return {0, 0}; }
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override { return false; }
    bool Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                   uint32_t filter) override;
    bool Reserved38(FileEntryData& entry) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    struct NodeRef
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };
    struct StringHash
    {
        size_t operator()(const EngineString& s) const { return std::hash<std::string_view>()(s); }
    };
    typedef std::map<EngineString, NodeRef, std::less<EngineString>,
                     stl_allocator<std::pair<const EngineString, NodeRef>, kMemFile>>
        NodeMap;
    typedef std::unordered_map<EngineString, ArchiveStorageReader*, StringHash, std::equal_to<EngineString>,
                               stl_allocator<std::pair<const EngineString, ArchiveStorageReader*>, kMemFile>>
        ArchiveMap;

    /// The node-map key of a path: after the root, without one leading '/'.
    EngineString GetKey(const char* path) const;
    /// Under m_Mutex.
    const NodeRef* Find(const char* path) const;
    void AddNodes(ArchiveStorageReader* reader);

    EngineString m_Root;
    dynamic_array<ArchiveStorageReader*> m_Mounted;
    ArchiveMap m_Archives;
    mutable Mutex m_Mutex;
    NodeMap m_Nodes;
};

/// The player data archive's handler: rooted at dataFolder, serving archivePath's nodes.
/// Null (and nothing mounted) when the archive does not open. Allocated under kMemFile.
FileSystemHandler* OpenPlayerDataArchive(const char* dataFolder, const char* archivePath);
