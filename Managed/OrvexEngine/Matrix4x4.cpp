/*
 * Holds the matrix operations that are not inline, and registers the type with the runtime.
 * Element access by a single index is the base for the row and column form, which in turn feeds
 * GetColumn and the hash. The inverse goes through an internal call that works on addresses,
 * wrapped so that callers deal in values.
 */
#include "Managed/OrvexEngine/Matrix4x4.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
// The index runs down the columns: 13 is 1 + 4 * 3, so it reads m13.
float Matrix4x4_get_Item(Matrix4x4* self, int32_t index)
{
    return ComponentAt(self->Elements(), index, 16);
}

void Matrix4x4_set_Item(Matrix4x4* self, int32_t index, float value)
{
    ComponentAt(self->Elements(), index, 16) = value;
}

bool Matrix4x4_INTERNAL_CALL_Inverse(Matrix4x4* m, Matrix4x4* value)
{
    // The slot is static so that it outlives the call. The string is the lookup key and must spell
    // the managed signature exactly; the function pointer type beside it must agree, since the
    // compiler cannot compare the two.
    static InternalCallSlot<bool (*)(Matrix4x4*, Matrix4x4*)> s_Call;
    return s_Call.Get(
        "OrvexEngine.Matrix4x4::INTERNAL_CALL_Inverse(OrvexEngine.Matrix4x4&,OrvexEngine.Matrix4x4&)")(m,
                                                                                                       value);
}

Matrix4x4 Matrix4x4_Inverse(Matrix4x4 m)
{
    // Zeroed first, so the result is defined even if the call writes nothing. The parameter m is
    // already a copy, so passing its address cannot expose the caller's matrix.
    Matrix4x4 value{};
    Matrix4x4_INTERNAL_CALL_Inverse(&m, &value);
    return value;
}

bool Matrix4x4_Equals(Matrix4x4* self, QuarnObject* other)
{
    // Gives null unless other is a boxed Matrix4x4, so an object of another type compares unequal
    // instead of being misread.
    const Matrix4x4* m = UnboxExact<Matrix4x4>(other);
    if (!m)
        return false;
    for (int i = 0; i < 16; ++i)
        if (!FloatEquals(self->Elements()[i], m->Elements()[i]))
            return false;
    return true;
}

int32_t Matrix4x4_GetHashCode(Matrix4x4* self)
{
    // Hashes column by column, covering all sixteen elements. It has to stay in step with Equals:
    // matrices that compare equal must hash equal. Each column is copied to a local because the
    // vector hash takes an address.
    int32_t columns[4];
    for (int i = 0; i < 4; ++i)
    {
        Vector4 column = Matrix4x4_GetColumn(self, i);
        columns[i] = Vector4_GetHashCode(&column);
    }
    return CombineHashes(columns[0], columns[1], columns[2], columns[3]);
}

QuarnString* Matrix4x4_ToString(Matrix4x4* self)
{
    const Matrix4x4& m = *self;
    // Prints row by row although storage runs by column: {1} is m01, which is element 4 in memory.
    // Translation therefore ends the first three lines. Each number has five decimals, and the
    // last line also ends in a newline.
    return FormatFloats("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                        "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                        {m.m00, m.m01, m.m02, m.m03, m.m10, m.m11, m.m12, m.m13, m.m20, m.m21, m.m22, m.m23,
                         m.m30, m.m31, m.m32, m.m33});
}

namespace
{
// get_Item and op_Multiply are overloaded, so their bare names have no single address to register.
// These wrappers give each form its own.
float Matrix4x4_GetItem2(Matrix4x4* self, int32_t row, int32_t column)
{
    return Matrix4x4_get_Item(self, row, column);
}
float Matrix4x4_GetItem1(Matrix4x4* self, int32_t index)
{
    return Matrix4x4_get_Item(self, index);
}
Matrix4x4 Matrix4x4_MultiplyMM(Matrix4x4 lhs, Matrix4x4 rhs)
{
    return Matrix4x4_op_Multiply(lhs, rhs);
}
Vector4 Matrix4x4_MultiplyMV(Matrix4x4 m, Vector4 v)
{
    return Matrix4x4_op_Multiply(m, v);
}
} // namespace

void DeclareMatrix4x4(QuarnImage* image)
{
    // Fields are listed in memory order, down the columns. The by-address inverse is registered as
    // private, leaving Inverse and get_inverse as the public ways in.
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
        .Field("m33", &Matrix4x4::m33)
        .Method("get_Item", &Matrix4x4_GetItem2)
        .Method("get_Item", &Matrix4x4_GetItem1)
        .Method("set_Item", &Matrix4x4_set_Item)
        .Method("GetColumn", &Matrix4x4_GetColumn)
        .Method("MultiplyPoint", &Matrix4x4_MultiplyPoint)
        .Method("MultiplyPointAffine", &Matrix4x4_MultiplyPointAffine)
        .Method("MultiplyVector", &Matrix4x4_MultiplyVector)
        .StaticMethod("op_Multiply", &Matrix4x4_MultiplyMM)
        .StaticMethod("op_Multiply", &Matrix4x4_MultiplyMV)
        .StaticMethod("get_zero", &Matrix4x4_get_zero)
        .StaticMethod("Inverse", &Matrix4x4_Inverse)
        .StaticMethod("INTERNAL_CALL_Inverse", &Matrix4x4_INTERNAL_CALL_Inverse, kQuarnMethodPrivate)
        .Method("get_inverse", &Matrix4x4_get_inverse)
        .Virtual("Equals", &Matrix4x4_Equals)
        .Virtual("GetHashCode", &Matrix4x4_GetHashCode)
        .Virtual("ToString", &Matrix4x4_ToString);
}
} // namespace OrvexEngine
