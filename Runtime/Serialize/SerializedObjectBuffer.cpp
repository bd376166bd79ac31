/*
 * Moves an object's state through a byte array by handing SerializeWith either a writer or a
 * reader. Copying joins the two through a temporary buffer. The stream holds no field names or
 * types, so both objects must visit the same fields in the same order, hence the checks before the
 * copy. Failures are logged, not returned.
 */
#include "Runtime/Serialize/SerializedObjectBuffer.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

void WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    buffer.clear();
    dynamic_array<uint8_t> empty(buffer.get_memory_label());
    buffer = std::move(empty);
    MemoryCacheWriter sink(buffer);
    StreamedBinaryWriter writer(flags, object.GetMemoryLabel());
    writer.GetCachedWriter().Attach(&sink);
    object.SerializeWith(writer);
    // Taken before Finish and compared with the array's size after it, so bytes that never reached
    // the array count as an error.
    const size_t end = writer.GetCachedWriter().GetPosition();
    if (!writer.GetCachedWriter().Finish() || end != buffer.size())
        ErrorString("Error while writing serialized data.");
}

void ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    MemoryCacheReader source(buffer);
    StreamedBinaryReader reader(flags, object.GetMemoryLabel());
    reader.GetCachedReader().Attach(&source, 0, buffer.size());
    object.SerializeWith(reader);
    const size_t end = reader.GetCachedReader().Detach();
    // Stopping short of the end is accepted; a position past it or a failed cursor is logged.
    if (end > buffer.size() || reader.GetCachedReader().HasFailed())
        ErrorString("Error while reading serialized data.");
}

void CopyObjectState(Object& source, Object& destination)
{
    if (source.GetCachedClassID() != destination.GetCachedClassID())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    // Equal class IDs don't settle the layout here, so both type trees are built with the copy's
    // own flags and compared.
    if (source.HasPerInstanceLayout())
    {
        TypeTree a(kMemTempAlloc), b(kMemTempAlloc);
        BuildTypeTreeOfObject(source, a, kPerformCopyInMemory);
        BuildTypeTreeOfObject(destination, b, kPerformCopyInMemory);
        if (!TypeTreesEqual(a, b))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(source, buffer, kPerformCopyInMemory);
    ReadObjectFromBuffer(destination, buffer, kPerformCopyInMemory);
    destination.AwakeAfterLoad(4);
}
