#pragma once
// The FreeType glue of dynamic fonts: the library with the engine's memory hooks, the
// process-wide registry of system faces, finding a face that has a character, rasterising
// one glyph with synthetic bold and italic, and the metrics of a face. Main thread only.
// FreeType's headers stay inside the .cpp files.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Rect.h"
#include "Runtime/Text/Font.h"

struct FT_LibraryRec_;

namespace TextRendering
{
/// 0 or FreeType's error code; logs when the memory record cannot be allocated.
int StartFreeType(FT_LibraryRec_** library);
int StopFreeType(FT_LibraryRec_* library);
/// The library Font::InitializeClass started; null when FreeType is not running.
FT_LibraryRec_* GetFreeTypeLibrary();
void SetFreeTypeLibrary(FT_LibraryRec_* library);
/// Frees the conversion bitmap, the registry, the scanned-file set and the default names.
void CleanupFontFaceTables();

const std::vector<std::string>& GetDefaultFontNames();

/// glyphIndex, when given, receives the character's glyph index in the face found.
FT_FaceRec_* FindFaceForCharacter(FontFaceCache& cache, const std::vector<std::string>& names,
                                  const std::vector<PPtr<Font>>& fallbacks, int32_t style, uint32_t code,
                                  uint32_t* glyphIndex = nullptr);
FT_FaceRec_* TryFaceForCharacter(FontFaceCache& cache, FontFaceKeyRef key,
                                 const std::vector<PPtr<Font>>& fallbacks, uint32_t code,
                                 uint32_t* glyphIndex = nullptr);
FT_FaceRec_* GetFace(FontFaceCache& cache, FontFaceKeyRef key, const std::vector<PPtr<Font>>& fallbacks);
FT_FaceRec_* OpenSystemFace(FontFaceCache& cache, const FontFaceKey& key);
/// Opens face index of a font file or of bytes (which must outlive the face); null on error.
FT_FaceRec_* OpenFaceFile(const char* path, int32_t index);
FT_FaceRec_* OpenFaceMemory(const uint8_t* data, size_t size, int32_t index);
void CloseFace(FT_FaceRec_* face);
void CloseFaces(FontFaceCache& cache);
/// Family name and style bits (1 bold, 2 italic) of a face; an empty name when it has none.
FontFaceKey GetFaceKey(FT_FaceRec_* face);

struct RasterizedGlyph
{
    const uint8_t* pixels = nullptr; ///< valid until the next glyph is rasterised
    uint32_t width = 0, rows = 0, pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    // What was asked of FreeType, for the callers that check it.
    long charHeight26_6 = 0;
    long transformXX = 0x10000, transformXY = 0;
};

/// False (and zero sizes) when no face has the character or FreeType fails.
bool RasterizeGlyph(const Font& font, uint32_t code, int32_t size, int32_t style, float pixelScale,
                    RasterizedGlyph& out);
int32_t GetLoadFlagsForRenderingMode(int32_t mode);
/// Spreads a converted bitmap of levels gray levels to 0 … 255.
void SpreadGrayLevels(uint8_t* pixels, size_t count, int levels);
bool ComputeFontMetrics(FontFaceCache& cache, const std::vector<std::string>& names, int32_t fontSize,
                        const std::vector<PPtr<Font>>& fallbacks, float& ascent, float& lineSpacing);
} // namespace TextRendering
