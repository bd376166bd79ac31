// Index of this file
//   - LoadProgress, the global, life cycle and the object-model hooks
//   - streams: opening, externals, unloading, path remaps, load errors
//   - identity: instance IDs and file-local references
//   - loading: single objects, bulk loads, whole files
//   - pending objects and their integration
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <cstring>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/InstanceIDToObjectMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeConverterTable.h"

namespace
{
constexpr size_t kFileCacheSize = 7168;
constexpr uint32_t kBuiltinResourceOption = 0x1000000;
constexpr int kAwakeFromDisk = 3;
// Set by the constructor and cleared by the destructor of the same instance; the hooks test it for
// null because the object model may call them outside that span.
PersistentManager* s_PersistentManager = nullptr;

// Three-way comparison with ASCII letters folded; a prefix sorts before the longer string, so "Ab"
// comes before "abc". It also defines the order of m_PathRemaps, so searches and insertions there
// must both use it.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
    {
        // Unfolded bytes go through unsigned char, so bytes above 127 sort after ASCII whether or
        // not char is signed.
        const int ca = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : (unsigned char)a[i];
        const int cb = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : (unsigned char)b[i];
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The table must be sorted by key, as InsertPair keeps it. Since -1 stands for a missing key, it
// cannot serve as a stored value.
int FindPair(const std::vector<std::pair<int, int>>& table, int key)
{
    // INT32_MIN is the lowest possible second member, so the search lands on the key's entry
    // whatever its value is.
    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(key, INT32_MIN));
    return it != table.end() && it->first == key ? it->second : -1;
}

// Keeps the table sorted with one entry per key: inserting (5, 1) and then (5, 3) leaves just (5,
// 3).
void InsertPair(std::vector<std::pair<int, int>>& table, int key, int value)
{
    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(key, INT32_MIN));
    if (it != table.end() && it->first == key)
        it->second = value;
    else
        table.insert(it, std::make_pair(key, value));
}

// ---- the object model's entries ----
Object* HookReadObject(int id)
{
    // The hooks are plain functions without an instance, so they reach the manager through the
    // global and answer as for an unknown object when there is none.
    return s_PersistentManager ? s_PersistentManager->ReadObject(id) : nullptr;
}
bool HookIsObjectAvailable(int id)
{
    return s_PersistentManager && s_PersistentManager->IsObjectAvailable(id);
}
Object* HookGetReadPendingObject(int id)
{
    return s_PersistentManager ? s_PersistentManager->GetReadPendingObject(id) : nullptr;
}
void HookMakeObjectUnpersistent(int id, int mode)
{
    if (s_PersistentManager)
        s_PersistentManager->MakeObjectUnpersistent(id, mode);
}
void HookInstanceIDToLocalFileID(int id, LocalSerializedObjectIdentifier& result)
{
    // Without a manager the result stays as the caller set it, whereas the method itself resets it
    // first.
    if (s_PersistentManager)
        s_PersistentManager->InstanceIDToLocalFileID(id, result);
}
int HookLocalFileIDToInstanceID(const LocalSerializedObjectIdentifier& identifier)
{
    return s_PersistentManager ? s_PersistentManager->LocalFileIDToInstanceID(identifier) : 0;
}

/// The whole companion file, or null when it is absent, not a file, too large to record or
/// unreadable.
ResourceImage* ReadResourceImage(const std::string& path)
{
    if (!IsFileCreated(path.c_str()))
        return nullptr;
    const uint64_t length = GetFileLength(path.c_str());
    // The image records its size in 32 bits, so a longer file is treated like an absent one
    // instead of being truncated.
    if (length > 0xFFFFFFFFu)
        return nullptr;
    // Running out of memory yields null here, so a companion that does not fit is skipped and the
    // main file can still be opened.
    uint8_t* data = static_cast<uint8_t*>(MallocWithLabel(size_t(length), 16, kMemResource,
                                                          kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (!data)
        return nullptr;
    // A partial read is of no use: the buffer is given back under the label it was allocated with.
    if (!ReadFromFile(path.c_str(), data, 0, length))
    {
        FreeWithLabel(data, kMemResource);
        return nullptr;
    }
    ResourceImage* image = ORVEX_NEW(ResourceImage, kMemFile)();
    // From here on the image holds the buffer; this function no longer frees it.
    image->data = data;
    image->size = uint32_t(length);
    return image;
}
} // namespace

// Keyed like the object table (-1 empty, -2 deleted); at least 32 buckets, doubled when
// half full, shrunk below one fifth.
struct PersistentManager::PendingTable
    : google::dense_hash_map<int, PendingEntry, InstanceIDHashFunctor, std::equal_to<int>,
                             ObjectTableAllocator<std::pair<const int, PendingEntry>>>
{
    PendingTable()
    {
        // dense_hash_map needs the empty key before the first insertion and the deleted key before
        // the first erase. Neither value can be used as a real key.
        set_empty_key(kInstanceIDTableEmptyKey);
        set_deleted_key(kInstanceIDTableDeletedKey);
        min_load_factor(0.2f);
        max_load_factor(0.5f);
    }
};

void LoadProgress::Advance()
{
    // The cap keeps the fraction from passing scale when more steps are made than were announced.
    doneCount = std::min(doneCount + 1.0f, totalCount);
    // With a total of 4 and a scale of 0.5, the first step reports 0.125. A total of zero reports
    // 1 and avoids the division.
    if (progress)
        *progress = totalCount == 0 ? 1.0f : doneCount * scale / totalCount;
}

void LoadProgress::Report(Object* object)
{
    for (auto& callback : callbacks)
        callback.first(object, callback.second);
}

PersistentManager& GetPersistentManager()
{
    // Must be called only while a manager exists; GetPersistentManagerPtr is the variant that can
    // be tested for null.
    return *s_PersistentManager;
}

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager;
}

void DeletePersistentManager()
{
    PersistentManager* manager = s_PersistentManager;
    if (manager)
    {
        // Destruction and release are separate steps because the memory has to go back under
        // kMemManager, the label CreatePathNamePersistentManager allocates with.
        manager->~PersistentManager();
        FreeWithLabel(manager, kMemManager);
    }
    s_PersistentManager = nullptr;
    // Runs after the manager's destructor has closed the streams, and also when there was no
    // manager at all.
    DestroyAsyncReadManager();
}

PersistentManager::PersistentManager(int options, int cacheCount)
    : m_Pending(ORVEX_NEW(PendingTable, kMemSerialization)()), m_Options(options), m_CacheCount(cacheCount)
{
    // Published before the hooks are installed, so a hook call finds the manager. A later instance
    // takes over both the global and the hooks.
    s_PersistentManager = this;
    PersistentObjectHooks hooks;
    hooks.readObject = &HookReadObject;
    hooks.isObjectAvailable = &HookIsObjectAvailable;
    hooks.getReadPendingObject = &HookGetReadPendingObject;
    hooks.makeObjectUnpersistent = &HookMakeObjectUnpersistent;
    hooks.instanceIDToLocalFileID = &HookInstanceIDToLocalFileID;
    hooks.localFileIDToInstanceID = &HookLocalFileIDToInstanceID;
    SetPersistentObjectHooks(&hooks);
    RegisterAllTypeConverters();
}

PersistentManager::~PersistentManager()
{
    // Closing with the second argument true also frees the lists of destroyed objects, which would
    // otherwise outlive their records.
    for (size_t i = 0; i < m_Streams.size(); i++)
        CloseStream(int(i), true);
    ClearTypeConverters();
    ORVEX_DELETE(m_Pending, kMemSerialization);
    m_Pending = nullptr;
    // Only the instance that is still the global one removes the hooks, so destroying an older
    // manager leaves a newer one connected.
    if (s_PersistentManager == this)
    {
        SetPersistentObjectHooks(nullptr);
        s_PersistentManager = nullptr;
    }
}

// Called once for each new path. The stream record and both index tables of a file share its file
// index, so the three must grow together.
void PersistentManager::GrowStreamTables()
{
    m_Streams.emplace_back();
    m_FileIDOfIndex.emplace_back();
    m_IndexOfFileID.emplace_back();
}

// ---- streams ----

bool PersistentManager::IsDestroyed(const StreamRecord& record, int64_t localID) const
{
    // The list is created by the first MakeObjectUnpersistent that needs it, so null means nothing
    // in this file was destroyed. The search is linear.
    return record.destroyed &&
           std::find(record.destroyed->begin(), record.destroyed->end(), localID) != record.destroyed->end();
}

// Opens the stream on first use. Failure leaves the record's file null, so callers must test it,
// and the next call tries again. The index has to be a valid one, since it is not checked here.
PersistentManager::StreamRecord& PersistentManager::GetStream(int fileIndex)
{
    StreamRecord& record = m_Streams[size_t(fileIndex)];
    if (record.file)
        return record;
    const std::string path = FileIndexToPath(fileIndex);
    if (path.empty())
        return record;
    // A remapped relative path (the built-in extra file) names a file under the current
    // directory of our file system, which the file reader does not consult itself.
    const std::string realPath = PathToAbsolutePath(RemapPath(path).c_str()).c_str();
    // A missing file leaves loadResult as it was: only an actual opening attempt changes it.
    if (!IsFileCreated(realPath.c_str()))
        return record;
    // The test uses the registered path, not the remapped one, so a remap does not take the option
    // away from these files.
    const uint32_t options = (CompareNoCase(path, "library/orvex default resources") == 0 ||
                              CompareNoCase(path, "library/orvex editor resources") == 0)
                                 ? kBuiltinResourceOption
                                 : 0;
    // Companions sit beside the real file and differ by extension; one that cannot be read just
    // leaves its entry null.
    ResourceImageInfo companions;
    static const char* const kCompanionExtensions[] = {"resG", "res"};
    for (int i = 0; i < 2; i++)
        companions.images[i] = ReadResourceImage(AppendPathExtension(realPath, kCompanionExtensions[i]).c_str());
    // Offset 0 and the full length: a stream opened by path covers the whole file, unlike one from
    // LoadExternalStream, which may be a slice.
    SerializedFile* file = OpenSerializedFile(record, realPath, companions, options, 0,
                                              int64_t(GetFileLength(realPath.c_str())));
    if (!file)
        return record;
    record.file = file;
    // References in the file name other files by local number, so the tables that translate those
    // numbers must be filled before any object is read.
    RegisterExternals(fileIndex, *file);
    return record;
}

// Returns the opened file, which the caller stores in the record, or null after recording the
// refusal code in loadResult. The path, offset and size say where the bytes are, while the record
// belongs to the registered name.
SerializedFile* PersistentManager::OpenSerializedFile(StreamRecord& record, const std::string& filePath,
                                                      const ResourceImageInfo& companions, uint32_t options,
                                                      uint32_t offset, int64_t size)
{
    SerializedFile* file = SerializedFile::Create();
    record.loadResult =
        file->InitializeRead(filePath.c_str(), companions, kFileCacheSize, options, offset, size);
    if (record.loadResult == 0)
    {
        // A success rearms the message, so a refusal after a later reopening is reported again.
        record.refusalReported = false;
        return file;
    }
    // Every later use of the stream tries the file again: say why only once.
    if (!record.refusalReported && !file->WasRefusalReported())
        ErrorString(FormatString("Could not load the serialized file '%s': %s.", filePath.c_str(),
                                 file->GetRefusalReason().c_str())
                        .c_str());
    // Also set when the file has already reported the refusal itself, so the next attempt stays
    // quiet here.
    record.refusalReported = true;
    file->Release();
    return nullptr;
}

// Fills both directions of the file numbering. If file 4 lists externals with global indices 7 and
// 2, m_IndexOfFileID[4] maps 0 to 4, 1 to 7 and 2 to 2, and m_FileIDOfIndex[4] holds the reverse.
void PersistentManager::RegisterExternals(int fileIndex, SerializedFile& file)
{
    auto& fileIDOfIndex = m_FileIDOfIndex[size_t(fileIndex)];
    auto& indexOfFileID = m_IndexOfFileID[size_t(fileIndex)];
    InsertPair(fileIDOfIndex, fileIndex, 0);
    InsertPair(indexOfFileID, 0, fileIndex);
    // Local number 0 is the file itself, so externals count from 1 in the order the file lists
    // them.
    int localFileID = 1;
    // PathToFileIndex may grow the tables: index them afresh on every step.
    const auto externals = file.GetExternals();
    for (const auto& external : externals)
    {
        // The external only gets an index here; its stream is opened by GetStream once an object
        // in it is needed.
        const int global = PathToFileIndex(std::string(external.pathName.c_str()), true);
        InsertPair(m_IndexOfFileID[size_t(fileIndex)], localFileID, global);
        // When two externals resolve to the same index, both local numbers still lead to it, while
        // the reverse entry keeps the later number.
        InsertPair(m_FileIDOfIndex[size_t(fileIndex)], global, localFileID);
        localFileID++;
    }
}

// The index and path stay registered, so GetStream can open the file again later. The caller holds
// m_Mutex or is the destructor.
void PersistentManager::CloseStream(int fileIndex, bool freeDestroyedList)
{
    StreamRecord& record = m_Streams[size_t(fileIndex)];
    if (record.file)
    {
        record.file->Release();
        record.file = nullptr;
    }
    record.external = false;
    // A list that is kept goes on hiding its destroyed objects after the file is reopened; freeing
    // it makes them available again.
    if (freeDestroyedList && record.destroyed)
    {
        ORVEX_DELETE(record.destroyed, kMemSerialization);
        record.destroyed = nullptr;
    }
    // Both tables are rebuilt by RegisterExternals at the next opening, and the file may list
    // other externals by then.
    m_FileIDOfIndex[size_t(fileIndex)].clear();
    m_IndexOfFileID[size_t(fileIndex)].clear();
}

// Registers the path if it is new and opens the stream on demand; null means the file could not be
// opened.
SerializedFile* PersistentManager::GetSerializedFile(const std::string& path)
{
    return GetStream(PathToFileIndex(path, true)).file;
}

bool PersistentManager::IsStreamOpen(const std::string& path)
{
    AutoLock lock(m_Mutex);
    // Looking up without creating keeps a mere question from registering the path.
    const int index = PathToFileIndex(path, false);
    return index != -1 && m_Streams[size_t(index)].file != nullptr;
}

// The stream is known as pathName while its bytes come from filePath at the given offset, so a
// file packed inside a larger one can stand in under its own name. An already open stream is
// refused, not replaced.
bool PersistentManager::LoadExternalStream(const std::string& pathName, const std::string& filePath,
                                           uint32_t options, uint32_t offset, int64_t size)
{
    AutoLock lock(m_Mutex);
    const int index = PathToFileIndex(pathName, true);
    StreamRecord& record = m_Streams[size_t(index)];
    if (record.file)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(filePath.c_str()))
        return false;
    SerializedFile* file = OpenSerializedFile(record, filePath, ResourceImageInfo(), options, offset, size);
    if (!file)
        return false;
    record.file = file;
    // GetStream knows only the path name, not this filePath and offset, so it could not reopen the
    // stream. The mark keeps UnloadUnusedStreams from closing it.
    record.external = true;
    RegisterExternals(index, *file);
    // Taken inside m_Mutex, here and in UnloadStream; the reverse order could deadlock.
    AutoLock externalLock(m_ExternalStreamMutex);
    m_LoadedExternalStreams.insert(pathName);
    return true;
}

bool PersistentManager::IsExternalStreamLoaded(const std::string& pathName)
{
    // The set has its own mutex so that this question need not wait for a load, which holds
    // m_Mutex throughout.
    AutoLock lock(m_ExternalStreamMutex);
    return m_LoadedExternalStreams.count(pathName) != 0;
}

void PersistentManager::UnloadStream(const std::string& path, bool freeDestroyedList)
{
    AutoLock lock(m_Mutex);
    const int index = PathToFileIndex(path, false);
    if (index == -1 || !m_Streams[size_t(index)].file)
        return;
    CloseStream(index, freeDestroyedList);
    AutoLock externalLock(m_ExternalStreamMutex);
    // Does nothing for a stream that was opened by path and so was never in the set.
    m_LoadedExternalStreams.erase(path);
}

// Closes every open stream that GetStream can bring back without loss and returns how many were
// closed. Objects already loaded from them are not touched here.
int PersistentManager::UnloadUnusedStreams()
{
    AutoLock lock(m_Mutex);
    int closed = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); i++)
    {
        StreamRecord& record = m_Streams[i];
        if (!record.file)
            continue;
        // The built-in resource files carry the keep-loaded mark.
        const bool keepLoaded = (record.file->GetOptions() & kIsBuiltinResourceFile) != 0;
        // External streams cannot be reopened by name, and closing a file with destroyed objects
        // would drop its list, so those objects would reappear on reopening.
        if (record.external || keepLoaded || (record.destroyed && !record.destroyed->empty()))
        {
            kept++;
            continue;
        }
        CloseStream(int(i), true);
        closed++;
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, kept);
    return closed;
}

int PersistentManager::GetOpenStreamCount()
{
    AutoLock lock(m_Mutex);
    int count = 0;
    for (const StreamRecord& record : m_Streams)
        count += record.file ? 1 : 0;
    return count;
}

// Keeps m_PathRemaps sorted by CompareNoCase, which both binary searches depend on. An empty
// replacement removes the entry.
void PersistentManager::SetPathRemap(const std::string& source, const std::string& replacement)
{
    AutoLock lock(m_Mutex);
    auto it = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), source,
                               [](const auto& entry, const std::string& key) { return CompareNoCase(entry.first, key) < 0; });
    const bool present = it != m_PathRemaps.end() && CompareNoCase(it->first, source) == 0;
    if (replacement.empty())
    {
        if (present)
            m_PathRemaps.erase(it);
        return;
    }
    // A source that already has an entry keeps its replacement; to change it, remove the entry
    // first.
    if (!present)
        m_PathRemaps.insert(it, std::make_pair(source, replacement));
}

// A replacement is returned exactly as stored, possibly relative, which is why GetStream makes the
// result absolute. Paths without an entry are made absolute by the file system.
std::string PersistentManager::RemapPath(const std::string& path) const
{
    auto it = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                               [](const auto& entry, const std::string& key) { return CompareNoCase(entry.first, key) < 0; });
    if (it != m_PathRemaps.end() && CompareNoCase(it->first, path) == 0)
        return it->second;
    return std::string(GetFileSystem().ToAbsolute(path.c_str()).c_str());
}

// Returns the outcome of the latest opening attempt and does not open the stream itself.
int PersistentManager::GetLoadResult(const std::string& path)
{
    AutoLock lock(m_Mutex);
    const int index = PathToFileIndex(path, true);
    return index == -1 ? -1 : m_Streams[size_t(index)].loadResult;
}

// Only results 1 and -1 have a message; any other result, 0 included, gives an empty string.
std::string PersistentManager::GetLoadError(const std::string& path)
{
    const int result = GetLoadResult(path);
    if (result == 1)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this "
                            "version of Orvex supports.",
                            path.c_str())
            .c_str();
    if (result == -1)
        return FormatString("Unknown error occurred while loading '%s'.", path.c_str()).c_str();
    return "";
}

// ---- identity ----

int PersistentManager::PathAndLocalIDToInstanceID(const std::string& path, int64_t localID)
{
    // Pure bookkeeping: the file is not opened, so an ID can be handed out for an object the file
    // does not contain.
    AutoLock lock(m_Mutex);
    const int index = PathToFileIndex(path, true);
    return m_Remapper.SerializedObjectIdentifierToInstanceID(SerializedObjectIdentifier(index, localID));
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier)
{
    AutoLock lock(m_Mutex);
    return m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

// The common gate before reading: it opens the stream if needed and returns it only when the file
// has the object and the object was not destroyed. The caller must hold m_Mutex.
SerializedFile* PersistentManager::GetStreamIfObjectAvailable(int fileIndex, int64_t localID)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    StreamRecord& record = GetStream(fileIndex);
    if (!record.file || !record.file->HasObject(localID) || IsDestroyed(record, localID))
        return nullptr;
    return record.file;
}

// Answers from the file's object records without producing the object; -1 means that the ID is
// unknown or the object unavailable.
ClassIDType PersistentManager::GetSerializedClassID(int instanceID)
{
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return -1;
    SerializedFile* file = GetStreamIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    return file ? file->GetObjectClassID(identifier.localIdentifierInFile) : -1;
}

ClassIDType PersistentManager::GetSerializedClassIDAtPath(const std::string& path, int64_t localID)
{
    AutoLock lock(m_Mutex);
    SerializedFile* file = GetStreamIfObjectAvailable(PathToFileIndex(path, true), localID);
    return file ? file->GetObjectClassID(localID) : -1;
}

// Being in the file is not enough: the class must also be registered and not abstract, or no
// object could be produced from it.
bool PersistentManager::IsObjectAvailable(int instanceID)
{
    const ClassIDType classID = GetSerializedClassID(instanceID);
    const Object::RTTI* rtti = classID == -1 ? nullptr : Object::GetClassRTTI(classID);
    return rtti && !rtti->isAbstract;
}

// Translates a reference read from a file, relative to the file being loaded. It gives 0, the null
// reference, for local ID 0, outside a load, and for a file number that the loading file does not
// list.
int PersistentManager::LocalFileIDToInstanceID(const LocalSerializedObjectIdentifier& identifier)
{
    if (identifier.localIdentifierInFile == 0)
        return 0;
    AutoLock lock(m_Mutex);
    if (m_LoadingFileIndex == -1)
        return 0;
    int global = m_LoadingFileIndex;
    if (identifier.localSerializedFileIndex != 0)
    {
        // While file 4 is loading, file number 1 is looked up in table 4 and may give global index
        // 7, which then identifies the object together with its local ID.
        global = FindPair(m_IndexOfFileID[size_t(m_LoadingFileIndex)], identifier.localSerializedFileIndex);
        if (global == -1)
            return 0;
    }
    const int id = m_Remapper.SerializedObjectIdentifierToInstanceID(
        SerializedObjectIdentifier(global, identifier.localIdentifierInFile));
    // Only creates the target, without reading it, so chains and cycles of references do not
    // recurse; LoadPendingUnreadObjects reads it later.
    if (m_ProduceOnReference && id != 0)
        GetOrProducePendingObject(id);
    return id;
}

// The reverse translation, relative to the file being written. The result is reset first, so each
// early return leaves a null reference.
void PersistentManager::InstanceIDToLocalFileID(int instanceID, LocalSerializedObjectIdentifier& result)
{
    result = LocalSerializedObjectIdentifier();
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (instanceID == 0 || m_WritingFileIndex == -1 ||
        !m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    StreamRecord& written = m_Streams[size_t(m_WritingFileIndex)];
    int localFileID = FindPair(m_FileIDOfIndex[size_t(m_WritingFileIndex)], identifier.serializedFileIndex);
    if (localFileID == -1)
    {
        // Without an open file there is no external list to extend, so the reference stays null.
        if (!written.file)
            return;
        SerializedFile::ExternalReference external;
        external.pathName = FileIndexToPath(identifier.serializedFileIndex).c_str();
        written.file->AddExternalReference(external);
        // Externals count from 1, so the number of the one just appended is the new list length:
        // after two existing externals it is 3.
        localFileID = int(written.file->GetExternals().size());
        // Recording both directions lets further references to the same file reuse this number
        // instead of adding the external again.
        InsertPair(m_FileIDOfIndex[size_t(m_WritingFileIndex)], identifier.serializedFileIndex, localFileID);
        InsertPair(m_IndexOfFileID[size_t(m_WritingFileIndex)], localFileID, identifier.serializedFileIndex);
    }
    result.localSerializedFileIndex = localFileID;
    result.localIdentifierInFile = identifier.localIdentifierInFile;
}

// Cuts the link between an instance ID and its place in a file. Mode 1 also marks the object as
// destroyed there, so the open file stops offering it.
void PersistentManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    Object* object = Object::IDToPointer(instanceID);
    // A loaded object that is not persistent has no link to cut. An object that is not loaded goes
    // on, since its ID may still be mapped.
    if (object && !object->IsPersistent())
        return;
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier) && mode == 1)
    {
        StreamRecord& record = m_Streams[size_t(identifier.serializedFileIndex)];
        if (record.file)
        {
            if (!record.destroyed)
                record.destroyed = ORVEX_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
            record.destroyed->push_back(identifier.localIdentifierInFile);
        }
    }
    // Must follow the lookup above, which needs the mapping to find the file and local ID.
    m_Remapper.RemoveInstanceID(instanceID);
    if (object)
        object->SetIsPersistent(false);
}

// Removes the ID mappings but leaves the stream and the path's index alone. True means the path
// was known, not that any ID was removed.
bool PersistentManager::ForgetFileInstanceIDs(const std::string& path)
{
    AutoLock lock(m_Mutex);
    const int index = PathToFileIndex(path, false);
    if (index == -1)
        return false;
    std::vector<int> removed;
    m_Remapper.RemoveFile(index, removed);
    return true;
}

void PersistentManager::GetLoadedInstanceIDsOfFile(const std::string& path, std::set<int>& result)
{
    AutoLock lock(m_Mutex);
    const int index = PathToFileIndex(path, false);
    if (index != -1)
        m_Remapper.GetLoadedInstanceIDsOfFile(index, result);
}

// Appends to two parallel vectors without clearing them, so a local ID and its class stand at the
// same offset if both vectors started equally long.
void PersistentManager::GetObjectsInFile(const std::string& path, std::vector<int64_t>& localIDs,
                                         std::vector<ClassIDType>& classIDs)
{
    AutoLock lock(m_Mutex);
    const int index = PathToFileIndex(path, true);
    StreamRecord& record = GetStream(index);
    if (!record.file)
        return;
    dynamic_array<int64_t> all(kMemTempAlloc);
    record.file->GetAllLocalIDs(all);
    for (int64_t localID : all)
    {
        const ClassIDType classID = record.file->GetObjectClassID(localID);
        const Object::RTTI* rtti = Object::GetClassRTTI(classID);
        // The filter matches what IsObjectAvailable accepts: a registered, concrete class and an
        // object that was not destroyed.
        if (!rtti || rtti->isAbstract || IsDestroyed(record, localID))
            continue;
        localIDs.push_back(localID);
        classIDs.push_back(classID);
    }
}

void PersistentManager::ReserveLowFileInstanceIDs()
{
    AutoLock lock(m_Mutex);
    m_Remapper.RaiseIDCounter(10000);
    ReserveLowInstanceIDs();
}

// ---- loading ----

Object* PersistentManager::ProduceObject(SerializedFile& file, int64_t localID, int instanceID)
{
    // These are filled from the file's object record; the class and memory label found there
    // decide what is created. The fields are read separately, by ReadIntoPending.
    ClassIDType classID = -1;
    int32_t scriptFileIndex = -1;
    int64_t scriptLocalID = 0;
    MemLabelIdentifier label = kMemBaseObject;
    if (!file.GetObjectInfo(localID, classID, scriptFileIndex, scriptLocalID, label))
        return nullptr;
    // Entering the object in the object table is left to TakeLoadedPendingObject and
    // AwakePendingObjects, once it has been read.
    Object* object = Object::Produce(classID, instanceID, label, kCreateObjectFromNonMainThread);
    if (!object)
    {
        ErrorString(FormatString("Could not produce class with ID %d.\nThis could be caused by a class being stripped "
                                 "from the build even though it is needed. Try disabling 'Strip Engine Code' in "
                                 "Player Settings.",
                                 classID)
                        .c_str());
        return nullptr;
    }
    return object;
}

// Finds or creates the pending entry, so one ID never gets two pending objects. Pass
// markForReading when the caller reads the object right away; an entry left unmarked is picked up
// by LoadPendingUnreadObjects.
PersistentManager::PendingEntry* PersistentManager::ProduceObjectForLoad(SerializedFile& file, int64_t localID,
                                                                         int instanceID, bool markForReading)
{
    AutoLock lock(m_IntegrationMutex);
    auto it = m_Pending->find(instanceID);
    if (it == m_Pending->end())
    {
        Object* object = ProduceObject(file, localID, instanceID);
        if (!object)
            return nullptr;
        PendingEntry entry;
        entry.instanceID = instanceID;
        entry.object = object;
        entry.readRequested = markForReading;
        it = m_Pending->insert(std::make_pair(instanceID, entry)).first;
    }
    else if (markForReading)
    {
        // The mark is only ever raised here: a later request without it does not undo an earlier
        // one.
        it->second.readRequested = true;
    }
    // Points into the hash table, where the next insertion may move the entries, so callers must
    // take what they need before reading.
    return &it->second;
}

// Reads one object and records the outcome in its pending entry. The entry argument is the
// caller's copy, so it remains valid while the read adds entries to the table. The caller holds
// m_Mutex.
void PersistentManager::ReadIntoPending(SerializedFile& file, int fileIndex, int64_t localID, PendingEntry& entry,
                                        bool persistent)
{
    Object* object = entry.object;
    const int previousLoading = m_LoadingFileIndex;
    // LocalFileIDToInstanceID resolves the references met during the read against this index. The
    // earlier value is put back afterwards because LoadFileCompletely sets it around its whole
    // loop.
    m_LoadingFileIndex = fileIndex;
    // Plain references stay instance IDs until dereferenced; direct references produce
    // their targets through the pending lookup (kResolvePendingReferences).
    const TypeTree* tree = nullptr;
    bool throughTree = false;
    const int previousReading = m_ReadingInstanceID;
    const bool previousPersistent = m_ReadingPersistent;
    // Lets ReadAgainAfterLoad, called from inside the read, know which object is asking and how it
    // was read.
    m_ReadingInstanceID = entry.instanceID;
    m_ReadingPersistent = persistent;
    file.ReadObject(localID, kCreateObjectFromNonMainThread, persistent, &tree, &throughTree, *object);
    m_ReadingInstanceID = previousReading;
    m_ReadingPersistent = previousPersistent;
    m_LoadingFileIndex = previousLoading;
    // Record the read (a failed read still counts as read).
    AutoLock lock(m_IntegrationMutex);
    // Done before readDone is set and under the same lock, so a thread that sees readDone gets an
    // object that has been through this step.
    object->AwakeAfterLoadThreaded();
    // Looked up afresh because the read may have moved the entries. If the entry has gone, there
    // is nothing to record.
    auto it = m_Pending->find(entry.instanceID);
    if (it != m_Pending->end())
    {
        it->second.readerResult = tree;
        it->second.readerFlag = throughTree;
        it->second.readDone = true;
    }
}

// Leaves the object in the pending table, read but not awakened; ReadObject integrates it, while
// LoadPendingUnreadObjects uses this call to read reference targets.
Object* PersistentManager::LoadObject(int instanceID)
{
    AutoLock lock(m_Mutex);
    {
        AutoLock integration(m_IntegrationMutex);
        auto it = m_Pending->find(instanceID);
        // Marked means read already or being read further up the stack, so returning it as it is
        // ends cycles of references. An unmarked entry still has to be read below.
        if (it != m_Pending->end() && it->second.readRequested)
            return it->second.object;
    }
    SerializedObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetStreamIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (!file)
        return nullptr;
    PendingEntry* entry = ProduceObjectForLoad(*file, identifier.localIdentifierInFile, instanceID, true);
    if (!entry)
        return nullptr;
    Object* object = entry->object;
    // The entry may move while the read adds entries: read through a copy.
    PendingEntry copy = *entry;
    ReadIntoPending(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, copy, true);
    return object;
}

// Loads one object for immediate use: it takes a finished pending object if there is one,
// otherwise reads it and integrates everything it pulled in.
Object* PersistentManager::ReadObject(int instanceID)
{
    // Locked by hand because TakeLoadedPendingObject unlocks it on both of its paths.
    m_IntegrationMutex.Lock();
    if (Object* object = TakeLoadedPendingObject(instanceID))
        return object;
    // The integration mutex is free again by now. Elsewhere it is taken inside m_Mutex, so holding
    // it while waiting here could deadlock.
    AutoLock lock(m_Mutex);
    // Loads hold m_Mutex throughout, so an index other than -1 here means this same thread is in
    // the middle of a read.
    if (m_LoadingFileIndex != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of C# classes may not load objects either eg. EditorGUIUtility.TextContent "
                    "should be moved to OnEnable. See stacktrace.)");
        return nullptr;
    }
    Object* object = LoadObject(instanceID);
    // Reads and awakens the object together with the targets its references produced, so the
    // caller receives a usable object.
    if (object)
        IntegratePendingObjects();
    return object;
}

// Looks in three places in turn: the object table, the pending table, and the file, from which it
// creates an unread object. It does not read, so it can be called during another object's read.
Object* PersistentManager::GetOrProducePendingObject(int instanceID)
{
    // Checked before m_Mutex is taken, so an object that is already loaded does not wait for a
    // running load.
    if (Object* object = Object::IDToPointerThreadSafe(instanceID, true))
        return object;
    AutoLock lock(m_Mutex);
    {
        AutoLock integration(m_IntegrationMutex);
        auto it = m_Pending->find(instanceID);
        if (it != m_Pending->end())
            return it->second.object;
    }
    SerializedObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetStreamIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (!file)
        return nullptr;
    // False leaves the entry unmarked, which is how LoadPendingUnreadObjects recognises it as
    // still to be read.
    PendingEntry* entry = ProduceObjectForLoad(*file, identifier.localIdentifierInFile, instanceID, false);
    return entry ? entry->object : nullptr;
}

// Overwrites IDs with 0 instead of removing them, so positions still match the caller's other
// arrays: {5, 8, 9} with 8 pending becomes {5, 0, 9}.
void PersistentManager::DropPendingOrLoadedIDs(std::vector<int>& ids)
{
    {
        AutoLock integration(m_IntegrationMutex);
        for (int& id : ids)
            if (id != 0 && m_Pending->count(id))
                id = 0;
    }
    ObjectTableLock lock;
    Object::ClearLoadedIDs(ids.data(), ids.size());
}

// Reads a batch into the pending table without awakening it; the caller integrates the objects
// afterwards. IDs that are unknown, unavailable, pending or loaded are skipped without an error.
void PersistentManager::LoadObjects(const int* instanceIDs, int count, LoadProgress* progress)
{
    AutoLock lock(m_Mutex);
    std::vector<int> ids(instanceIDs, instanceIDs + count);
    DropPendingOrLoadedIDs(ids);
    for (int id : ids)
    {
        // Counted before the checks, so skipped IDs also move the progress forward.
        if (progress)
            progress->Advance();
        if (id == 0)
            continue;
        SerializedObjectIdentifier identifier;
        if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(id, identifier))
            continue;
        SerializedFile* file = GetStreamIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
        if (!file)
            continue;
        PendingEntry* entry = ProduceObjectForLoad(*file, identifier.localIdentifierInFile, id, true);
        if (!entry)
            continue;
        Object* object = entry->object;
        PendingEntry copy = *entry;
        ReadIntoPending(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, copy, true);
        if (progress)
            progress->Report(object);
    }
    // Reads the targets that references produced along the way; these are not counted in the
    // progress.
    LoadPendingUnreadObjects();
}

// Returns true on failure, which here means the stream could not be opened. A count of -1 loads
// the file's objects; otherwise localIDs must hold count entries. The objects end up pending, not
// awakened.
bool PersistentManager::LoadFileCompletely(const std::string& path, const int64_t* localIDs, int* outInstanceIDs,
                                           int count, int flags, LoadProgress* progress)
{
    AutoLock lock(m_Mutex);
    const int index = PathToFileIndex(path, true);
    StreamRecord& record = GetStream(index);
    SerializedFile* file = record.file;
    if (!file)
        return true;

    std::vector<int64_t> ids;
    // Destroyed objects and those of unregistered classes are left out here. A list from the
    // caller is taken as it stands and checked in the loop below.
    if (count == -1)
    {
        dynamic_array<int64_t> all(kMemTempAlloc);
        file->GetAllLocalIDs(all);
        for (int64_t localID : all)
            if (Object::GetClassRTTI(file->GetObjectClassID(localID)) && !IsDestroyed(record, localID))
                ids.push_back(localID);
        // The total is only known now. With an explicit list it is left as the caller set it.
        if (progress)
            progress->totalCount += float(ids.size());
    }
    else
    {
        ids.assign(localIDs, localIDs + count);
    }

    // Refused when first + 2 × highest would not fit in an instance ID: the IDs then come
    // from the maps like those of any other file.
    if (flags & kLoadFlagFreshFile)
        m_Remapper.ReserveBlock(index, file->GetHighestLocalID());
    // Runs parallel to ids: slot i holds the instance ID of local ID i, or 0 once
    // DropPendingOrLoadedIDs finds that it needs no load.
    std::vector<int> instanceIDs(ids.size());
    for (size_t i = 0; i < ids.size(); i++)
        instanceIDs[i] = m_Remapper.SerializedObjectIdentifierToInstanceID(SerializedObjectIdentifier(index, ids[i]));
    // Even with a block: a local ID outside it (a negative one) takes the ID the maps keep
    // for it, which an earlier load of the same file may still hold.
    DropPendingOrLoadedIDs(instanceIDs);

    const int previousLoading = m_LoadingFileIndex;
    m_LoadingFileIndex = index;
    // The abort flag is tested between objects, so an object is never left half read; those
    // already read stay pending.
    for (size_t i = 0; i < ids.size() && !m_Abort; i++)
    {
        if (progress)
            progress->Advance();
        const int id = instanceIDs[i];
        if (id == 0 || !file->HasObject(ids[i]))
            continue;
        PendingEntry* entry = ProduceObjectForLoad(*file, ids[i], id, true);
        if (!entry)
            continue;
        Object* object = entry->object;
        PendingEntry copy = *entry;
        // Objects of a fresh file are read as not persistent, those of any other file as
        // persistent.
        ReadIntoPending(*file, index, ids[i], copy, (flags & kLoadFlagFreshFile) == 0);
        if (progress)
            progress->Report(object);
    }
    m_LoadingFileIndex = previousLoading;
    // Slots of objects that were already pending or loaded come back as 0. With a count of -1 the
    // buffer must have room for the number of IDs collected above.
    if (outInstanceIDs)
        std::copy(instanceIDs.begin(), instanceIDs.end(), outInstanceIDs);
    LoadPendingUnreadObjects();
    // Cleared only after the remaining targets are read, since their references into this file
    // still take IDs from the block.
    if (flags & kLoadFlagFreshFile)
        m_Remapper.ClearReservedBlock();
    return false;
}

// Reads the stored state into the existing object, so pointers to it stay valid. It bypasses the
// pending table and therefore does by hand what ReadIntoPending does around a read.
bool PersistentManager::ReloadFromDisk(Object& object)
{
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(object.GetInstanceID(), identifier))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", &object);
        return false;
    }
    SerializedFile* file = GetStreamIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (!file)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", &object);
        return false;
    }
    const int previousLoading = m_LoadingFileIndex;
    m_LoadingFileIndex = identifier.serializedFileIndex;
    file->ReadObject(identifier.localIdentifierInFile, kCreateObjectFromNonMainThread, true, nullptr, nullptr, object);
    object.AwakeAfterLoadThreaded();
    m_LoadingFileIndex = previousLoading;
    // The loading index is restored first; otherwise a ReadObject call made while awakening would
    // be refused as recursive.
    object.AwakeAfterLoad(kAwakeFromDisk);
    // Finishes the targets that the object's references produced during the read.
    IntegratePendingObjects();
    return true;
}

bool PersistentManager::LoadFileCompletelyAndAwake(const std::string& path)
{
    // LoadFileCompletely locks m_Mutex again on the same thread, so the mutex has to be recursive.
    AutoLock lock(m_Mutex);
    const bool failed = LoadFileCompletely(path, nullptr, nullptr, -1, 0, nullptr);
    AwakePendingObjects();
    return failed;
}

// ---- pending objects ----

bool PersistentManager::GetPendingEntry(int instanceID, PendingEntry& entry)
{
    AutoLock lock(m_IntegrationMutex);
    auto it = m_Pending->find(instanceID);
    if (it == m_Pending->end())
        return false;
    // Copied under the lock, so the caller holds no pointer into a table that may change.
    entry = it->second;
    return true;
}

Object* PersistentManager::GetPendingObject(int instanceID)
{
    AutoLock lock(m_IntegrationMutex);
    auto it = m_Pending->find(instanceID);
    return it == m_Pending->end() ? nullptr : it->second.object;
}

// Gives only objects whose read has finished, whereas GetPendingObject also returns those that are
// still unread.
Object* PersistentManager::GetReadPendingObject(int instanceID)
{
    AutoLock lock(m_IntegrationMutex);
    auto it = m_Pending->find(instanceID);
    return it != m_Pending->end() && it->second.readDone ? it->second.object : nullptr;
}

size_t PersistentManager::GetPendingCount()
{
    AutoLock lock(m_IntegrationMutex);
    return m_Pending->size();
}

// Must be entered with m_IntegrationMutex held and returns with it released, whether or not an
// object was taken.
Object* PersistentManager::TakeLoadedPendingObject(int instanceID)
{
    auto it = m_Pending->find(instanceID);
    if (it == m_Pending->end() || !it->second.readDone)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = it->second.object;
    // Leaving the pending table and entering the object table happen under one hold of the
    // integration mutex, so a thread holding that mutex does not find the object in neither.
    m_Pending->erase(it);
    {
        ObjectTableLock lock;
        Object::StampClassIDAndRegisterInstanceIDNoLock(object);
    }
    // Released before awakening, which can run arbitrary object code that asks for further
    // objects.
    m_IntegrationMutex.Unlock();
    object->AwakeAfterLoad(kAwakeFromDisk);
    return object;
}

void PersistentManager::CopyPendingInstanceIDs(std::vector<int>& ids)
{
    AutoLock lock(m_IntegrationMutex);
    for (const auto& entry : *m_Pending)
        ids.push_back(entry.first);
}

// After this the objects are held by the queue alone, neither pending nor registered, so the
// caller must go on to register and awaken them as AwakePendingObjects does.
void PersistentManager::MovePendingObjectsToQueue(AwakeAfterLoadQueue& queue)
{
    AutoLock lock(m_IntegrationMutex);
    queue.Reserve(m_Pending->size());
    for (const auto& entry : *m_Pending)
        if (entry.second.object)
            queue.Add(*entry.second.object);
    m_Pending->clear();
}

// Moves just the listed entries. An unknown ID is skipped, and so is a repeated one, because its
// entry was erased the first time.
void PersistentManager::MovePendingObjectsToQueueByID(const int* ids, int count, AwakeAfterLoadQueue& queue)
{
    AutoLock lock(m_IntegrationMutex);
    for (int i = 0; i < count; i++)
    {
        auto it = m_Pending->find(ids[i]);
        if (it == m_Pending->end())
            continue;
        if (it->second.object)
            queue.Add(*it->second.object);
        m_Pending->erase(it);
    }
}

// Repeats because reading produces new unread entries. If A, just read, refers to B and B to C,
// the first round reads B, the second reads C and the third finds nothing left.
void PersistentManager::LoadPendingUnreadObjects()
{
    for (;;)
    {
        // IDs are gathered first because LoadObject inserts into the table, which would break an
        // iteration over it.
        std::vector<int> unread;
        unread.reserve(100);
        {
            AutoLock lock(m_IntegrationMutex);
            for (const auto& entry : *m_Pending)
                if (!entry.second.readRequested)
                    unread.push_back(entry.first);
        }
        // Second reads wait until nothing is unread, so that their references have the best chance
        // to resolve. They may produce new targets, hence another round.
        if (unread.empty() && !ReadWaitingObjectsAgain())
            return;
        for (int id : unread)
            LoadObject(id);
    }
}

// Called from within an object's read when it needs to be read once more after the rest of the
// load. One request per object is kept.
void PersistentManager::ReadAgainAfterLoad()
{
    AutoLock lock(m_Mutex);
    // Ignored when no read is in progress, and during the second pass, which would otherwise never
    // end.
    if (m_ReadingInstanceID == 0 || m_ReadingAgain)
        return;
    for (const ReadAgainRequest& request : m_ReadAgain)
        if (request.instanceID == m_ReadingInstanceID)
            return;
    m_ReadAgain.push_back({m_ReadingInstanceID, m_ReadingPersistent});
}

// Returns true if requests were waiting, even if all of them turned out to be skipped, so the
// caller checks again for unread entries.
bool PersistentManager::ReadWaitingObjectsAgain()
{
    AutoLock lock(m_Mutex);
    if (m_ReadAgain.empty())
        return false;
    std::vector<ReadAgainRequest> waiting;
    // The member list is empty from here on, so requests made by later loads start a new batch.
    waiting.swap(m_ReadAgain);
    // A second read that still cannot resolve a reference keeps what it read: no third.
    m_ReadingAgain = true;
    for (const ReadAgainRequest& request : waiting)
    {
        PendingEntry entry;
        SerializedObjectIdentifier identifier;
        // An object may have left the pending table since its request; it is then in use and is
        // not read over again.
        if (!GetPendingEntry(request.instanceID, entry) || !entry.readDone || !entry.object ||
            !m_Remapper.InstanceIDToSerializedObjectIdentifier(request.instanceID, identifier))
            continue;
        SerializedFile* file = GetStreamIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
        if (file)
            ReadIntoPending(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, entry,
                            request.persistent);
    }
    m_ReadingAgain = false;
    return true;
}

// Empties the pending table in one batch. Callers run LoadPendingUnreadObjects first, as this step
// does not check whether an entry was read.
void PersistentManager::AwakePendingObjects()
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    MovePendingObjectsToQueue(queue);
    // The whole batch is registered before the first object is awakened, so objects that refer to
    // each other can be found whatever their order.
    queue.RegisterObjectsInTable();
    queue.AwakeAll();
}

void PersistentManager::IntegratePendingObjects()
{
    AutoLock lock(m_Mutex);
    // Awakening may load further objects and leave new entries, so reading and awakening alternate
    // until the table is empty.
    while (GetPendingCount() != 0)
    {
        LoadPendingUnreadObjects();
        AwakePendingObjects();
    }
}
