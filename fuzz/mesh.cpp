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
#include "Runtime/Serialize/TypeConverterTable.h"
#include "fuzz/StoredObjectReads.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Mesh* s_Mesh = Start();
    ReadStoredObjectsForFuzzing(
        data, size, ClassID(Mesh), "Mesh", *s_Mesh, [](Mesh&) {},
        [](MemoryCacheReader& raw) {
            CompressedMesh compressed;
            ReadStreamedForFuzzing<StreamedBinaryReader>(raw, 0, raw.GetLength(), compressed);
            DecompressMesh(compressed, *s_Mesh);
        });
    return 0;
}
