#pragma once
// The bytes of an archive storage file: header, directory (block table and node list) and
// the offsets computed from a header, for the current layout and the legacy and older
// layouts the reader still accepts. All integers are big-endian, strings NUL-terminated.
//
// Readers take an accessor positioned where the item starts and answer
// kArchiveReadOk, kArchiveReadTruncated (a read failed or came short) or
// kArchiveReadInvalid (unsupported or invalid content). Counts are checked against the
// bytes left in the accessor before they size anything.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class FileAccessor;

enum ArchiveReadResult : int
{
    kArchiveReadOk = 0,
    kArchiveReadTruncated = 1,
    kArchiveReadInvalid = -1,
};

enum ArchiveHeaderFlags : uint32_t
{
    kArchiveCompressionMask = 0x3F,  ///< compression kind of the directory
    kArchiveNodesInDirectory = 0x40, ///< the node list follows the block table
    kArchiveDirectoryAtEnd = 0x80,
    kArchiveWebSignature = 0x100, ///< current layout under the 9-byte "OrvexWeb" signature
    kArchiveFirstInvalidFlag = 0x200,
};

enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionMask = 0x3F,
    kArchiveBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 1,
    kArchiveNodeSerializedFile = 4,
};

extern const char* const kArchiveSignatureFS;      ///< "OrvexFS"
extern const char* const kArchiveSignatureWeb;     ///< "OrvexWeb"
extern const char* const kArchiveSignatureRaw;     ///< "OrvexRaw"
extern const char* const kArchiveSignatureArchive; ///< "OrvexArchive"

struct ArchiveStorageHeader
{
    ArchiveStorageHeader();

    bool IsSignature(const char* signature) const { return m_Signature == signature; }
    bool IsLegacy() const { return IsSignature(kArchiveSignatureWeb) || IsSignature(kArchiveSignatureRaw); }
    bool IsOlder() const { return IsSignature(kArchiveSignatureArchive); }

    EngineString m_Signature;
    uint32_t m_FormatVersion;
    EngineString m_PlayerVersion;
    EngineString m_EngineVersion;
    uint64_t m_TotalSize;
    uint32_t m_CompressedDirectorySize;   ///< legacy and older layouts: the data offset
    uint32_t m_UncompressedDirectorySize; ///< legacy and older layouts: the data offset
    uint32_t m_Flags;
};

struct ArchiveBlockInfo
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;

    uint32_t GetCompressionKind() const { return flags & kArchiveBlockCompressionMask; }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
};

struct ArchiveBlocksInfo
{
    ArchiveBlocksInfo();
    uint8_t hash[16];
    dynamic_array<ArchiveBlockInfo> blocks;
};

struct ArchiveNode
{
    uint64_t offset = 0; ///< in the uncompressed data stream
    uint64_t size = 0;
    uint32_t flags = 0;
    EngineString path;
};

typedef dynamic_array<ArchiveNode> ArchiveNodes;

/// Reads up to the first NUL (a signature is never longer than a few bytes) and answers
/// whether the bytes are one of the four signatures.
bool IsArchiveStorage(FileAccessor& file);
void SetWebSignature(ArchiveStorageHeader& header);

int ReadSignature(FileAccessor& file, ArchiveStorageHeader& header);
/// Current-layout fields after the signature.
int ReadHeader(FileAccessor& file, ArchiveStorageHeader& header);
bool WriteHeader(FileAccessor& file, const ArchiveStorageHeader& header);
/// "OrvexWeb" and "OrvexRaw" header; the block table becomes the one streamed block.
int ReadLegacyHeader(FileAccessor& file, ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks);
/// "OrvexArchive" whole, or "OrvexRaw" header plus its node list.
int ReadOlderDirectory(FileAccessor& file, ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks,
                       ArchiveNodes& nodes);
int ReadBlocksInfo(FileAccessor& file, const ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks);
bool WriteBlocksInfo(FileAccessor& file, const ArchiveBlocksInfo& blocks);
int ReadNodes(FileAccessor& file, const ArchiveStorageHeader& header, ArchiveNodes& nodes);
int ReadLegacyNodes(FileAccessor& file, ArchiveNodes& nodes);
bool WriteNodes(FileAccessor& file, const ArchiveNodes& nodes);

uint64_t GetHeaderSize(const ArchiveStorageHeader& header);
/// -1 for a directory at the end of a file whose total size was not recorded.
int64_t GetDirectoryOffset(const ArchiveStorageHeader& header);
uint64_t GetDataOffset(const ArchiveStorageHeader& header);
/// Bytes that must be present before the directory can be read (0: unknown).
uint64_t GetDirectoryEnd(const ArchiveStorageHeader& header);
uint64_t GetBlocksInfoSize(const ArchiveBlocksInfo& blocks);
uint64_t GetNodesSize(const ArchiveNodes& nodes);

/// Node flag 4 for names without an extension or with "assets" or "sharedAssets".
uint32_t GetLegacyNodeFlags(const char* path);
