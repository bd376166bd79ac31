#include "Managed/OrvexEngine/Matrix4x4.h"

namespace OrvexEngine
{
void DeclareMatrix4x4(QuarnImage* image)
{
    QuarnDeclareValueType<Matrix4x4>(image, "OrvexEngine", "Matrix4x4")
        .Field("m00", &Matrix4x4::m00)
        .Field("m10", &Matrix4x4::m10)
        .Field("m20", &Matrix4x4::m20)
        .Field("m30", &Matrix4x4::m30)
        .Field("m01", &Matrix4x4::m01)
        .Field("m11", &Matrix4x4::m11)
        .Field("m21", &Matrix4x4::m21)
        .Field("m31", &Matrix4x4::m31)
        .Field("m02", &Matrix4x4::m02)
        .Field("m12", &Matrix4x4::m12)
        .Field("m22", &Matrix4x4::m22)
        .Field("m32", &Matrix4x4::m32)
        .Field("m03", &Matrix4x4::m03)
        .Field("m13", &Matrix4x4::m13)
        .Field("m23", &Matrix4x4::m23)
        .Field("m33", &Matrix4x4::m33);
}
} // namespace OrvexEngine
