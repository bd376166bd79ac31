#pragma once
// The one owner of every opened serialized file and the bridge between objects on disk
// and objects in memory. Files are known by a file index (how a path becomes one is the
// subclass's business), objects by (file index, local ID); every such pair gets a
// positive instance ID, so references can name objects that are not loaded yet. Objects
// are produced, read, kept pending and finally registered and awoken in the class order
// of the awake queue.
//
// Lock order: manager mutex, then integration mutex, then external-stream mutex, then
// the object table.
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Serialize/InstanceIDRemapper.h"

class Object;
class SerializedFile;
struct ResourceImageInfo;
class AwakeAfterLoadQueue;
class TypeTree;
struct LocalSerializedObjectIdentifier;

struct LoadProgress
{
    typedef void (*Callback)(Object* object, void* userData);
    float* progress = nullptr;
    float scale = 1.0f;
    float totalCount = 0;
    float doneCount = 0;
    std::vector<std::pair<Callback, void*>> callbacks;

    void Advance();
    void Report(Object* object);
};

class PersistentManager
{
public:
    enum LoadFlags
    {
        kLoadFlagFreshFile = 1, ///< the file's objects take one contiguous ID block
    };

    struct StreamRecord
    {
        SerializedFile* file = nullptr;
        dynamic_array<int64_t>* destroyed = nullptr; ///< never loaded again
        int loadResult = 0;
        bool external = false;
        bool refusalReported = false; ///< the failed open's reason was logged
    };

    PersistentManager(int options, int cacheCount);
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    virtual int PathToFileIndex(const std::string& path, bool create) = 0;
    virtual std::string FileIndexToPath(int index) const = 0;

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }

    // ---- files ----
    SerializedFile* GetSerializedFile(const std::string& path);
    bool IsStreamOpen(const std::string& path);
    bool LoadExternalStream(const std::string& pathName, const std::string& filePath, uint32_t options,
                            uint32_t offset = 0, int64_t size = -1);
    bool IsExternalStreamLoaded(const std::string& pathName);
    void UnloadStream(const std::string& path, bool freeDestroyedList);
    /// Closes every file that is not external, not a built-in resource file and has no
    /// destroyed objects; prints the count.
    int UnloadUnusedStreams();
    void SetPathRemap(const std::string& source, const std::string& replacement);
    std::string RemapPath(const std::string& path) const;
    std::string GetLoadError(const std::string& path);
    /// The open result behind GetLoadError: 0, 1 (version too new) or -1 (invalid).
    int GetLoadResult(const std::string& path);

    // ---- identity ----
    int PathAndLocalIDToInstanceID(const std::string& path, int64_t localID);
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier);
    ClassIDType GetSerializedClassID(int instanceID);
    ClassIDType GetSerializedClassIDAtPath(const std::string& path, int64_t localID);
    bool IsObjectAvailable(int instanceID);
    int LocalFileIDToInstanceID(const LocalSerializedObjectIdentifier& identifier);
    void InstanceIDToLocalFileID(int instanceID, LocalSerializedObjectIdentifier& result);
    void MakeObjectUnpersistent(int instanceID, int mode);
    bool ForgetFileInstanceIDs(const std::string& path);
    void GetLoadedInstanceIDsOfFile(const std::string& path, std::set<int>& result);
    void GetObjectsInFile(const std::string& path, std::vector<int64_t>& localIDs, std::vector<ClassIDType>& classIDs);
    /// File-object IDs continue at 10000 or above, run-time IDs at -10000 or below.
    void ReserveLowFileInstanceIDs();

    // ---- loading ----
    /// The on-demand load behind every reference dereference; integrates on this thread.
    Object* ReadObject(int instanceID);
    /// Read, not integrated.
    Object* LoadObject(int instanceID);
    void LoadObjects(const int* instanceIDs, int count, LoadProgress* progress);
    /// True when the file does not open.
    bool LoadFileCompletely(const std::string& path, const int64_t* localIDs, int* outInstanceIDs, int count,
                            int flags, LoadProgress* progress);
    bool LoadFileCompletelyAndAwake(const std::string& path);
    /// Reads the object's stored state again into it and awakes it; false (logged) when it
    /// is not stored on disk or its file no longer holds it.
    bool ReloadFromDisk(Object& object);

    // ---- pending objects ----
    struct PendingEntry
    {
        int instanceID = 0;
        const TypeTree* readerResult = nullptr; ///< the stored tree the read handed back
        Object* object = nullptr;
        bool readerFlag = false; ///< the read went through the stored tree
        bool readDone = false;
        bool readRequested = false;
    };
    /// A copy of the entry; false when the ID has none.
    bool GetPendingEntry(int instanceID, PendingEntry& entry);
    Object* GetPendingObject(int instanceID);
    Object* GetReadPendingObject(int instanceID);
    /// The object in memory, else the pending one, else one produced now and read later.
    Object* GetOrProducePendingObject(int instanceID);
    /// Entered with the integration mutex held; releases it before awaking.
    Object* TakeLoadedPendingObject(int instanceID);
    void CopyPendingInstanceIDs(std::vector<int>& ids);
    void MovePendingObjectsToQueue(AwakeAfterLoadQueue& queue);
    void MovePendingObjectsToQueueByID(const int* ids, int count, AwakeAfterLoadQueue& queue);
    void IntegratePendingObjects();
    /// Reads every pending object not read yet, then once more each object whose read asked
    /// for it (ReadAgainAfterLoad), before anything is awoken.
    void LoadPendingUnreadObjects();
    /// For a read that met a reference it could not resolve yet (a script component whose
    /// own read has not made its instance): the object being read is read once more when
    /// the load's other objects have been read. Nothing outside a read, or in a second read.
    void ReadAgainAfterLoad();
    void AwakePendingObjects();
    size_t GetPendingCount();

    InstanceIDRemapper& GetRemapper() { return m_Remapper; }
    int GetOpenStreamCount();

protected:
    /// Adds the stream record and the two file-ID tables of a new index.
    void GrowStreamTables();

private:
    struct PendingTable;

    StreamRecord& GetStream(int fileIndex);
    SerializedFile* GetStreamIfObjectAvailable(int fileIndex, int64_t localID);
    void RegisterExternals(int fileIndex, SerializedFile& file);
    /// The opened file, or null after logging why it was refused (once per record).
    SerializedFile* OpenSerializedFile(StreamRecord& record, const std::string& filePath,
                                       const ResourceImageInfo& companions, uint32_t options, uint32_t offset,
                                       int64_t size);
    void CloseStream(int fileIndex, bool freeDestroyedList);
    PendingEntry* ProduceObjectForLoad(SerializedFile& file, int64_t localID, int instanceID, bool markForReading);
    Object* ProduceObject(SerializedFile& file, int64_t localID, int instanceID);
    void ReadIntoPending(SerializedFile& file, int fileIndex, int64_t localID, PendingEntry& entry, bool persistent);
    /// The second reads ReadAgainAfterLoad asked for; false when none was asked.
    bool ReadWaitingObjectsAgain();
    void DropPendingOrLoadedIDs(std::vector<int>& ids);
    bool IsDestroyed(const StreamRecord& record, int64_t localID) const;

    // A deque: opening a file registers its externals, which may add records while a
    // caller still holds the record of the file being opened.
    std::deque<StreamRecord> m_Streams;
    std::vector<std::vector<std::pair<int, int>>> m_FileIDOfIndex; ///< sorted: global index → local file ID
    std::vector<std::vector<std::pair<int, int>>> m_IndexOfFileID; ///< sorted: local file ID → global index
    InstanceIDRemapper m_Remapper;
    std::vector<std::pair<std::string, std::string>> m_PathRemaps; ///< sorted, case-insensitive
    int m_LoadingFileIndex = -1;
    int m_WritingFileIndex = -1;
    std::set<std::string> m_LoadedExternalStreams;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_ExternalStreamMutex;
    bool m_ProduceOnReference = false;
    PendingTable* m_Pending; ///< instance ID → entry: a dense hash map, empty key -1, deleted key -2
    bool m_Abort = false;
    struct ReadAgainRequest
    {
        int instanceID;
        bool persistent;
    };
    std::vector<ReadAgainRequest> m_ReadAgain; ///< under m_Mutex
    int m_ReadingInstanceID = 0;               ///< the object ReadIntoPending reads, else 0
    bool m_ReadingPersistent = false;
    bool m_ReadingAgain = false;
    int m_Options;
    int m_CacheCount;
};

PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();
/// Destroys the manager (and, when there is one, the read thread).
void DeletePersistentManager();
