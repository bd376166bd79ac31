/*
 * Declares GradientAlphaKey to the runtime as a value type with two float fields.
 */
#include "Managed/OrvexEngine/GradientAlphaKey.h"

namespace OrvexEngine
{
void DeclareGradientAlphaKey(QuarnImage* image)
{
    QuarnDeclareValueType<GradientAlphaKey>(image, "OrvexEngine", "GradientAlphaKey")
        .Field("alpha", &GradientAlphaKey::alpha)
        .Field("time", &GradientAlphaKey::time);
}
} // namespace OrvexEngine
