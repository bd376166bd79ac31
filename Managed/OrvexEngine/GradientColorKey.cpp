/*
 * Registers the GradientColorKey value type, binding both fields by name to their C++ members.
 */
#include "Managed/OrvexEngine/GradientColorKey.h"

namespace OrvexEngine
{
void DeclareGradientColorKey(QuarnImage* image)
{
    QuarnDeclareValueType<GradientColorKey>(image, "OrvexEngine", "GradientColorKey")
        .Field("color", &GradientColorKey::color)
        .Field("time", &GradientColorKey::time);
}
} // namespace OrvexEngine
