#pragma once
// Writes serialized files (format versions 2 to 15, either byte order, with or without
// type trees, script types and external references) from engine objects or from any
// transferable struct. The engine only reads this format; the writer serves the tests,
// the fuzz seeds, the benchmarks and the sample game data.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

class Object;

struct SerializedFileWriterOptions
{
    uint32_t version = 15;
    bool bigEndian = false;
    bool typeTrees = true;
    std::string engineVersion = "5.3.2f1";
    int32_t targetPlatform = 9;
};

class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(const SerializedFileWriterOptions& options = SerializedFileWriterOptions());

    const SerializedFileWriterOptions& GetOptions() const { return m_Options; }

    /// Declares a type entry (the tree is copied; null: none). A later call for the same
    /// type ID replaces it.
    void AddType(int32_t typeID, const TypeTree* tree, const Hash128& scriptID = Hash128(),
                 const Hash128& typeHash = Hash128());
    /// Adds an object's stored bytes as they are (already in the file's byte order).
    void AddObjectData(int64_t localID, int32_t typeID, int16_t classID, std::vector<uint8_t> bytes,
                       int16_t scriptTypeIndex = -1, uint8_t stripped = 0);
    /// Writes the object with its own transfer routine; its class's type entry is made from
    /// its generated tree on first use. References to objects mapped with MapInstanceID (or
    /// added before) are stored in file form.
    void AddObject(Object& object, int64_t localID, int16_t scriptTypeIndex = -1);
    /// The same for any struct with a Transfer member, stored under a root "Base" of typeName.
    template <class T>
    void AddStruct(T& data, int64_t localID, int32_t classID, const char* typeName)
    {
        TypeTree tree;
        TypeTreeGenerator generator(tree, kReadWriteFromSerializedFile, &data, sizeof(T));
        generator.BeginTransfer("Base", typeName, &data, 0);
        data.Transfer(generator);
        generator.EndTransfer();
        std::vector<uint8_t> bytes;
        BeginReferenceMapping();
        {
            dynamic_array<uint8_t> buffer;
            MemoryCacheWriter sink(buffer);
            StreamedBinaryWriter writer(kReadWriteFromSerializedFile);
            writer.GetCachedWriter().Attach(&sink);
            data.Transfer(writer);
            writer.GetCachedWriter().Finish();
            bytes.assign(buffer.begin(), buffer.end());
        }
        EndReferenceMapping();
        AddGenerated(tree, std::move(bytes), localID, classID, -1);
    }
    void AddScriptType(int32_t localFileIndex, int64_t localID);
    void AddExternal(const std::string& pathName, const uint32_t guid[4] = nullptr, int32_t type = 0);
    /// Objects referenced before they are added: their instance ID in file form.
    void MapInstanceID(int instanceID, int32_t fileIndex, int64_t localID);

    /// The whole file.
    std::vector<uint8_t> Build() const;
    bool WriteFile(const char* path) const;

private:
    struct TypeEntry
    {
        bool hasTree = false;
        TypeTree tree;
        Hash128 scriptID, typeHash;
    };
    struct ObjectEntry
    {
        int64_t localID;
        int32_t typeID;
        int16_t classID;
        int16_t scriptTypeIndex;
        uint8_t stripped;
        std::vector<uint8_t> bytes;
    };
    struct External
    {
        std::string pathName;
        uint32_t guid[4];
        int32_t type;
    };

    /// Routes the engine's reference conversion to this writer's instance-ID map.
    void BeginReferenceMapping();
    void EndReferenceMapping();
    void AddGenerated(const TypeTree& tree, std::vector<uint8_t> bytes, int64_t localID, int32_t classID,
                      int16_t scriptTypeIndex);
    /// The negative type ID of a script component's layout, shared by equal layouts.
    int32_t ScriptTypeID(const TypeTree& tree) const;
    std::vector<uint8_t> BuildMetadata(const std::vector<uint32_t>& starts) const;

    SerializedFileWriterOptions m_Options;
    std::map<int32_t, TypeEntry> m_Types;
    std::vector<ObjectEntry> m_Objects;
    std::vector<std::pair<int32_t, int64_t>> m_ScriptTypes;
    std::vector<External> m_Externals;
    std::map<int, std::pair<int32_t, int64_t>> m_InstanceIDs;
};

/// Turns little-endian object data into big-endian (or back) as the tree describes it:
/// every 2-, 4- and 8-byte scalar and array count is swapped; bytes, characters and the
/// four bytes of a packed colour are left alone. False when the data does not match the tree.
bool SwapObjectDataByTree(const TypeTree& tree, std::vector<uint8_t>& bytes, bool bytesAreLittleEndian);

/// The stored forms of a tree, as ReadTypeTree reads them back.
void AppendTypeTree(const TypeTree& tree, uint32_t formatVersion, bool bigEndian, std::vector<uint8_t>& out);
