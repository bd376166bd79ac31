#include "Managed/OrvexEngine/Quaternion.h"

namespace OrvexEngine
{
void DeclareQuaternion(QuarnImage* image)
{
    QuarnDeclareValueType<Quaternion>(image, "OrvexEngine", "Quaternion")
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w);
}
} // namespace OrvexEngine
