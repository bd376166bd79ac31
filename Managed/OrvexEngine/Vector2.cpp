#include "Managed/OrvexEngine/Vector2.h"

namespace OrvexEngine
{
void DeclareVector2(QuarnImage* image)
{
    QuarnDeclareValueType<Vector2>(image, "OrvexEngine", "Vector2")
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y);
}
} // namespace OrvexEngine
