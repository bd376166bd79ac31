/*
 * Compares two text generation requests field by field and registers the request struct with the
 * runtime as a value type. Native callers and the managed Equals method share one comparison, so
 * both agree on when two requests match. TextGenerator relies on that answer to decide whether its
 * last result can be reused.
 */
#include "Managed/OrvexEngine/TextGenerationParams.h"

#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/Mathf.h"

namespace OrvexEngine
{
namespace
{
// Alpha is compared with the same tolerance as the other channels, so rounding noise in a colour
// does not count as a new request.
bool SameColor(const Color& a, const Color& b)
{
    return Mathf_Approximately(a.r, b.r) && Mathf_Approximately(a.g, b.g) && Mathf_Approximately(a.b, b.b) &&
           Mathf_Approximately(a.a, b.a);
}
bool SameVector(const Vector2& a, const Vector2& b)
{
    return Mathf_Approximately(a.x, b.x) && Mathf_Approximately(a.y, b.y);
}

// Managed code passes the other struct by value, while the shared comparison takes pointers, so
// this passes on the address of the local copy.
bool TextGenerationParams_EqualsManaged(TextGenerationParams* self, TextGenerationParams other)
{
    return TextGenerationParams_Equals(self, &other);
}
} // namespace

// A field added to the struct must be added here too, or TextGenerator_Populate would return the
// result of a request that differs in it. The tests stop at the first mismatch: sizes 14 and 15
// with equal colours end at the second test, and the font comparison, placed last, is not reached.
bool TextGenerationParams_Equals(const TextGenerationParams* self, const TextGenerationParams* other)
{
    return SameColor(self->color, other->color) && self->fontSize == other->fontSize &&
           Mathf_Approximately(self->scaleFactor, other->scaleFactor) &&
           self->resizeTextMinSize == other->resizeTextMinSize &&
           self->resizeTextMaxSize == other->resizeTextMaxSize &&
           Mathf_Approximately(self->lineSpacing, other->lineSpacing) && self->fontStyle == other->fontStyle &&
           self->richText == other->richText && self->textAnchor == other->textAnchor &&
           self->alignByGeometry == other->alignByGeometry &&
           self->resizeTextForBestFit == other->resizeTextForBestFit &&
           self->updateBounds == other->updateBounds && self->horizontalOverflow == other->horizontalOverflow &&
           self->verticalOverflow == other->verticalOverflow &&
           SameVector(self->generationExtents, other->generationExtents) && SameVector(self->pivot, other->pivot) &&
           self->generateOutOfBounds == other->generateOutOfBounds &&
           Object_op_Equality(self->font, other->font);
}

void DeclareTextGenerationParams(QuarnImage* image)
{
    using P = TextGenerationParams;
    QuarnDeclareValueType<P>(image, "OrvexEngine", "TextGenerationParams")
        .Field("font", &P::font)
        .Field("color", &P::color)
        .Field("fontSize", &P::fontSize)
        .Field("lineSpacing", &P::lineSpacing)
        .Field("richText", &P::richText)
        .Field("scaleFactor", &P::scaleFactor)
        .Field("fontStyle", &P::fontStyle)
        .Field("textAnchor", &P::textAnchor)
        .Field("alignByGeometry", &P::alignByGeometry)
        .Field("resizeTextForBestFit", &P::resizeTextForBestFit)
        .Field("resizeTextMinSize", &P::resizeTextMinSize)
        .Field("resizeTextMaxSize", &P::resizeTextMaxSize)
        .Field("updateBounds", &P::updateBounds)
        .Field("verticalOverflow", &P::verticalOverflow)
        .Field("horizontalOverflow", &P::horizontalOverflow)
        .Field("generationExtents", &P::generationExtents)
        .Field("pivot", &P::pivot)
        .Field("generateOutOfBounds", &P::generateOutOfBounds)
        .Method("Equals", &TextGenerationParams_EqualsManaged, kQuarnMethodAssembly);
}
} // namespace OrvexEngine
