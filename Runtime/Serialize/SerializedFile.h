#pragma once
// One opened serialized file: its type entries with their stored type trees, the object
// table, the script references and the external-file list; it reads single objects on
// request, choosing the plain, the byte-swapping or the type-tree-driven reader.
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <deque>
#include <map>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

class SerializedFile
{
public:
    struct ObjectInfo
    {
        int64_t localID;
        uint32_t byteStart; ///< absolute within the file: stored start plus data offset
        uint32_t byteSize;
        int32_t typeID;
        int16_t classID;
        int16_t scriptTypeIndex; ///< -1 none
        uint8_t stripped;
    };
    struct Type
    {
        Hash128 scriptID;
        Hash128 typeHash;
        TypeTree* tree = nullptr; ///< owned, may be null
        int layoutState = -1;     ///< -1 not compared, 0 equal to the class's, 1 differs
    };
    struct ScriptType
    {
        int32_t localFileIndex;
        int64_t localID;
    };
    struct ExternalReference
    {
        EngineString pathName;
        int32_t type = 0;
        uint32_t guid[4] = {0, 0, 0, 0};
    };
    typedef std::map<int32_t, Type, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Type>, kMemSerialization, 16>>
        TypeMap;

    /// Allocates under the label Serialization with a reference count of 1.
    static SerializedFile* Create();
    void Retain();
    /// Destroys the file at the last release.
    void Release();

    /// Opens the file at path through a block cache; see InitializeReadFromSource. The file
    /// takes ownership of the resource-image companions, whatever the result.
    int InitializeRead(const char* path, const ResourceImageInfo& resourceImage, size_t cacheBlockSize,
                       uint32_t options, uint32_t basePosition = 0, int64_t length = -1);
    /// The same over a block source the file takes ownership of (memory, tests, tools).
    /// length -1: the source's length. Returns kSerializedFileOK, ...Invalid or ...VersionTooNew.
    int InitializeReadFromSource(CacheReaderBase* source, const char* pathName, const ResourceImageInfo& resourceImage,
                                 uint32_t options, uint32_t basePosition = 0, int64_t length = -1);

    bool HasObject(int64_t localID) const { return FindObject(localID) != nullptr; }
    /// -1 when the table does not find the local ID.
    ClassIDType GetObjectClassID(int64_t localID) const;
    /// scriptFileIndex/scriptLocalID are -1/0 without a script type.
    bool GetObjectInfo(int64_t localID, ClassIDType& classID, int32_t& scriptFileIndex, int64_t& scriptLocalID,
                       MemLabelIdentifier& label) const;
    /// The producible objects that a lookup by local ID finds, each once, in table order.
    void GetAllLocalIDs(dynamic_array<int64_t>& localIDs) const;
    int64_t GetHighestLocalID() const;
    void AddExternalReference(const ExternalReference& reference) { m_Externals.push_back(reference); }

    /// Reads the object's stored state into it (see the reader choice above). outTree gets the
    /// stored tree of its type (may be null), outReadThroughTypeTree whether the tree-driven
    /// reader was used.
    void ReadObject(int64_t localID, int creationMode, bool persistent, const TypeTree** outTree,
                    bool* outReadThroughTypeTree, Object& object);
    void ReportSizeMismatch(ClassIDType classID, uint32_t storedSize, size_t bytesRead, Object& object);

    // What the file holds, for the persistent manager and the tools.
    const SerializedFileHeader& GetHeader() const { return m_Header; }
    const char* GetPathName() const { return m_PathName.c_str(); }
    const EngineString& GetEngineVersion() const { return m_EngineVersion; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    bool IsBigEndian() const { return m_BigEndian != 0; }
    bool HasTypeTrees() const { return m_HasTypeTrees != 0; }
    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetBasePosition() const { return m_BasePosition; }
    const dynamic_array<ObjectInfo>& GetObjects() const { return m_Objects; }
    const TypeMap& GetTypes() const { return m_Types; }
    const dynamic_array<ScriptType>& GetScriptTypes() const { return m_ScriptTypes; }
    const std::deque<ExternalReference, stl_allocator<ExternalReference, kMemSerialization, 16>>& GetExternals() const
    {
        return m_Externals;
    }
    CacheReaderBase* GetSource() const { return m_Source; }
    /// Why opening failed, in a few words ("truncated: header says N bytes, file has M").
    const EngineString& GetRefusalReason() const { return m_RefusalReason; }
    /// Whether the failure already logged a message that names the file and the reason.
    bool WasRefusalReported() const { return m_RefusalReported; }
    const ResourceImageInfo& GetResourceImageInfo() const { return m_ResourceImage; }

private:
    template <typename T>
    friend void OrvexDelete(T* p, MemLabelIdentifier label);
    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    int ReadHeader();
    int Refuse(int result, const EngineString& reason);
    bool ReadMetadata(const uint8_t* begin, const uint8_t* end, uint32_t endLimit);
    bool ExtractScriptTypes();
    void PatchClassIDs();
    const ObjectInfo* FindObject(int64_t localID) const;
    Type& FindOrCreateType(int32_t typeID) { return m_Types[typeID]; }

    dynamic_array<ObjectInfo> m_Objects;
    TypeMap m_Types;
    dynamic_array<ScriptType> m_ScriptTypes;
    std::deque<ExternalReference, stl_allocator<ExternalReference, kMemSerialization, 16>> m_Externals;
    CacheReaderBase* m_Source = nullptr;
    ResourceImageInfo m_ResourceImage; ///< owned
    SerializedFileHeader m_Header;
    EngineString m_PathName;
    EngineString m_EngineVersion;
    EngineString m_RefusalReason;
    bool m_RefusalReported = false;
    uint32_t m_BasePosition = 0;
    uint32_t m_StreamLength = 0;
    uint8_t m_BigEndian = 0;
    uint8_t m_HasTypeTrees = 0;
    bool m_ObjectsAreDense = false; ///< the table's IDs run up by one from its first
    uint32_t m_Options = 0;
    int32_t m_TargetPlatform = -2;
    MemLabelIdentifier m_ObjectLabel = kMemBaseObject;
    std::atomic<int32_t> m_RefCount{1};
};
