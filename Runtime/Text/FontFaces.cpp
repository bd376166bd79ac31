/*
 * Finds a FreeType face for a family name, style and character, and renders single glyphs from it
 * to 8-bit coverage. A search goes from the font's own names to the default names; a key is looked
 * up in the font's face cache, then in the fallback fonts' caches, then in a process-wide registry
 * that the platform's font lookup fills file by file. RasterizeGlyph takes the face and glyph
 * index from that search, sizes and slants the face, and hands back pixels that FreeType still
 * owns. Everything rests on one shared library pointer: it has to be set before faces open, and
 * the tables have to be cleaned up while it is still alive.
 */
#include "Runtime/Text/FontFaces.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Platform/iOS/PlatformServices.h"
#include "Runtime/Resources/BuiltinResourceManager.h"

namespace TextRendering
{
namespace
{
// Where a face lives on disk. An entry with an empty path is a remembered miss, so a key found in
// the registry may still have no face.
struct SystemFace
{
    std::string path;
    int32_t index = 0;
};

FT_Library g_Library = nullptr;
FT_Memory g_LibraryMemory = nullptr; // FreeType keeps its record private
// Keyed by the family and style that the files report, plus the requested names that the platform
// answered with another family.
std::unique_ptr<std::map<FontFaceKey, SystemFace>> g_Registry;
// Paths already handed to RegisterFontFile, so a file's faces are enumerated once however many
// keys lead to it.
std::unique_ptr<std::set<std::string>> g_ScannedFiles;
std::unique_ptr<std::vector<std::string>> g_DefaultNames;
// Conversion target shared by all glyphs that are not 8-bit gray; its buffer is reused, so a later
// conversion overwrites the pixels of an earlier one.
FT_Bitmap g_ConvertBitmap;
bool g_ConvertBitmapCreated = false;

void* FreeTypeAlloc(FT_Memory, long size)
{
    return MallocWithLabel(size_t(size), 16, kMemFont, 0, "", __LINE__);
}

void FreeTypeFree(FT_Memory, void* block)
{
    FreeWithLabel(block, kMemFont);
}

// FreeType passes the old size too, but the memory manager needs just the block and the new size.
void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    return GetMemoryManager().Reallocate(block, size_t(newSize), 16, kMemFont, 0, "", __LINE__);
}

// FreeType's bold flag is 2 and italic 1; ours are the other way round.
int32_t StyleFromFace(FT_Face face)
{
    int32_t style = 0;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= 1;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= 2;
    return style;
}

// Overwrites whatever the key held with an empty path, which makes OpenSystemFace return null from
// the registry without asking the platform again.
void MarkFaceMissing(const FontFaceKey& key)
{
    (*g_Registry)[key] = SystemFace();
}

// Adds the scalable faces of a file, collections included. The faces are opened just to read their
// names and styles and closed at once; the registry keeps path and index for a later open.
void RegisterFontFile(const std::string& path)
{
    if (!g_Library)
        return;
    // The real count is known once a face has opened, so the loop starts at 1 and grows. If face 0
    // fails to open, the loop ends there.
    long faceCount = 1;
    for (long i = 0; i < faceCount; ++i)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(g_Library, path.c_str(), i, &face) != 0)
            continue;
        faceCount = face->num_faces;
        if (face->family_name && (face->face_flags & FT_FACE_FLAG_SCALABLE))
        {
            const FontFaceKey key(face->family_name, StyleFromFace(face));
            // The first file that provides a key keeps it.
            g_Registry->emplace(key, SystemFace{path, int32_t(i)});
        }
        FT_Done_Face(face);
    }
}

// For a request the platform answered with a different family: the requested key gets a copy of
// that family's entry, so the next request hits the registry directly. When the family itself has
// no entry, both keys are marked missing.
SystemFace AliasSystemFace(const FontFaceKey& key, const SystemFontInfo& info)
{
    const FontFaceKey family(info.familyName, (info.bold ? 1 : 0) | (info.italic ? 2 : 0));
    auto found = g_Registry->find(family);
    if (found != g_Registry->end())
    {
        const SystemFace copy = found->second;
        (*g_Registry)[key] = copy;
        return copy;
    }
    MarkFaceMissing(family);
    MarkFaceMissing(key);
    return SystemFace();
}
} // namespace

// Builds the library by hand instead of through FT_Init_FreeType so that its allocations go
// through the engine's memory manager. Returns 0 or a FreeType error. The library is not made
// current here; that is what SetFreeTypeLibrary does.
int StartFreeType(FT_LibraryRec_** library)
{
    FT_Memory memory = static_cast<FT_Memory>(MallocWithLabel(
        sizeof(FT_MemoryRec_), 16, kMemFont, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (!memory)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    memory->user = nullptr;
    memory->alloc = &FreeTypeAlloc;
    memory->free = &FreeTypeFree;
    memory->realloc = &FreeTypeRealloc;
    const FT_Error error = FT_New_Library(memory, library);
    if (error != 0)
    {
        // No library took hold of the record, so it has to be released here.
        FreeWithLabel(memory, kMemFont);
        return error;
    }
    // FT_New_Library yields a library without font drivers or renderers; without this step no font
    // format would open.
    FT_Add_Default_Modules(*library);
    g_LibraryMemory = memory;
    return 0;
}

int StopFreeType(FT_LibraryRec_* library)
{
    if (library)
    {
        // The library frees its own blocks through the memory record, so the record must outlive
        // this call and is released after it.
        FT_Done_Library(library);
        FreeWithLabel(g_LibraryMemory, kMemFont);
        g_LibraryMemory = nullptr;
    }
    return 0;
}

FT_LibraryRec_* GetFreeTypeLibrary()
{
    return g_Library;
}

void SetFreeTypeLibrary(FT_LibraryRec_* library)
{
    g_Library = library;
}

// Must run before the library is stopped: the conversion buffer was allocated by it and can be
// released only through it. The tables are rebuilt on demand afterwards.
void CleanupFontFaceTables()
{
    if (g_ConvertBitmapCreated && g_Library)
        FT_Bitmap_Done(g_Library, &g_ConvertBitmap);
    g_ConvertBitmapCreated = false;
    g_Registry.reset();
    g_ScannedFiles.reset();
    g_DefaultNames.reset();
}

// Built on the first call; the reference stays valid until CleanupFontFaceTables. The order is the
// search order, with the platform's own names after the fixed ones and LastResort at the end.
const std::vector<std::string>& GetDefaultFontNames()
{
    if (!g_DefaultNames)
    {
        g_DefaultNames.reset(new std::vector<std::string>{"Arial", "Arial Unicode MS", "Microsoft Sans Serif",
                                                          "Microsoft YaHei", "Gulim", "Malgun Gothic",
                                                          "MS Gothic"});
        // The platform's list ends with a null pointer and may itself be null.
        if (const char** names = OrvexGetFallbackFontNamesEngine())
            for (; *names; ++names)
                g_DefaultNames->push_back(*names);
        g_DefaultNames->push_back("LastResort");
    }
    return *g_DefaultNames;
}

// Returns the first face that has the character, trying a name in full before its reduced form,
// and the font's names before the default ones. Null when none has it, and then glyphIndex is left
// as the caller set it.
FT_FaceRec_* FindFaceForCharacter(FontFaceCache& cache, const std::vector<std::string>& names,
                                  const std::vector<PPtr<Font>>& fallbacks, int32_t style, uint32_t code,
                                  uint32_t* glyphIndex)
{
    for (const std::string& name : names)
    {
        if (FT_Face face = TryFaceForCharacter(cache, FontFaceKeyRef(name, style), fallbacks, code, glyphIndex))
            return face;
        // Style words inside a name become style bits, since files are registered by family and
        // style. "Foo Bold Italic" with style 0 is tried as "Foo" with style 3.
        std::string rest = name;
        int32_t derived = style;
        size_t at = rest.find(" Bold");
        if (at != std::string::npos)
        {
            rest.erase(at, 5);
            derived |= 1;
        }
        at = rest.find(" Italic");
        if (at != std::string::npos)
        {
            rest.erase(at, 7);
            derived |= 2;
        }
        if (FT_Face face =
                TryFaceForCharacter(cache, FontFaceKeyRef(rest, derived), fallbacks, code, glyphIndex))
            return face;
    }
    for (const std::string& name : GetDefaultFontNames())
        if (FT_Face face = TryFaceForCharacter(cache, FontFaceKeyRef(name, style), fallbacks, code, glyphIndex))
            return face;
    return nullptr;
}

FT_FaceRec_* TryFaceForCharacter(FontFaceCache& cache, FontFaceKeyRef key,
                                 const std::vector<PPtr<Font>>& fallbacks, uint32_t code,
                                 uint32_t* glyphIndex)
{
    const auto holds = [&](FT_Face face)
    {
        // Glyph index 0 is FreeType's missing glyph, so 0 means the face lacks the character. The
        // index is passed out on a hit so that the caller need not look it up again.
        const FT_UInt index = face ? FT_Get_Char_Index(face, code) : 0;
        if (index != 0 && glyphIndex)
            *glyphIndex = index;
        return index != 0;
    };
    FT_Face face = GetFace(cache, key, fallbacks);
    if (holds(face))
        return face;
    // A styled request may settle for the family's regular face; RasterizeGlyph then widens or
    // slants the outline for the style bits the face lacks.
    if (key.style != 0)
    {
        face = GetFace(cache, FontFaceKeyRef(key.name, 0), fallbacks);
        if (holds(face))
            return face;
    }
    return nullptr;
}

// A cached null is an answer too and ends the search, so a file that failed to open is not tried
// again. The name is copied into an owned key only when both caches miss.
FT_FaceRec_* GetFace(FontFaceCache& cache, FontFaceKeyRef key, const std::vector<PPtr<Font>>& fallbacks)
{
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    for (const PPtr<Font>& fallback : fallbacks)
    {
        if (fallback.GetInstanceID() == 0)
            continue;
        Font* font = fallback;
        if (!font || !font->m_FaceCache)
            continue;
        // A borrowed face is not entered in this cache: it stays owned by the fallback font, and
        // CloseFaces on this cache must not close it.
        auto borrowed = font->m_FaceCache->find(key);
        if (borrowed != font->m_FaceCache->end())
            return borrowed->second;
    }
    return OpenSystemFace(cache, FontFaceKey(std::string(key.name), key.style));
}

// Resolves a key to a file and index through the registry, asking the platform only for keys it
// has not seen, then opens the face into the cache, which owns it.
FT_FaceRec_* OpenSystemFace(FontFaceCache& cache, const FontFaceKey& key)
{
    if (!g_Registry)
        g_Registry.reset(new std::map<FontFaceKey, SystemFace>());
    if (!g_ScannedFiles)
        g_ScannedFiles.reset(new std::set<std::string>());
    SystemFace result;
    auto known = g_Registry->find(key);
    if (known != g_Registry->end())
        result = known->second;
    else
    {
        const SystemFontInfo info =
            FindSystemFont(key.name.c_str(), (key.style & 1) != 0, (key.style & 2) != 0);
        if (info.path.empty())
            MarkFaceMissing(key);
        else if (g_ScannedFiles->insert(info.path).second)
        {
            // Scanning registers the file's faces under their own family names. If the platform
            // named the requested family, the key must now be present or the style does not exist;
            // if it named another family, the key becomes an alias. A file scanned earlier skips
            // the scan: a key of its own family would already have been found above.
            RegisterFontFile(info.path);
            if (info.familyName == key.name)
            {
                auto entry = g_Registry->find(key);
                if (entry != g_Registry->end())
                    result = entry->second;
                else
                    MarkFaceMissing(key);
            }
            else
                result = AliasSystemFace(key, info);
        }
        else if (info.familyName == key.name)
            MarkFaceMissing(key);
        else
            result = AliasSystemFace(key, info);
    }
    // Misses are kept in the registry and not in the font's cache.
    if (result.path.empty())
        return nullptr;
    FT_Face face = OpenFaceFile(result.path.c_str(), result.index);
    // Stored even when null, so this font does not try the same file for every character.
    cache[key] = face;
    return face;
}

FT_FaceRec_* OpenFaceFile(const char* path, int32_t index)
{
    FT_Face face = nullptr;
    if (!g_Library || FT_New_Face(g_Library, path, index, &face) != 0)
        return nullptr;
    return face;
}

// FreeType reads from the data for as long as the face is open and does not copy it, so the buffer
// must outlive the face.
FT_FaceRec_* OpenFaceMemory(const uint8_t* data, size_t size, int32_t index)
{
    FT_Face face = nullptr;
    if (!g_Library || !data || size == 0 ||
        FT_New_Memory_Face(g_Library, data, FT_Long(size), index, &face) != 0)
        return nullptr;
    return face;
}

void CloseFace(FT_FaceRec_* face)
{
    if (face)
        FT_Done_Face(face);
}

// Null entries from failed opens are skipped by CloseFace. Faces borrowed from fallback fonts are
// not in the map and stay open.
void CloseFaces(FontFaceCache& cache)
{
    for (auto& entry : cache)
        CloseFace(entry.second);
    cache.clear();
}

FontFaceKey GetFaceKey(FT_FaceRec_* face)
{
    return FontFaceKey(face && face->family_name ? face->family_name : "", face ? StyleFromFace(face) : 0);
}

namespace
{
// Whether the face already has the size FT_Set_Char_Size(face, 0, height, 72, 72) sets: glyphs
// come by the thousand at a few sizes, and each size request recomputes the face's metrics.
bool HasCharSize(FT_Face face, FT_F26Dot6 height)
{
    if (!FT_IS_SCALABLE(face) || !face->size || face->units_per_EM == 0 || height <= 0)
        return false;
    const FT_Size_Metrics& m = face->size->metrics;
    // The 16.16 factor from font units to 26.6 pixels. For 16 pixels, height is 1024; with 2048
    // units per em the scale is 32768, and the rounded ppem is (1024 + 32) >> 6 = 16. Both axes
    // are compared with the same values because a width of 0 means the same as the height.
    const FT_Fixed scale = FT_DivFix(height, face->units_per_EM);
    const FT_UShort ppem = FT_UShort((height + 32) >> 6);
    return m.x_scale == scale && m.y_scale == scale && m.x_ppem == ppem && m.y_ppem == ppem;
}
} // namespace

// Bits 16 to 19 of the flags carry the render mode, which RasterizeGlyph reads back when it
// renders a slot itself. An unknown mode is logged and treated as unhinted.
int32_t GetLoadFlagsForRenderingMode(int32_t mode)
{
    switch (mode)
    {
    case 0:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    case 3:
        return FT_LOAD_NO_HINTING;
    default:
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

// Stretches values 0 to levels - 1 over 0 to 255 in place: with 2 levels 1 becomes 255, with 5
// levels 2 becomes 127. Fewer than 2 levels would divide by zero, and 256 already fill the range.
// The clamp keeps float rounding from leaving the byte's range.
void SpreadGrayLevels(uint8_t* pixels, size_t count, int levels)
{
    if (levels == 256 || levels < 2)
        return;
    const float scale = (1.0f / float(levels - 1)) * 255.0f;
    for (size_t i = 0; i < count; ++i)
        pixels[i] = uint8_t(std::min(255.0f, scale * float(pixels[i])));
}

// On success out.pixels points into the face's glyph slot or the shared conversion bitmap, so it
// must be used before the next glyph is rendered. A glyph without area, such as a space, still
// succeeds with its advance and no pixels set.
bool RasterizeGlyph(const Font& font, uint32_t code, int32_t size, int32_t style, float pixelScale,
                    RasterizedGlyph& out)
{
    out = RasterizedGlyph();
    if (!g_Library)
        return false;
    if (size == 0)
        size = font.m_FontSize;
    FT_Face face = nullptr;
    uint32_t glyphIndex = 0; // looked up once, by the face search
    if (font.m_FaceCache)
        face = FindFaceForCharacter(*font.m_FaceCache, font.m_FontNames, font.m_FallbackFonts, style, code,
                                    &glyphIndex);
    if (!face)
    {
        // Last resort: the built-in font's names and faces. Skipped when this font is the built-in
        // one, whose search has just failed.
        Object* builtin = GetBuiltinResourceManager().GetResource(ClassID(Font), "Arial.ttf");
        Font* arial =
            builtin && builtin->IsDerivedFrom(ClassID(Font)) ? static_cast<Font*>(builtin) : nullptr;
        if (arial && arial != &font && arial->m_FaceCache)
            face = FindFaceForCharacter(*arial->m_FaceCache, arial->m_FontNames, arial->m_FallbackFonts,
                                        style, code, &glyphIndex);
    }
    if (!face)
        return false;

    const int32_t faceStyle = StyleFromFace(face);
    FT_Matrix matrix;
    // 16.16 fixed point: 81920 / 65536 widens by 1.25 for bold, and 16384 / 65536 slants by a
    // quarter of the height for italic. A style the face already has is not applied twice.
    matrix.xx = ((style & 1) && !(faceStyle & 1)) ? 81920 : 65536;
    matrix.xy = ((style & 2) && !(faceStyle & 2)) ? 16384 : 0;
    matrix.yx = 0;
    matrix.yy = 65536;
    // The transform stays on the face, which other glyphs and fonts share, so it is set even when
    // it is the identity; otherwise an earlier bold or italic would carry over.
    FT_Set_Transform(face, &matrix, nullptr);
    out.transformXX = matrix.xx;
    out.transformXY = matrix.xy;
    // In 1/64 pixel: size 16 at pixelScale 2 gives 2048, a 32-pixel em. At 72 dpi a point is a
    // pixel.
    out.charHeight26_6 = FT_F26Dot6(float(size) * pixelScale * 64.0f);
    if (!HasCharSize(face, out.charHeight26_6))
        FT_Set_Char_Size(face, 0, out.charHeight26_6, 72, 72);

    if (glyphIndex == 0)
        return false;
    const FT_Int32 flags = GetLoadFlagsForRenderingMode(font.m_FontRenderingMode);
    // Rendered by the load in the mode its flags target: a load alone also sizes the bitmap
    // from the outline, which the render then does again. Formats the load leaves are rendered here.
    if (FT_Load_Glyph(face, glyphIndex, flags | FT_LOAD_RENDER) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_Render_Mode((flags >> 16) & 15)) != 0)
        return false;

    FT_Bitmap* bitmap = &slot->bitmap;
    // Monochrome and other formats become one byte per pixel with rows padded to a multiple of 4,
    // so the pitch can exceed the width. The conversion keeps the source's few gray levels, which
    // are then spread to 0 to 255.
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!g_ConvertBitmapCreated)
        {
            FT_Bitmap_Init(&g_ConvertBitmap);
            g_ConvertBitmapCreated = true;
        }
        if (FT_Bitmap_Convert(g_Library, bitmap, &g_ConvertBitmap, 4) != 0)
            return false;
        bitmap = &g_ConvertBitmap;
        SpreadGrayLevels(bitmap->buffer, size_t(bitmap->rows) * size_t(std::abs(bitmap->pitch)),
                         bitmap->num_grays);
    }
    const float s = pixelScale;
    out.width = bitmap->width;
    out.rows = bitmap->rows;
    out.pitch = uint32_t(std::abs(bitmap->pitch));
    // Divided by the scale to return to unscaled units. The top is the bearing above the baseline
    // and the height is negative because rows run downwards: top 12 and 16 rows at scale 2 give y
    // 6 and height -8.
    out.vert = Rectf(float(slot->bitmap_left) / s, float(slot->bitmap_top) / s, float(out.width) / s,
                     -float(out.rows) / s);
    // From 1/64 pixel to whole unscaled units, rounded to nearest: 1184 at scale 2 is 18.5 / 2 =
    // 9.25, so 9.
    out.advance = std::floor(float(slot->metrics.horiAdvance) / 64.0f / s + 0.5f);
    if (out.rows * out.width != 0)
        out.pixels = bitmap->buffer;
    return true;
}

// The first name with a regular face decides; without one the outputs are untouched and the result
// is false.
bool ComputeFontMetrics(FontFaceCache& cache, const std::vector<std::string>& names, int32_t fontSize,
                        const std::vector<PPtr<Font>>& fallbacks, float& ascent, float& lineSpacing)
{
    for (const std::string& name : names)
    {
        FT_Face face = GetFace(cache, FontFaceKeyRef(name, 0), fallbacks);
        if (!face)
            continue;
        // Changes the size of a face that rasterising shares; HasCharSize compares the actual
        // metrics, so the next glyph sets its own size again if they differ.
        FT_Set_Pixel_Sizes(face, FT_UInt(fontSize), 0);
        const float ppem = float(face->size->metrics.y_ppem);
        const float units = float(face->units_per_EM ? face->units_per_EM : 1);
        // Font units to pixels: an ascender of 1536 in a 2048-unit em at 16 pixels gives 12.
        ascent = float(face->ascender) * ppem / units;
        lineSpacing = float(face->height) * ppem / units;
        return true;
    }
    return false;
}
} // namespace TextRendering
