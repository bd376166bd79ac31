/*
 * Keeps a file tree as one sorted map from normalised path keys to entries, where an entry with a
 * store is a file and one without is a directory. Operations turn the path into a key with GetKey,
 * look it up under m_Mutex and then act on the entry. Open wraps the entry's store in a MemoryFile
 * that shares it by reference count, and Close uses that count to see when the entry is idle
 * again. Delete and Enumerate find a directory's content by walking the keys that follow its own.
 */
#include "Runtime/Files/MemoryFileSystem/MemoryFileSystem.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"

namespace
{
// Goes through IFile because Open stores the pointer as an IFile; both conversions have to match.
inline MemoryFile* FileOf(FileEntryData& entry)
{
    return static_cast<MemoryFile*>(static_cast<IFile*>(entry.m_File));
}

bool EndsWithIgnoreCaseC(const char* name, const char* suffix)
{
    return EndsWithIgnoreCase(name, std::strlen(name), suffix, std::strlen(suffix));
}
}

// Tests the last path component only. One skip bit applies to each combination of file or
// directory and hidden or not, so kEnumerateSkipDirectories alone does not drop a directory named
// ".cache".
bool IsFilteredOut(const FileSystemEntryInfo& info, uint32_t filter)
{
    if (filter == 0)
        return false;
    const char* name = std::strrchr(info.path, '/');
    name = name ? name + 1 : info.path;
    bool hidden = name[0] == '.';
    uint32_t skipBit = info.isDirectory ? (hidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipDirectories)
                                        : (hidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipFiles);
    if (filter & skipBit)
        return true;
    size_t length = std::strlen(name);
    // Applies to files and directories alike: hidden names, "cvs" in any case, and names ending in
    // '~'.
    if ((filter & kEnumerateSkipVersionControl) &&
        (hidden || CompareIgnoreCase(name, "cvs") == 0 || (length > 0 && name[length - 1] == '~')))
        return true;
    return (filter & kEnumerateSkipTempFiles) && !info.isDirectory && EndsWithIgnoreCaseC(name, ".tmp");
}

namespace
{
/// key continues with '/' right after prefix (prefix non-empty), or any key for the root.
bool IsUnder(const EngineString& key, const EngineString& prefix)
{
    // The '/' test tells a child from a sibling with a longer name: "a/b" is under "a", while "ab"
    // and "a.txt" are not.
    if (prefix.empty())
        return true;
    return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 && key[prefix.size()] == '/';
}

bool StartsWith(const EngineString& key, const EngineString& prefix)
{
    return key.compare(0, prefix.size(), prefix) == 0;
}
}

FileSystemHandler* CreateMemoryFileSystem(const char* root)
{
    return ORVEX_NEW(MemoryFileSystem, kMemFile)(root);
}

namespace
{
// Registered while this file is linked, so that the root creates its "mem:/" handler.
struct MemoryFileSystemFactoryRegistration
{
    MemoryFileSystemFactoryRegistration() { SetMemoryFileSystemFactory(CreateMemoryFileSystem); }
} g_MemoryFileSystemFactoryRegistration;
}

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Root(root ? root : "")
{
    // The root is kept without its slash, "mem:/" as "mem:", because Enumerate adds one when it
    // builds absolute paths.
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    // The root directory itself has the empty key and no store.
    MakeEntry(EngineString(), nullptr);
}

MemoryFileSystem::~MemoryFileSystem()
{
    while (!m_Entries.empty())
        FreeEntry(m_Entries.begin());
}

// Cuts everything up to and including the root, then the slashes, then lowers ASCII letters:
// "mem:/Data/A.txt" becomes "data/a.txt", and "mem:/" becomes the empty key. A path without the
// root is taken as relative to it.
EngineString MemoryFileSystem::GetKey(const char* path) const
{
    std::string_view rest(path ? path : "");
    if (!m_Root.empty())
    {
        // The search runs before lower-casing, so the root has to match in case.
        size_t at = rest.find(m_Root);
        if (at != std::string_view::npos)
            rest.remove_prefix(at + m_Root.size());
    }
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    EngineString key(rest);
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

// Does not lock; the caller must hold m_Mutex for as long as it uses the result.
MemoryFileEntry* MemoryFileSystem::Find(const EngineString& key)
{
    EntryMap::iterator it = m_Entries.find(key);
    return it == m_Entries.end() ? nullptr : it->second;
}

// Takes over the caller's reference on store. An entry already under key would be replaced without
// being freed, so callers look the key up first.
MemoryFileEntry* MemoryFileSystem::MakeEntry(const EngineString& key, MemoryFileData* store)
{
    MemoryFileEntry* entry = ORVEX_NEW(MemoryFileEntry, kMemFile)();
    entry->store = store;
    m_Entries[key] = entry;
    return entry;
}

// Gives up the map's reference only, so a MemoryFile still open keeps its store alive. The
// iterator is invalid afterwards.
void MemoryFileSystem::FreeEntry(EntryMap::iterator it)
{
    if (it->second->store)
        it->second->store->Release(kMemFile);
    ORVEX_DELETE(it->second, kMemFile);
    m_Entries.erase(it);
}

bool MemoryFileSystem::Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags)
{
    // An entry holds one file at a time, so reopening closes the previous one first.
    if (entry.m_File)
        Close(entry);
    MemoryFile* file = nullptr;
    {
        AutoLock lock(m_Mutex);
        EngineString key = GetKey(entry.m_Path);
        MemoryFileEntry* found = Find(key);
        if (mode == kFileOpenRead)
        {
            // Readers may share a file with each other, but not join while it is open for writing.
            if (!found || (found->store && found->state == MemoryFileEntry::kOpenedForWriting))
                return false;
            found->state = MemoryFileEntry::kOpenedForReading;
            file = ORVEX_NEW(MemoryFile, kMemFile)(kMemFile, found->store, mode);
        }
        else if (mode <= kFileOpenAppend && mode > kFileOpenRead)
        {
            // Creates just this entry; missing parent directories are neither required nor added.
            if (!found)
                found = MakeEntry(key, ORVEX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MemoryFile::kBlockSize));
            // Directories cannot be written, and a second writer is refused. Open readers do not
            // stop a writer.
            if (!found->store || found->state == MemoryFileEntry::kOpenedForWriting)
                return false;
            found->state = MemoryFileEntry::kOpenedForWriting;
            file = ORVEX_NEW(MemoryFile, kMemFile)(kMemFile, found->store, mode);
            if (mode == kFileOpenWrite)
                file->SetLength(0);
            else if (mode == kFileOpenAppend && !file->Seek(0, kSeekEnd))
                file->Close();
        }
        else
        {
            return false;
        }
    }
    if (file->IsValid())
    {
        entry.m_Handler = this;
        entry.m_Adapter = this;
        entry.m_File = static_cast<IFile*>(file);
        entry.m_Error = kFileEntryNoError;
        return true;
    }
    ORVEX_DELETE(file, kMemFile);
    entry.m_Error = kFileEntryOtherError;
    return false;
}

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    MemoryFile* file = FileOf(entry);
    if (!file)
        return false;
    // Deleted before the count is checked below, so that its own reference no longer keeps the
    // entry from going idle. With two readers the count goes from 3 to 2, and only the second
    // Close brings it to 1.
    ORVEX_DELETE(file, kMemFile);
    entry.m_Error = kFileEntryNoError;
    entry.m_File = nullptr;
    AutoLock lock(m_Mutex);
    if (MemoryFileEntry* found = Find(GetKey(entry.m_Path)))
    {
        // The entry's own reference is the last one: no other opener remains.
        if (!found->store || found->store->GetRefCount() == 1)
            found->state = MemoryFileEntry::kIdle;
    }
    return true;
}

// An open file answers for itself; otherwise the path is looked up. A directory or a missing entry
// gives 0, the same as an empty file.
uint64_t MemoryFileSystem::GetLength(FileEntryData& entry)
{
    if (MemoryFile* file = FileOf(entry))
        return file->GetLength();
    AutoLock lock(m_Mutex);
    MemoryFileEntry* found = Find(GetKey(entry.m_Path));
    return found && found->store ? found->store->GetSize() : 0;
}

// Accepts the root anywhere in the path, as GetKey does, whereas IsAbsolute wants it at the start.
bool MemoryFileSystem::HandlesPath(const char* path)
{
    return path && std::strstr(path, m_Root.c_str()) != nullptr;
}

EngineString MemoryFileSystem::ToAbsolute(const char* path)
{
    return JoinPath(m_Root, path ? path : "");
}

bool MemoryFileSystem::IsAbsolute(const char* path)
{
    return path && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

void MemoryFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_Adapter = this;
}

// Fills parent even when the result is false; the result tells whether that parent has an entry.
bool MemoryFileSystem::GetParentPath(const char* path, EngineString& parent)
{
    parent = DeleteLastPathNameComponent(path ? path : "");
    AutoLock lock(m_Mutex);
    return Find(GetKey(parent.c_str())) != nullptr;
}

// A backslash counts only when there is no '/': "a\b" gives "b", but "a/b\c" gives "b\c". The
// result points into path and lives no longer than it.
const char* MemoryFileSystem::LastPathComponent(const char* path)
{
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool MemoryFileSystem::IsDirectory(FileEntryData& entry)
{
    AutoLock lock(m_Mutex);
    MemoryFileEntry* found = Find(GetKey(entry.m_Path));
    return found && !found->store;
}

DateTime MemoryFileSystem::GetModificationTime(FileEntryData& entry)
{
    AutoLock lock(m_Mutex);
    MemoryFileEntry* found = Find(GetKey(entry.m_Path));
    return found ? found->modificationTime : DateTime();
}

// Only an open writer counts as a lock; readers do not.
bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    AutoLock lock(m_Mutex);
    MemoryFileEntry* found = Find(GetKey(entry.m_Path));
    return found && found->store && found->state == MemoryFileEntry::kOpenedForWriting;
}

bool MemoryFileSystem::CreateAsFile(FileEntryData& entry)
{
    AutoLock lock(m_Mutex);
    EngineString key = GetKey(entry.m_Path);
    // A file or a directory under the same key blocks creation.
    if (Find(key))
        return false;
    MakeEntry(key, ORVEX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MemoryFile::kBlockSize));
    return true;
}

bool MemoryFileSystem::CreateAsDirectory(FileEntryData& entry)
{
    AutoLock lock(m_Mutex);
    EngineString key = GetKey(entry.m_Path);
    if (Find(key))
        return false;
    MakeEntry(key, nullptr);
    return true;
}

bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    AutoLock lock(m_Mutex);
    EngineString key = GetKey(entry.m_Path);
    // The root directory cannot be deleted.
    if (key.empty())
        return false;
    EntryMap::iterator it = m_Entries.find(key);
    if (it == m_Entries.end())
        return false;
    if (it->second->store)
    {
        FreeEntry(it);
        return true;
    }
    // Keys with the same prefix follow each other in the map, but siblings can come between a
    // directory and its children: "a.txt" sorts before "a/b" because '.' precedes '/'. Both loops
    // therefore pass over such keys rather than stop at them.
    EntryMap::iterator child = std::next(it);
    if (!recursive)
    {
        for (; child != m_Entries.end() && StartsWith(child->first, key); ++child)
        {
            // A single child is enough to refuse a delete that is not recursive.
            if (IsUnder(child->first, key))
                return false;
        }
    }
    else
    {
        while (child != m_Entries.end() && StartsWith(child->first, key))
        {
            // Taken before FreeEntry, which invalidates child.
            EntryMap::iterator next = std::next(child);
            if (IsUnder(child->first, key))
                FreeEntry(child);
            child = next;
        }
    }
    FreeEntry(m_Entries.find(key));
    return true;
}

bool MemoryFileSystem::Lock(FileEntryData& entry, int operation, uint32_t flags)
{
    AutoLock lock(m_Mutex);
    return false;
}

// Hands the store from one entry to the other without copying bytes or changing its reference
// count. Directories are refused.
bool MemoryFileSystem::Move(FileEntryData& from, FileEntryData& to)
{
    AutoLock lock(m_Mutex);
    EngineString sourceKey = GetKey(from.m_Path);
    if (sourceKey.empty())
        return false;
    EntryMap::iterator source = m_Entries.find(sourceKey);
    if (source == m_Entries.end() || !source->second->store)
        return false;
    EngineString destinationKey = GetKey(to.m_Path);
    if (MemoryFileEntry* destination = Find(destinationKey))
    {
        // Moving a file onto itself must stop here, or the release below would drop the very store
        // being moved.
        if (!destination->store || destination->state == MemoryFileEntry::kOpenedForWriting ||
            destination == source->second)
            return false;
        destination->store->Release(kMemFile);
        destination->store = source->second->store;
    }
    else
    {
        MakeEntry(destinationKey, source->second->store);
    }
    // The store now belongs to the destination.
    source->second->store = nullptr;
    // Deleted directly, since FreeEntry is for an entry that still has a reference to give up.
    ORVEX_DELETE(source->second, kMemFile);
    m_Entries.erase(source);
    return true;
}

// Appends matches to list and fails only when a non-root key has no entry; an empty directory
// succeeds. Names come out in lower case, as they are taken from the keys.
bool MemoryFileSystem::Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                                 uint32_t filter)
{
    EngineString key = GetKey(entry.m_Path);
    const bool absolute = IsAbsolute(entry.m_Path);
    AutoLock lock(m_Mutex);
    EntryMap::iterator it;
    if (key.empty())
    {
        it = m_Entries.begin();
    }
    else
    {
        it = m_Entries.find(key);
        if (it == m_Entries.end())
            return false;
        ++it;
    }
    for (; it != m_Entries.end() && StartsWith(it->first, key); ++it)
    {
        if (!key.empty() && !IsUnder(it->first, key))
            continue;
        // A further '/' from here on marks a deeper level: for key "a" the search starts at 2, so
        // "a/b" is listed and "a/b/c" is skipped unless recursive.
        size_t childStart = key.empty() ? 0 : key.size() + 1;
        if (!recursive && it->first.find('/', childStart) != EngineString::npos)
            continue;
        FileSystemEntryInfo info = {};
        // The listing follows the form of the query: "mem:/a" yields "mem:/a/b", while "a" yields
        // "a/b".
        EngineString path = absolute ? m_Root + "/" + it->first : it->first;
        // Longer paths are cut to leave room for the terminating zero.
        size_t length = path.size() < kFileEntryPathSize - 1 ? path.size() : kFileEntryPathSize - 1;
        std::memcpy(info.path, path.data(), length);
        info.path[length] = '\0';
        info.isDirectory = it->second->store == nullptr;
        info.modificationTime = it->second->modificationTime;
        if (IsFilteredOut(info, filter))
            continue;
        list.push_back(info);
    }
    return true;
}

bool MemoryFileSystem::Reserved38(FileEntryData& entry)
{
    AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    AutoLock lock(m_Mutex);
    return Find(GetKey(entry.m_Path)) != nullptr;
}
