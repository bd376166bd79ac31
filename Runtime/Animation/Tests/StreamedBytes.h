/*
 * Moves records between memory and the serializers, so that tests need no file. WriteStreamed
 * returns the bytes that a body wrote, and ReadStreamed and ReadSafe turn such bytes back into
 * data and report whether the reader failed. BuildTree derives the type tree that ReadSafe is
 * guided by.
 */
#pragma once
// Runs a transfer body through the streamed writer into bytes, or through a streamed reader
// over bytes; a record's type tree, and a read through it.
#include <cstdint>

#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

template <class Body>
dynamic_array<uint8_t> WriteStreamed(Body body, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamedBinaryWriter writer(flags);
    writer.GetCachedWriter().Attach(&memory);
    body(writer);
    // The writer caches its output, so it has to be finished before the bytes are returned.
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
    // Read while the reader is still attached; a read past the end of the bytes shows up here and
    // not as an exception.
    const bool ok = !reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().Detach();
    return ok;
}

template <class T>
inline void BuildTree(TypeTree& tree, T& data)
{
    TypeTreeGenerator generator(tree, 0, &data, sizeof(T));
    generator.BeginTransfer("Base", T::GetTypeString(), &data, 0);
    // Runs the record's own Transfer against the generator, so the tree lists the same fields in
    // the same order as the streamed bytes. The root is named "Base" here and in ReadSafe.
    data.Transfer(generator);
    generator.EndTransfer();
}

/// Reads bytes stored with tree into data through the type-tree-driven reader.
template <class T>
inline bool ReadSafe(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, T& data, kinevo::memory::Allocator& allocator,
              bool bigEndian = false)
{
    MemoryCacheReader source(bytes.data(), bytes.size());
    SafeBinaryReader reader(bigEndian ? uint32_t(kSwapEndianess) : 0u);
    // Blobs read into data come from the caller's allocator, which therefore has to outlive them.
    reader.SetBlobAllocator(&allocator);
    reader.Begin(tree, &source, 0, bytes.size());
    reader.BeginTransfer("Base", T::GetTypeString(), nullptr, false);
    data.Transfer(reader);
    reader.EndTransfer();
    reader.End();
    return !reader.GetCachedReader().HasFailed();
}

