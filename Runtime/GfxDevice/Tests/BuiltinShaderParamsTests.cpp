/*
 * Checks the built-in shader parameters: lookup from name to slot and back, the per-draw matrix
 * slots, the defaults of the value block, and two small calculations, the LOD fade vector and the
 * device projection. The lookup table must be initialised before names are searched, which the
 * first test does itself. Slot numbers are written out as literals, so reordering an enum or a
 * table makes these tests fail.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"

TEST(BuiltinShaderParams, NamesAndAliasesResolveToTheirSlots)
{
    InitBuiltinParamNameLookup();
    InitBuiltinParamNameLookup(); // a second call changes nothing
    struct Case
    {
        bool (*find)(const char*, int&);
        const char* name;
        int index; ///< -1: not found
    };
    // Several names may share one slot, as the three spellings of slot 5 do, and numbered names
    // count up from it: orvex_World2Shadow3 is 5 + 3 = 8. The -1 rows show that each kind has its
    // own table: a vector name is not found among the matrices.
    const Case cases[] = {
        {FindBuiltinVectorParam, "glstate_light2_position", 10},
        {FindBuiltinVectorParam, "orvex_LightPosition2", 10},
        {FindBuiltinVectorParam, "orvex_BillboardCameraParams", 117},
        {FindBuiltinVectorParam, "_ProjectionParams", 38},
        {FindBuiltinMatrixParam, "orvex_World2Shadow", 5},
        {FindBuiltinMatrixParam, "orvex_World2Shadow0", 5},
        {FindBuiltinMatrixParam, "_World2Shadow", 5},
        {FindBuiltinMatrixParam, "orvex_World2Shadow3", 8},
        {FindBuiltinMatrixParam, "orvex_CameraInvProjection", 16},
        {FindBuiltinPerDrawMatrix, "glstate_matrix_invtrans_modelview0", 5},
        {FindBuiltinTextureParam, "_PlanarReflectionTex2", 23},
        {FindBuiltinTextureParam, "grey", 4},
        {FindBuiltinTextureParam, "_MainTex", -1},
        {FindBuiltinVectorParam, "_MainTex", -1},
        {FindBuiltinMatrixParam, "glstate_light2_position", -1},
        {FindBuiltinVectorParam, "orvex_LightPosition", -1},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no row expects, so a lookup that returns true without writing the
        // index fails below.
        int index = -7;
        EXPECT_EQ(c.find(c.name, index), c.index >= 0) << c.name;
        if (c.index >= 0)
        {
            EXPECT_EQ(index, c.index) << c.name;
        }
    }
    EXPECT_STREQ(GetBuiltinVectorParamName(60), "orvex_LODFade");
    EXPECT_STREQ(GetBuiltinMatrixParamName(1), "glstate_matrix_projection");
    EXPECT_STREQ(GetBuiltinPerDrawMatrixName(0), "glstate_matrix_mvp");
    EXPECT_STREQ(GetBuiltinTextureParamName(0), "white");
}

TEST(BuiltinShaderParams, PerDrawMatrixSlotsFillOnlyForPerDrawNames)
{
    BuiltinMatrixParamSlot slots[kBuiltinPerDrawMatrixCount];
    EXPECT_TRUE(SetBuiltinPerDrawMatrixSlot(slots, "_World2Object", 12, 4, 4, 0x30002));
    EXPECT_EQ(slots[kShaderMatWorld2Object].location, 12);
    EXPECT_EQ(slots[kShaderMatWorld2Object].rows, 4);
    EXPECT_EQ(slots[kShaderMatWorld2Object].constantBufferInfo, 0x30002u);
    // A slot that was not named keeps the default location of -1.
    EXPECT_EQ(slots[kShaderMatMVP].location, -1);
    // A known matrix name that is not per draw is refused.
    EXPECT_FALSE(SetBuiltinPerDrawMatrixSlot(slots, "orvex_MatrixV", 1, 4, 4, 0));
}

TEST(BuiltinShaderParams, ValueBlockDefaults)
{
    BuiltinShaderParamValues values;
    // Dirties a slot first, so that the zero read after Reset comes from Reset.
    values.SetVectorParam(3, Vector4f(1, 2, 3, 4));
    values.Reset();
    EXPECT_EQ(values.GetVectorParam(3).w, 0.0f);
    // Vectors 8 to 15 reset to one, not zero; slot 16 below checks where that range ends.
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(values.GetVectorParam(i).x, 1.0f) << i;
    EXPECT_EQ(values.GetVectorParam(16).x, 0.0f);
    EXPECT_EQ(values.GetMatrixParam(0).Get(0, 0), 0.0f);
    EXPECT_EQ(values.GetTextureParam(5).requiredDimension, kTexDimDeprecated);
    EXPECT_EQ(values.GetTextureParam(5).index, -1);
    EXPECT_FALSE(values.GetTextureParam(5).texID.IsValid());
}

TEST(BuiltinShaderParams, LODFadeQuantisesToSixteenths)
{
    struct Case
    {
        float fade, quantised;
    };
    // The second component is the fade cut down to a multiple of 1/16 and held at 15/16: 0.99 × 16
    // = 15.84 gives 15/16 = 0.9375, and 1.0 would give 16 but stays at 15.
    for (const Case& c : {Case{0.5f, 0.5f}, Case{0.99f, 0.9375f}, Case{1.0f, 0.9375f}, Case{0.0f, 0.0f}})
    {
        const Vector4f v = CalculateLODFadeVector(c.fade);
        EXPECT_EQ(v.x, c.fade);
        EXPECT_EQ(v.y, c.quantised) << c.fade;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.w, 0.0f);
    }
}

TEST(BuiltinShaderParams, DeviceProjectionRemapsClipDepth)
{
    Matrix4x4f m;
    CalculateDeviceProjectionMatrix(m, false, false);
    // This row computes z' = 0.5z + 0.5w, which takes clip depth from -w..w to 0..w.
    const Vector4f row2 = m.GetRow(2);
    EXPECT_EQ(row2.x, 0.0f);
    EXPECT_EQ(row2.y, 0.0f);
    EXPECT_EQ(row2.z, 0.5f);
    EXPECT_EQ(row2.w, 0.5f);

    Matrix4x4f gl;
    CalculateDeviceProjectionMatrix(gl, true, true);
    // With the first flag set the matrix stays the identity although the second is set too; memcmp
    // also tells -0 from 0.
    EXPECT_EQ(std::memcmp(&gl, &Matrix4x4f().SetIdentity(), sizeof(gl)), 0);

    Matrix4x4f flipped;
    CalculateDeviceProjectionMatrix(flipped, false, true);
    EXPECT_EQ(flipped.Get(1, 1), -1.0f);
}
