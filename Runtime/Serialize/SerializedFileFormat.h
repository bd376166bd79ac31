#pragma once
// Constants and the header of the serialized-file format. The header's integers are
// big-endian; metadata and object data are in the byte order the header names.
#include <cstdint>

inline constexpr uint32_t kSerializedFileHeaderSize = 20;
inline constexpr uint32_t kOldestSerializedFileVersion = 2;
inline constexpr uint32_t kCurrentSerializedFileVersion = 15;
/// Above this a header's version field is no format version: the file is something else.
inline constexpr uint32_t kHighestPlausibleSerializedFileVersion = 0xFFFF;
inline constexpr int32_t kSerializedFileTargetPlatform = 9;
inline constexpr const char* kSerializedFileEngineVersion = "5.3.2f1";

/// Results of opening a file.
enum SerializedFileOpenResult : int
{
    kSerializedFileInvalid = -1,
    kSerializedFileOK = 0,
    kSerializedFileVersionTooNew = 1,
};

struct SerializedFileHeader
{
    uint32_t metadataSize = 0;
    uint32_t fileSize = 0;
    uint32_t version = 0;
    uint32_t dataOffset = 0;
    uint8_t endianess = 0; ///< 0 little, 1 big
};

/// Format versions that lay parts of the metadata out differently.
inline bool HasMetadataAtEnd(uint32_t version) { return version < 9; }
inline bool HasTypeTreeFlag(uint32_t version) { return version >= 13; }
inline bool Has64BitLocalIDs(uint32_t version) { return version >= 14; }
inline bool HasScriptTypes(uint32_t version) { return version >= 11; }
inline bool HasStrippedFlag(uint32_t version) { return version >= 15; }
