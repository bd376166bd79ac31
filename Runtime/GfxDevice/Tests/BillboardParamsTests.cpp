// Billboard camera parameters: tangent, normal and angle from the view matrix, the keyword,
// and the scope that restores them only when it set them.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/BillboardParams.h"

namespace
{
/// A view matrix whose rows are the given axes (column-major storage).
Matrix4x4f ViewWithRows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2)
{
    // Cleared by hand so that the cells not set below, the translation among them, are zero.
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    const Vector3f rows[3] = {r0, r1, r2};
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) = rows[row].x;
        m.Get(row, 1) = rows[row].y;
        m.Get(row, 2) = rows[row].z;
    }
    m.Get(3, 3) = 1.0f;
    return m;
}

void ExpectVector(const Vector4f& v, float x, float y, float z, float w)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
    EXPECT_NEAR(v.w, w, 1e-6f);
}

// Ties the enum slots and the keyword to the names shaders use; a renamed or shifted table entry
// shows up here.
TEST(BillboardParamsTest, TheVectorsLiveWhereShadersLookForThem)
{
    EXPECT_STREQ(GetBuiltinVectorParamName(kShaderVecBillboardNormal), "orvex_BillboardNormal");
    EXPECT_STREQ(GetBuiltinVectorParamName(kShaderVecBillboardTangent), "orvex_BillboardTangent");
    EXPECT_STREQ(GetBuiltinVectorParamName(kShaderVecBillboardCameraParams), "orvex_BillboardCameraParams");
    EXPECT_EQ(GetBillboardFaceCameraPositionKeyword(), GetShaderKeywordIndex("BILLBOARD_FACE_CAMERA_POS"));
}

TEST(BillboardParamsTest, ADepthAxisAlongZ)
{
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues values;
    const Matrix4x4f view = ViewWithRows(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    SetBillboardCameraParams(keywords, values, true, view, Vector3f(1, 2, 3));
    // The third row is the depth axis, here (0, 0, 1). Its cross product with the up axis (0, 1,
    // 0) is (-1, 0, 0), the expected tangent. The angle fits atan2(z, x) = atan2(1, 0) = π/2,
    // stored in w beside the camera position.
    ExpectVector(values.GetVectorParam(kShaderVecBillboardTangent), -1, 0, 0, 0);
    ExpectVector(values.GetVectorParam(kShaderVecBillboardNormal), 0, 0, 1, 0);
    ExpectVector(values.GetVectorParam(kShaderVecBillboardCameraParams), 1, 2, 3, float(M_PI / 2));
    EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword()));
    // The same keyword set is used again, so this call has to switch the keyword off and not
    // merely leave it alone.
    SetBillboardCameraParams(keywords, values, false, view, Vector3f(1, 2, 3));
    EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword()));

    // Depth axis along −x: tangent (0, 0, −1), angle π (the negative atan2 wrapped).
    SetBillboardCameraParams(keywords, values, false,
                             ViewWithRows(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)), Vector3f());
    ExpectVector(values.GetVectorParam(kShaderVecBillboardTangent), 0, 0, -1, 0);
    EXPECT_NEAR(values.GetVectorParam(kShaderVecBillboardCameraParams).w, float(M_PI), 1e-6f);
    // Depth along +x is the start of the angle range, so w is 0 with nothing to wrap.
    SetBillboardCameraParams(keywords, values, false,
                             ViewWithRows(Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)), Vector3f());
    EXPECT_NEAR(values.GetVectorParam(kShaderVecBillboardCameraParams).w, 0.0f, 1e-6f);
}

// With the depth axis parallel to up, their cross product is zero and gives no tangent. The first
// row stands in and keeps its length of 2, while the normal still comes out with length 1.
TEST(BillboardParamsTest, ACameraLookingDownTakesItsFirstRowUnnormalised)
{
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues values;
    const Matrix4x4f view = ViewWithRows(Vector3f(2, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    SetBillboardCameraParams(keywords, values, false, view, Vector3f());
    ExpectVector(values.GetVectorParam(kShaderVecBillboardTangent), 2, 0, 0, 0);
    ExpectVector(values.GetVectorParam(kShaderVecBillboardNormal), 0, 0, -1, 0);
}

TEST(BillboardParamsTest, TheScopeRestoresOnlyWhatItSet)
{
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues values;
    // A value that differs from the default, so that a wrong restore can be told from a reset.
    values.SetVectorParam(kShaderVecBillboardTangent, Vector4f(9, 9, 9, 9));
    {
        BillboardScope unset(keywords, values);
        values.SetVectorParam(kShaderVecBillboardTangent, Vector4f(5, 5, 5, 5));
    }
    // An unset scope restores nothing.
    ExpectVector(values.GetVectorParam(kShaderVecBillboardTangent), 5, 5, 5, 5);

    // The keyword starts enabled and Set passes false, so the scope must switch it off inside and
    // on again at its end.
    keywords.Enable(GetBillboardFaceCameraPositionKeyword());
    values.SetVectorParam(kShaderVecBillboardCameraParams, Vector4f(1, 1, 1, 1));
    {
        BillboardScope scope(keywords, values);
        scope.Set(false, ViewWithRows(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)), Vector3f(7, 7, 7));
        EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword()));
    }
    EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword()));
    // The scope saw 5 from the block above, and brings that back over the (-1, 0, 0, 0) Set wrote.
    ExpectVector(values.GetVectorParam(kShaderVecBillboardTangent), 5, 5, 5, 5);
    // Nothing set the normal before the scope, so the default zeros return in place of (0, 0, 1).
    ExpectVector(values.GetVectorParam(kShaderVecBillboardNormal), 0, 0, 0, 0);
    ExpectVector(values.GetVectorParam(kShaderVecBillboardCameraParams), 1, 1, 1, 1);
}
} // namespace
