// Fuzz target over the Sprite readers and what a loaded sprite does with its geometry. A
// serialized file is opened and each Sprite in it read through its stored tree with the safe
// reader and through the streamed reader of its byte order; any other input is read as a
// streamed Sprite in both byte orders. After each read every index must name a vertex (the
// load checks leave a bad mesh empty), and the sprite's UVs are made over a small texture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "fuzz/StoredObjectReads.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

Texture2D* g_Texture = nullptr;

Sprite* Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    RegisterClass_Texture2D();
    RegisterClass_Sprite();
    Object::BuildDerivationTable();
    InitializeClass_Texture();
    g_Texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    g_Texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1);
    return static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
}

void Exercise(Sprite& sprite)
{
    const SharedSpriteRenderData& shared = sprite.GetRenderData().GetSharedData();
    if (shared.indices.size() % 3 != 0)
        std::abort();
    for (uint16_t index : shared.indices)
        if (index >= shared.vertices.size())
            std::abort();
    sprite.GetRenderData().texture = g_Texture;
    sprite.UpdateUVsIfDirty();
    sprite.GetBounds();
    sprite.GetInnerUV();
    sprite.GetPadding();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sprite* s_Sprite = Start();
    ReadStoredObjectsForFuzzing(data, size, ClassID(Sprite), "Sprite", *s_Sprite, &Exercise,
                                [](MemoryCacheReader&) {});
    return 0;
}
