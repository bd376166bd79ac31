/*
 * Turns archive headers, block tables and node lists into structs and back, and works out from a
 * filled header where the directory and the data lie. Reading starts with ReadSignature, whose
 * result in m_Signature and m_Flags decides the next call: ReadHeader for the current layout,
 * ReadLegacyHeader for the web one, ReadOlderDirectory for the raw and the older one. The offset
 * functions work from the header's fields alone, so they mean something only after those calls. A
 * list reader that fails on an entry keeps the complete entries before it, while a failed write
 * leaves its earlier bytes in the file.
 */
#include "Runtime/Files/Archive/ArchiveStorageFormat.h"

#include <cstring>

#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileAccessor.h"

const char* const kArchiveSignatureFS = "OrvexFS";
const char* const kArchiveSignatureWeb = "OrvexWeb";
const char* const kArchiveSignatureRaw = "OrvexRaw";
const char* const kArchiveSignatureArchive = "OrvexArchive";

namespace
{
constexpr uint32_t kCurrentFormatVersion = 6;
// The one version ReadOlderDirectory accepts in the header it reaches through the leading offset;
// raw files do not pass this test.
constexpr uint32_t kOlderFormatVersion = 5;
constexpr size_t kMaxSignatureLength = 16; // longer than any of the four
// Encoded size of one block record: two u32 sizes and a u16 of flags, 4 + 4 + 2.
// sizeof(ArchiveBlockInfo) can be larger through padding and must not stand in for it.
constexpr uint64_t kBlockInfoBytes = 10;
constexpr uint64_t kMinNodeBytes = 21; // u64 + u64 + u32 + the path's NUL

// Succeeds only when the full size arrives, so callers need not look at partial counts. A size of
// zero succeeds without touching the accessor.
bool ReadBytes(FileAccessor& file, void* buffer, uint64_t size)
{
    if (size == 0)
        return true;
    uint64_t read = 0;
    return file.Read(size, buffer, &read) && read == size;
}

bool ReadU16(FileAccessor& file, uint16_t& value)
{
    uint8_t b[2];
    if (!ReadBytes(file, b, 2))
        return false;
    value = uint16_t(b[0] << 8 | b[1]);
    return true;
}

bool ReadU32(FileAccessor& file, uint32_t& value)
{
    uint8_t b[4];
    if (!ReadBytes(file, b, 4))
        return false;
    // The casts come before the shifts because a uint8_t is promoted to signed int, where a top
    // byte of 0x80 or more shifted by 24 would run into the sign bit.
    value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

bool ReadU64(FileAccessor& file, uint64_t& value)
{
    uint32_t high, low;
    if (!ReadU32(file, high) || !ReadU32(file, low))
        return false;
    value = uint64_t(high) << 32 | low;
    return true;
}

/// NUL-terminated; false at the end of the file (or past maxLength) before the NUL.
bool ReadString(FileAccessor& file, EngineString& value, size_t maxLength = SIZE_MAX)
{
    value.clear();
    char c;
    while (true)
    {
        if (!ReadBytes(file, &c, 1))
            return false;
        if (c == '\0')
            return true;
        // Tested after the NUL, so a string of exactly maxLength characters still passes if its
        // NUL follows. On failure value keeps the characters read so far, which ReadSignature
        // relies on.
        if (value.size() >= maxLength)
            return false;
        value.push_back(c);
    }
}

// Advances by reading and discarding instead of seeking, so a skip past the end fails here and not
// at some later read. Skipping 20 bytes takes a read of 16 and a read of 4.
bool Skip(FileAccessor& file, uint64_t size)
{
    uint8_t scratch[16];
    while (size > 0)
    {
        uint64_t n = size < sizeof(scratch) ? size : sizeof(scratch);
        if (!ReadBytes(file, scratch, n))
            return false;
        size -= n;
    }
    return true;
}

/// Bytes between the accessor's position and its end.
uint64_t Remaining(FileAccessor& file)
{
    uint64_t length = file.GetLength();
    uint64_t position = file.GetPosition();
    // A position at or beyond the end gives 0 instead of a wrapped difference.
    return position < length ? length - position : 0;
}

/// A count whose minimal encoding would not fit in what is left cannot be real.
bool CountFits(FileAccessor& file, uint64_t count, uint64_t bytesEach)
{
    // Dividing instead of multiplying keeps the test free of overflow. With 100 bytes left and 21
    // per node, 100 / 21 = 4, so a count of 5 is refused before an array is sized for it.
    return count <= Remaining(file) / bytesEach;
}

bool WriteBytes(FileAccessor& file, const void* data, uint64_t size)
{
    uint64_t written = 0;
    return size == 0 || (file.Write(size, data, &written) && written == size);
}

bool WriteU16(FileAccessor& file, uint16_t value)
{
    uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    return WriteBytes(file, b, 2);
}

bool WriteU32(FileAccessor& file, uint32_t value)
{
    uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return WriteBytes(file, b, 4);
}

bool WriteU64(FileAccessor& file, uint64_t value)
{
    return WriteU32(file, uint32_t(value >> 32)) && WriteU32(file, uint32_t(value));
}

bool WriteString(FileAccessor& file, const EngineString& value)
{
    // c_str() supplies the NUL behind the size() characters, so the terminator goes out in the
    // same write.
    return WriteBytes(file, value.c_str(), value.size() + 1);
}

bool IsKnownSignature(const EngineString& s)
{
    return s == kArchiveSignatureFS || s == kArchiveSignatureWeb || s == kArchiveSignatureRaw ||
           s == kArchiveSignatureArchive;
}

// The node list as the current and the older layout share it; the legacy layouts order and size
// their fields differently, see ReadLegacyNodes.
int ReadNodeList(FileAccessor& file, ArchiveNodes& nodes)
{
    uint32_t count;
    if (!ReadU32(file, count))
        return kArchiveReadTruncated;
    if (!CountFits(file, count, kMinNodeBytes))
        return kArchiveReadTruncated;
    nodes.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode& node = nodes[i];
        if (!ReadU64(file, node.offset) || !ReadU64(file, node.size) || !ReadU32(file, node.flags) ||
            !ReadString(file, node.path))
        {
            // Entry i is only partly filled, so the list is cut to the i complete ones before it:
            // a failure on the third node leaves two.
            nodes.resize_initialized(i);
            return kArchiveReadTruncated;
        }
    }
    return kArchiveReadOk;
}
}

// With no flags set, the directory sits between header and data. A total size of 0 stands for "not
// recorded", which GetDirectoryOffset tests for.
ArchiveStorageHeader::ArchiveStorageHeader()
    : m_Signature(kArchiveSignatureFS), m_FormatVersion(kCurrentFormatVersion), m_PlayerVersion("5.x.x"),
      m_EngineVersion("5.3.2f1"), m_TotalSize(0), m_CompressedDirectorySize(0), m_UncompressedDirectorySize(0),
      m_Flags(0)
{
}

ArchiveBlocksInfo::ArchiveBlocksInfo() : blocks(kMemFile)
{
    std::memset(hash, 0, sizeof(hash));
}

// Moves the accessor, so a caller has to seek back before ReadSignature. A file whose first 17
// bytes hold no NUL is turned down at that point instead of being searched to its end.
bool IsArchiveStorage(FileAccessor& file)
{
    EngineString signature;
    return ReadString(file, signature, kMaxSignatureLength) && IsKnownSignature(signature);
}

// WriteHeader then puts the web signature in front of the current fields. With m_FormatVersion at
// 6, ReadSignature recognises such a file, turns the signature back into the FS one and keeps the
// flag.
void SetWebSignature(ArchiveStorageHeader& header)
{
    header.m_Signature = kArchiveSignatureWeb;
    header.m_Flags |= kArchiveWebSignature;
}

// On success the accessor stands right behind the signature's NUL in each layout, where the next
// reader expects it.
int ReadSignature(FileAccessor& file, ArchiveStorageHeader& header)
{
    // A known signature cut off just before its NUL counts as truncated; other unfinished text is
    // invalid. A file holding only "Orv" is therefore invalid.
    if (!ReadString(file, header.m_Signature, kMaxSignatureLength))
        return IsKnownSignature(header.m_Signature) ? kArchiveReadTruncated : kArchiveReadInvalid;
    if (header.IsSignature(kArchiveSignatureFS))
        return kArchiveReadOk;
    if (header.IsSignature(kArchiveSignatureArchive) || header.IsSignature(kArchiveSignatureRaw))
    {
        // 0x7F covers the compression kind and the nodes bit (0x3F | 0x40), so both are replaced
        // while the higher flags stay.
        header.m_Flags = (header.m_Flags & ~0x7Fu) | kArchiveNodesInDirectory;
        return kArchiveReadOk;
    }
    if (header.IsSignature(kArchiveSignatureWeb))
    {
        // Two layouts share this signature, and only the version tells them apart. The position is
        // restored after the peek because ReadHeader and ReadLegacyHeader each read the version
        // themselves.
        uint64_t afterSignature = file.GetPosition();
        uint32_t version;
        if (!ReadU32(file, version))
            return kArchiveReadTruncated;
        if (!file.Seek(int64_t(afterSignature), kSeekBegin))
            return kArchiveReadTruncated;
        if (version == kCurrentFormatVersion)
        {
            // From here on the header is treated as the current layout. The flag remembers that
            // the file holds 8 signature characters, one more than "OrvexFS".
            header.m_Signature = kArchiveSignatureFS;
            header.m_Flags |= kArchiveWebSignature;
        }
        header.m_Flags &= ~0x7Fu;
        return kArchiveReadOk;
    }
    return kArchiveReadInvalid;
}

int ReadHeader(FileAccessor& file, ArchiveStorageHeader& header)
{
    if (!header.IsSignature(kArchiveSignatureFS))
        return kArchiveReadInvalid;
    const uint32_t webSignature = header.m_Flags & kArchiveWebSignature;
    uint32_t flags;
    if (!ReadU32(file, header.m_FormatVersion))
        return kArchiveReadTruncated;
    if (header.m_FormatVersion > kCurrentFormatVersion)
        return kArchiveReadInvalid;
    if (!ReadString(file, header.m_PlayerVersion) || !ReadString(file, header.m_EngineVersion) ||
        !ReadU64(file, header.m_TotalSize) || !ReadU32(file, header.m_CompressedDirectorySize) ||
        !ReadU32(file, header.m_UncompressedDirectorySize) || !ReadU32(file, flags))
        return kArchiveReadTruncated;
    // A file that came under the 9-byte signature keeps counting it, even when its own
    // flags forgot to say so: every offset after the header depends on it.
    header.m_Flags = flags | webSignature;
    // The highest known bit is 0x100, so a value of 0x200 or more carries a bit this reader does
    // not know.
    if (header.m_Flags >= kArchiveFirstInvalidFlag)
        return kArchiveReadInvalid;
    if (header.m_UncompressedDirectorySize < header.m_CompressedDirectorySize)
        return kArchiveReadInvalid;
    return kArchiveReadOk;
}

// The field order mirrors ReadHeader, and GetHeaderSize counts these same bytes; a change to one
// has to reach all three.
bool WriteHeader(FileAccessor& file, const ArchiveStorageHeader& header)
{
    return WriteString(file, header.m_Signature) && WriteU32(file, header.m_FormatVersion) &&
           WriteString(file, header.m_PlayerVersion) && WriteString(file, header.m_EngineVersion) &&
           WriteU64(file, header.m_TotalSize) && WriteU32(file, header.m_CompressedDirectorySize) &&
           WriteU32(file, header.m_UncompressedDirectorySize) && WriteU32(file, header.m_Flags);
}

// The fields depend on the version: from 2 on a total size follows the size pairs, from 3 on one
// more u32, and from 4 on 20 bytes precede the header size. Reading one of them for a lower
// version would shift everything after it.
int ReadLegacyHeader(FileAccessor& file, ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks)
{
    uint32_t reserved, headerSize, firstCount, secondCount;
    if (!ReadU32(file, header.m_FormatVersion) || !ReadString(file, header.m_PlayerVersion) ||
        !ReadString(file, header.m_EngineVersion))
        return kArchiveReadTruncated;
    if (header.m_FormatVersion >= 4 && !Skip(file, 16 + 4))
        return kArchiveReadTruncated;
    if (!ReadU32(file, reserved) || !ReadU32(file, headerSize) || !ReadU32(file, firstCount) ||
        !ReadU32(file, secondCount))
        return kArchiveReadTruncated;
    if (firstCount > secondCount)
        return kArchiveReadTruncated;
    if (!CountFits(file, secondCount, 8))
        return kArchiveReadTruncated;
    // Only the last pair describes the stream; nothing is kept for the others.
    uint32_t compressed = 0, uncompressed = 0;
    // With no pairs both sizes stay 0, and the table becomes a single empty block.
    for (uint32_t i = 0; i < secondCount; ++i)
    {
        if (!ReadU32(file, compressed) || !ReadU32(file, uncompressed))
            return kArchiveReadTruncated;
    }
    uint32_t totalSize = 0;
    if (header.m_FormatVersion >= 2 && !ReadU32(file, totalSize))
        return kArchiveReadTruncated;
    if (header.m_FormatVersion >= 3 && !ReadU32(file, reserved))
        return kArchiveReadTruncated;

    header.m_TotalSize = totalSize;
    header.m_Flags = 0;
    // Both size fields carry headerSize, which GetDataOffset returns unchanged as the start of the
    // data.
    header.m_CompressedDirectorySize = headerSize;
    header.m_UncompressedDirectorySize = headerSize;
    ArchiveBlockInfo block;
    block.uncompressedSize = uncompressed;
    block.compressedSize = compressed;
    block.flags = uint16_t((header.IsSignature(kArchiveSignatureWeb) ? uint32_t(kCompressionLzma) : 0u) |
                           kArchiveBlockStreamed);
    blocks.blocks.clear();
    blocks.blocks.push_back(block);
    return kArchiveReadOk;
}

int ReadOlderDirectory(FileAccessor& file, ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks,
                       ArchiveNodes& nodes)
{
    if (header.IsSignature(kArchiveSignatureRaw))
    {
        int result = ReadLegacyHeader(file, header, blocks);
        if (result != kArchiveReadOk)
            return result;
        // A raw file's node list is uncompressed and opens its data, so it can be read at once.
        if (!file.Seek(int64_t(GetDataOffset(header)), kSeekBegin))
            return kArchiveReadTruncated;
        return ReadLegacyNodes(file, nodes);
    }
    if (!header.IsOlder())
        return kArchiveReadInvalid;

    uint64_t archiveHeader;
    if (!ReadU64(file, archiveHeader))
        return kArchiveReadTruncated;
    // Checked before the cast, since a value above INT64_MAX could turn into a negative seek.
    if (archiveHeader > uint64_t(INT64_MAX) || !file.Seek(int64_t(archiveHeader), kSeekBegin))
        return kArchiveReadTruncated;
    if (!ReadU32(file, header.m_FormatVersion))
        return kArchiveReadTruncated;
    if (header.m_FormatVersion != kOlderFormatVersion)
        return kArchiveReadInvalid;
    uint32_t directoryOffset, dataOffset;
    if (!ReadString(file, header.m_PlayerVersion) || !ReadString(file, header.m_EngineVersion) ||
        !Skip(file, 16 + 4 + 4) || !ReadU32(file, directoryOffset))
        return kArchiveReadTruncated;
    // directoryOffset counts from the header, not from the start of the file: a header at 64 and
    // an offset of 200 put the directory at 264.
    if (!file.Seek(int64_t(archiveHeader + directoryOffset), kSeekBegin) || !ReadU32(file, dataOffset))
        return kArchiveReadTruncated;
    header.m_Flags = kArchiveNodesInDirectory;
    header.m_CompressedDirectorySize = dataOffset;
    header.m_UncompressedDirectorySize = dataOffset;

    int result = ReadNodeList(file, nodes);
    if (result != kArchiveReadOk)
        return result;
    uint32_t blockCount;
    if (!ReadU32(file, blockCount))
        return kArchiveReadTruncated;
    blocks.blocks.clear();
    if (blockCount == 0)
        return kArchiveReadOk;
    // B + 1 uncompressed offsets (8 bytes) and B + 1 records (16 bytes).
    if (!CountFits(file, uint64_t(blockCount) + 1, 24))
        return kArchiveReadTruncated;
    dynamic_array<uint64_t> uncompressedOffsets(kMemTempAlloc);
    uncompressedOffsets.resize_uninitialized(size_t(blockCount) + 1);
    for (uint32_t i = 0; i <= blockCount; ++i)
    {
        if (!ReadU64(file, uncompressedOffsets[i]))
            return kArchiveReadTruncated;
    }
    blocks.blocks.resize_uninitialized(blockCount);
    uint64_t previousCompressed = 0;
    // Record i holds the flags of block i and the start of its compressed bytes, so block i - 1
    // gets its sizes only when record i is read. With two blocks, uncompressed offsets 0, 100, 150
    // and compressed offsets 0, 60, 90 give blocks of 100 bytes from 60 and 50 bytes from 30.
    for (uint32_t i = 0; i <= blockCount; ++i)
    {
        uint64_t compressedOffset;
        uint32_t kind, streamed;
        if (!ReadU64(file, compressedOffset) || !ReadU32(file, kind) || !ReadU32(file, streamed))
        {
            // Block i - 1 still lacks its sizes when record i fails, so only i - 1 blocks are
            // complete. The test for i > 0 keeps the unsigned subtraction from wrapping.
            blocks.blocks.resize_uninitialized(i > 0 ? i - 1 : 0);
            return kArchiveReadTruncated;
        }
        if (i > 0)
        {
            // Sizes are differences of the offsets: offsets that go backwards, or blocks that
            // would not fit the 32-bit sizes of a block, are not a valid table.
            uint64_t uncompressedSize = uncompressedOffsets[i] - uncompressedOffsets[i - 1];
            // Either difference may wrap when offsets fall; the test that follows compares the
            // offsets themselves, so a wrapped size is not stored.
            uint64_t compressedSize = compressedOffset - previousCompressed;
            if (uncompressedOffsets[i] < uncompressedOffsets[i - 1] || compressedOffset < previousCompressed ||
                uncompressedSize > UINT32_MAX || compressedSize > UINT32_MAX)
            {
                blocks.blocks.resize_uninitialized(i - 1);
                return kArchiveReadInvalid;
            }
            blocks.blocks[i - 1].uncompressedSize = uint32_t(uncompressedSize);
            blocks.blocks[i - 1].compressedSize = uint32_t(compressedSize);
        }
        // The last record only closes the block before it, so its kind and streamed values are
        // dropped.
        if (i < blockCount)
            blocks.blocks[i].flags =
                uint16_t((kind & kArchiveBlockCompressionMask) | ((streamed & 1) ? kArchiveBlockStreamed : 0));
        previousCompressed = compressedOffset;
    }
    return kArchiveReadOk;
}

int ReadBlocksInfo(FileAccessor& file, const ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks)
{
    uint32_t count;
    if (!ReadBytes(file, blocks.hash, sizeof(blocks.hash)) || !ReadU32(file, count))
        return kArchiveReadTruncated;
    if (!CountFits(file, count, kBlockInfoBytes))
        return kArchiveReadTruncated;
    blocks.blocks.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveBlockInfo& block = blocks.blocks[i];
        if (!ReadU32(file, block.uncompressedSize) || !ReadU32(file, block.compressedSize) ||
            !ReadU16(file, block.flags))
        {
            // Drops the partly read record together with the uninitialized ones behind it.
            blocks.blocks.resize_uninitialized(i);
            return kArchiveReadTruncated;
        }
    }
    return kArchiveReadOk;
}

bool WriteBlocksInfo(FileAccessor& file, const ArchiveBlocksInfo& blocks)
{
    if (!WriteBytes(file, blocks.hash, sizeof(blocks.hash)) || !WriteU32(file, uint32_t(blocks.blocks.size())))
        return false;
    for (const ArchiveBlockInfo& block : blocks.blocks)
    {
        if (!WriteU32(file, block.uncompressedSize) || !WriteU32(file, block.compressedSize) ||
            !WriteU16(file, block.flags))
            return false;
    }
    return true;
}

// The older layout is refused because its node list stands in front of its block table, and
// ReadOlderDirectory reads the two together.
int ReadNodes(FileAccessor& file, const ArchiveStorageHeader& header, ArchiveNodes& nodes)
{
    if (header.IsLegacy())
        return ReadLegacyNodes(file, nodes);
    if (header.IsOlder())
        return kArchiveReadInvalid;
    return ReadNodeList(file, nodes);
}

// Here the path comes first and offset and size are 32 bits wide. No flags are stored, so they are
// derived from the name.
int ReadLegacyNodes(FileAccessor& file, ArchiveNodes& nodes)
{
    uint32_t count;
    if (!ReadU32(file, count))
        return kArchiveReadTruncated;
    if (!CountFits(file, count, 9)) // the path's NUL, u32 offset, u32 size
        return kArchiveReadTruncated;
    nodes.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode& node = nodes[i];
        uint32_t offset, size;
        if (!ReadString(file, node.path) || !ReadU32(file, offset) || !ReadU32(file, size))
        {
            nodes.resize_initialized(i);
            return kArchiveReadTruncated;
        }
        node.offset = offset;
        node.size = size;
        node.flags = GetLegacyNodeFlags(node.path.c_str());
    }
    return kArchiveReadOk;
}

// Writes the form ReadNodeList reads, GetNodesSize bytes in all.
bool WriteNodes(FileAccessor& file, const ArchiveNodes& nodes)
{
    if (!WriteU32(file, uint32_t(nodes.size())))
        return false;
    for (const ArchiveNode& node : nodes)
    {
        if (!WriteU64(file, node.offset) || !WriteU64(file, node.size) || !WriteU32(file, node.flags) ||
            !WriteString(file, node.path))
            return false;
    }
    return true;
}

// A default header takes 7 + 5 + 7 + 27 = 46 bytes; with the web flag the 7 of the signature
// becomes 8, which makes 47.
uint64_t GetHeaderSize(const ArchiveStorageHeader& header)
{
    // Three NULs and 24 bytes of numbers follow the three strings. The web signature is
    // counted as its 8 characters whatever the in-memory signature says, so that the size
    // matches the 9 bytes it occupies in the file.
    uint64_t versions = header.m_PlayerVersion.size() + header.m_EngineVersion.size();
    uint64_t signature = (header.m_Flags & kArchiveWebSignature) ? 8 : header.m_Signature.size();
    return signature + versions + 27;
}

int64_t GetDirectoryOffset(const ArchiveStorageHeader& header)
{
    // Both legacy signatures have 8 characters, and the NUL makes 9.
    if (header.IsLegacy())
        return 9;
    if (header.IsOlder())
        return int64_t(GetHeaderSize(header));
    // With a total of 1000 and a compressed directory of 120 bytes, the directory starts at 880.
    if (header.m_Flags & kArchiveDirectoryAtEnd)
        return header.m_TotalSize == 0 ? -1 : int64_t(header.m_TotalSize - header.m_CompressedDirectorySize);
    return int64_t(GetHeaderSize(header));
}

uint64_t GetDataOffset(const ArchiveStorageHeader& header)
{
    if (header.IsLegacy() || header.IsOlder())
        return header.m_CompressedDirectorySize;
    uint64_t offset = GetHeaderSize(header);
    // A 46-byte header and a 100-byte directory put the data at 146, or at 46 when the directory
    // is at the end.
    if (!(header.m_Flags & kArchiveDirectoryAtEnd))
        offset += header.m_CompressedDirectorySize;
    return offset;
}

uint64_t GetDirectoryEnd(const ArchiveStorageHeader& header)
{
    if (header.IsLegacy())
        return header.m_CompressedDirectorySize;
    if (header.IsOlder())
        return GetHeaderSize(header) + header.m_CompressedDirectorySize;
    if (header.m_Flags & kArchiveDirectoryAtEnd)
        return header.m_TotalSize;
    return GetHeaderSize(header) + header.m_CompressedDirectorySize;
}

uint64_t GetBlocksInfoSize(const ArchiveBlocksInfo& blocks)
{
    // 20 is the 16-byte hash plus the u32 count; three blocks make 20 + 30 = 50.
    return 20 + kBlockInfoBytes * blocks.blocks.size();
}

uint64_t GetNodesSize(const ArchiveNodes& nodes)
{
    // The 4 is the node count. kMinNodeBytes already includes the path's NUL, so a node named
    // "level0" adds 6 + 21 = 27 bytes.
    uint64_t size = 4;
    for (const ArchiveNode& node : nodes)
        size += node.path.size() + kMinNodeBytes;
    return size;
}

// Only the last path component is searched for a dot: "v1.2/level0" has no extension and gets the
// flag. The comparison is case-sensitive, and a name that ends in a dot has an empty extension,
// which gives 0.
uint32_t GetLegacyNodeFlags(const char* path)
{
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strcmp(dot + 1, "assets") == 0 || std::strcmp(dot + 1, "sharedAssets") == 0)
        return kArchiveNodeSerializedFile;
    return 0;
}
