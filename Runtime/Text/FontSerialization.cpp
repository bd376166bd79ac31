// The font's serialized form (version 4, character info version 2) with the conversions of
// older files, and the class's start-up and clean-up.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/FontTransfer.h"

namespace TextRendering
{
namespace
{
bool g_FreeTypeStarted = false;
} // namespace

void Font::InitializeClass()
{
    FT_Library library = nullptr;
    if (StartFreeType(&library) != 0)
    {
        ErrorString("Could not initialize FreeType");
        library = nullptr;
    }
    SetFreeTypeLibrary(library);
    g_FreeTypeStarted = true;
    RegisterFieldRename("CharacterInfo", "width", "advance");
}

void Font::CleanupClass()
{
    CleanupFontFaceTables();
    if (g_FreeTypeStarted)
        StopFreeType(GetFreeTypeLibrary());
    SetFreeTypeLibrary(nullptr);
    g_FreeTypeStarted = false;
}

ORVEX_INSTANTIATE_VALUE_TRANSFER(GlyphRecord)
ORVEX_INSTANTIATE_TRANSFER(Font)
} // namespace TextRendering

void InitializeClass_Font()
{
    Font::InitializeClass();
}

void CleanupClass_Font()
{
    Font::CleanupClass();
}
