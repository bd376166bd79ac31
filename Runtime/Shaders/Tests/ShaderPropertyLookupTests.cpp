/*
 * Checks where a shader property's value is taken from: the device's built-in values, then the
 * first sheet, then the second, and at last a default. Each lookup also reports a location made of
 * a source and an offset, which shows where a value came from even when two places hold the same
 * one. The fixture installs a null device and recognisable default texture IDs, both of them
 * global state, and removes them afterwards. The final test runs without the fixture because it
 * needs the device to be absent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

using namespace Lumeric;

namespace
{
int Id(const char* name)
{
    return GetPropertyIdByName(name);
}

// The lookups read the built-in values of the main device and the default textures.
class ShaderPropertyLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        // Dimensions 2, 3 and 4 get the IDs 102, 103 and 104 and the others get 0, so a returned
        // ID tells which default was used.
        for (int d = 0; d < 6; ++d)
            SetDefaultTextureID(d, TextureID(d == 0 || d == 1 || d == 5 ? 0 : 100 + d));
    }
    void TearDown() override
    {
        // The device is a member of the fixture, so the global pointer must be cleared before the
        // fixture is destroyed.
        SetGfxDevice(nullptr);
        for (int d = 0; d < 6; ++d)
            SetDefaultTextureID(d, TextureID());
    }
    BuiltinShaderParamValues& Builtins() { return m_Device.GetBuiltinParamValues(); }

    GfxDeviceNull m_Device;
};

// The offset is the parameter's number for a built-in and a byte offset into the values for a
// sheet. It is 0xFFFFFFFF when nothing was found.
void ExpectLocation(PropertyLocation location, uint32_t source, uint32_t offset)
{
    EXPECT_EQ(GetLocationSource(location), source);
    EXPECT_EQ(GetLocationOffset(location), offset);
}
} // namespace

TEST_F(ShaderPropertyLookup, ValuesComeFromBuiltinsThenTheFirstSheetThenTheSecond)
{
    const int builtin = Id("_WorldSpaceCameraPos");
    Builtins().SetVectorParam(kShaderVecWorldSpaceCameraPos, Vector4f(3, 4, 5, 6));
    Matrix4x4f view;
    // One changed element is enough to tell this matrix from the identity that a failed lookup
    // returns.
    view.m_Data[13] = 2.0f;
    Builtins().SetMatrixParam(kShaderMatView, view);

    ShaderPropertySheet first, second;
    first.SetFloat(Id("_Both"), 0, 1.0f);
    // Values are laid out in the order they are set: _Both at byte 0, _Pad at 4, _SecondOnly at 8
    // and _Vec at 12. These are the offsets expected below.
    second.SetFloat(Id("_Both"), 0, 2.0f);
    second.SetFloat(Id("_Pad"), 0, 0.0f);
    second.SetFloat(Id("_SecondOnly"), 0, 3.0f);
    second.SetVector(Id("_Vec"), Vector4f(7, 8, 9, 10), 0);

    PropertyLocation where;
    // Reading a built-in vector as a float gives its first component, here 3 from (3, 4, 5, 6).
    EXPECT_EQ(LookupFloatValue(&first, &second, builtin, where), 3.0f);
    ExpectLocation(where, kLocationBuiltin, kShaderVecWorldSpaceCameraPos);
    EXPECT_EQ(LookupFloatValue(&first, &second, Id("_Both"), where), 1.0f);
    ExpectLocation(where, kLocationFirstSheet, 0);
    EXPECT_EQ(LookupFloatValue(&first, &second, Id("_SecondOnly"), where), 3.0f);
    ExpectLocation(where, kLocationSecondSheet, 8);
    EXPECT_EQ(LookupFloatValue(&first, &second, Id("_Missing"), where), 0.0f);
    ExpectLocation(where, kLocationDefault, 0xFFFFFFFFu);
    // An ID of -1 means no property at all and has its own source, apart from a valid name that
    // neither sheet holds.
    EXPECT_EQ(LookupFloatValue(&first, &first, -1, where), 0.0f);
    ExpectLocation(where, kLocationNoProperty, 0xFFFFFFFFu);
    // Null sheets are passed over, so the lookup ends at the default.
    EXPECT_EQ(LookupFloatValue(nullptr, nullptr, Id("_Both"), where), 0.0f);
    ExpectLocation(where, kLocationDefault, 0xFFFFFFFFu);

    EXPECT_EQ(LookupVectorValue(&first, &second, Id("_Vec"), where).z, 9.0f);
    ExpectLocation(where, kLocationSecondSheet, 12);
    EXPECT_EQ(LookupVectorValue(&first, &second, Id("_Both"), where).x, 0.0f); // floats are not vectors
    ExpectLocation(where, kLocationDefault, 0xFFFFFFFFu);

    EXPECT_EQ(LookupMatrixValue(&first, &second, Id("orvex_MatrixV"), where).m_Data[13], 2.0f);
    ExpectLocation(where, kLocationBuiltin, kShaderMatView);
    const Matrix4x4f& missing = LookupMatrixValue(&first, &second, Id("_NoMatrix"), where);
    EXPECT_EQ(std::memcmp(missing.m_Data, Matrix4x4f().m_Data, sizeof(missing.m_Data)), 0); // identity
    ExpectLocation(where, kLocationDefault, 0xFFFFFFFFu);
    LookupMatrixValue(&first, &second, -1, where);
    ExpectLocation(where, kLocationNoProperty, 0xFFFFFFFFu);
}

TEST_F(ShaderPropertyLookup, BuffersStoredAsZeroAreSkipped)
{
    // Sheets with one buffer each, built from their stream form (nothing adds buffers yet).
    auto bufferSheet = [](int id, int32_t value) {
        // The words are the six group bounds, the name ID, the value offset, the flags padded to
        // four bytes, the value and the hash. Five bounds of 0 and a count of 1 put the property
        // in the last group, the buffers.
        std::vector<int32_t> words = {0, 0, 0, 0, 0, 1, id, 0, 0, value, 0};
        return words;
    };
    std::vector<int32_t> zero = bufferSheet(Id("_Buffer"), 0), seven = bufferSheet(Id("_Buffer"), 7);
    ShaderPropertySheet first, second;
    // The sheets become views of these vectors and do not copy them, so the vectors must outlive
    // the sheets.
    ASSERT_TRUE(first.ReadFromStream(zero.data(), uint32_t(zero.size() * 4)));
    ASSERT_TRUE(second.ReadFromStream(seven.data(), uint32_t(seven.size() * 4)));

    PropertyLocation where;
    // The first sheet has the buffer, but its 0 counts as unset, so the search goes on to the
    // second.
    EXPECT_EQ(LookupBufferValue(&first, &second, Id("_Buffer"), where), 7);
    ExpectLocation(where, kLocationSecondSheet, 0);
    // With nothing but zeros the result is the same as for a missing buffer, location included.
    EXPECT_EQ(LookupBufferValue(&first, &first, Id("_Buffer"), where), 0);
    ExpectLocation(where, kLocationDefault, 0xFFFFFFFFu);
    EXPECT_EQ(LookupBufferValue(&second, &first, -1, where), 0);
    ExpectLocation(where, kLocationNoProperty, 0xFFFFFFFFu);
}

TEST_F(ShaderPropertyLookup, TexturesFallBackToTheirBuiltinDefaultThenTheDefaultTexture)
{
    // Slot 0 is the one that the name "white" reads; giving it texture 77 makes answers from it
    // recognisable.
    BuiltinTextureValue& white = Builtins().GetWritableTextureParam(0);
    white.texID = TextureID(77);
    white.assignedDimension = kShaderTexDim2D;

    ShaderPropertySheet sheet;
    const ShaderTextureRecord declaration = MakeTextureDefaultValue("white", kShaderTexDimAny);
    sheet.AddTextureProperty(Id("_Env"), &declaration);
    // The property was declared for any dimension with the default "white"; it is now bound to
    // texture 9 as a cube map.
    sheet.SetTextureEnv(Id("_Env"), 9, kShaderTexDimCube);
    const int32_t offset = sheet.FindTextureProperty(Id("_Env"));

    PropertyLocation where;
    ShaderTextureRecord record = LookupTextureValue(&sheet, nullptr, Id("_Env"), kShaderTexDimCube, where);
    EXPECT_EQ(record.textureID, 9);
    ExpectLocation(where, kLocationFirstSheet, uint32_t(offset));
    record = LookupTextureValue(nullptr, &sheet, Id("_Env"), kShaderTexDimAny, where);
    EXPECT_EQ(record.textureID, 9);
    ExpectLocation(where, kLocationSecondSheet, uint32_t(offset));

    // Bound to a cube map, asked for as 2-D: the built-in white of its declared default.
    record = LookupTextureValue(&sheet, &sheet, Id("_Env"), kShaderTexDim2D, where);
    EXPECT_EQ(record.textureID, 77);
    EXPECT_EQ(record.dimension, kShaderTexDim2D);
    ExpectLocation(where, kLocationBuiltin, 0);

    // Missing everywhere: the default texture of the dimension.
    record = LookupTextureValue(&sheet, &sheet, Id("_NoSuchTexture"), kShaderTexDimCube, where);
    EXPECT_EQ(record.textureID, 104);
    EXPECT_EQ(record.dimension, kShaderTexDimCube);
    EXPECT_EQ(record.texelSizeOffset, -1);
    ExpectLocation(where, kLocationDefault, 0xFFFFFFFFu);
    // A built-in default of the wrong dimension does not answer either.
    record = LookupTextureValue(&sheet, nullptr, Id("_Env"), kShaderTexDim3D, where);
    EXPECT_EQ(record.textureID, 103);
    ExpectLocation(where, kLocationDefault, 0xFFFFFFFFu);

    // Built-in IDs are answered by the device's slots.
    record = LookupTextureValue(nullptr, nullptr, Id("white"), kShaderTexDimAny, where);
    EXPECT_EQ(record.textureID, 77);
    ExpectLocation(where, kLocationBuiltin, 0);
    // The texture in the slot is 2-D, so a request for a cube map gets null and not a texture of
    // the wrong dimension.
    EXPECT_EQ(LookupBuiltinTexture(Id("white"), kShaderTexDimCube), nullptr);
    EXPECT_EQ(LookupBuiltinTexture(Id("black"), kShaderTexDimAny), nullptr); // no texture in the slot
    EXPECT_EQ(LookupBuiltinTexture(Id("_Env"), kShaderTexDimAny), nullptr);  // not a built-in
}

TEST_F(ShaderPropertyLookup, DefaultValuesAndBindings)
{
    const ShaderTextureRecord bump = MakeTextureDefaultValue("bump", kShaderTexDim2D);
    // The default is kept as a name ID, not as a texture ID. Its top bit is set, so the signed
    // field is negative and is compared as unsigned.
    EXPECT_EQ(uint32_t(bump.defaultNameID), 0xC0000007u);
    EXPECT_EQ(bump.requiredDimension, kShaderTexDim2D);
    // Nothing is bound yet: texture and dimension are 0, and an offset of -1 means that there is
    // no auxiliary vector.
    EXPECT_EQ(bump.textureID, 0);
    EXPECT_EQ(bump.dimension, 0);
    EXPECT_EQ(bump.scaleOffsetOffset, -1);

    ShaderTextureRecord record;
    record.dimension = kShaderTexDimCube;
    TextureBinding binding = ResolveTextureBinding(record, 3, 5);
    EXPECT_EQ(binding.unitIndex, 3);
    EXPECT_EQ(binding.samplerIndex, 5);
    EXPECT_EQ(binding.textureID.m_ID, 104); // unbound: the default of its dimension
    // Once the record has a texture of its own, that ID is used and the default for the dimension
    // no longer matters.
    record.textureID = 12;
    EXPECT_EQ(ResolveTextureBinding(record, 0, 0).textureID.m_ID, 12);
    record.textureID = 0;
    // With neither a texture nor a dimension there is no default to fall back on, and the ID stays
    // 0.
    record.dimension = kShaderTexDimNone;
    EXPECT_EQ(ResolveTextureBinding(record, 0, 0).textureID.m_ID, 0);
}

TEST(ShaderPropertyLookupWithoutDevice, BuiltinsReadAsDefaults)
{
    // The test depends on earlier fixtures having taken their device away, so this is asserted
    // before anything else.
    ASSERT_EQ(GetGfxDeviceUnchecked(), nullptr);
    PropertyLocation where;
    // The name is a built-in, but without a device there are no built-in values, so the lookup
    // falls through to the default.
    EXPECT_EQ(LookupFloatValue(nullptr, nullptr, Id("_WorldSpaceCameraPos"), where), 0.0f);
    EXPECT_EQ(GetLocationSource(where), kLocationDefault);
    EXPECT_EQ(LookupBuiltinTexture(Id("white"), kShaderTexDimAny), nullptr);
}
