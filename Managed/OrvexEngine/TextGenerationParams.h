#pragma once
// OrvexEngine.TextGenerationParams: one text generation request, copied whole.
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Font;

struct TextGenerationParams
{
    Font* font;
    Color color;
    int32_t fontSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    int32_t fontStyle;  ///< forced to 0 for a font that is not dynamic
    int32_t textAnchor;
    bool alignByGeometry;
    bool resizeTextForBestFit;
    int32_t resizeTextMinSize;
    int32_t resizeTextMaxSize;
    bool updateBounds;  ///< the extents are computed
    int32_t verticalOverflow;
    int32_t horizontalOverflow;
    Vector2 generationExtents;
    Vector2 pivot;
    bool generateOutOfBounds;
};

/// Every field: floats and colour channels approximately, fonts by Object equality, the rest exactly.
bool TextGenerationParams_Equals(const TextGenerationParams* self, const TextGenerationParams* other);

void DeclareTextGenerationParams(QuarnImage* image);
} // namespace OrvexEngine
