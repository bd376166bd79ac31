// Fuzz target over the Font readers and the conversions of older files: each Font of a
// serialized file is read through its stored tree with the safe reader (grid fonts, per-
// character kerning, renamed fields) and through the streamed reader of its byte order; any
// other input is read as a streamed Font in both byte orders. After each read the glyph index
// is built and looked up as the awake of a static font does (no faces are opened).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "Runtime/Text/Font.h"
#include "fuzz/StoredObjectReads.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

Font* Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    RegisterClass_Texture2D();
    RegisterClass_Font();
    Object::BuildDerivationTable();
    InitializeClass_Texture();
    Font::InitializeClass();
    return static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
}

void Exercise(Font& font)
{
    // Grid counts are bounded when read: more records than cells means the check failed.
    if (font.m_CharacterRects.size() > 65536 + 1024 * 1024)
        std::abort();
    font.m_ConvertCase = 0;
    font.AwakeAfterLoad(3);
    if (font.m_AsciiGlyphTable.size() != 256)
        std::abort();
    Rectf vert, uv;
    bool flipped = false;
    for (uint32_t code : {0u, uint32_t('A'), 255u, 256u, 0xFFFFu})
    {
        font.LookupGlyph(code, 0, 0, vert, uv, flipped);
        font.GetGlyphAdvance(code, 0, 0);
    }
    // The next read starts from a font without records, as a loaded object does.
    font.m_CharacterRects.clear();
    font.m_PixelScale = 0.1f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Font* s_Font = Start();
    ReadStoredObjectsForFuzzing(data, size, ClassID(Font), "Font", *s_Font, &Exercise,
                                [](MemoryCacheReader&) {});
    return 0;
}
