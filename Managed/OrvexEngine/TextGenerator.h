/*
 * Keeps the last string and settings beside the native generator's pointer, with three result
 * lists and their flags, so that laying text out and copying its results can be separate steps.
 * The functions take the object explicitly as self, and DeclareTextGenerator registers the class
 * with a runtime image.
 */
#pragma once
// OrvexEngine.TextGenerator: native text layout behind a cache of the last request; the
// results are copied into the managed lists only when read.
#include <cstdint>

#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/TextGenerationParams.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct TextGenerator : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native generator
    QuarnString* m_LastString;
    TextGenerationParams m_LastSettings;
    bool m_HasGenerated;
    bool m_LastValid;
    QuarnList* m_Verts;
    QuarnList* m_Characters;
    QuarnList* m_Lines;
    // One flag for each list above, so one list can be current while the other two still wait to
    // be filled.
    bool m_CachedVerts;
    bool m_CachedCharacters;
    bool m_CachedLines;
};

void TextGenerator_ctor(TextGenerator* self);
void TextGenerator_ctor(TextGenerator* self, int32_t initialCapacity);
void TextGenerator_Finalize(TextGenerator* self);
void TextGenerator_Dispose(TextGenerator* self);
void TextGenerator_Invalidate(TextGenerator* self);
// The settings arrive by value, so assigning to their fields inside the function leaves the
// caller's own record as it was.
bool TextGenerator_Populate(TextGenerator* self, QuarnString* str, TextGenerationParams settings);
float TextGenerator_GetPreferredWidth(TextGenerator* self, QuarnString* str, TextGenerationParams settings);
float TextGenerator_GetPreferredHeight(TextGenerator* self, QuarnString* str, TextGenerationParams settings);
Rect TextGenerator_get_rectExtents(TextGenerator* self);
QuarnList* TextGenerator_get_verts(TextGenerator* self);
QuarnList* TextGenerator_get_characters(TextGenerator* self);
QuarnList* TextGenerator_get_lines(TextGenerator* self);
int32_t TextGenerator_get_vertexCount(TextGenerator* self);
int32_t TextGenerator_get_lineCount(TextGenerator* self);
int32_t TextGenerator_get_characterCountVisible(TextGenerator* self);

void DeclareTextGenerator(QuarnImage* image);
} // namespace OrvexEngine
