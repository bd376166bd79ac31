#pragma once
// An object on disk: which serialized file (by the persistent manager's file index) and
// which local ID inside it.
#include <cstdint>

struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = -1; ///< -1: no file
    int64_t localIdentifierInFile = 0;

    SerializedObjectIdentifier() = default;
    SerializedObjectIdentifier(int32_t fileIndex, int64_t localIdentifier)
        : serializedFileIndex(fileIndex), localIdentifierInFile(localIdentifier)
    {
    }

    bool operator<(const SerializedObjectIdentifier& other) const
    {
        if (serializedFileIndex != other.serializedFileIndex)
            return serializedFileIndex < other.serializedFileIndex;
        return localIdentifierInFile < other.localIdentifierInFile;
    }
    bool operator==(const SerializedObjectIdentifier& other) const
    {
        return serializedFileIndex == other.serializedFileIndex &&
               localIdentifierInFile == other.localIdentifierInFile;
    }
};
