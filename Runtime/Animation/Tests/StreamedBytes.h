#pragma once
// Runs a transfer body through the streamed writer into bytes, or through a streamed reader
// over bytes.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

template <class Body>
dynamic_array<uint8_t> WriteStreamed(Body body, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamedBinaryWriter writer(flags);
    writer.GetCachedWriter().Attach(&memory);
    body(writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

template <class Reader, class Body>
bool ReadStreamed(const dynamic_array<uint8_t>& bytes, Body body, uint32_t flags = 0)
{
    MemoryCacheReader memory(bytes.data(), bytes.size());
    Reader reader(flags);
    reader.GetCachedReader().Attach(&memory, 0, bytes.size());
    body(reader);
    const bool ok = !reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().Detach();
    return ok;
}
