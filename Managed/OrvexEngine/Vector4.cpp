#include "Managed/OrvexEngine/Vector4.h"

namespace OrvexEngine
{
void DeclareVector4(QuarnImage* image)
{
    QuarnDeclareValueType<Vector4>(image, "OrvexEngine", "Vector4")
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w);
}
} // namespace OrvexEngine
