// GLSL programs on FakeGL: vertex inputs bound by name, reflection of scripted uniforms, and
// the uniform cache that keeps unchanged values from costing a GL call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGLDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
using Bindings = std::vector<std::pair<GLuint, std::string>>;

// Builds GlslGpuProgramGLES objects directly on a scripted GL, without the device's factory.
// Capabilities, uniforms and integers must be set on the fake before a program is made, because
// the constructor compiles, links and reflects at once. Results are then read from three places:
// the program itself, the shared holder with its parameters and channel bindings, and the calls
// the fake recorded.
class GlslGpuProgramGLESTest : public FakeGLDeviceTest
{
protected:
    GlslGpuProgramGLES* Make(const std::string& vertexBody)
    {
        // The body goes inside the VERTEX section next to a fixed fragment stage. It need not be
        // valid GLSL: the fake accepts a bare list of names, and the code under test searches the
        // text for them.
        const std::string source = "#ifdef VERTEX\n" + vertexBody + "\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n";
        // The caller stores the result in the program member, which TearDown deletes with the same
        // memory label.
        return ORVEX_NEW(GlslGpuProgramGLES, kMemGfxDevice)(source.c_str(), holder);
    }
    void TearDown() override
    {
        // The program goes first, while everything the base fixture set up still exists. It is
        // null when a test made none or failed before making one.
        if (program)
            ORVEX_DELETE(program, kMemGfxDevice);
        FakeGLDeviceTest::TearDown();
    }
    const GpuProgramValueParam* Find(const char* name)
    {
        for (const GpuProgramValueParam& p : holder.GetParams().GetValueParams())
            if (p.nameID == FastPropertyName(name).index)
                return &p;
        return nullptr;
    }
    // Position of the value in the parameter list, which is what a value buffer refers to. The
    // name must be registered, since subtracting from a null pointer gives no meaningful index.
    int IndexOf(const char* name) { return int(Find(name) - holder.GetParams().GetValueParams().data()); }

    // Made without a shader name, so messages call the shader '<unknown>'. Programs made one after
    // another in a test share it.
    GpuProgramCreationHolder holder;
    // A test that makes a second program deletes the first one before overwriting this pointer.
    GlslGpuProgramGLES* program = nullptr;
};

TEST_F(GlslGpuProgramGLESTest, VertexInputsAreBoundToTheirSlotsLocationsAndChannels)
{
    Caps().maxVertexAttributes = 16;
    program = Make("_glesVertex in_POSITION0 _glesColor in_TEXCOORD1 _glesMultiTexCoord7 in_TANGENT0");
    // Both spellings of the position take location 0. Locations are not slot numbers: in_TEXCOORD1
    // has location 4 but slot 5, and the tangent has location 5 but slot 6.
    EXPECT_EQ(fake.attributeBindings, (Bindings{{0, "_glesVertex"},
                                                {0, "in_POSITION0"},
                                                {1, "_glesColor"},
                                                {4, "in_TEXCOORD1"},
                                                {10, "_glesMultiTexCoord7"},
                                                {5, "in_TANGENT0"}}));
    const ShaderChannelBindings& bindings = holder.GetChannelBindings();
    EXPECT_EQ(bindings.GetSlotChannel(0), kShaderChannelVertex);
    EXPECT_EQ(bindings.GetSlotChannel(1), kShaderChannelColor);
    EXPECT_EQ(bindings.GetSlotChannel(5), kShaderChannelTexCoord1);
    EXPECT_EQ(bindings.GetSlotChannel(11), kShaderChannelNone) << "texture coordinates 4 to 7 have no channel";
    EXPECT_EQ(bindings.GetSlotChannel(6), kShaderChannelTangent) << "the first slot from 6 without a channel";
    EXPECT_TRUE(program->IsSupported());
}

TEST_F(GlslGpuProgramGLESTest, TessellationPositionsAndTooManyAttributes)
{
    Caps().maxVertexAttributes = 16;
    program = Make("_glesInternalTessPos INTERNALTESSPOS _glesTANGENT");
    // The bare INTERNALTESSPOS adds no binding of its own. The tangent keeps location 5 even
    // though the locations between are unused.
    EXPECT_EQ(fake.attributeBindings, (Bindings{{0, "_glesInternalTessPos"}, {5, "_glesTANGENT"}}));
    ORVEX_DELETE(program, kMemGfxDevice);
    // The next comparison is exact, so bindings recorded for the first program must be gone.
    fake.attributeBindings.clear();

    // Only locations 0 and 1 exist now, so the position and colour are bound while the normal,
    // texture coordinate and tangent are dropped with a message.
    Caps().maxVertexAttributes = 2;
    ConsoleCapture console;
    program = Make("_glesVertex _glesColor in_NORMAL0 _glesMultiTexCoord0 TANGENT");
    EXPECT_EQ(fake.attributeBindings, (Bindings{{0, "_glesVertex"}, {1, "_glesColor"}}));
    EXPECT_NE(console.GetText().find("Shader uses too many vertex attributes for this platform"), std::string::npos);
    EXPECT_NE(program->GetGLName(), 0u) << "the program still links";
}

TEST_F(GlslGpuProgramGLESTest, ReflectionRegistersBuiltinNamesAndSkipsGLNames)
{
    // The fields are name, array size, GL type and location. Each case aims at one rule: names
    // skipped, names translated, types mapped and a very long name.
    fake.uniforms = {{"gl_ModelViewMatrix", 1, GL_FLOAT_MAT4, 0},
                     {"_glesLightSource[2].diffuse", 1, GL_FLOAT_VEC4, 1},
                     {"_glesLightModel.ambient", 1, GL_FLOAT_VEC4, 2},
                     {"hlslcc_zcmpShadowCoord", 1, GL_FLOAT_VEC3, 3},
                     {"glstate_matrix_mvp", 1, GL_FLOAT_MAT4, 4},
                     {"_Color", 1, GL_FLOAT_VEC4, 5},
                     {"_Mode", 1, GL_INT, 6},
                     {"_Rotation", 1, GL_FLOAT_MAT3, 7},
                     {"_Skew", 1, GL_FLOAT_MAT2, 8},
                     {std::string(1500, 'n'), 1, GL_FLOAT, 9}};
    program = Make("void main() {}");
    const GpuProgramParameters& params = holder.GetParams();
    struct Expected
    {
        const char* name;
        int location, dataType, cols, isMatrix;
    };
    // Built-in names are translated: light 2's diffuse colour becomes orvex_LightColor2, and the
    // hlslcc_zcmp prefix is cut off. A 3x3 matrix is told from a vec3 by isMatrix, as both have 3
    // columns.
    for (const Expected& e : {Expected{"orvex_LightColor2", 1, 0, 4, 0}, Expected{"glstate_lightmodel_ambient", 2, 0, 4, 0},
                              Expected{"ShadowCoord", 3, 0, 3, 0}, Expected{"_Color", 5, 0, 4, 0},
                              Expected{"_Mode", 6, 1, 1, 0}, Expected{"_Rotation", 7, 0, 3, 1}})
    {
        const GpuProgramValueParam* p = Find(e.name);
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_EQ(p->location, e.location) << e.name;
        EXPECT_EQ(p->dataType, e.dataType) << e.name;
        EXPECT_EQ(p->cols, e.cols) << e.name;
        EXPECT_EQ(p->isMatrix, e.isMatrix) << e.name;
    }
    const GpuProgramValueParam* truncated = Find(std::string(1023, 'n').c_str());
    EXPECT_NE(truncated, nullptr) << "a name longer than the buffer is cut to it";
    // Ten uniforms less the three named here leave seven: the six in the table and the shortened
    // name.
    EXPECT_EQ(params.GetValueParams().size(), 7u) << "neither gl_ModelViewMatrix, the 2x2 matrix nor the MVP";
    // The MVP matrix is kept in a per-draw slot instead of the value list.
    EXPECT_EQ(params.GetPerDrawMatrixSlot(kShaderMatMVP).location, 4);
}

TEST_F(GlslGpuProgramGLESTest, UnchangedUniformValuesSendNothing)
{
    fake.uniforms = {{"_Color", 1, GL_FLOAT_VEC4, 2}, {"_Mode", 1, GL_INT, 0}, {"_Rotation", 1, GL_FLOAT_MAT3, 5}};
    program = Make("void main() {}");
    const GpuProgramParameters& params = holder.GetParams();
    // Writes a value buffer with one value: its list index, its floats, then -1, 0, -1 to end the
    // values and give no textures or buffers. A colour takes 4 + 16 + 12 = 32 bytes.
    auto apply = [&](const char* name, const float* value, size_t floats) {
        std::vector<uint8_t> buffer(4 + floats * 4);
        // This is the list index, not the GL location; _Color has location 2 here.
        const int32_t index = IndexOf(name);
        std::memcpy(buffer.data(), &index, 4);
        std::memcpy(buffer.data() + 4, value, floats * 4);
        for (int32_t word : {-1, 0, -1})
            buffer.insert(buffer.end(), reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&word) + 4);
        ApplyGpuProgramGLES(*program, params, buffer.data());
    };
    // Drops the calls made while linking and reflecting, so the counts below cover only the
    // applies.
    fake.ClearCalls();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    apply("_Color", color, 4);
    apply("_Color", color, 4);
    EXPECT_EQ(fake.CallsTo("glUniform4fv"), (std::vector<std::string>{"glUniform4fv(2, 1, ptr)"}));
    // Under float comparison a NaN differs from itself and would be sent on every apply. The total
    // of 2 is one call for the colour and one for both NaN applies.
    const float nan[4] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f};
    apply("_Color", nan, 4);
    apply("_Color", nan, 4);
    EXPECT_EQ(fake.CallsTo("glUniform4fv").size(), 2u) << "a NaN equals itself";

    const float mode[4] = {2.9f, 0.0f, 0.0f, 0.0f};
    apply("_Mode", mode, 4);
    apply("_Mode", mode, 4);
    // The buffer holds floats even for an integer uniform; 2.9 is truncated to 2 and sent once.
    EXPECT_EQ(fake.uniformInts, std::vector<GLint>{2});
    EXPECT_EQ(fake.CallsTo("glUniform1iv"), (std::vector<std::string>{"glUniform1iv(0, 1, ptr)"}));

    // A matrix occupies 16 floats in the buffer even when the uniform is 3x3.
    float matrix[16] = {};
    apply("_Rotation", matrix, 16);
    apply("_Rotation", matrix, 16);
    EXPECT_EQ(fake.CallsTo("glUniformMatrix3fv").size(), 2u) << "matrices are not cached";
}

TEST_F(GlslGpuProgramGLESTest, FailuresLeaveAnUnsupportedProgramThatAppliesNothing)
{
    ConsoleCapture console;
    // The VERTEX section exists but holds only a line break, which counts as having no vertex
    // text.
    program = Make("");
    EXPECT_EQ(program->GetGLName(), 0u) << "no vertex text";
    EXPECT_FALSE(program->IsSupported());
    EXPECT_NE(console.GetText().find("Note: Creation of internal variant of shader '<unknown>' failed.\n"),
              std::string::npos);
    ORVEX_DELETE(program, kMemGfxDevice);

    // With this capability off, a texture lookup in the vertex text is enough to refuse the
    // program.
    Caps().hasVertexTextureFetch = false;
    program = Make("texture2D(_Tex, uv);");
    EXPECT_NE(console.GetText().find("GLES20: vprog textures are used, but not supported."), std::string::npos);
    EXPECT_FALSE(program->IsSupported());
    fake.ClearCalls();
    // The null buffer is acceptable because an unsupported program returns before any values are
    // read or GL calls made.
    ApplyGpuProgramGLES(*program, holder.GetParams(), nullptr);
    EXPECT_TRUE(fake.Calls().empty());
    ORVEX_DELETE(program, kMemGfxDevice);

    fake.uniforms.clear();
    // Nine samplers against a limit of eight, one more than fits.
    for (int i = 0; i < 9; ++i)
        fake.uniforms.push_back({"_Tex" + std::to_string(i), 1, GL_SAMPLER_2D, i});
    GetGraphicsCaps().maxTexUnits = 8;
    program = Make("void main() {}");
    EXPECT_NE(console.GetText().find(
                  "Warning: Shader '<unknown>' exceeds the number of texture image units, marking as unsupported.\n"),
              std::string::npos);
    // Unlike the program without vertex text, this one has linked and keeps its GL name; only the
    // support flag is cleared.
    EXPECT_NE(program->GetGLName(), 0u);
    EXPECT_FALSE(program->IsSupported());
}
} // namespace

namespace
{
TEST_F(GlslGpuProgramGLESTest, GeometryInputTypesAndPatchSizesAreReadAfterTheLink)
{
    Caps().hasGeometryShader = true;
    Caps().hasTessellation = true;
    // One-letter bodies are enough, since the fake only needs each stage to have some text.
    const std::string source = "#ifdef VERTEX\nv\n#endif\n#ifdef FRAGMENT\nf\n#endif\n#ifdef GEOMETRY\ng\n#endif\n";
    struct Case
    {
        GLint input;
        int topology;
    };
    // Pairs the input type GL reports with the topology expected from it. Adjacency lines have
    // none, so -1 also stands for a failed program with no GL name.
    for (const Case& c : {Case{GL_TRIANGLES, 0}, Case{GL_TRIANGLE_STRIP, 1}, Case{GL_LINES, 3},
                          Case{GL_LINE_STRIP, 4}, Case{GL_POINTS, 5}, Case{GL_LINES_ADJACENCY, -1}})
    {
        // Must be set before the constructor runs, which queries it right after linking.
        fake.integers[GL_GEOMETRY_INPUT_TYPE] = c.input;
        ConsoleCapture console;
        // A local object, destroyed at the end of each pass and separate from the fixture's
        // program pointer.
        GlslGpuProgramGLES geometry(source.c_str(), holder);
        EXPECT_EQ(geometry.GetGeometryInputTopology(), c.topology) << c.input;
        EXPECT_EQ(geometry.GetGLName() != 0, c.topology >= 0) << c.input;
        EXPECT_EQ(geometry.IsSupported(), c.topology >= 0) << c.input;
        EXPECT_EQ(console.GetText().find("unsupported primitive input type") != std::string::npos, c.topology < 0);
    }

    // The patch size is the control stage's output vertex count, so 3 here must come back as 3
    // from GetPatchVertexCount.
    fake.integers[GL_TESS_CONTROL_OUTPUT_VERTICES] = 3;
    GlslGpuProgramGLES tessellated(
        "#ifdef VERTEX\nv\n#endif\n#ifdef FRAGMENT\nf\n#endif\n#ifdef HULL\nh;\n#endif\n#ifdef DOMAIN\nd;\n#endif\n",
        holder);
    EXPECT_TRUE(tessellated.UsesPatches());
    EXPECT_EQ(tessellated.GetPatchVertexCount(), 3);
    // The source has no GEOMETRY section, so the stage is absent although the capability is on.
    EXPECT_FALSE(tessellated.HasStage(kGlslStageGeometry));
}
} // namespace
