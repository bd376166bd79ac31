/*
 * Collects objects, type entries, script types and externals in memory and lays them out as one
 * serialized file. Each generated object is streamed to bytes while the engine's reference hook
 * points at this writer's instance-ID map, then byte-swapped by walking its type tree if the file
 * is big-endian, and its type entry is made if missing. Build orders the objects by local ID,
 * assigns their offsets and places header, metadata and data as the format version demands. The
 * mapping state is file-level, so objects are written one at a time.
 */
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializedFileFormat.h"

namespace
{
/// Byte-order-aware appends to a byte vector; alignment counts from a given origin.
struct ByteSink
{
    std::vector<uint8_t>& out;
    bool bigEndian;
    size_t origin = 0;

    // The explicit T at a call sets the stored width. Swapping only for bigEndian takes the host
    // to be little-endian.
    template <class T>
    void Put(T value)
    {
        if (bigEndian)
            SwapEndianBytes(value);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), p, p + sizeof(T));
    }
    void PutString(const std::string& s)
    {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    void PutBytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }
    void Align()
    {
        while ((out.size() - origin) % 4)
            out.push_back(0);
    }
};

// Overwrites four existing bytes, so the file must already be sized. Header numbers use this order
// whatever the bigEndian option: 0x01020304 becomes 01 02 03 04.
void PutBigEndian32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}

// Writes a node, then its subtree depth-first. No depth or end mark is stored, so the child count
// must precede the children; hence one pass to count and another to write.
void PutNested(const TypeTreeIterator& it, uint32_t version, ByteSink& sink)
{
    const TypeTreeNode& node = it.GetNode();
    sink.PutString(it.TypeName());
    sink.PutString(it.Name());
    sink.Put<int32_t>(node.m_ByteSize);
    uint32_t children = 0;
    for (TypeTreeIterator c = it.FirstChild(); !c.IsNull(); c = c.NextSibling())
        children++;
    if (version == 3)
    {
        sink.Put<int32_t>(node.m_IsArray);
        sink.Put<int32_t>(node.m_Version);
    }
    else
    {
        if (version == 2)
            sink.Put<int32_t>(0);
        sink.Put<int32_t>(node.m_Index);
        sink.Put<int32_t>(node.m_IsArray);
        sink.Put<int32_t>(node.m_Version);
        sink.Put<uint32_t>(node.m_MetaFlag);
    }
    sink.Put<uint32_t>(children);
    for (TypeTreeIterator c = it.FirstChild(); !c.IsNull(); c = c.NextSibling())
        PutNested(c, version, sink);
}

SerializedFileWriter* s_MappingWriter = nullptr;
// The hook function has no parameter for a writer, so the active map is reached through this
// pointer; it is null outside a Begin/End pair.
std::map<int, std::pair<int32_t, int64_t>>* s_MappingTable = nullptr;

void MapForWriting(int instanceID, LocalSerializedObjectIdentifier& result)
{
    result = LocalSerializedObjectIdentifier();
    if (!s_MappingTable)
        return;
    auto it = s_MappingTable->find(instanceID);
    if (it != s_MappingTable->end())
    {
        result.localSerializedFileIndex = it->second.first;
        result.localIdentifierInFile = it->second.second;
    }
}

/// Walks object data as the tree lays it out, swapping scalars in place.
struct TreeSwapper
{
    std::vector<uint8_t>& bytes;
    bool littleEndian;
    // Cleared at the first mismatch and not set again, so pending recursive calls return at once;
    // bytes swapped up to then stay swapped.
    bool ok = true;

    int32_t CountAt(size_t at)
    {
        int32_t count;
        std::memcpy(&count, &bytes[at], 4);
        if (!littleEndian)
            SwapEndianBytes(count);
        return count;
    }
    void SwapAt(size_t at, size_t size)
    {
        std::reverse(bytes.begin() + at, bytes.begin() + at + size);
    }
    // Handles one node and moves position past it. An array is a count and that many elements, a
    // childless node is a scalar of m_ByteSize bytes, and other nodes are their children in
    // sequence.
    void Walk(const TypeTreeIterator& it, size_t& position, bool packedColour)
    {
        if (!ok)
            return;
        const TypeTreeNode& node = it.GetNode();
        if (node.m_IsArray)
        {
            if (position + 4 > bytes.size())
            {
                ok = false;
                return;
            }
            // The count is decoded before its bytes are reversed; read afterwards it would be in
            // the other byte order.
            const int32_t count = CountAt(position);
            SwapAt(position, 4);
            position += 4;
            // An array node's first child describes the count, already handled above, and the
            // second describes an element. A missing element is accepted only for a count of zero.
            TypeTreeIterator element = it.FirstChild();
            element = element.IsNull() ? element : element.NextSibling();
            if (count < 0 || (count > 0 && element.IsNull()))
            {
                ok = false;
                return;
            }
            for (int32_t i = 0; i < count && ok; i++)
                Walk(element, position, false);
        }
        else if (it.FirstChild().IsNull())
        {
            const size_t size = size_t(node.m_ByteSize);
            if (node.m_ByteSize < 0 || position + size > bytes.size())
            {
                ok = false;
                return;
            }
            // A packed colour has the size of an integer but holds four separate bytes, so
            // reversing it would exchange its channels.
            if ((size == 2 || size == 4 || size == 8) && !packedColour)
                SwapAt(position, size);
            position += size;
        }
        else
        {
            const bool colour = std::strcmp(it.TypeName(), "ColorRGBA") == 0;
            for (TypeTreeIterator c = it.FirstChild(); !c.IsNull() && ok; c = c.NextSibling())
                Walk(c, position, colour && std::strcmp(c.Name(), "rgba") == 0);
        }
        // Padding counts from the start of the object data: a field ending at 9 moves position to
        // 12.
        if (node.m_MetaFlag & kMetaFlagAlignBytes)
            position = (position + 3) & ~size_t(3);
    }
};
} // namespace

bool SwapObjectDataByTree(const TypeTree& tree, std::vector<uint8_t>& bytes, bool bytesAreLittleEndian)
{
    TreeSwapper swapper{bytes, bytesAreLittleEndian};
    size_t position = 0;
    swapper.Walk(tree.Root(), position, false);
    // The last alignment can move position past the end, which counts as a mismatch; bytes left
    // over after the tree do not.
    return swapper.ok && position <= bytes.size();
}

void AppendTypeTree(const TypeTree& tree, uint32_t formatVersion, bool bigEndian, std::vector<uint8_t>& out)
{
    ByteSink sink{out, bigEndian};
    if (UsesBlobTypeTree(int(formatVersion)))
    {
        // Blob form: both sizes, 24 bytes per node, then the string buffer the two string offsets
        // point into. Nesting is carried by m_Level, so no child counts are stored.
        sink.Put<uint32_t>(uint32_t(tree.GetNodeCount()));
        sink.Put<uint32_t>(uint32_t(tree.GetStringBuffer().size()));
        for (const TypeTreeNode& n : tree.GetNodes())
        {
            sink.Put<int16_t>(n.m_Version);
            out.push_back(n.m_Level);
            out.push_back(n.m_IsArray);
            sink.Put<uint32_t>(n.m_TypeStrOffset);
            sink.Put<uint32_t>(n.m_NameStrOffset);
            sink.Put<int32_t>(n.m_ByteSize);
            sink.Put<int32_t>(n.m_Index);
            sink.Put<uint32_t>(n.m_MetaFlag);
        }
        sink.PutBytes(tree.GetStringBuffer().data(), tree.GetStringBuffer().size());
    }
    else
        PutNested(tree.Root(), formatVersion, sink);
}

SerializedFileWriter::SerializedFileWriter(const SerializedFileWriterOptions& options) : m_Options(options) {}

void SerializedFileWriter::AddType(int32_t typeID, const TypeTree* tree, const Hash128& scriptID, const Hash128& typeHash)
{
    TypeEntry& entry = m_Types[typeID];
    entry.hasTree = tree != nullptr;
    if (tree)
        entry.tree = *tree;
    entry.scriptID = scriptID;
    entry.typeHash = typeHash;
}

void SerializedFileWriter::AddObjectData(int64_t localID, int32_t typeID, int16_t classID, std::vector<uint8_t> bytes,
                                         int16_t scriptTypeIndex, uint8_t stripped)
{
    m_Objects.push_back(ObjectEntry{localID, typeID, classID, scriptTypeIndex, stripped, std::move(bytes)});
}

// A later mapping replaces an earlier one for the same ID, so AddObject overrides a forward
// mapping with file index 0 and the object's own local ID.
void SerializedFileWriter::MapInstanceID(int instanceID, int32_t fileIndex, int64_t localID)
{
    m_InstanceIDs[instanceID] = {fileIndex, localID};
}

// The hooks are swapped only while one object is written; whatever the process had
// installed (a live persistent manager) comes back afterwards.
static PersistentObjectHooks s_HooksBeforeMapping;

// Replaces the instance-ID conversion and keeps the other hooks. The saved hooks have a single
// slot, so calls must be paired and not nested: a second Begin would save MapForWriting as the
// state to restore.
void SerializedFileWriter::BeginReferenceMapping()
{
    s_HooksBeforeMapping = GetPersistentObjectHooks();
    PersistentObjectHooks hooks = s_HooksBeforeMapping;
    hooks.instanceIDToLocalFileID = &MapForWriting;
    s_MappingWriter = this;
    s_MappingTable = &m_InstanceIDs;
    SetPersistentObjectHooks(&hooks);
}

void SerializedFileWriter::EndReferenceMapping()
{
    SetPersistentObjectHooks(&s_HooksBeforeMapping);
    s_MappingWriter = nullptr;
    s_MappingTable = nullptr;
}

void SerializedFileWriter::AddObject(Object& object, int64_t localID, int16_t scriptTypeIndex)
{
    // Mapped before serializing, so that a reference from the object to itself resolves too.
    if (object.GetInstanceID() != 0)
        MapInstanceID(object.GetInstanceID(), 0, localID);
    TypeTree tree;
    BuildTypeTreeOfObject(object, tree, kReadWriteFromSerializedFile);
    std::vector<uint8_t> bytes;
    BeginReferenceMapping();
    {
        dynamic_array<uint8_t> buffer;
        MemoryCacheWriter sink(buffer);
        StreamedBinaryWriter writer(kReadWriteFromSerializedFile, object.GetMemoryLabel());
        writer.GetCachedWriter().Attach(&sink);
        object.SerializeWith(writer);
        writer.GetCachedWriter().Finish();
        bytes.assign(buffer.begin(), buffer.end());
    }
    EndReferenceMapping();
    AddGenerated(tree, std::move(bytes), localID, object.GetCachedClassID(), scriptTypeIndex);
}

void SerializedFileWriter::AddGenerated(const TypeTree& tree, std::vector<uint8_t> bytes, int64_t localID,
                                        int32_t classID, int16_t scriptTypeIndex)
{
    if (m_Options.bigEndian)
        SwapObjectDataByTree(tree, bytes, true);
    const int32_t typeID = classID == CLASS_MonoBehaviour ? ScriptTypeID(tree) : classID;
    // The first tree stored for a type ID stays, including one declared beforehand with AddType.
    if (!m_Types.count(typeID))
        AddType(typeID, &tree);
    AddObjectData(localID, typeID, int16_t(classID), std::move(bytes), scriptTypeIndex);
}

// Looks for an equal layout among the negative type IDs, which the ordered map yields first, and
// otherwise returns the next one down: with -1 and -2 taken and neither equal, the result is -3.
// This expects negative IDs to run from -1 without gaps.
int32_t SerializedFileWriter::ScriptTypeID(const TypeTree& tree) const
{
    // Each script's fields make a layout of their own: script components sharing class 114's
    // one entry would all be read with the first script's layout.
    int32_t scriptTypes = 0;
    for (const auto& [typeID, type] : m_Types)
    {
        if (typeID >= 0)
            break;
        if (type.hasTree && TypeTreesEqual(type.tree, tree))
            return typeID;
        ++scriptTypes;
    }
    return -1 - scriptTypes;
}

void SerializedFileWriter::AddScriptType(int32_t localFileIndex, int64_t localID)
{
    m_ScriptTypes.push_back({localFileIndex, localID});
}

void SerializedFileWriter::AddExternal(const std::string& pathName, const uint32_t guid[4], int32_t type)
{
    External e{pathName, {0, 0, 0, 0}, type};
    if (guid)
        std::memcpy(e.guid, guid, sizeof(e.guid));
    m_Externals.push_back(e);
}

// The starts run parallel to m_Objects. Each takes four bytes whatever its value, so the metadata
// size does not depend on them; the old layout in Build relies on that.
std::vector<uint8_t> SerializedFileWriter::BuildMetadata(const std::vector<uint32_t>& starts) const
{
    const uint32_t v = m_Options.version;
    std::vector<uint8_t> out;
    ByteSink sink{out, m_Options.bigEndian};
    if (v >= 7)
        sink.PutString(m_Options.engineVersion);
    if (v >= 8)
        sink.Put<int32_t>(m_Options.targetPlatform);
    // Below version 13 a file has trees exactly when it lists types.
    const bool trees = m_Options.typeTrees;
    // Version 12 without trees therefore writes a type count of 0, while version 13 lists its
    // types either way and puts a flag byte before the count.
    const bool listTypes = HasTypeTreeFlag(v) || trees;
    if (HasTypeTreeFlag(v))
        out.push_back(trees ? 1 : 0);
    sink.Put<int32_t>(listTypes ? int32_t(m_Types.size()) : 0);
    if (listTypes)
    {
        for (const auto& [typeID, type] : m_Types)
        {
            sink.Put<int32_t>(typeID);
            if (HasTypeTreeFlag(v))
            {
                const Hash128* hashes[2] = {&type.scriptID, &type.typeHash};
                // A negative type ID stores scriptID and typeHash, 32 bytes; any other stores
                // typeHash alone, 16 bytes.
                for (int h = typeID < 0 ? 0 : 1; h < 2; h++)
                {
                    uint32_t words[4];
                    std::memcpy(words, hashes[h], 16);
                    for (uint32_t w : words)
                        sink.Put<uint32_t>(w);
                }
            }
            if (trees)
            {
                TypeTree empty;
                AppendTypeTree(type.hasTree ? type.tree : empty, v, m_Options.bigEndian, out);
            }
        }
    }
    if (v >= 7 && v <= 13)
        sink.Put<uint32_t>(0);
    sink.Put<int32_t>(int32_t(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); i++)
    {
        const ObjectEntry& o = m_Objects[i];
        if (Has64BitLocalIDs(v))
        {
            // An entry with a 64-bit ID and a stripped byte takes 25 bytes, so the next needs
            // three zeros before it. Alignment counts from the metadata's start, not the file's.
            sink.Align();
            sink.Put<int64_t>(o.localID);
        }
        else
            sink.Put<int32_t>(int32_t(o.localID));
        sink.Put<uint32_t>(starts[i]);
        sink.Put<uint32_t>(uint32_t(o.bytes.size()));
        sink.Put<int32_t>(o.typeID);
        sink.Put<int16_t>(o.classID);
        sink.Put<int16_t>(o.scriptTypeIndex);
        if (HasStrippedFlag(v))
            out.push_back(o.stripped);
    }
    if (HasScriptTypes(v))
    {
        sink.Put<int32_t>(int32_t(m_ScriptTypes.size()));
        for (const auto& [fileIndex, localID] : m_ScriptTypes)
        {
            sink.Put<int32_t>(fileIndex);
            if (Has64BitLocalIDs(v))
            {
                sink.Align();
                sink.Put<int64_t>(localID);
            }
            else
                sink.Put<int32_t>(int32_t(localID));
        }
    }
    sink.Put<int32_t>(int32_t(m_Externals.size()));
    for (const External& e : m_Externals)
    {
        if (v >= 5)
        {
            if (v >= 6)
                sink.PutString("");
            for (uint32_t w : e.guid)
                sink.Put<uint32_t>(w);
            sink.Put<int32_t>(e.type);
        }
        sink.PutString(e.pathName);
    }
    if (v >= 5)
        sink.PutString("");
    return out;
}

std::vector<uint8_t> SerializedFileWriter::Build() const
{
    // Objects in ascending local-ID order: readers find them by binary search.
    SerializedFileWriter sorted = *this;
    // The sort works on a copy, since Build is const, and being stable it keeps objects with equal
    // local IDs in the order they were added.
    std::stable_sort(sorted.m_Objects.begin(), sorted.m_Objects.end(),
                     [](const ObjectEntry& a, const ObjectEntry& b) { return a.localID < b.localID; });
    const uint32_t v = m_Options.version;

    std::vector<uint32_t> starts;
    uint32_t at = 0;
    for (const ObjectEntry& o : sorted.m_Objects)
    {
        // Starts are rounded up to multiples of 8: objects of 5 and 3 bytes start at 0 and 8, and
        // the data area ends at 11.
        at = (at + 7) & ~7u;
        starts.push_back(at);
        at += uint32_t(o.bytes.size());
    }
    std::vector<uint8_t> metadata = sorted.BuildMetadata(starts);

    // Each layout is sized whole before the copies; gaps stay zero.
    auto copyInto = [](std::vector<uint8_t>& file, size_t at, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + at);
    };
    std::vector<uint8_t> file;
    if (!HasMetadataAtEnd(v))
    {
        const uint32_t dataOffset = uint32_t((kSerializedFileHeaderSize + metadata.size() + 15) & ~size_t(15));
        file.assign(dataOffset + size_t(at), 0);
        copyInto(file, kSerializedFileHeaderSize, metadata);
        for (size_t i = 0; i < sorted.m_Objects.size(); i++)
            copyInto(file, dataOffset + starts[i], sorted.m_Objects[i].bytes);
        PutBigEndian32(file, 0, uint32_t(metadata.size()));
        PutBigEndian32(file, 12, dataOffset);
        file[16] = m_Options.bigEndian ? 1 : 0;
    }
    else
    {
        // Old layout: object offsets count from the file start, metadata at the end.
        for (uint32_t& s : starts)
            s += kSerializedFileHeaderSize;
        // Made again because the first metadata holds the offsets from before the shift.
        metadata = sorted.BuildMetadata(starts);
        const size_t metadataAt = kSerializedFileHeaderSize + size_t(at);
        file.assign(metadataAt + 1 + metadata.size(), 0);
        for (size_t i = 0; i < sorted.m_Objects.size(); i++)
            copyInto(file, starts[i], sorted.m_Objects[i].bytes);
        file[metadataAt] = m_Options.bigEndian ? 1 : 0;
        copyInto(file, metadataAt + 1, metadata);
        // The byte-order flag stands directly before the metadata here and is counted in its size.
        PutBigEndian32(file, 0, uint32_t(metadata.size() + 1));
    }
    PutBigEndian32(file, 4, uint32_t(file.size()));
    PutBigEndian32(file, 8, v);
    return file;
}

bool SerializedFileWriter::WriteFile(const char* path) const
{
    const std::vector<uint8_t> bytes = Build();
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, and its result counts because buffered bytes may fail
    // to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}
