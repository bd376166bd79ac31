#pragma once
// What the object-reader fuzz targets share: the input opened as a serialized file and each
// object of one class read into a scratch object through its stored tree (safe reader) and
// through the streamed reader of the file's byte order; for input that is no serialized
// file, the streamed readers of both byte orders over the raw bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

template <class Reader, class T>
void ReadStreamedForFuzzing(CacheReaderBase& source, size_t start, size_t size, T& value)
{
    Reader reader(kReadWriteFromSerializedFile);
    reader.GetCachedReader().Attach(&source, start, size);
    value.Transfer(reader);
    reader.GetCachedReader().Detach();
}

/// afterRead(object) runs after every read; onRaw(bytes) runs once for input that is no
/// serialized file, after both streamed reads.
template <class T, class AfterRead, class OnRaw>
void ReadStoredObjectsForFuzzing(const uint8_t* data, size_t size, ClassIDType classID, const char* typeName,
                                 T& object, AfterRead afterRead, OnRaw onRaw)
{
    std::vector<uint8_t> bytes(data, data + size);
    SerializedFile* file = SerializedFile::Create();
    CacheReaderBase* source = ORVEX_NEW(MemoryCacheReader, kMemSerialization)(bytes.data(), bytes.size());
    if (file->InitializeReadFromSource(source, "fuzz", ResourceImageInfo(), 0) == kSerializedFileOK)
    {
        const bool big = file->IsBigEndian();
        for (const SerializedFile::ObjectInfo& info : file->GetObjects())
        {
            if (info.classID != classID)
                continue;
            const size_t start = size_t(info.byteStart) + file->GetBasePosition();
            auto type = file->GetTypes().find(info.typeID);
            if (type != file->GetTypes().end() && type->second.tree)
            {
                SafeBinaryReader reader(big ? uint32_t(kSwapEndianess) : 0u);
                reader.Begin(*type->second.tree, file->GetSource(), start, info.byteSize);
                reader.BeginTransfer("Base", typeName, nullptr, false);
                object.Transfer(reader);
                reader.EndTransfer();
                reader.End();
                afterRead(object);
            }
            if (big)
                ReadStreamedForFuzzing<SwappingStreamedBinaryReader>(*file->GetSource(), start, info.byteSize, object);
            else
                ReadStreamedForFuzzing<StreamedBinaryReader>(*file->GetSource(), start, info.byteSize, object);
            afterRead(object);
        }
    }
    else
    {
        MemoryCacheReader raw(bytes.data(), bytes.size());
        ReadStreamedForFuzzing<StreamedBinaryReader>(raw, 0, bytes.size(), object);
        afterRead(object);
        ReadStreamedForFuzzing<SwappingStreamedBinaryReader>(raw, 0, bytes.size(), object);
        afterRead(object);
        onRaw(raw);
    }
    file->Release();
}
