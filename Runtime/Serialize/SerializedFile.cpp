/*
 * Opens one serialized file and afterwards reads single objects out of it by local ID. Both
 * openers end in ReadHeader, which checks the header against the stream length, loads the metadata
 * block into memory and has ReadMetadata fill the type, object, script and external tables.
 * Script-type extraction and the class-ID patches then edit those tables, in that order. Later
 * queries go through FindObject, and ReadObject picks a reader from the stored type tree, its
 * comparison with the current class layout, and the byte order. Object positions in the table are
 * relative to the base position, which is added whenever object data is read from the source.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/ScriptComponentSerializeHooks.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

// Index of this file
//   - MetadataReader: bounded, byte-order-aware reads of the metadata block
//   - creation, release, opening and the header check
//   - metadata parsing, script-type extraction, class-ID patches
//   - object table queries and ReadObject

namespace
{

// Works the same on hosts of either byte order, as it builds the value from single bytes: 00 00 01
// 2C gives 300. The casts come before the shifts because a plain uint8_t would promote to signed
// int, and a first byte of 0x80 or more shifted by 24 would not fit in it.
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

/// Every read is checked against the end of the metadata: a field cut by the end fails.
struct MetadataReader
{
    // The block is borrowed, not owned. begin stays fixed because Align measures offsets from it;
    // position is the cursor that the reads move towards end.
    const uint8_t* begin;
    const uint8_t* position;
    const uint8_t* end;
    bool swap;

    // Relies on position staying at or before end. Past it the unsigned difference would turn huge
    // and the bounds checks built on it would pass.
    size_t Remaining() const { return size_t(end - position); }

    // On failure neither value nor the cursor changes. The copy goes through memcpy because fields
    // may sit at addresses that are not aligned for T.
    template <class T>
    bool Read(T& value)
    {
        if (Remaining() < sizeof(T))
            return false;
        std::memcpy(&value, position, sizeof(T));
        position += sizeof(T);
        if (swap)
            SwapEndianBytes(value);
        return true;
    }
    // Reads the hash as four 32-bit words, so a swap reverses the bytes inside a word but keeps
    // the order of the words. hash is written only once all four have been read.
    bool ReadHash(Hash128& hash)
    {
        uint32_t words[4];
        for (uint32_t& w : words)
            if (!Read(w))
                return false;
        std::memcpy(&hash, words, sizeof(words));
        return true;
    }
    /// Ends at its NUL or at the end of the metadata.
    const uint8_t* ReadString(size_t& length)
    {
        const uint8_t* s = position;
        // Never fails. With "ab", NUL, "c" ahead it gives length 2 and moves the cursor by 3, past
        // the NUL. Without a NUL the rest of the block is the string and the cursor lands on end,
        // so a following Read of a field fails. The pointer returned points into the metadata
        // buffer and lives no longer than it.
        const void* nul = Remaining() ? std::memchr(position, 0, Remaining()) : nullptr;
        length = nul ? size_t(static_cast<const uint8_t*>(nul) - position) : Remaining();
        position = nul ? static_cast<const uint8_t*>(nul) + 1 : end;
        return s;
    }
    void ReadString(EngineString& out)
    {
        size_t length;
        const uint8_t* s = ReadString(length);
        out.assign(reinterpret_cast<const char*>(s), length);
    }
    bool Align()
    {
        const size_t offset = size_t(position - begin);
        // Rounds the offset up to a multiple of 4, counted from the start of the metadata block
        // and not from the start of the file: 5 becomes 8, while 8 stays. Padding that would run
        // past the end fails and leaves the cursor in place.
        const size_t aligned = (offset + 3) & ~size_t(3);
        if (aligned > size_t(end - begin))
            return false;
        position = begin + aligned;
        return true;
    }
    /// An object's local ID: aligned 64 bits in the newer formats, 32 bits before them.
    bool ReadLocalID(int64_t& localID, bool wide)
    {
        if (wide)
            return Align() && Read(localID);
        int32_t narrow;
        if (!Read(narrow))
            return false;
        // The widening keeps the sign, so a stored 0xFFFFFFFF becomes -1 and not 4294967295.
        localID = narrow;
        return true;
    }
    /// A count read from the data that must leave room for count entries of minimumSize.
    bool ReadCount(int32_t& count, size_t minimumSize)
    {
        // Callers size arrays from the count, so it is checked before anything is allocated: a
        // count of 1000 with entries of at least 24 bytes needs 24000 bytes after the count
        // itself. The product is taken in 64 bits so that it cannot wrap to a small number.
        return Read(count) && count >= 0 && uint64_t(count) * minimumSize <= Remaining();
    }
};
} // namespace

SerializedFile* SerializedFile::Create()
{
    return ORVEX_NEW(SerializedFile, kMemSerialization)();
}

SerializedFile::SerializedFile()
    : m_Objects(kMemSerialization), m_ScriptTypes(kMemSerialization)
{
}

// Runs from Release when the last reference goes. A resource image's data is freed before the
// image that points to it, and under a different memory label.
SerializedFile::~SerializedFile()
{
    for (ResourceImage*& image : m_ResourceImage.images)
    {
        if (!image)
            continue;
        FreeWithLabel(image->data, kMemResource);
        ORVEX_DELETE(image, kMemFile);
        image = nullptr;
    }
    // Type has no destructor that frees its tree, as Type values are copied around during parsing.
    // The map's entries are the owners, and the trees are deleted here.
    for (auto& entry : m_Types)
        ORVEX_DELETE(entry.second.tree, kMemTypeTree);
    ORVEX_DELETE(m_Source, kMemSerialization);
}

void SerializedFile::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes what other threads wrote before their own release visible to
    // the thread that destroys the file.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SerializedFile* self = this;
        ORVEX_DELETE(self, kMemSerialization);
    }
}

int SerializedFile::InitializeRead(const char* path, const ResourceImageInfo& resourceImage, size_t cacheBlockSize,
                                   uint32_t options, uint32_t basePosition, int64_t length)
{
    // Allocated under kMemSerialization, the label the destructor deletes m_Source with. A source
    // handed directly to InitializeReadFromSource has to be allocated the same way.
    CacheReaderBase* source = ORVEX_NEW(FileCacherRead, kMemSerialization)(path, cacheBlockSize);
    return InitializeReadFromSource(source, path, resourceImage, options, basePosition, length);
}

int SerializedFile::InitializeReadFromSource(CacheReaderBase* source, const char* pathName,
                                             const ResourceImageInfo& resourceImage, uint32_t options,
                                             uint32_t basePosition, int64_t length)
{
    // Ownership passes before any check, so a refused file still holds its source and frees it at
    // the last Release. Open a file object once only: a second call would overwrite this pointer
    // without deleting the first source.
    m_Source = source;
    m_PathName = pathName ? pathName : "";
    m_BasePosition = basePosition;
    // A length beyond what the source holds would only let reads run off its end.
    const uint64_t sourceLength = source->GetLength();
    // This is an end position within the source, not a byte count from the base position. With a
    // source of 5000 bytes, base 1000 and length -1 it becomes 5000, which leaves 4000 bytes for
    // the file. The cap at 0xFFFFFFFF keeps the value within 32 bits.
    m_StreamLength = uint32_t(std::min<uint64_t>(length < 0 ? sourceLength : uint64_t(length), std::min<uint64_t>(sourceLength, 0xFFFFFFFFu)));
    m_ResourceImage = resourceImage;
    m_Options = options | kIsReadingSerializedFile;
    // Only a starting value: ReadHeader replaces it with the file's own byte-order flag once that
    // has been checked.
    m_BigEndian = (m_Options & kSwapEndianess) ? 1 : 0;
    return ReadHeader();
}

// The first reason stays. ReadMetadata can therefore store a precise one, such as a bad type tree,
// and the general text its caller passes here afterwards does not overwrite it. Returning result
// lets a caller refuse and return in one statement.
int SerializedFile::Refuse(int result, const EngineString& reason)
{
    if (m_RefusalReason.empty())
        m_RefusalReason = reason;
    return result;
}

int SerializedFile::ReadHeader()
{
    // A base position past the end counts as nothing available; a bare subtraction would wrap to a
    // huge size.
    const uint32_t available = m_BasePosition > m_StreamLength ? 0 : m_StreamLength - m_BasePosition;
    if (available == 0)
        return Refuse(kSerializedFileInvalid, "the file is empty");
    if (available < kSerializedFileHeaderSize)
        return Refuse(kSerializedFileInvalid,
                      FormatString("truncated: the file has %u bytes, fewer than the %u of a header",
                                   available, kSerializedFileHeaderSize));
    uint8_t bytes[kSerializedFileHeaderSize];
    if (!CopyFromBlockSource(*m_Source, bytes, m_BasePosition, sizeof(bytes)))
        return Refuse(kSerializedFileInvalid, "its header cannot be read");
    SerializedFileHeader& h = m_Header;
    // These four fields are big-endian whatever the byte-order flag says; the flag governs the
    // metadata and the object data.
    h.metadataSize = ReadBigEndian32(bytes);
    h.fileSize = ReadBigEndian32(bytes + 4);
    h.version = ReadBigEndian32(bytes + 8);
    h.dataOffset = ReadBigEndian32(bytes + 12);
    h.endianess = bytes[16];

    if (h.metadataSize == 0xFFFFFFFFu)
        return Refuse(kSerializedFileInvalid, "bad header: no metadata size");
    // A format version grows by one per change of layout: a number this large comes from
    // some other kind of file, not from a newer serialized file.
    if (h.version > kHighestPlausibleSerializedFileVersion)
        return Refuse(kSerializedFileInvalid, "not a serialized file");
    // Version 0 predates every format this reader knows, like version 1.
    if (h.version < kOldestSerializedFileVersion || h.version > kCurrentSerializedFileVersion)
        return Refuse(h.version < kOldestSerializedFileVersion ? kSerializedFileInvalid
                                                               : kSerializedFileVersionTooNew,
                      FormatString("unsupported version %u (this player reads versions %u to %u)", h.version,
                                   kOldestSerializedFileVersion, kCurrentSerializedFileVersion));

    // fileSize counts from the base position, so both are added before the comparison with the
    // stream's end. The sum is 64 bits wide because two 32-bit values can exceed 32 bits.
    const uint64_t fileEnd = uint64_t(m_BasePosition) + h.fileSize;
    if (fileEnd > m_StreamLength)
        return Refuse(kSerializedFileInvalid,
                      FormatString("truncated: header says %u bytes, file has %u", h.fileSize, available));

    uint64_t metadataStart;
    uint32_t metadataLength;
    uint32_t endLimit;
    // Formatted only on refusal: opening a good file builds no text.
    const auto metadataOutside = [&h] {
        return FormatString("bad header: the metadata (%u bytes) does not fit in the %u-byte file", h.metadataSize,
                            h.fileSize);
    };
    if (!HasMetadataAtEnd(h.version))
    {
        // The metadata must also lie inside the file.
        if (h.dataOffset > h.fileSize)
            return Refuse(kSerializedFileInvalid,
                          FormatString("bad header: the data offset %u lies past the %u-byte file",
                                       h.dataOffset, h.fileSize));
        // Here the metadata follows the header directly, so header and metadata together have to
        // fit in the file. endLimit, the bound for object data, is then the end of the file.
        if (uint64_t(kSerializedFileHeaderSize) + h.metadataSize > h.fileSize)
            return Refuse(kSerializedFileInvalid, metadataOutside());
        metadataStart = uint64_t(m_BasePosition) + kSerializedFileHeaderSize;
        metadataLength = h.metadataSize;
        endLimit = h.fileSize;
    }
    else
    {
        // A size of 0 has to be refused, as the block begins with the byte-order flag and the
        // length without it would wrap below zero. For a 1000-byte file with 200 bytes of
        // metadata, the flag is at 800, the fields take the 199 bytes from 801, and objects must
        // end by 800.
        if (h.metadataSize == 0 || h.metadataSize > h.fileSize)
            return Refuse(kSerializedFileInvalid, metadataOutside());
        const uint64_t endianessAt = fileEnd - h.metadataSize;
        if (!CopyFromBlockSource(*m_Source, &h.endianess, size_t(endianessAt), 1))
            return Refuse(kSerializedFileInvalid, "its metadata cannot be read");
        metadataStart = endianessAt + 1;
        metadataLength = h.metadataSize - 1;
        endLimit = h.fileSize - h.metadataSize;
        // In this layout the stored object starts already count from the file's beginning, so
        // nothing may be added to them in ReadMetadata.
        h.dataOffset = 0;
    }
    if (h.endianess > 1)
        return Refuse(kSerializedFileInvalid,
                      FormatString("bad header: byte-order flag %u", unsigned(h.endianess)));
    // Has to be set before ReadMetadata, which takes its swapping from this member, and before
    // ExtractScriptTypes, which swaps by it too.
    m_BigEndian = h.endianess;

    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_uninitialized(metadataLength);
    if (metadataLength && !CopyFromBlockSource(*m_Source, metadata.data(), size_t(metadataStart), metadataLength))
        return Refuse(kSerializedFileInvalid, "its metadata cannot be read");
    if (!ReadMetadata(metadata.data(), metadata.data() + metadata.size(), endLimit))
        return Refuse(kSerializedFileInvalid, "bad metadata: a field or a count does not fit in it");
    // Goes before PatchClassIDs, which looks at the script index of MonoBehaviour objects. In
    // these versions that index is filled in only by the extraction.
    if (h.version <= 10 && !ExtractScriptTypes())
        return Refuse(kSerializedFileInvalid, "script extraction failure");
    PatchClassIDs();
    return kSerializedFileOK;
}

// Parses front to back with a single cursor, so a field that is no longer wanted must still be
// read to keep the later ones in place. On false the tables keep whatever was parsed up to then; a
// caller must not use them. endLimit is the file-relative end that object data may reach.
bool SerializedFile::ReadMetadata(const uint8_t* begin, const uint8_t* end, uint32_t endLimit)
{
    const uint32_t version = m_Header.version;
    MetadataReader in{begin, begin, end, m_BigEndian != 0};

    if (version >= 7)
        in.ReadString(m_EngineVersion);
    if (version >= 8)
    {
        if (!in.Read(m_TargetPlatform))
            return false;
        // Checked before the tables are parsed, so a file for another platform is refused for that
        // reason and not for some later field. Versions below 8 store no platform and skip the
        // check.
        if (m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            ErrorString(FormatString("The file can not be loaded because it was created for another build target that "
                                     "is not compatible with this platform.\nPlease make sure to build AssetBundles "
                                     "using the build target platform that it is used by.\nFile's Build target is: %d\n",
                                     m_TargetPlatform)
                            .c_str());
            m_RefusalReason = FormatString("built for another target platform (%d)", m_TargetPlatform);
            return false;
        }
    }

    int32_t typeCount = 0;
    if (HasTypeTreeFlag(version))
    {
        if (!in.Read(m_HasTypeTrees) || !in.ReadCount(typeCount, 4))
            return false;
        m_HasTypeTrees = m_HasTypeTrees ? 1 : 0;
    }
    else
    {
        if (!in.ReadCount(typeCount, 4))
            return false;
        // These versions have no separate flag: a file that lists types also stores their trees.
        m_HasTypeTrees = typeCount > 0 ? 1 : 0;
    }
    for (int32_t i = 0; i < typeCount; i++)
    {
        int32_t classID = 0;
        if (!in.Read(classID))
            return false;
        Type type;
        if (HasTypeTreeFlag(version))
        {
            // A negative class ID carries a script hash in front of the type hash. The order of
            // the two reads matters, and for other IDs scriptID is not read at all.
            if ((classID < 0 && !in.ReadHash(type.scriptID)) || !in.ReadHash(type.typeHash))
                return false;
        }
        if (m_HasTypeTrees)
        {
            type.tree = ORVEX_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            if (!ReadTypeTree(*type.tree, in.position, in.end, int(version), in.swap))
            {
                // The tree is not in m_Types yet, so the destructor would not find it; it has to
                // be deleted here.
                ORVEX_DELETE(type.tree, kMemTypeTree);
                m_RefusalReason =
                    FormatString("bad type tree (type %d of %d, class %d)", i + 1, typeCount, classID);
                return false;
            }
        }
        // Indexing creates an empty slot for a new ID, whose null tree makes the delete harmless.
        // The assignment copies the tree pointer, and from then on the map's entry owns the tree.
        Type& slot = m_Types[classID];
        ORVEX_DELETE(slot.tree, kMemTypeTree); // a repeated entry replaces the earlier one
        slot = type;
    }

    if (version >= 7 && version <= 13)
    {
        uint32_t skipped;
        if (!in.Read(skipped))
            return false;
    }

    // The smallest size an entry can have: 24 bytes with 64-bit IDs or 20 with 32-bit ones, plus 1
    // for the stripped flag. Alignment padding before wide IDs is left out, so the count check
    // cannot reject a table that fits.
    const size_t objectEntrySize = (Has64BitLocalIDs(version) ? 8 : 4) + 4 + 4 + 4 + 2 + 2 + (HasStrippedFlag(version) ? 1 : 0);
    int32_t objectCount = 0;
    if (!in.ReadCount(objectCount, objectEntrySize))
        return false;
    // The entries start out uninitialized, so the loop has to assign every field, including those
    // the version does not store.
    m_Objects.resize_uninitialized(size_t(objectCount));
    for (int32_t i = 0; i < objectCount; i++)
    {
        ObjectInfo& info = m_Objects[size_t(i)];
        if (!in.ReadLocalID(info.localID, Has64BitLocalIDs(version)))
            return false;
        uint32_t start;
        if (!in.Read(start) || !in.Read(info.byteSize) || !in.Read(info.typeID) || !in.Read(info.classID) ||
            !in.Read(info.scriptTypeIndex))
            return false;
        // The two bytes are present in these versions as well and had to be read, but their value
        // is not an index into m_ScriptTypes. ExtractScriptTypes may set a real one later.
        if (!HasScriptTypes(version))
            info.scriptTypeIndex = -1;
        info.stripped = 0;
        if (HasStrippedFlag(version) && !in.Read(info.stripped))
            return false;
        // Turns the stored start into a file-relative one and checks the end in 64 bits, where the
        // sums cannot wrap. With a data offset of 4096, a start of 512 and a size of 100,
        // byteStart becomes 4608 and the object ends at 4708, which must not exceed endLimit.
        const uint64_t absolute = uint64_t(start) + m_Header.dataOffset;
        if (absolute > 0xFFFFFFFFu || absolute + info.byteSize > 0xFFFFFFFFu || absolute + info.byteSize > endLimit)
        {
            m_RefusalReason =
                FormatString("bad object table: object %lld (%u bytes at %llu) lies past the data's end "
                             "at %u",
                             (long long)info.localID, info.byteSize, (unsigned long long)absolute, endLimit);
            return false;
        }
        info.byteStart = uint32_t(absolute);
    }
    // IDs 7, 8, 9 are dense, 7, 8, 10 are not, and a single object is. The INT64_MAX test keeps
    // the additions in the loop from overflowing. An empty table must count as not dense, because
    // FindObject reads the first entry when this is set.
    m_ObjectsAreDense = objectCount > 0 && m_Objects[0].localID <= INT64_MAX - objectCount;
    for (int32_t i = 1; i < objectCount && m_ObjectsAreDense; i++)
        m_ObjectsAreDense = m_Objects[size_t(i)].localID == m_Objects[0].localID + i;

    // Without stored trees objects are read straight in the current class layout, so the engine
    // version has to match. Files with trees can be adapted, and files without objects have
    // nothing to misread.
    if (!m_Objects.empty() && !m_HasTypeTrees && !(m_Options & kIsBuiltinResourceFile))
    {
        const char* stored = m_EngineVersion.c_str();
        const char* lineFeed = std::strchr(stored, '\n');
        // If the text has a line feed, only what follows the first one counts, and it must be
        // exactly "2". Otherwise the whole text has to equal the expected version.
        const bool accepted = lineFeed ? std::strcmp(lineFeed + 1, "2") == 0
                                       : std::strcmp(stored, kSerializedFileEngineVersion) == 0;
        if (!accepted)
        {
            ErrorString(FormatString("Invalid serialized file version. File: \"%s\". Expected version: 5.3.2f1. "
                                     "Actual version: %s.",
                                     m_PathName.c_str(), stored)
                            .c_str());
            // That message names the file and the reason already.
            m_RefusalReason = FormatString("engine version %s", stored);
            m_RefusalReported = true;
            return false;
        }
    }

    if (HasScriptTypes(version))
    {
        int32_t scriptCount = 0;
        // An entry is a 4-byte file index plus an 8-byte or 4-byte local ID, hence 12 or 8.
        if (!in.ReadCount(scriptCount, Has64BitLocalIDs(version) ? 12 : 8))
            return false;
        m_ScriptTypes.resize_uninitialized(size_t(scriptCount));
        for (ScriptType& script : m_ScriptTypes)
        {
            if (!in.Read(script.localFileIndex))
                return false;
            if (!in.ReadLocalID(script.localID, Has64BitLocalIDs(version)))
                return false;
        }
    }

    int32_t externalCount = 0;
    // Smallest entry sizes: 22 bytes from version 6 on (an empty string's NUL, 16 for the guid, 4
    // for the type, the NUL of the path), 21 in version 5, and 1 before that, when only the path
    // is stored.
    if (!in.ReadCount(externalCount, version >= 5 ? (version >= 6 ? 1 : 0) + 16 + 4 + 1 : 1))
        return false;
    for (int32_t i = 0; i < externalCount; i++)
    {
        ExternalReference reference;
        if (version >= 5)
        {
            if (version >= 6)
            {
                size_t length;
                // Read only to move the cursor past it; the text is not kept.
                in.ReadString(length);
            }
            for (uint32_t& word : reference.guid)
                if (!in.Read(word))
                    return false;
            if (!in.Read(reference.type))
                return false;
        }
        in.ReadString(reference.pathName);
        m_Externals.push_back(reference);
    }
    if (version >= 5)
    {
        size_t length;
        // A closing string that is skipped. ReadString stops at the end of the block, so this
        // cannot fail even if nothing is left.
        in.ReadString(length);
    }
    return true;
}

// Fills in script references for versions whose script indices ReadMetadata does not keep: it
// works out from the stored type tree where m_Script lies in each MonoBehaviour, then reads the
// reference from the object's data. It therefore needs both the type and the object table, and a
// MonoBehaviour without a stored tree makes the opening fail.
bool SerializedFile::ExtractScriptTypes()
{
    for (ObjectInfo& info : m_Objects)
    {
        if (info.classID != CLASS_MonoBehaviour)
            continue;
        TypeMap::const_iterator type = m_Types.find(info.typeID);
        if (type == m_Types.end() || !type->second.tree)
        {
            ErrorString("Script extraction failure");
            return false;
        }
        int64_t offset = 0;
        bool found = false;
        const TypeTreeIterator root = type->second.tree->Root();
        for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            if (std::strcmp(child.Name(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            const TypeTreeNode& node = child.GetNode();
            // A size of -1 means the field has no fixed size, so the offset of anything after it
            // cannot be known from the tree. Leaving with found still false turns this into a
            // failure.
            if (node.m_ByteSize == -1)
                break;
            // Adds up the fields in front of m_Script. After a 12-byte field and a 1-byte field
            // flagged for alignment, the offset goes from 13 to 16.
            offset += node.m_ByteSize;
            if (node.m_MetaFlag & kMetaFlagAlignBytes)
                offset = (offset + 3) & ~int64_t(3);
        }
        // The reference must also lie inside the object.
        if (!found || offset + 8 > int64_t(info.byteSize))
        {
            ErrorString("Script extraction failure");
            return false;
        }
        int32_t pair[2];
        // The reference is two 32-bit values, file index and local ID. They come raw from the
        // source without a reader, so the byte order is corrected by hand below.
        if (!CopyFromBlockSource(*m_Source, pair, size_t(m_BasePosition) + info.byteStart + size_t(offset), 8))
        {
            ErrorString("Script extraction failure");
            return false;
        }
        if (m_BigEndian)
        {
            SwapEndianBytes(pair[0]);
            SwapEndianBytes(pair[1]);
        }
        size_t index = 0;
        // Objects that share a script share one entry: the list is searched for the same pair
        // first, and a new entry is appended only if there is none.
        while (index < m_ScriptTypes.size() &&
               !(m_ScriptTypes[index].localFileIndex == pair[0] && m_ScriptTypes[index].localID == pair[1]))
            index++;
        if (index == m_ScriptTypes.size())
            m_ScriptTypes.push_back(ScriptType{pair[0], pair[1]});
        info.scriptTypeIndex = int16_t(index);
    }
    return true;
}

// Changes classID but leaves typeID alone, so ReadObject still finds the type entry the object was
// stored with. Where the two differ afterwards, ReadObject does not start a layout comparison for
// that object.
void SerializedFile::PatchClassIDs()
{
    for (ObjectInfo& info : m_Objects)
    {
        switch (info.classID)
        {
        case CLASS_MonoBehaviour:
        {
            if (info.scriptTypeIndex < 0 || size_t(info.scriptTypeIndex) >= m_ScriptTypes.size())
                break;
            const ScriptType& script = m_ScriptTypes[size_t(info.scriptTypeIndex)];
            // File indices are 1-based, so index 1 means m_Externals[0], and 0 or less names no
            // external file. The upper bound is checked before the list is accessed.
            if (script.localFileIndex <= 0 || script.localID != 12000 ||
                size_t(script.localFileIndex) > m_Externals.size())
                break;
            const ExternalReference& external = m_Externals[size_t(script.localFileIndex - 1)];
            // Either the path or the guid is enough to recognise the file.
            const bool defaultResources = external.pathName == "library/orvex default resources" ||
                                          (external.guid[0] == 0 && external.guid[1] == 0 &&
                                           external.guid[2] == 14 && external.guid[3] == 0);
            if (defaultResources)
            {
                info.classID = 218;
                // The object is no longer treated as a script, so GetObjectInfo has to report no
                // script reference for it.
                info.scriptTypeIndex = -1;
            }
            break;
        }
        case 241: info.classID = 240; break;
        case 243: info.classID = 273; break;
        case 245: info.classID = 272; break;
        case 1012: info.classID = 1011; break;
        default: break;
        }
    }
}

const SerializedFile::ObjectInfo* SerializedFile::FindObject(int64_t localID) const
{
    const ObjectInfo* begin = m_Objects.data();
    const ObjectInfo* end = begin + m_Objects.size();
    if (m_ObjectsAreDense)
    {
        // Writers mostly number a file's objects one after another: the ID is the place.
        const uint64_t index = uint64_t(localID) - uint64_t(begin->localID);
        // An ID below the first wraps to a huge unsigned value, so this one comparison rejects
        // both sides. With first ID 100 and 5 objects, 103 gives index 3, while 99 and 105 are
        // both rejected.
        return index < m_Objects.size() ? begin + index : nullptr;
    }
    // Relies on the table being sorted by local ID. Among repeated IDs in a sorted table the first
    // entry is returned.
    const ObjectInfo* it = std::lower_bound(begin, end, localID,
                                            [](const ObjectInfo& info, int64_t id) { return info.localID < id; });
    return it != end && it->localID == localID ? it : nullptr;
}

bool SerializedFile::GetObjectInfo(int64_t localID, ClassIDType& classID, int32_t& scriptFileIndex,
                                   int64_t& scriptLocalID, MemLabelIdentifier& label) const
{
    const ObjectInfo* info = FindObject(localID);
    // On false the output parameters are left as they were, so callers have to test the result
    // before using them.
    if (!info)
        return false;
    classID = info->classID;
    scriptFileIndex = -1;
    scriptLocalID = 0;
    // An index outside the script table is treated like no script: the defaults -1 and 0 stay.
    if (info->scriptTypeIndex >= 0 && size_t(info->scriptTypeIndex) < m_ScriptTypes.size())
    {
        scriptFileIndex = m_ScriptTypes[size_t(info->scriptTypeIndex)].localFileIndex;
        scriptLocalID = m_ScriptTypes[size_t(info->scriptTypeIndex)].localID;
    }
    label = m_ObjectLabel;
    return true;
}

ClassIDType SerializedFile::GetObjectClassID(int64_t localID) const
{
    const ObjectInfo* info = FindObject(localID);
    // This is the ID after PatchClassIDs, which can differ from the one stored in the file.
    return info ? info->classID : -1;
}

void SerializedFile::GetAllLocalIDs(dynamic_array<int64_t>& localIDs) const
{
    for (const ObjectInfo& info : m_Objects)
    {
        // A table out of order hides some entries from the binary search, and of repeated
        // IDs only one is found: listing the others would hand out IDs no read can serve.
        if (FindObject(info.localID) != &info)
            continue;
        const Object::RTTI* rtti = Object::GetClassRTTI(info.classID);
        // A class that is unknown or has no factory cannot be instantiated, so its objects are
        // left out. IDs are appended; what localIDs held before stays.
        if (rtti && rtti->factory)
            localIDs.push_back(info.localID);
    }
}

int64_t SerializedFile::GetHighestLocalID() const
{
    // The last entry of a sorted table; a table out of order hides its highest anywhere.
    int64_t highest = m_Objects.empty() ? 0 : m_Objects[m_Objects.size() - 1].localID;
    // Starting from a real entry and not from 0 keeps the result right for negative IDs: a table
    // of -9 and -5 gives -5. An empty table gives 0.
    for (const ObjectInfo& info : m_Objects)
        highest = std::max(highest, info.localID);
    return highest;
}

// Loads one object in place. For an unknown ID the outputs are false and null, and the object is
// not touched. Size mismatches are logged but do not undo the read, and nothing is returned to
// signal them.
void SerializedFile::ReadObject(int64_t localID, int creationMode, bool persistent, const TypeTree** outTree,
                                bool* outReadThroughTypeTree, Object& object)
{
    if (outReadThroughTypeTree)
        *outReadThroughTypeTree = false;
    if (outTree)
        *outTree = nullptr;
    const ObjectInfo* info = FindObject(localID);
    if (!info)
        return;
    // Adds an empty entry if the file lists no such type; its null tree then leads to one of the
    // streamed readers. The reference stays valid, as map entries do not move.
    Type& type = FindOrCreateType(info->typeID);

    // The comparison builds a tree of the live object, so it runs once per type and the result is
    // kept in layoutState. Where class and type ID differ it is not run; a state still at -1
    // counts like "differs" below, and a stored tree is then used.
    if (m_HasTypeTrees && info->classID == info->typeID && type.layoutState == -1)
    {
        TypeTree current(kMemTypeTree);
        BuildTypeTreeOfObject(object, current, m_Options | kGenerateTypeTreeForComparison);
        type.layoutState = type.tree && TypeTreesEqual(*type.tree, current) ? 0 : 1;
    }

    uint32_t flags = m_Options | kReadWriteFromSerializedFile;
    // Tells the reader about the file's own byte order, as found by ReadHeader.
    if (m_BigEndian)
        flags |= kSwapEndianess;
    if (creationMode == 1)
        flags |= kResolvePendingReferences;
    object.SetIsPersistent(persistent);

    const size_t start = size_t(info->byteStart) + m_BasePosition;
    const MemLabelIdentifier label = object.GetMemoryLabel();
    // A stored tree equal to the current layout is not needed, and the faster streamed readers
    // below take over. State 1 without a tree also goes there, as there is nothing to drive this
    // reader.
    if (type.tree && type.layoutState != 0)
    {
        SafeBinaryReader reader(flags, label);
        reader.Begin(*type.tree, m_Source, start, info->byteSize);
        // Must come before the transfer, since a reset afterwards would discard what was read.
        object.Reset();
        reader.BeginTransfer(type.tree->Root().Name(), object.GetClassName(), nullptr, false);
        object.SerializeWith(reader);
        reader.EndTransfer();
        const size_t consumed = reader.End();
        // Only reading past the object is reported here. A stored layout that differs from the
        // class may leave bytes unread, which the streamed branches below would treat as a
        // mismatch.
        if (consumed > info->byteSize)
            ReportSizeMismatch(info->classID, info->byteSize, consumed, object);
        if (outReadThroughTypeTree)
            *outReadThroughTypeTree = true;
    }
    else if (m_BigEndian)
    {
        SwappingStreamedBinaryReader reader(flags, label);
        reader.GetCachedReader().Attach(m_Source, start, info->byteSize);
        reader.GetResourceImageInfo() = m_ResourceImage;
        object.SerializeWith(reader);
        // Detach gives a position in the source, so the start is subtracted: start 5608 and end
        // 5700 make 92 bytes, which is reported if the table says 100.
        const size_t consumed = reader.GetCachedReader().Detach() - start;
        if (consumed != info->byteSize)
            ReportSizeMismatch(info->classID, info->byteSize, consumed, object);
    }
    else
    {
        // Same steps as the swapping branch, and the two have to be kept in line; only the reader
        // type differs.
        StreamedBinaryReader reader(flags, label);
        reader.GetCachedReader().Attach(m_Source, start, info->byteSize);
        reader.GetResourceImageInfo() = m_ResourceImage;
        object.SerializeWith(reader);
        const size_t consumed = reader.GetCachedReader().Detach() - start;
        if (consumed != info->byteSize)
            ReportSizeMismatch(info->classID, info->byteSize, consumed, object);
    }

    // The tree stays owned by this file, so the pointer must not be deleted or outlive it. It is
    // set even when a streamed reader did the work.
    if (outTree)
        *outTree = type.tree;
    // Adds these flag bits to the ones the object already has; none are cleared.
    if (m_Options & kIsBuiltinResourceFile)
        object.SetHideFlags(object.GetHideFlags() | 0x3F);
}

// Only logs. Scripts get a message of their own with the class name, if the hook is installed and
// can supply one; otherwise the fallback text stands in for it.
void SerializedFile::ReportSizeMismatch(ClassIDType classID, uint32_t storedSize, size_t bytesRead, Object& object)
{
    if (classID == CLASS_MonoBehaviour)
    {
        std::string script = "script unknown or not yet loaded";
        std::string className;
        const auto getName = GetScriptComponentSerializeHooks().getScriptFullClassName;
        if (getName && getName(object, className))
            script = FormatString("probably %s?", className.c_str()).c_str();
        ErrorString(FormatString("A script behaviour (%s) has a different serialization layout when loading. (Read %d "
                                 "bytes but expected %d bytes)\nDid you #ifdef ORVEX_EDITOR a section of your "
                                 "serialized properties in any of your scripts?",
                                 script.c_str(), int(bytesRead), int(storedSize))
                        .c_str());
        return;
    }
    ErrorString(FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                             Object::ClassIDToString(classID), int(bytesRead), int(storedSize))
                    .c_str());
}
