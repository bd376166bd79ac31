// Fuzz target over the Texture2D readers and what a loaded texture does with its pixels. A
// serialized file is opened and each Texture2D in it read through its stored tree with the
// safe reader and through the streamed reader of its byte order; any other input is read as
// a streamed Texture2D in both byte orders. Each read texture is uploaded to the null
// device (main and padded copies included) and its first level read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "fuzz/StoredObjectReads.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

Texture2D* Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    RegisterClass_Texture2D();
    Object::BuildDerivationTable();
    InitializeClass_Texture();
    static GfxDeviceNull device;
    SetGfxDevice(&device);
    // Restricted non-power-of-two support: odd sizes take the scaled and padded copies.
    GetGraphicsCaps().npotSupport = 1;
    GetGraphicsCaps().maxTextureSize = 4096;
    return static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
}

void Exercise(Texture2D& texture)
{
    texture.UploadTexture(false);
    ColorRGBA32 pixels[64];
    texture.GetPixels32(0, pixels, 64);
    texture.GetPixelBilinear(0, 0.5f, 0.5f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Texture2D* s_Texture = Start();
    ReadStoredObjectsForFuzzing(data, size, ClassID(Texture2D), "Texture2D", *s_Texture, &Exercise,
                                [](MemoryCacheReader&) {});
    return 0;
}
