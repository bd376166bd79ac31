/*
 * Follows shader parameters from their declaration by name to the bytes that carry their values.
 * Adding parameters fills lists or per-draw slots, MakeReady sorts the lists by name ID, and
 * PrepareValues or ApplyValues then look the values up in property sheets and append them to a
 * byte buffer. That buffer holds plain values, constant buffer values, textures and buffers, in
 * that order, and BindTextures reads the texture block back. The expected bytes are spelled out in
 * full, so a change of layout must be made here too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Looking up a new name also registers it, so the order of first calls decides the order of the
// IDs.
int Id(const char* name) { return GetPropertyIdByName(name); }

// Builds expected value buffers word by word.
struct Bytes
{
    // Grows with each call; the methods return the object itself, so that one record can be
    // written as one chain.
    std::vector<uint8_t> data;
    Bytes& Int(int32_t v) { return Raw(&v, 4); }
    Bytes& Floats(std::initializer_list<float> values)
    {
        for (float f : values)
            Raw(&f, 4);
        return *this;
    }
    Bytes& Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
};

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& buffer)
{
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}
} // namespace

TEST(GpuProgramParameters, PerDrawMatricesFillTheirSlotAndAddNoRecord)
{
    GpuProgramParameters params;
    EXPECT_EQ(params.GetState(), GpuProgramParameters::kStateEmpty);
    GpuProgramParameters::NameList names(kMemTempAlloc);
    // The name alone marks this as a per-draw matrix: it goes to slot 0 and leaves the value list
    // empty.
    params.AddMatrixParam(12, 0, "glstate_matrix_mvp", 4, 4, -1, &names);
    EXPECT_EQ(params.GetState(), GpuProgramParameters::kStateChanged);
    EXPECT_TRUE(params.GetValueParams().empty());
    const BuiltinMatrixParamSlot& slot = params.GetPerDrawMatrixSlot(0);
    EXPECT_EQ(slot.location, 12);
    EXPECT_EQ(slot.rows, 4);
    EXPECT_EQ(slot.cols, 4);
    EXPECT_EQ(slot.constantBufferInfo, 0u);
    // -1 marks a slot that no parameter has filled.
    EXPECT_EQ(params.GetPerDrawMatrixSlot(1).location, -1);

    // Built-in values are not property names the material must supply.
    const size_t before = names.size();
    params.AddVectorParam(0, 0, 4, "_WorldSpaceCameraPos", -1, &names);
    EXPECT_EQ(names.size(), before);
    params.AddVectorParam(0, 0, 4, "_PerDrawOrdinary", -1, &names);
    EXPECT_EQ(names.size(), before + 1);

    // In a constant buffer the slot records the buffer's name and bind index.
    const int cb = params.AddConstantBuffer("UnityPerDrawTest", 5, 64);
    params.AddMatrixParam(64, 0, "glstate_matrix_modelview0", 4, 4, cb, &names);
    // The low 16 bits hold the name ID of the buffer and the high 16 bits its bind index, here 5.
    const uint32_t cbName = uint32_t(Id("UnityPerDrawTest")) & 0xFFFF;
    EXPECT_EQ(params.GetPerDrawMatrixSlot(1).constantBufferInfo, cbName | (5u << 16));
    EXPECT_TRUE(params.GetConstantBuffers()[0].valueParams.empty());
}

TEST(GpuProgramParameters, MakeReadySortsEveryListAndKeysByNameID)
{
    const int low = Id("_OrderLow");
    const int high = Id("_OrderHigh");
    // The rest of the test depends on this order, so there is no point in going on without it.
    ASSERT_LT(low, high);
    GpuProgramParameters params;
    GpuProgramParameters::NameList names(kMemTempAlloc);
    // Added against the ID order, so the lists come out right only if they are really sorted.
    params.AddVectorParam(0, 0, 4, "_OrderHigh", -1, &names);
    params.AddVectorParam(16, 0, 4, "_OrderLow", -1, &names);
    params.AddVectorParam(16, 0, 4, "_OrderLow", -1, &names); // a second record, one name entry
    const int cb = params.AddConstantBuffer("_OrderBuffer", 2, 32);
    params.AddVectorParam(0, 0, 4, "_OrderMiddle", cb, &names);
    // Four parameters but three names: the list of names drops the repeat, while the value list
    // checked below keeps both records.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    params.MakeReady();
    EXPECT_TRUE(params.IsReady());
    const auto& values = params.GetValueParams();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].nameID, low);
    EXPECT_EQ(values[2].nameID, high);
    // The order is low, low, high; location 0 confirms that the record moved together with its ID.
    EXPECT_EQ(values[2].location, 0);

    const auto& keys = params.GetNameKeys();
    // One key for each of the three loose values, plus one for the value inside the constant
    // buffer.
    ASSERT_EQ(keys.size(), 4u);
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(GpuProgramParameters::KeyNameID(keys[i - 1]), GpuProgramParameters::KeyNameID(keys[i]));
    // "_OrderMiddle" sorts last in spite of its name, because it was registered after the other
    // two.
    const uint64_t last = keys[3];
    EXPECT_EQ(GpuProgramParameters::KeyNameID(last), Id("_OrderMiddle"));
    EXPECT_EQ(GpuProgramParameters::KeyBufferIndex(last), 0);
    // 0xFFFF stands for a value outside any constant buffer; real buffer indices start at 0.
    EXPECT_EQ(GpuProgramParameters::KeyBufferIndex(keys[0]), 0xFFFF);
    EXPECT_EQ(GpuProgramParameters::KeyPosition(keys[2]), 2);

    // Adding anything after MakeReady takes the ready state away, so the lists have to be made
    // ready again.
    params.AddTextureParam("_OrderTex", 0, 0, 2, nullptr);
    EXPECT_EQ(params.GetState(), GpuProgramParameters::kStateChanged);
}

namespace
{
// Splits the values over two sheets: the matrix, vector and texture are in the material sheet, the
// float and the constant buffer's vector in the global one. "_GoldMissing" and "_GoldBuf" are set
// in neither. The tests never call MakeReady, so writing the values has to sort the lists itself.
class GpuProgramValueBuffer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        // Registered in this order, so the global list sorts to matrix, vector, float.
        for (const char* name : {"_GoldM", "_GoldV", "_GoldF", "_GoldMissing", "_GoldW", "_GoldTex", "_GoldBuf"})
            Id(name);
        m_Params.AddVectorParam(16, 0, 4, "_GoldV", -1, nullptr);
        m_Params.AddVectorParam(32, 0, 1, "_GoldF", -1, nullptr);
        m_Params.AddMatrixParam(0, 0, "_GoldM", 4, 4, -1, nullptr);
        m_Params.AddVectorParam(48, 0, 4, "_GoldMissing", -1, nullptr);
        const int cb = m_Params.AddConstantBuffer("_GoldCB", 1, 16);
        m_Params.AddVectorParam(0, 0, 4, "_GoldW", cb, nullptr);
        m_Params.AddTextureParam("_GoldTex", 2, 3, kShaderTexDim2D, nullptr);
        m_Params.AddBufferParam(0, "_GoldBuf", nullptr, -1, -1);

        // Sixteen different values, so that a swapped or transposed element would show up.
        for (int i = 0; i < 16; ++i)
            m_Matrix.m_Data[i] = float(i);
        m_Sheet.SetMatrix(Id("_GoldM"), m_Matrix);
        m_Sheet.SetVector(Id("_GoldV"), Vector4f(1, 2, 3, 4), 0);
        m_Global.SetFloat(Id("_GoldF"), 0, 5.0f);
        m_Global.SetVector(Id("_GoldW"), Vector4f(6, 7, 8, 9), 0);
        m_Sheet.SetTextureEnv(Id("_GoldTex"), 77, kShaderTexDim2D);
    }
    void TearDown() override { SetGfxDevice(nullptr); }

    DrawRecordingDevice m_Device;
    GpuProgramParameters m_Params;
    ShaderPropertySheet m_Sheet, m_Global;
    Matrix4x4f m_Matrix;
};
} // namespace

TEST_F(GpuProgramValueBuffer, PrepareValuesWritesTheGoldenLayout)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.push_back(0xAB); // the buffer is appended to
    dynamic_array<GpuProgramValuePatch> patches(kMemTempAlloc);
    bool missing = false;
    // 100 is added to each patch position, as if this buffer were placed that far into a larger
    // one.
    m_Params.PrepareValues(&m_Sheet, &m_Global, buffer, 100, &patches, &missing);

    Bytes expected;
    expected.Raw("\xAB", 1);
    // A plain value is its index in the sorted list followed by its data; -1 ends the list.
    expected.Int(0).Raw(m_Matrix.m_Data, 64);
    expected.Int(1).Floats({1, 2, 3, 4});
    // A single float is padded with zeros to four, so it takes as much room as a vector.
    expected.Int(2).Floats({5, 0, 0, 0}); // "_GoldMissing" is found nowhere: not written
    expected.Int(-1);
    // The constant buffer's values form a list of their own, with indices from 0 again and their
    // own -1.
    expected.Int(0).Floats({6, 7, 8, 9}).Int(-1);
    // The texture block starts with a count instead of ending in -1: one texture, then unit 2,
    // sampler 3 and ID 77.
    expected.Int(1).Int(2).Int(3).Int(77);
    // A buffer found in neither sheet is still written, with 0 as its ID.
    expected.Int(0).Int(0).Int(-1);
    EXPECT_EQ(ToVector(buffer), expected.data);

    // The vector that was not found does not set this flag; a texture does, as
    // MissingTexturesAreReported shows.
    EXPECT_FALSE(missing);
    // Matrix, two vectors, float and texture; the unset buffer gets no patch.
    ASSERT_EQ(patches.size(), 5u);
    EXPECT_EQ(patches[0].kind, kShaderPropMatrix);
    // Patches point at the data, past the 4-byte index: 100 + 1 + 4 = 105. The next one adds the
    // 68 bytes of the whole matrix record, which gives 173.
    EXPECT_EQ(patches[0].bufferPosition, 100 + 1 + 4);
    EXPECT_EQ(patches[1].bufferPosition, 100 + 1 + 68 + 4);
    EXPECT_EQ(patches[2].kind, kShaderPropFloat);
    EXPECT_EQ(patches[4].kind, kShaderPropTexture);
    EXPECT_EQ(patches[4].textureIndex, 2);
    EXPECT_EQ(patches[4].samplerIndex, 3);

    // The values end at the texture block, which BindTextures hands to the device.
    const uint8_t* textures = buffer.data() + 1 + 68 + 20 + 20 + 4 + 24;
    const uint8_t* after = GpuProgramParameters::BindTextures(textures, m_Device, kShaderFragment);
    // The returned pointer lies just past the block: a count and three words, 16 bytes.
    EXPECT_EQ(after, textures + 16);
    ASSERT_EQ(m_Device.boundTextures.size(), 1u);
    EXPECT_EQ(m_Device.boundTextures[0].textureUnit, 2);
    EXPECT_EQ(m_Device.boundTextures[0].texID.m_ID, 77);
    EXPECT_EQ(m_Device.calls.back(), "SetTextures 2 1");
}

TEST_F(GpuProgramValueBuffer, ApplyValuesWritesOnlyWhatTheSheetHolds)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Takes one sheet and no global fallback, so the float and the constant buffer's vector are
    // left out, and so is the unset buffer that PrepareValues would write as 0.
    m_Params.ApplyValues(m_Sheet, buffer);
    Bytes expected;
    expected.Int(0).Raw(m_Matrix.m_Data, 64).Int(1).Floats({1, 2, 3, 4}).Int(-1);
    expected.Int(-1);
    expected.Int(1).Int(2).Int(3).Int(77);
    expected.Int(-1);
    EXPECT_EQ(ToVector(buffer), expected.data);

    // A texture of another dimension is not written, and the count says so.
    ShaderPropertySheet cube;
    cube.SetTextureEnv(Id("_GoldTex"), 78, kShaderTexDimCube);
    buffer.clear();
    m_Params.ApplyValues(cube, buffer);
    Bytes none;
    // An empty result still has its four parts: two list ends, a texture count of 0 and the end of
    // the buffers.
    none.Int(-1).Int(-1).Int(0).Int(-1);
    EXPECT_EQ(ToVector(buffer), none.data);
    // Offset 8 passes the two -1 words. Reading moves on by the 4 bytes of the count even when it
    // is 0.
    const uint8_t* after = GpuProgramParameters::BindTextures(buffer.data() + 8, m_Device, kShaderVertex);
    EXPECT_EQ(after, buffer.data() + 12);
    EXPECT_TRUE(m_Device.calls.empty()); // a count of 0 binds nothing
}

TEST_F(GpuProgramValueBuffer, MissingTexturesAreReported)
{
    m_Params.AddTextureParam("_GoldNoSuchTexture", 0, -1, kShaderTexDim2D, nullptr);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    bool missing = false;
    // The list of patches is optional and is left out here.
    m_Params.PrepareValues(&m_Sheet, &m_Global, buffer, 0, nullptr, &missing);
    EXPECT_TRUE(missing);
}

TEST(GpuProgramParameters, BufferRecordsAreIndexedByBindingOnOpenGLES)
{
    DrawRecordingDevice device;
    // The renderer of the real device decides how AddBufferParam stores its records, so it is
    // registered before anything is added.
    SetRealGfxDevice(&device);
    GpuProgramParameters appended;
    appended.AddBufferParam(2, "_BufA", nullptr, 5, 6);
    ASSERT_EQ(appended.GetBufferParams().size(), 1u);
    EXPECT_EQ(appended.GetBufferParams()[0].words[1], 6);

    device.ActAs(kGfxRendererOpenGLES3x);
    GpuProgramParameters indexed;
    // Binding 2 makes the list three long, so that the record sits at its own index; the two gaps
    // are filled with -1.
    indexed.AddBufferParam(2, "_BufA", nullptr, 5, 6);
    ASSERT_EQ(indexed.GetBufferParams().size(), 3u);
    EXPECT_EQ(indexed.GetBufferParams()[0].nameID, -1);
    EXPECT_EQ(indexed.GetBufferParams()[0].words[0], -1);
    EXPECT_EQ(indexed.GetBufferParams()[2].nameID, Id("_BufA"));
    EXPECT_EQ(indexed.GetBufferParams()[2].bindIndex, 2);

    // Gaps write no buffer entries.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    SetGfxDevice(&device);
    // With no sheets nothing can be found, yet the buffer at binding 2 is still written with ID 0.
    indexed.PrepareValues(nullptr, nullptr, buffer, 0, nullptr, nullptr);
    Bytes expected;
    expected.Int(-1).Int(0).Int(2).Int(0).Int(-1);
    EXPECT_EQ(ToVector(buffer), expected.data);
    SetGfxDevice(nullptr);
    // The device lives on the stack, so it is only unregistered and not destroyed through the
    // registry.
    SetRealGfxDevice(nullptr);
}

TEST(InsertSortedUniqueInt, KeepsTheArraySortedWithoutDuplicates)
{
    dynamic_array<int32_t> values(kMemTempAlloc);
    // The second 5 and the second 1 are dropped, 3 goes in between 1 and 5, and 10 is appended at
    // the end, which leaves five values out of seven.
    for (int v : {5, 1, 9, 5, 3, 1, 10})
        InsertSortedUniqueInt(values, v);
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.end()), (std::vector<int32_t>{1, 3, 5, 9, 10}));
}
