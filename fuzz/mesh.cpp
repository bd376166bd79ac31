// Fuzz target over the Mesh readers and DecompressMesh. A serialized file is opened and
// each Mesh in it read through its stored tree with the safe reader and through the
// streamed reader of its byte order; any other input is read as a streamed Mesh in both
// byte orders and as a streamed CompressedMesh that is then decompressed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCompression.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeConverterTable.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

Mesh* Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    RegisterClass_Mesh();
    Object::BuildDerivationTable();
    return static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
}

template <class Reader, class T>
void ReadStreamed(CacheReaderBase& source, size_t start, size_t size, T& value)
{
    Reader reader(kReadWriteFromSerializedFile);
    reader.GetCachedReader().Attach(&source, start, size);
    value.Transfer(reader);
    reader.GetCachedReader().Detach();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Mesh* s_Mesh = Start();
    std::vector<uint8_t> bytes(data, data + size);
    SerializedFile* file = SerializedFile::Create();
    CacheReaderBase* source = ORVEX_NEW(MemoryCacheReader, kMemSerialization)(bytes.data(), bytes.size());
    if (file->InitializeReadFromSource(source, "fuzz", ResourceImageInfo(), 0) == kSerializedFileOK)
    {
        const bool big = file->IsBigEndian();
        for (const SerializedFile::ObjectInfo& info : file->GetObjects())
        {
            if (info.classID != ClassID(Mesh))
                continue;
            const size_t start = size_t(info.byteStart) + file->GetBasePosition();
            auto type = file->GetTypes().find(info.typeID);
            if (type != file->GetTypes().end() && type->second.tree)
            {
                SafeBinaryReader reader(big ? uint32_t(kSwapEndianess) : 0u);
                reader.Begin(*type->second.tree, file->GetSource(), start, info.byteSize);
                reader.BeginTransfer("Base", "Mesh", nullptr, false);
                s_Mesh->Transfer(reader);
                reader.EndTransfer();
                reader.End();
            }
            if (big)
                ReadStreamed<SwappingStreamedBinaryReader>(*file->GetSource(), start, info.byteSize, *s_Mesh);
            else
                ReadStreamed<StreamedBinaryReader>(*file->GetSource(), start, info.byteSize, *s_Mesh);
        }
    }
    else
    {
        MemoryCacheReader raw(bytes.data(), bytes.size());
        ReadStreamed<StreamedBinaryReader>(raw, 0, bytes.size(), *s_Mesh);
        ReadStreamed<SwappingStreamedBinaryReader>(raw, 0, bytes.size(), *s_Mesh);
        CompressedMesh compressed;
        ReadStreamed<StreamedBinaryReader>(raw, 0, bytes.size(), compressed);
        DecompressMesh(compressed, *s_Mesh);
    }
    file->Release();
    return 0;
}
