/*
 * Presents the nodes of several mounted archives as one read-only file tree under a root folder.
 * Mounting enters each node in a sorted map under its prefix and path, and lookups turn a path
 * into such a key. m_Mounted keeps the mount order, by which a later archive hides an earlier
 * one's node of the same key; removal uses it to bring the hidden node back. One mutex guards the
 * map and the list, while an opened file is used without it.
 */
#include "Runtime/Files/Archive/ArchiveFileSystem.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveReadFile.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileSystem.h"

namespace
{
// Goes back through IFile*, the type Open stored. The entry must hold a file of this handler or
// null.
inline ArchiveReadFile* FileOf(FileEntryData& entry)
{
    return static_cast<ArchiveReadFile*>(static_cast<IFile*>(entry.m_File));
}

bool StartsWith(const EngineString& key, const EngineString& prefix)
{
    return key.compare(0, prefix.size(), prefix) == 0;
}

// Registered while this file is linked, so that the root can mount "data.orvex3d".
struct PlayerDataArchiveOpenerRegistration
{
    // Runs during static initialisation, before any explicit call.
    PlayerDataArchiveOpenerRegistration() { SetPlayerDataArchiveOpener(OpenPlayerDataArchive); }
} g_PlayerDataArchiveOpenerRegistration;
}

// The caller owns the returned handler. dataFolder becomes its root, and the archive's nodes are
// mounted without a prefix.
FileSystemHandler* OpenPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    ArchiveFileSystem* handler = ORVEX_NEW(ArchiveFileSystem, kMemFile)(dataFolder);
    if (!handler->MountArchive(archivePath, nullptr))
    {
        ORVEX_DELETE(handler, kMemFile);
        return nullptr;
    }
    return handler;
}

ArchiveFileSystem::ArchiveFileSystem(const char* root) : m_Root(root ? root : ""), m_Mounted(kMemDynamicArray)
{
    // Dropped because path building adds its own '/' after the root.
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // The map points into the readers' node lists, so it goes before the readers. Only readers
    // opened by MountArchive are released; those from AddArchive belong to their caller.
    m_Nodes.clear();
    for (auto& item : m_Archives)
        item.second->Release(kMemFile);
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* prefix)
{
    // Opened before the lock is taken, so lookups on other threads need not wait for it. The
    // prefix must be set before AddNodes, which builds the keys from it.
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Open(archivePath) != kArchiveReadOk)
    {
        reader->Release(kMemFile);
        return false;
    }
    reader->SetMountPrefix(EngineString(prefix ? prefix : ""));
    bool added;
    {
        AutoLock lock(m_Mutex);
        // On success m_Archives takes over the reader's first reference. A second mount of the
        // same archivePath fails, and its new reader is released below.
        added = m_Archives.emplace(EngineString(archivePath), reader).second;
        if (added)
            AddNodes(reader);
    }
    if (!added)
        reader->Release(kMemFile);
    return added;
}

// The caller holds m_Mutex. Prefix and path are joined as they are, so a folder prefix must bring
// its own '/': "a/" and "b.txt" give "a/b.txt". The map keeps pointers to the reader's nodes, so
// that list must stay put while mounted.
void ArchiveFileSystem::AddNodes(ArchiveStorageReader* reader)
{
    m_Mounted.push_back(reader);
    const EngineString& prefix = reader->GetMountPrefix();
    for (const ArchiveNode& node : reader->GetNodes())
        m_Nodes[prefix + node.path] = NodeRef{reader, &node};
}

// Takes no reference: the caller keeps the reader alive until RemoveArchive. Adding it again
// changes nothing and still returns true.
bool ArchiveFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    AutoLock lock(m_Mutex);
    // Added twice it would sit twice in the list, and one removal would leave it half there.
    if (std::find(m_Mounted.begin(), m_Mounted.end(), reader) == m_Mounted.end())
        AddNodes(reader);
    return true;
}

bool ArchiveFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    AutoLock lock(m_Mutex);
    ArchiveStorageReader** found = std::find(m_Mounted.begin(), m_Mounted.end(), reader);
    if (found == m_Mounted.end())
        return true;
    // Shifts the later readers down by one to preserve mount order: removing B from A, B, C leaves
    // A, C.
    std::copy(found + 1, m_Mounted.end(), found);
    m_Mounted.pop_back();
    // Only the keys this reader answers go: a later archive's node of the same path stays,
    // and an earlier archive's node comes back.
    std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemTempAlloc>> erased;
    const EngineString& prefix = reader->GetMountPrefix();
    for (const ArchiveNode& node : reader->GetNodes())
    {
        NodeMap::iterator it = m_Nodes.find(prefix + node.path);
        if (it != m_Nodes.end() && it->second.reader == reader)
        {
            erased.insert(it->first);
            m_Nodes.erase(it);
        }
    }
    // Goes from the newest reader to the oldest, and a restored key leaves the set at once, so the
    // newest remaining owner gets it. The search stops as soon as no key is left to restore.
    for (size_t i = m_Mounted.size(); i-- > 0 && !erased.empty();)
    {
        ArchiveStorageReader* other = m_Mounted[i];
        for (const ArchiveNode& node : other->GetNodes())
        {
            EngineString key = other->GetMountPrefix() + node.path;
            if (erased.erase(key))
                m_Nodes.emplace(key, NodeRef{other, &node});
        }
    }
    return true;
}

bool ArchiveFileSystem::HasArchives()
{
    AutoLock lock(m_Mutex);
    return !m_Mounted.empty();
}

// With root "/app/Data", both "/app/Data/x/y" and "x/y" give the key "x/y"; the root itself gives
// an empty key.
EngineString ArchiveFileSystem::GetKey(const char* path) const
{
    std::string_view rest(path ? path : "");
    if (rest.compare(0, m_Root.size(), m_Root) == 0)
        rest.remove_prefix(m_Root.size());
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    return EngineString(rest);
}

// The caller holds m_Mutex for as long as it uses the result, since a removal can erase the node.
const ArchiveFileSystem::NodeRef* ArchiveFileSystem::Find(const char* path) const
{
    NodeMap::const_iterator it = m_Nodes.find(GetKey(path));
    return it == m_Nodes.end() ? nullptr : &it->second;
}

bool ArchiveFileSystem::Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags)
{
    if (mode != kFileOpenRead)
        return false;
    ArchiveReadFile* file;
    {
        AutoLock lock(m_Mutex);
        const NodeRef* ref = Find(entry.m_Path);
        // A missing path leaves the entry untouched, including its error field.
        if (!ref)
            return false;
        // Made under the lock: the file's reference keeps the reader past a removal.
        file = ORVEX_NEW(ArchiveReadFile, kMemFile)(ref->reader, *ref->node);
    }
    if (!file->IsValid())
    {
        ORVEX_DELETE(file, kMemFile);
        entry.m_Error = kFileEntryOtherError;
        return false;
    }
    // The earlier file is closed only now, so a failed Open leaves it in the entry.
    if (ArchiveReadFile* old = FileOf(entry))
        ORVEX_DELETE(old, kMemFile);
    entry.m_Handler = this;
    entry.m_Adapter = this;
    entry.m_File = static_cast<IFile*>(file);
    entry.m_Error = kFileEntryNoError;
    return true;
}

// Handler and adapter stay set, so the entry can be opened again. Without an open file it returns
// false.
bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    ArchiveReadFile* file = FileOf(entry);
    if (!file)
        return false;
    ORVEX_DELETE(file, kMemFile);
    entry.m_File = nullptr;
    entry.m_Error = kFileEntryNoError;
    return true;
}

uint64_t ArchiveFileSystem::GetLength(FileEntryData& entry)
{
    // An open file answers by itself, even after its archive was removed. Otherwise the map is
    // asked, and a missing path gives 0, just like an empty file.
    if (ArchiveReadFile* file = FileOf(entry))
        return file->GetLength();
    AutoLock lock(m_Mutex);
    const NodeRef* ref = Find(entry.m_Path);
    return ref ? ref->node->size : 0;
}

// Looser than IsAbsolute: the root may stand anywhere in path. An empty root matches every path
// but null.
bool ArchiveFileSystem::HandlesPath(const char* path)
{
    return path && std::strstr(path, m_Root.c_str()) != nullptr;
}

EngineString ArchiveFileSystem::ToAbsolute(const char* path)
{
    return JoinPath(m_Root, path ? path : "");
}

bool ArchiveFileSystem::IsAbsolute(const char* path)
{
    return path && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

void ArchiveFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_Adapter = this;
}

bool ArchiveFileSystem::GetParentPath(const char* path, EngineString& parent)
{
    // Written even when the result is false. A direct child of the root looks up the empty key,
    // which succeeds only if an archive lists such a node.
    parent = DeleteLastPathNameComponent(path ? path : "");
    AutoLock lock(m_Mutex);
    return Find(parent.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDirectory(FileEntryData& entry)
{
    AutoLock lock(m_Mutex);
    const NodeRef* ref = Find(entry.m_Path);
    return ref && (ref->node->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    AutoLock lock(m_Mutex);
    return Find(entry.m_Path) != nullptr;
}

// Appends to list without clearing it. An unknown directory returns false; a known one without
// children returns true and adds nothing. The root needs no node of its own.
bool ArchiveFileSystem::Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                                  uint32_t filter)
{
    EngineString directory = GetKey(entry.m_Path);
    if (!directory.empty() && directory.back() == '/')
        directory.pop_back();
    const bool absolute = IsAbsolute(entry.m_Path);
    AutoLock lock(m_Mutex);
    NodeMap::const_iterator it;
    if (directory.empty())
    {
        it = m_Nodes.begin();
    }
    else
    {
        it = m_Nodes.find(directory);
        if (it == m_Nodes.end())
            return false;
        // Steps past the directory's own node; its children follow in key order.
        ++it;
    }
    // Where a child's name starts in its key. For directory "a" this is 2, so "a/b" has no further
    // slash, while "a/b/c" has one and is left out unless recursive.
    const size_t childStart = directory.empty() ? 0 : directory.size() + 1;
    for (; it != m_Nodes.end() && StartsWith(it->first, directory); ++it)
    {
        const EngineString& key = it->first;
        // "ab" sorts among the children of "a" without being one of them.
        if (!directory.empty() && (key.size() <= directory.size() || key[directory.size()] != '/'))
            continue;
        if (!recursive && key.find('/', childStart) != EngineString::npos)
            continue;
        FileSystemEntryInfo info = {};
        // Results take the form of the request: absolute paths for an absolute one, bare keys
        // otherwise.
        EngineString path = absolute ? m_Root + "/" + key : key;
        // Longer paths are cut to leave room for the terminating NUL.
        const size_t length = path.size() < kFileEntryPathSize - 1 ? path.size() : kFileEntryPathSize - 1;
        std::memcpy(info.path, path.data(), length);
        info.path[length] = '\0';
        info.isDirectory = (it->second.node->flags & kArchiveNodeDirectory) != 0;
        if (IsFilteredOut(info, filter))
            continue;
        list.push_back(info);
    }
    return true;
}
