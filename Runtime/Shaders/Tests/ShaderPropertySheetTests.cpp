/*
 * Checks how a property sheet stores shader values, as exact offsets and bytes. Values lie in one
 * block in the order they were added, while the index of names, offsets and flags is grouped by
 * kind; a new property therefore moves indices but leaves existing values where they are. A
 * texture is a record in the block that points by offset at auxiliary vectors for its scale and
 * offset, texel size and decode values. A sheet can be written as a stream and read back as a view
 * of the caller's bytes, and for that reason the last test feeds it damaged streams.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
int Id(const char* name)
{
    return GetPropertyIdByName(name);
}

void ExpectVector(const Vector4f& v, float x, float y, float z, float w)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

// The numbers are where the floats, vectors, matrices, textures and buffers begin, followed by the
// total count. A group is empty when its number equals the next one.
void ExpectBounds(const ShaderPropertySheet& sheet, std::vector<int> bounds)
{
    std::vector<int> actual;
    for (int k = 0; k < kShaderPropKindCount; ++k)
        actual.push_back(sheet.GetGroupBegin(ShaderPropertyKind(k)));
    actual.push_back(sheet.GetPropertyCount());
    EXPECT_EQ(actual, bounds);
}

std::vector<uint8_t> Stream(const ShaderPropertySheet& sheet)
{
    // The buffer is filled with 0xEE first, so a byte that WriteToStream leaves out, such as
    // padding, shows up in a comparison.
    std::vector<uint8_t> bytes(sheet.GetStreamSize(), 0xEE);
    sheet.WriteToStream(bytes.data());
    return bytes;
}
} // namespace

TEST(ShaderPropertySheet, AddingAPropertyMovesGroupBoundsButNeverValues)
{
    ShaderPropertySheet sheet;
    sheet.SetVector(Id("_VecA"), Vector4f(1, 2, 3, 4), 0);
    sheet.SetVector(Id("_VecB"), Vector4f(5, 6, 7, 8), 0);
    const int32_t texture = sheet.FindOrAddTexture(Id("_TexA"));
    EXPECT_EQ(texture, 80); // after two vectors and its three auxiliaries
    // No floats, vectors at indices 0 to 4, no matrices, the texture at 5, no buffers: six
    // properties in all.
    ExpectBounds(sheet, {0, 0, 5, 5, 6, 6});
    // Copied by value, so the memcmp below compares with the bytes from before the float was
    // added.
    const ShaderTextureRecord before = sheet.GetTextureAt(texture);

    sheet.SetFloat(Id("_FloatA"), 0, 9.0f);
    // The float enters the index at 0, in front of the vectors, so the later bounds all rise by
    // one.
    ExpectBounds(sheet, {0, 1, 6, 6, 7, 7});
    EXPECT_EQ(sheet.GetNameID(0), Id("_FloatA"));
    // The texture record takes 28 bytes, so the float lands at 80 + 28 = 108 and the block ends at
    // 112.
    EXPECT_EQ(sheet.GetValueOffset(0), 108); // appended after the texture record
    EXPECT_EQ(sheet.GetValueSize(), 112u);
    // Finds return a byte offset, not an index, and so give the same answer as before the float
    // was added.
    EXPECT_EQ(sheet.FindVectorProperty(Id("_VecB")), 16);
    EXPECT_EQ(sheet.FindTextureProperty(Id("_TexA")), texture);
    EXPECT_EQ(std::memcmp(&sheet.GetTextureAt(texture), &before, sizeof(before)), 0);
    ExpectVector(sheet.GetVectorAt(16), 5, 6, 7, 8);
    EXPECT_EQ(sheet.GetFloatAt(108), 9.0f);

    // This vector was never set by name; adding the texture made it.
    EXPECT_TRUE(sheet.HasProperty(Id("_TexA_ST")));
    EXPECT_FALSE(sheet.HasProperty(Id("_NotInTheSheet")));
    EXPECT_EQ(sheet.FindFloatProperty(Id("_VecA")), -1); // finds look in their own kind only
}

TEST(ShaderPropertySheet, GammaFlaggedValuesAreStoredLinearOnlyInLinearSpace)
{
    struct Case
    {
        float gamma;
        float linear;
    };
    // Up to 0.04045 the value is divided by 12.92, and from there to 1 it follows the sRGB curve.
    // Above 1 a plain power is used: 2 to the power 2.2 is 4.5947938.
    const Case cases[] = {
        {0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f}, {0.5f, 0.214041f}, {1.0f, 1.0f}, {2.0f, 4.5947938f},
    };
    {
        ScopedProjectColorSpace linear(kLinearColorSpace);
        for (const Case& c : cases)
        {
            ShaderPropertySheet sheet;
            sheet.SetFloat(Id("_Gamma"), 1, c.gamma);
            // GetFloatAt takes a byte offset and returns the stored value; GetFloat takes an index
            // and converts back to gamma.
            EXPECT_NEAR(sheet.GetFloatAt(0), c.linear, 1e-6f) << c.gamma;
            EXPECT_NEAR(sheet.GetFloat(0), c.gamma, 1e-6f) << c.gamma;
        }

        ShaderPropertySheet sheet;
        sheet.SetFloat(Id("_Plain"), 0, 0.5f);
        EXPECT_EQ(sheet.GetFloatAt(0), 0.5f);
        sheet.SetFloat(Id("_Plain"), 1, 0.5f); // the flag sticks once given ...
        sheet.SetFloat(Id("_Plain"), 0, 0.5f); // ... and later plain sets still convert
        EXPECT_NEAR(sheet.GetFloatAt(0), 0.214041f, 1e-6f);

        sheet.SetVector(Id("_Color"), Vector4f(0.5f, 1.0f, 0.0f, 0.5f), 1);
        const Vector4f stored = sheet.GetVectorAt(sheet.FindVectorProperty(Id("_Color")));
        EXPECT_NEAR(stored.x, 0.214041f, 1e-6f);
        EXPECT_EQ(stored.y, 1.0f);
        EXPECT_EQ(stored.w, 0.5f); // alpha is never converted
        // Index 1, because the float _Plain holds index 0.
        EXPECT_NEAR(sheet.GetVector(1).x, 0.5f, 1e-6f);
        EXPECT_EQ(sheet.GetVector(1).w, 0.5f);

        // A new vector takes the converted initial value; then one component is written.
        sheet.SetVectorComponent(Id("_Tint"), 3, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), 1, 0.25f);
        ExpectVector(sheet.GetVectorAt(sheet.FindVectorProperty(Id("_Tint"))), stored.x, stored.x, stored.x, 0.25f);
        // The flags passed here are 0, but the gamma flag from the first call still applies, so
        // 0.5 is stored as 0.214041.
        sheet.SetVectorComponent(Id("_Tint"), 1, Vector4f(), 0, 0.5f);
        EXPECT_NEAR(sheet.GetVectorAt(sheet.FindVectorProperty(Id("_Tint"))).y, 0.214041f, 1e-6f);
    }
    // Conversion needs a linear project; in the other two color spaces a flagged value is stored
    // and returned as given.
    for (int space : {int(kGammaColorSpace), int(kUninitializedColorSpace)})
    {
        ScopedProjectColorSpace scoped(space);
        ShaderPropertySheet sheet;
        sheet.SetFloat(Id("_Gamma"), 1, 0.5f);
        EXPECT_EQ(sheet.GetFloatAt(0), 0.5f) << space;
        EXPECT_EQ(sheet.GetFloat(0), 0.5f) << space;
    }
}

TEST(ShaderPropertySheet, ScaleOffsetSnapsNearIdentity)
{
    struct Case
    {
        Vector2f scale, offset;
        Vector4f expected;
    };
    // Scale and offset are judged separately, each as a pair: both components must be close to
    // identity or neither is changed. In the second case 1.5 keeps 1.0000005 from snapping, while
    // the offset still becomes 0. Differences of 0.0000009 snap; differences of 0.00001 do not.
    const Case cases[] = {
        {Vector2f(1.0000005f, 1), Vector2f(0.0000004f, 0), Vector4f(1, 1, 0, 0)},
        {Vector2f(1.0000005f, 1.5f), Vector2f(0, -0.0000009f), Vector4f(1.0000005f, 1.5f, 0, 0)},
        {Vector2f(0.9999991f, 1), Vector2f(0.0000004f, 0.5f), Vector4f(1, 1, 0.0000004f, 0.5f)},
        {Vector2f(1.00001f, 1), Vector2f(0.00001f, 0), Vector4f(1.00001f, 1, 0.00001f, 0)},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet;
        sheet.SetTextureScaleOffset(Id("_Snap"), c.scale, c.offset);
        const ShaderTextureRecord& record = sheet.GetTextureAt(sheet.FindTextureProperty(Id("_Snap")));
        const Vector4f st = sheet.GetScaleOffset(record.scaleOffsetOffset);
        ExpectVector(st, c.expected.x, c.expected.y, c.expected.z, c.expected.w);
    }

    ShaderPropertySheet sheet;
    sheet.SetTextureScaleOffset(Id("_Snap"), Vector2f(2, 3), Vector2f(4, 5));
    // Components 0 and 1 are the scale and 2 and 3 the offset, so this changes the 4 to 0.75 and
    // nothing else.
    sheet.SetTextureScaleOffsetComponent(Id("_Snap"), 2, 0.75f);
    ExpectVector(sheet.GetScaleOffset(sheet.GetTextureAt(sheet.FindTextureProperty(Id("_Snap"))).scaleOffsetOffset),
                 2, 3, 0.75f, 5);
    // An offset of -1 means that the texture has no such vector, and this reads as identity.
    ExpectVector(sheet.GetScaleOffset(-1), 1, 1, 0, 0);
}

TEST(ShaderPropertySheet, NullTextureMakesItsAuxiliariesFirst)
{
    ShaderPropertySheet sheet;
    sheet.SetTexture(Id("_Main2"), nullptr);
    ExpectBounds(sheet, {0, 0, 3, 3, 4, 4});
    // The auxiliaries are added before the record that points at them: three vectors at 0, 16 and
    // 32, then the record at 48.
    const int ids[] = {Id("_Main2_ST"), Id("_Main2_TexelSize"), Id("_Main2_HDR"), Id("_Main2")};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sheet.GetNameID(i), ids[i]) << i;
        EXPECT_EQ(sheet.GetValueOffset(i), 16 * i) << i;
        EXPECT_EQ(sheet.GetFlags(i), i < 3 ? kShaderPropFlagAuxiliary : 0) << i;
    }
    const ShaderTextureRecord& record = sheet.GetTextureAt(48);
    EXPECT_EQ(record.textureID, 0);
    // Without a declaration the texture accepts any dimension and has no default name.
    EXPECT_EQ(record.requiredDimension, kShaderTexDimAny);
    EXPECT_EQ(record.defaultNameID, -1);
    EXPECT_EQ(record.scaleOffsetOffset, 0);
    EXPECT_EQ(record.texelSizeOffset, 16);
    EXPECT_EQ(record.decodeOffset, 32);
    // Neutral values for an unbound texture: scale 1 and offset 0, a texel size of all ones, and a
    // decode multiplier of 1 with 0.01 beside it.
    ExpectVector(sheet.GetVectorAt(0), 1, 1, 0, 0);
    ExpectVector(sheet.GetVectorAt(16), 1, 1, 1, 1);
    ExpectVector(sheet.GetVectorAt(32), 1, 0.01f, 0, 0);

    // A vector of the auxiliary's name set earlier is reused and marked.
    ShaderPropertySheet reuse;
    reuse.SetVector(Id("_Main2_TexelSize"), Vector4f(9, 9, 9, 9), 0);
    reuse.SetTexture(Id("_Main2"), nullptr);
    EXPECT_EQ(reuse.GetFlags(0), kShaderPropFlagAuxiliary);
    // The existing vector at offset 0 serves as the auxiliary instead of a second one, and its
    // nines are overwritten with the neutral ones.
    EXPECT_EQ(reuse.GetTextureAt(reuse.FindTextureProperty(Id("_Main2"))).texelSizeOffset, 0);
    ExpectVector(reuse.GetVectorAt(0), 1, 1, 1, 1);
}

TEST(ShaderPropertySheet, TexturesBindWithTheirSizesAndDecodeValues)
{
    FakeTexture texture(42, kShaderTexDim2D, 256, 128);
    // The unscaled form has its own ID and size, so the checks below can tell which of the two was
    // bound.
    texture.SetUnscaled(43, 200, 100);
    texture.SetUsage(2, 1);

    ShaderPropertySheet sheet;
    const ShaderTextureRecord declaration = Lumeric::MakeTextureDefaultValue("white", kShaderTexDimCube);
    // Declared as a cube map, so binding the 2-D texture below has to log an error.
    sheet.AddTextureProperty(Id("_CubeProp"), &declaration);
    {
        LogCapture log;
        sheet.SetTexture(Id("_CubeProp"), &texture);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Get()[0], "Error assigning 2D texture to cubemap texture property '_CubeProp': Dimensions must match");
    }
    const ShaderTextureRecord& bound = sheet.GetTextureAt(sheet.FindTextureProperty(Id("_CubeProp")));
    EXPECT_EQ(bound.textureID, 42); // bound anyway
    EXPECT_EQ(bound.dimension, kShaderTexDim2D);
    // Binding a texture keeps the default name of the declaration.
    EXPECT_EQ(uint32_t(bound.defaultNameID), 0xC0000000u);
    // The layout is 1 / width, 1 / height, width, height.
    ExpectVector(sheet.GetVectorAt(bound.texelSizeOffset), 1.0f / 256, 1.0f / 128, 256, 128);
    ExpectVector(sheet.GetVectorAt(bound.decodeOffset), 5.0f, 1.0f, 0, 0); // gamma project

    {
        ScopedProjectColorSpace linear(kLinearColorSpace);
        LogCapture log;
        // _Any has no declaration, so a texture of whatever dimension is accepted without a
        // message.
        sheet.SetTextureUnscaledWithScaleOffset(Id("_Any"), &texture, Vector2f(2, 2), Vector2f(0.5f, 0));
        EXPECT_EQ(log.Count(), 0u);
    }
    const ShaderTextureRecord& unscaled = sheet.GetTextureAt(sheet.FindTextureProperty(Id("_Any")));
    EXPECT_EQ(unscaled.textureID, 43);
    // The two halves come from different sizes: the reciprocals from the scaled 256 by 128, the
    // sizes from the unscaled 200 by 100.
    ExpectVector(sheet.GetVectorAt(unscaled.texelSizeOffset), 1.0f / 256, 1.0f / 128, 200, 100);
    // In a linear project the multiplier 5 becomes 5 to the power 2.2, which is 34.493244, and the
    // second value goes from 1 to 2.2.
    ExpectVector(sheet.GetVectorAt(unscaled.decodeOffset), 34.493244f, 2.2f, 0, 0);
    ExpectVector(sheet.GetVectorAt(unscaled.scaleOffsetOffset), 2, 2, 0.5f, 0);

    // Unbinding writes the neutral values but keeps the declaration.
    sheet.SetTexture(Id("_CubeProp"), nullptr);
    // Looked up again instead of reusing bound, because _Any was added since and a reference
    // points into storage that grows.
    const ShaderTextureRecord& unbound = sheet.GetTextureAt(sheet.FindTextureProperty(Id("_CubeProp")));
    EXPECT_EQ(unbound.textureID, 0);
    EXPECT_EQ(unbound.requiredDimension, kShaderTexDimCube);
    ExpectVector(sheet.GetVectorAt(unbound.texelSizeOffset), 1, 1, 1, 1);
}

TEST(ShaderPropertySheet, TextureEnvsAndIDsBindWithoutATexture)
{
    ShaderPropertySheet sheet;
    sheet.SetTextureEnv(Id("_Env"), 7, kShaderTexDim3D);
    ExpectBounds(sheet, {0, 0, 0, 0, 1, 1}); // no auxiliaries
    const ShaderTextureRecord& env = sheet.GetTextureAt(0);
    EXPECT_EQ(env.textureID, 7);
    EXPECT_EQ(env.dimension, kShaderTexDim3D);
    // Setting an environment writes a bare record, so its auxiliary offsets are -1.
    EXPECT_EQ(env.texelSizeOffset, -1);

    // Binding by ID on such a record adds the auxiliaries it writes.
    sheet.SetTextureByID(Id("_Env"), 9, 64, 32, 1.0f / 64, -1.0f / 32);
    // The new vectors are appended behind the record, so it stays at offset 0 although they now
    // come before it in the index.
    const ShaderTextureRecord& byID = sheet.GetTextureAt(0);
    EXPECT_EQ(byID.textureID, 9);
    EXPECT_EQ(byID.dimension, kShaderTexDim2D);
    // This call writes texel size and decode values but no scale and offset, so no vector is made
    // for those. The negative texel height is stored as it is.
    EXPECT_EQ(byID.scaleOffsetOffset, -1);
    ExpectVector(sheet.GetVectorAt(byID.texelSizeOffset), 1.0f / 64, -1.0f / 32, 64, 32);
    ExpectVector(sheet.GetVectorAt(byID.decodeOffset), 1, 0.01f, 0, 0);

    // ID 0 unbinds: the size arguments are ignored, the dimension becomes 0 and the texel size
    // returns to ones.
    sheet.SetTextureByID(Id("_Env"), 0, 64, 32, 1.0f / 64, 1.0f / 32);
    EXPECT_EQ(sheet.GetTextureAt(0).dimension, 0);
    ExpectVector(sheet.GetVectorAt(sheet.GetTextureAt(0).texelSizeOffset), 1, 1, 1, 1);
}

TEST(ShaderPropertySheet, CopiedRecordsKeepOnlyAuxiliariesThatAreVectorsHere)
{
    ShaderPropertySheet source;
    source.SetTexture(Id("_Shared"), nullptr); // vectors at 0, 16, 32

    ShaderPropertySheet target;
    target.SetVector(Id("_V0"), Vector4f(), 0);
    target.SetVector(Id("_V1"), Vector4f(), 0);
    target.SetFloat(Id("_F"), 0, 1.0f); // at 32: not a vector
    // The copied offsets 0, 16 and 32 refer to the source's block; in the target they may point at
    // something else.
    ShaderTextureRecord record = source.GetTextureAt(48);
    record.textureID = 5;
    target.SetTextureRecord(Id("_Shared"), record);
    const ShaderTextureRecord& copied = target.GetTextureAt(target.FindTextureProperty(Id("_Shared")));
    EXPECT_EQ(copied.textureID, 5);
    // Offsets are checked by kind and not by name: vectors start at 0 and 16 in the target, so
    // these stay, while 32 is the float and becomes -1.
    EXPECT_EQ(copied.scaleOffsetOffset, 0);
    EXPECT_EQ(copied.texelSizeOffset, 16);
    EXPECT_EQ(copied.decodeOffset, -1);

    record.scaleOffsetOffset = 4;     // inside a vector
    record.texelSizeOffset = 100000;  // past the values
    target.SetTextureRecord(Id("_Shared"), record);
    // The second call overwrites the same record without adding values, so the reference still
    // shows the current one.
    EXPECT_EQ(copied.scaleOffsetOffset, -1);
    EXPECT_EQ(copied.texelSizeOffset, -1);
    target.SetTextureScaleOffset(Id("_Shared"), Vector2f(3, 3), Vector2f(0, 0)); // makes its own "_ST"
    ExpectVector(target.GetScaleOffset(target.GetTextureAt(target.FindTextureProperty(Id("_Shared"))).scaleOffsetOffset),
                 3, 3, 0, 0);
}

TEST(ShaderPropertySheet, CopyAndClear)
{
    ShaderPropertySheet source;
    source.SetFloat(Id("_F"), 0, 2.0f);
    source.SetTexture(Id("_T"), nullptr);
    // The stream form ends with the stored hash, so the stream comparisons below also cover that
    // the hash is copied.
    source.ComputeHash();

    ShaderPropertySheet copy(kMemMaterial, source);
    // A copy starts with a reference count of its own and does not take over the source's.
    EXPECT_EQ(copy.GetRefCount(), 1);
    EXPECT_EQ(Stream(copy), Stream(source));
    ShaderPropertySheet other;
    other.SetVector(Id("_Old"), Vector4f(), 0);
    // CopyFrom replaces what was there: _Old must be gone for the streams to match.
    other.CopyFrom(source);
    EXPECT_EQ(Stream(other), Stream(source));

    other.Clear(true);
    EXPECT_EQ(other.GetPropertyCount(), 0);
    EXPECT_EQ(other.GetValueSize(), 0u);
    EXPECT_EQ(other.GetHash(), 0);
    // The other argument also leaves a sheet that streams exactly like a new one.
    copy.Clear(false);
    EXPECT_EQ(Stream(copy), Stream(ShaderPropertySheet()));
}

TEST(ShaderPropertySheet, HashAndStreamForm)
{
    ShaderPropertySheet empty;
    EXPECT_EQ(empty.ComputeHash(), 0);
    // Six bounds of 4 bytes and the 4-byte hash; there are no properties to add to this.
    EXPECT_EQ(empty.GetStreamSize(), 28u);
    EXPECT_EQ(Stream(empty), std::vector<uint8_t>(28, 0));

    ShaderPropertySheet sheet;
    sheet.SetFloat(Id("_F"), 0, 2.0f);
    sheet.SetVector(Id("_V"), Vector4f(1, 2, 3, 4), 1);
    Matrix4x4f m;
    m.m_Data[12] = 7.0f;
    sheet.SetMatrix(Id("_M"), m);
    const int32_t hash = sheet.ComputeHash();
    EXPECT_NE(hash, 0);
    EXPECT_EQ(sheet.GetHash(), hash);
    ShaderPropertySheet same(kMemTempAlloc, sheet);
    // The hash follows the content, not the sheet or its memory label: the copy gives the same
    // one, and a changed float gives another.
    EXPECT_EQ(same.ComputeHash(), hash);
    same.SetFloat(Id("_F"), 0, 2.5f);
    EXPECT_NE(same.ComputeHash(), hash);

    const std::vector<uint8_t> bytes = Stream(sheet);
    // The head takes 24 bytes of bounds, 12 of name IDs, 12 of offsets and 3 flags padded to 4,
    // which is 52. The values are 4 + 16 + 64 = 84, and the hash adds 4.
    ASSERT_EQ(bytes.size(), 52u + 84u + 4u);
    float f;
    std::memcpy(&f, &bytes[52], 4); // the values start after 24 + 3 * 8 + 4 bytes
    EXPECT_EQ(f, 2.0f);
    // There is one flag byte for each property, in index order, starting at 24 + 3 * 8 = 48.
    EXPECT_EQ(bytes[48], 0); // flags of the float ...
    EXPECT_EQ(bytes[49], kShaderPropFlagGamma); // ... and the vector
    int32_t streamedHash;
    std::memcpy(&streamedHash, &bytes[bytes.size() - 4], 4);
    EXPECT_EQ(streamedHash, hash);

    ShaderPropertySheet read;
    read.SetVector(Id("_Owned"), Vector4f(), 0); // owned storage is given up
    // From here on the sheet reads out of bytes, which must outlive it and stay unchanged.
    ASSERT_TRUE(read.ReadFromStream(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(read.GetHash(), hash);
    EXPECT_EQ(read.GetValueData(), bytes.data() + 52); // a view, not a copy
    EXPECT_EQ(Stream(read), bytes);
    EXPECT_EQ(read.GetMatrixAt(read.FindMatrixProperty(Id("_M"))).m_Data[12], 7.0f);
    EXPECT_EQ(read.ComputeHash(), hash);
}

TEST(ShaderPropertySheet, DamagedStreamsAreRefused)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(Id("_F"), 0, 1.0f);
    sheet.SetTexture(Id("_T"), nullptr);
    const std::vector<uint8_t> good = Stream(sheet); // 5 properties: values at 24 + 40 + 8 = 72
    // The value offsets follow the six bounds and the five name IDs, so they start at byte 44.
    const size_t offsets = 24 + 4 * 5;

    // Overwrites one 32-bit word and keeps the length, so the rest of the stream stays valid.
    auto put = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Each case damages one thing in a good stream. Writing 0 at byte 8 puts the third bound below
    // the second, which is 1. Cutting to 72 + 3 bytes leaves the hash one byte short. The texture
    // record starts 52 bytes into the values, after one float and three vectors, and the last case
    // changes an auxiliary offset inside it.
    const Case cases[] = {
        {"shorter than the fixed fields", [](std::vector<uint8_t>& b) { b.resize(27); }},
        {"first bound not 0", [&](std::vector<uint8_t>& b) { put(b, 0, 1); }},
        {"bounds decrease", [&](std::vector<uint8_t>& b) { put(b, 8, 0); }},
        {"negative count", [&](std::vector<uint8_t>& b) { put(b, 20, -5); }},
        {"count past the block", [&](std::vector<uint8_t>& b) { put(b, 20, 1000); }},
        {"index arrays but no room for the hash", [&](std::vector<uint8_t>& b) { b.resize(72 + 3); }},
        {"offset past the values", [&](std::vector<uint8_t>& b) { put(b, offsets, 104); }},
        {"negative offset", [&](std::vector<uint8_t>& b) { put(b, offsets + 4, -16); }},
        {"misaligned offset", [&](std::vector<uint8_t>& b) { put(b, offsets + 4, 2); }},
        {"texture record cut off", [&](std::vector<uint8_t>& b) { put(b, offsets + 16, 84); }},
        {"auxiliary offset past the values", [&](std::vector<uint8_t>& b) { put(b, 72 + 52 + 20, 4096); }},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        ShaderPropertySheet read;
        // Gives the sheet something to lose: a refused stream must leave it empty, not with its
        // former property.
        read.SetFloat(Id("_Before"), 0, 1.0f);
        EXPECT_FALSE(read.ReadFromStream(bad.data(), uint32_t(bad.size()))) << c.what;
        EXPECT_EQ(read.GetPropertyCount(), 0) << c.what;
        EXPECT_EQ(read.GetValueSize(), 0u) << c.what;
    }
    ShaderPropertySheet read;
    EXPECT_TRUE(read.ReadFromStream(good.data(), uint32_t(good.size())));
    // The values are used in place, so the block must be aligned for them; starting one byte in is
    // refused.
    EXPECT_FALSE(read.ReadFromStream(good.data() + 1, uint32_t(good.size() - 1))); // unaligned block
}
