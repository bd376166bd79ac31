// GLSL programs on Mesa at both levels, made by the device's program factory: reflection of
// arrays, uniform blocks and samplers, a failing compile, and the first pictures drawn
// through the device alone and read back with CaptureScreenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/opengles/GlslTestShaders.h"
#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/GfxDevice/Tests/opengles/TriangleWeights.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Runs GLSL sources through the device's program factory at two graphics levels and checks what
// comes back. A test builds a creation holder, passes it to Create, and then looks up the
// reflected parameters in it by name. The drawing tests also pack a value buffer, hand everything
// to Draw and compare the pixels with values computed on the CPU. The holder must stay alive
// through the draw, since the shader stages and the draw call take pointers to its parameters and
// channel bindings.
constexpr int kSize = 64;
// Program type passed by Create. The factory test expects it to be accepted at both levels, while
// type 4 is accepted only at kGfxLevelES3.
constexpr int kGlslType = 5;

// The test parameter is the graphics level as an int. GoogleTest builds a new fixture object for
// each test, so no test sees a device or program left by another.
class GlslGpuProgramGLESMesaTest : public ::testing::TestWithParam<int>, protected MesaGLESDevice
{
protected:
    void SetUp() override
    {
        // Lives only until SetUp returns, so start-up output stays apart from what a test's own
        // capture collects.
        ConsoleCapture quiet;
        // A fatal assertion inside StartDevice returns only from that function. The macro makes
        // SetUp stop as well, and GoogleTest then skips the test body but still runs TearDown.
        ASSERT_NO_FATAL_FAILURE(StartDevice(GetParam(), kSize, kSize));
    }
    void TearDown() override { StopDevice(); }
    // Returns null when the factory makes nothing, so callers assert on the result before using
    // it. A shader that fails to compile still gives an object; that failure shows in IsSupported.
    GlslGpuProgramGLES* Create(const char* shader, GpuProgramCreationHolder& holder)
    {
        // The source string is a temporary that lives to the end of this statement, so its pointer
        // is valid for the duration of the call.
        GpuProgram* program = device->CreateGpuProgram(kGlslType, ReadGlslTestShader(shader).c_str(), &holder);
        if (!program)
            return nullptr;
        // Tests do not destroy a program they got from Create. The one test that calls the factory
        // directly destroys its programs itself.
        KeepProgram(program);
        // The static_cast below has no run-time check, so the kind is compared first.
        EXPECT_EQ(program->GetProgramKind(), 6);
        return static_cast<GlslGpuProgramGLES*>(program);
    }
    // Returns a pointer into the list, good only while the list is unchanged, or null when the
    // name is not registered. Tests rely on the null to show that a name was left out.
    static const GpuProgramValueParam* Find(const GpuProgramParameters::ValueParams& list, const char* name)
    {
        for (const GpuProgramValueParam& p : list)
            if (p.nameID == FastPropertyName(name).index)
                return &p;
        return nullptr;
    }
    // Makes the program current with the value buffer, then draws indexed triangles (clockwise
    // ones face the viewer) into the bottom-left 64x64 of the display surface cleared to
    // `clear`, and reads them back.
    std::vector<uint8_t> Draw(GlslGpuProgramGLES* program, GpuProgramCreationHolder& holder,
                              const std::vector<uint8_t>& values, const void* vertices, uint32_t vertexBytes,
                              uint32_t stride, const std::vector<uint16_t>& indices, const VertexChannelsLayout& layout,
                              const ColorRGBAf& clear)
    {
        device->BeginFrame();
        const RectInt viewport = {0, 0, kSize, kSize};
        device->SetViewport(viewport);
        device->Clear(kGfxClearAll, clear, 1.0f, 0);
        Matrix4x4f projection;
        // One unit equals one pixel: a vertex at x 4.3 lands 4.3 pixels from the left edge, and
        // pixel x has its centre at x + 0.5. The expected pictures depend on this mapping.
        projection.SetOrtho(0.0f, float(kSize), 0.0f, float(kSize), -1.0f, 1.0f);
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(Matrix4x4f());
        device->SetWorldMatrix(Matrix4x4f());
        GpuProgramStages stages;
        // One GLSL program holds the vertex and fragment stages together, so it is set in the
        // vertex slot alone, with its parameters beside it.
        stages.programs[kShaderVertex] = program;
        stages.params[kShaderVertex] = &holder.GetParams();
        // Only entry 1 points at the values. Entries not listed are null, because aggregate
        // initialisation zeroes them.
        const uint8_t* buffersByStage[kShaderTypeCount] = {nullptr, values.data()};
        device->SetShadersThreadable(stages, buffersByStage);

        VertexStreamSource stream;
        stream.buffer = MakeBuffer(false, vertices, vertexBytes);
        stream.stride = stride;
        // Indices are 16 bits wide, so {0, 2, 1} makes a buffer of 6 bytes.
        GfxBuffer* indexBuffer = MakeBuffer(true, indices.data(), uint32_t(indices.size() * 2));
        DrawBuffersRange range;
        range.indexCount = uint32_t(indices.size());
        // For the triangle this is 48 / 16 = 3 vertices, and for the quad 80 / 20 = 4. The stride
        // must therefore be the full size of the vertex struct.
        range.vertexCount = vertexBytes / stride;
        device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout),
                            &holder.GetChannelBindings());
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        // The picture is read before EndFrame, while the frame is still open. The check is not
        // fatal because GoogleTest allows fatal assertions only in functions returning void, and
        // this way EndFrame is still reached.
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        device->EndFrame();
        return pixels;
    }

};

// A value buffer with no values, the given textures and no buffers.
std::vector<uint8_t> ValueBuffer(const std::vector<GfxTextureBinding>& textures)
{
    std::vector<uint8_t> buffer;
    auto word = [&](int32_t value) {
        buffer.insert(buffer.end(), reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + 4);
    };
    // The layout is a list of values ended by -1, a texture count with that many raw bindings, and
    // a list of buffers ended by -1. With no textures the words are -1, 0, -1, which is 12 bytes.
    word(-1);
    word(int32_t(textures.size()));
    for (const GfxTextureBinding& t : textures)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&t);
        // The binding is copied byte for byte, so the reader must use the same struct layout.
        buffer.insert(buffer.end(), bytes, bytes + sizeof(t));
    }
    word(-1);
    return buffer;
}

// An array is registered once under its own name and again per element, with the index appended to
// the name: c, c0, c1, c2 and c3.
TEST_P(GlslGpuProgramGLESMesaTest, ArraysAndSamplersAreRegisteredByElementAndUnit)
{
    GpuProgramCreationHolder holder(nullptr, "Arrays");
    ConsoleCapture console;
    GlslGpuProgramGLES* program = Create("arrays100.glsl", holder);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported()) << console.GetText();
    EXPECT_NE(console.GetText().find("GLSL: array sizes larger than 99 not supported"), std::string::npos);

    const GpuProgramParameters& params = holder.GetParams();
    const GpuProgramParameters::ValueParams& list = params.GetValueParams();
    const GpuProgramValueParam* c = Find(list, "c");
    ASSERT_NE(c, nullptr);
    // Zero columns mark the entry for the whole array; the element entries below carry the real
    // width of 4.
    EXPECT_EQ(c->cols, 0);
    for (int i = 0; i < 4; ++i)
    {
        const GpuProgramValueParam* element = Find(list, ("c" + std::to_string(i)).c_str());
        ASSERT_NE(element, nullptr) << i;
        EXPECT_EQ(element->cols, 4);
        EXPECT_EQ(element->location, c->location + i) << "the location of c[" << i << "]";
    }
    EXPECT_EQ(Find(list, "c4"), nullptr);
    // Elements count from 0, so a limit of 99 makes big98 the last one registered.
    EXPECT_NE(Find(list, "big98"), nullptr);
    EXPECT_EQ(Find(list, "big99"), nullptr) << "99 elements at the most";
    const GpuProgramValueParam* mode = Find(list, "_Mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->dataType, 1);

    const dynamic_array<GpuProgramTextureParam>& textures = params.GetTextureParams();
    ASSERT_EQ(textures.size(), 2u);
    for (size_t i = 0; i < textures.size(); ++i)
        EXPECT_EQ(textures[i].textureIndex, int(i)) << "units in reflection order";
    // Reads as an implication: it fails only when the vertex stage is active and the fragment
    // stage is not.
    EXPECT_TRUE(device->IsShaderActive(kShaderFragment) || !device->IsShaderActive(kShaderVertex));
}

// Type 5 must give a program at both levels, and type 4 must give null at level 1.
TEST_P(GlslGpuProgramGLESMesaTest, TheLevelDecidesWhichProgramTypesAreMade)
{
    const std::string source = ReadGlslTestShader("color100.glsl");
    for (int type : {4, 5})
    {
        // A new holder per type keeps the reflection of one program out of the other.
        GpuProgramCreationHolder holder;
        GpuProgram* program = device->CreateGpuProgram(type, source.c_str(), &holder);
        EXPECT_EQ(program != nullptr, type == 5 || GetParam() == kGfxLevelES3) << type;
        // These programs bypass Create, so they are destroyed here. For type 4 at level 1 the call
        // receives null.
        device->DestroyGpuProgram(program);
    }
}

TEST_P(GlslGpuProgramGLESMesaTest, BlockMembersAreRegisteredAtTheirOffsets)
{
    if (GetParam() == kGfxLevelES2)
        GTEST_SKIP() << "uniform blocks need level 2";
    GpuProgramCreationHolder holder(nullptr, "Block");
    GlslGpuProgramGLES* program = Create("block300.glsl", holder);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& params = holder.GetParams();
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    const GpuProgramConstantBuffer& cb = params.GetConstantBuffers()[0];
    EXPECT_EQ(cb.nameID, FastPropertyName("Globals").index);
    // Two 16-byte members and three array elements 16 bytes apart give 32 + 3 * 16 = 80.
    EXPECT_EQ(cb.size, 80);
    struct Expected
    {
        const char* name;
        int offset;
    };
    // The array name and its first element share offset 32, and each later element adds 16.
    for (const Expected& e : {Expected{"_Tint", 0}, Expected{"_Offset", 16}, Expected{"_Weights", 32},
                              Expected{"_Weights0", 32}, Expected{"_Weights1", 48}, Expected{"_Weights2", 64}})
    {
        const GpuProgramValueParam* p = Find(cb.valueParams, e.name);
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_EQ(p->location, e.offset) << e.name;
    }
    // Block members are listed under their constant buffer only, not among the loose uniforms as
    // well.
    EXPECT_TRUE(params.GetValueParams().empty());
}

TEST_P(GlslGpuProgramGLESMesaTest, AFailingFragmentShaderPrintsItsSourceAndTheCreationNote)
{
    GpuProgramCreationHolder holder(nullptr, "Broken");
    // The capture must exist before Create, because the messages are printed while the program is
    // being made.
    ConsoleCapture console;
    GlslGpuProgramGLES* program = Create("badfragment100.glsl", holder);
    ASSERT_NE(program, nullptr);
    const std::string text = console.GetText();
    EXPECT_NE(text.find("-------- Shader compilation failed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("undefinedValue"), std::string::npos) << "the source is printed";
    EXPECT_NE(text.find("-------- failed compiling:\n"), std::string::npos);
    // The quoted name is the one given to the holder above.
    EXPECT_NE(text.find("Note: Creation of internal variant of shader 'Broken' failed.\n"), std::string::npos);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetGLName(), 0u);
}

// GLSL ES 1.00 has no default float precision in fragment shaders, so a float declared without a
// precision compiles only after one has been supplied.
TEST_P(GlslGpuProgramGLESMesaTest, Level1FragmentTextsCompileWithTheDefaultPrecision)
{
    if (GetParam() != kGfxLevelES2)
        GTEST_SKIP() << "the patch is made at level 1 only";
    GpuProgramCreationHolder holder(nullptr, "Nested");
    ConsoleCapture console;
    GlslGpuProgramGLES* program = Create("nested100.glsl", holder);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported()) << console.GetText();
}

TEST_P(GlslGpuProgramGLESMesaTest, ATriangleIsDrawnWithItsInterpolatedColours)
{
    GpuProgramCreationHolder holder(nullptr, "Colour");
    GlslGpuProgramGLES* program = Create("color100.glsl", holder);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    // GL reports -1 for a uniform that does not exist. A location of 0 or more means the matrices
    // set in Draw have somewhere to go.
    EXPECT_GE(holder.GetParams().GetPerDrawMatrixSlot(kShaderMatMVP).location, 0);

    // Three floats and four bytes pack into 16 bytes, which puts the colour at offset 12 as the
    // layout below states.
    struct Vertex
    {
        float x, y, z;
        uint8_t rgba[4];
    };
    // The corners run anticlockwise with y pointing up, so the index order {0, 2, 1} turns the
    // triangle clockwise to face the viewer.
    const Vertex vertices[] = {{4.3f, 4.6f, 0.0f, {255, 0, 0, 255}},
                               {60.2f, 11.4f, 0.0f, {0, 255, 0, 255}},
                               {21.7f, 58.1f, 0.0f, {0, 0, 255, 255}}};
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    // The same colour as the one passed to Draw, in bytes: 64 / 255 is stored as 64 again.
    const uint8_t clear[4] = {64, 128, 32, 255};
    const std::vector<uint8_t> pixels =
        Draw(program, holder, ValueBuffer({}), vertices, sizeof(vertices), sizeof(Vertex), {0, 2, 1}, layout,
             ColorRGBAf(64 / 255.0f, 128 / 255.0f, 32 / 255.0f, 1.0f));

    const Vertex& a = vertices[0];
    const Vertex& b = vertices[1];
    const Vertex& c = vertices[2];
    int inside = 0, mismatches = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const TriangleWeights weights(a, b, c, x, y);
            const float least = weights.least;
            const uint8_t* pixel = &pixels[size_t(y * kSize + x) * 4];
            if (std::fabs(least) < 1e-4f)
                continue; // a centre on an edge belongs to either side
            for (int ch = 0; ch < 4; ++ch)
            {
                const float expected =
                    least > 0.0f ? weights.Colour(a, b, c, ch) : float(clear[ch]);
                // One step of rounding is allowed, plus a little for float error: for an expected
                // 127.4, 128 passes and 126 fails. The counter moves only on a mismatch, so the
                // first five are printed and the rest are just counted.
                if (std::fabs(float(pixel[ch]) - expected) > 1.0f + 1e-3f && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << int(pixel[ch])
                                  << " for " << expected;
            }
            inside += least > 0.0f;
        }
    EXPECT_EQ(mismatches, 0);
    // The triangle covers about 1436 pixels. The bound keeps the test from passing when hardly any
    // pixel was checked against the interpolated colour.
    EXPECT_GT(inside, 1000);
}

TEST_P(GlslGpuProgramGLESMesaTest, AQuadShowsEveryTexelOfAPointFilteredTexture)
{
    GpuProgramCreationHolder holder(nullptr, "Texture");
    GlslGpuProgramGLES* program = Create("texture100.glsl", holder);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_EQ(holder.GetParams().GetTextureParams().size(), 1u);

    // Indexed by row, then column, then channel, so the 64 bytes lie in memory row by row.
    uint8_t texels[4][4][4];
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 4; ++u)
        {
            const bool dark = ((u + v) & 1) != 0;
            // Green encodes the column and blue the row, so no two texels are equal and a flipped
            // or transposed picture cannot match. Texel u 1, v 2 is 20, 50, 90, 255.
            const uint8_t rgba[4] = {uint8_t(dark ? 20 : 230), uint8_t(40 * u + 10), uint8_t(40 * v + 10), 255};
            std::memcpy(texels[v][u], rgba, 4);
        }
    const TextureID texture(5301);
    device->UploadTexture2D(texture, kTexDim2D, &texels[0][0][0], sizeof(texels), 4, 4, kTexFormatRGBA32, 1, 0, 0,
                            0);
    GfxTextureSamplingParams sampling;
    // Point filtering, which the exact comparison below needs: blended texels would not match byte
    // for byte.
    sampling.filterMode = 0;
    sampling.wrapMode = 1;
    device->SetTextureParams(texture, kTexDim2D, sampling);

    struct Vertex
    {
        float x, y, z, u, v;
    };
    const float s = float(kSize);
    // Texture coordinates run from 0 to 1 over 64 pixels, so each of the 4 texels along a side
    // covers 16 pixels.
    const Vertex vertices[] = {{0, 0, 0, 0, 0}, {s, 0, 0, 1, 0}, {s, s, 0, 1, 1}, {0, s, 0, 0, 1}};
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
    GfxTextureBinding binding;
    // The unit comes from reflection, so the texture is bound where the program's sampler reads
    // it.
    binding.textureUnit = holder.GetParams().GetTextureParams()[0].textureIndex;
    binding.texID = texture;
    const std::vector<uint8_t> pixels = Draw(program, holder, ValueBuffer({binding}), vertices, sizeof(vertices),
                                             sizeof(Vertex), {0, 2, 1, 0, 3, 2}, layout,
                                             ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    int mismatches = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // Pixel 20, 40 shows texels[2][1]. Row 0 of the texture is at the bottom, like row 0
            // of the captured picture, so no flip is needed.
            const uint8_t* expected = texels[y / 16][x / 16];
            if (std::memcmp(&pixels[size_t(y * kSize + x) * 4], expected, 4) != 0 && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(pixels[size_t(y * kSize + x) * 4]) << " "
                              << int(pixels[size_t(y * kSize + x) * 4 + 1]) << " " << int(expected[0]) << " "
                              << int(expected[1]);
        }
    EXPECT_EQ(mismatches, 0);
    device->DeleteTexture(texture);
}

INSTANTIATE_TEST_SUITE_P(Levels, GlslGpuProgramGLESMesaTest,
                         ::testing::Values(int(kGfxLevelES2), int(kGfxLevelES3)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Without this function GoogleTest would name the two runs by index,
                             // 0 and 1.
                             return info.param == kGfxLevelES2 ? "Level1" : "Level2";
                         });
} // namespace
