#include "Managed/OrvexEngine/Vector3.h"

namespace OrvexEngine
{
void DeclareVector3(QuarnImage* image)
{
    QuarnDeclareValueType<Vector3>(image, "OrvexEngine", "Vector3")
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z);
}
} // namespace OrvexEngine
