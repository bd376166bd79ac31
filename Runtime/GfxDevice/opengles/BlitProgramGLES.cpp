/*
 * Builds, owns and runs a small GL program that samples a texture through one oversized triangle.
 * Create picks shader text from the probed feature level, links it and uploads the geometry; the
 * Draw calls do nothing until it has succeeded. DrawWhole and DrawRegion only work out an offset
 * and scale, and DrawRegion also swaps viewport and scissor around the shared Draw. One
 * process-wide instance is reached through an accessor, and its GL names have to be released with
 * Destroy while the context still lives.
 */
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"

#include <cstdio>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"

namespace
{
// The shader bodies below are written in these macro names. DECLARE_FRAG_COLOR is empty here
// because gl_FragColor is built into this shading language.
const char* const kMacrosES2 = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                               "#define DECLARE_FRAG_COLOR\n#define FRAG_COLOR gl_FragColor\n"
                               "#define SAMPLE_TEXTURE_2D texture2D\n";
// GLSL ES 3.00 has no gl_FragColor, so the fragment output must be declared, and texture2D is
// replaced by texture.
const char* const kMacrosES3 = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
                               "#define DECLARE_FRAG_COLOR out vec4 fragColor;\n#define FRAG_COLOR fragColor\n"
                               "#define SAMPLE_TEXTURE_2D texture\n";
// One vec4 attribute carries the clip-space position in xy and the texture coordinate in zw. Scale
// is applied before offset.
const char* const kVertexFormat = "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 "
                                  "uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = "
                                  "vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + "
                                  "uvOffsetAndScale.xy;\n}\n";
// The third slot takes extra declarations and the fourth the output expression.
const char* const kFragmentFormat = "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\nDECLARE_FRAG_COLOR\n"
                                    "uniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, "
                                    "texCoord);\n    FRAG_COLOR = %s;\n}\n";

// x, y, u, v: one triangle covering the viewport, texture coordinates 0 to 1 over the visible part.
const float kVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
// The corner at x = 3 carries u = 2, so at the right edge of the viewport, x = 1, halfway from -1,
// u is exactly 1.
const uint16_t kIndices[3] = {0, 1, 2};

// A #version directive must come before everything but blanks and comments, so this fills the
// first slot of both formats. Without one the source is read as GLSL ES 1.00.
const char* VersionLine(int level)
{
    return level == kGfxLevelES2 ? "" : "#version 300 es";
}

const char* Macros(int level)
{
    return level == kGfxLevelES2 ? kMacrosES2 : kMacrosES3;
}

// The first snprintf only measures; the second may write size + 1 bytes because the string keeps
// room for its terminator. Arguments beyond a format's placeholders are ignored, which lets the
// vertex format take just two.
std::string Format(const char* format, const char* a, const char* b, const char* c = "", const char* d = "")
{
    const int size = std::snprintf(nullptr, 0, format, a, b, c, d);
    std::string text(size_t(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, a, b, c, d);
    return text;
}

// ProbeCapsGLES writes this field, so it has to run before Create chooses shader text.
int CurrentLevel()
{
    return GetGraphicsCaps().gles.featureLevel;
}
} // namespace

std::string BlitProgramGLES::VertexSource(int level)
{
    return Format(kVertexFormat, VersionLine(level), Macros(level));
}

std::string BlitProgramGLES::FragmentSource(int level, int variant)
{
    return Format(kFragmentFormat, VersionLine(level), Macros(level), "", variant == 0 ? "vec4(c.rgb, 1.0)" : "c");
}

// An existing program is kept whatever variant is asked for; switching variant takes a Destroy
// first.
bool BlitProgramGLES::Create(ApiLayerGLES& api, int variant)
{
    if (m_Program != 0)
        return true;
    const int level = CurrentLevel();
    const std::string vertexSource = VertexSource(level);
    const std::string fragmentSource = FragmentSource(level, variant);
    GLuint vertex = api.CreateShader(0, vertexSource.c_str());
    GLuint fragment = api.CreateShader(4, fragmentSource.c_str());
    GLuint program = api.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    // A binding of a name to an attribute index takes effect at the next link, so this comes
    // before LinkProgram. Draw feeds its vertices to index 0.
    if (program != 0)
        api.gl.glBindAttribLocation(program, 0, "vertex");
    api.LinkProgram(program);
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    if (program == 0 || program == kGLESInvalidName)
        return false;
    m_Program = program;
    m_TexLocation = api.gl.glGetUniformLocation(program, "tex");
    m_UVLocation = api.gl.glGetUniformLocation(program, "uvOffsetAndScale");
    m_VertexBuffer = api.CreateBuffer(kGLESBufferArray, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    m_IndexBuffer = api.CreateBuffer(kGLESBufferElementArray, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    return true;
}

// Each name is checked on its own, so this may run before Create or twice. The reset to defaults
// lets Create build everything anew.
void BlitProgramGLES::Destroy(ApiLayerGLES& api)
{
    if (m_Program != 0)
        api.DeleteProgram(m_Program);
    if (m_VertexBuffer != 0)
        api.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != 0)
        api.DeleteBuffer(m_IndexBuffer);
    *this = BlitProgramGLES();
}

void BlitProgramGLES::Draw(ApiLayerGLES& api, GLuint texture, const float uvOffsetAndScale[4])
{
    if (m_Program == 0)
        return;
    // glUniform calls write to the current program, so it is selected before the two uniforms are
    // set.
    api.SelectProgram(m_Program, false, 0);
    api.SetVertexAttribute(0, m_VertexBuffer, 4, kGLESAttributeFloat, 0, 0, 0);
    api.BindIndexBuffer(m_IndexBuffer);
    api.BindTextureOnUnit(0, texture, 2);
    // A sampler uniform holds a texture unit number, not a texture name: 0 matches the unit bound
    // just above.
    api.gl.glUniform1i(m_TexLocation, 0);
    api.gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    // No blending, all channels written, no depth or stencil test, no culling: through the
    // device's state objects when a device runs, so that it knows what GL holds.
    const DeviceStateGLES* state = GetPublishedDeviceStateGLES();
    // The device is used only if it works through this same api object; otherwise the states are
    // set directly.
    if (state && state->device && state->api == &api)
        state->device->SetStatesForBlit();
    else
    {
        api.Disable(kGLESCapBlend);
        api.Disable(kGLESCapDepthTest);
        api.Disable(kGLESCapStencilTest);
        api.SetCullMode(0);
        api.gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        api.gl.glDepthMask(GL_FALSE);
    }
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    api.BindIndexBuffer(0);
}

void BlitProgramGLES::DrawWhole(ApiLayerGLES& api, GLuint texture)
{
    const float whole[4] = {0, 0, 1, 1};
    Draw(api, texture, whole);
}

void BlitProgramGLES::DrawRegion(ApiLayerGLES& api, int sourceWidth, int sourceHeight, GLuint texture, int x, int y,
                                 int width, int height, const RectGLES& destination)
{
    const float w = float(sourceWidth), h = float(sourceHeight);
    // With a 200x100 source, x 50, y 25, width 100 and height 50 give offset 0.25, 0.25 and scale
    // 0.5, 0.5, so u runs from 0.25 to 0.75. The source sizes are divisors and must not be zero.
    const float uv[4] = {float(x) / w, float(y) / h, float(width) / w, float(height) / h};
    GLint viewport[4] = {};
    GLint scissor[4] = {};
    api.gl.glGetIntegerv(GL_VIEWPORT, viewport);
    // The box is read and put back only when the test was on; this function never changes the box
    // itself.
    const bool scissorOn = api.IsEnabled(kGLESCapScissorTest);
    if (scissorOn)
        api.gl.glGetIntegerv(GL_SCISSOR_BOX, scissor);
    // The triangle reaches past clip space, and clipping to the viewport is what confines it to
    // the destination.
    api.gl.glViewport(destination.x, destination.y, destination.width, destination.height);
    api.Disable(kGLESCapScissorTest);
    Draw(api, texture, uv);
    api.gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissorOn)
    {
        api.Enable(kGLESCapScissorTest);
        api.gl.glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    }
}

BlitProgramGLES& GetGLESBlitProgram()
{
    // Constructed on the first call without touching GL, so the accessor works before a context
    // exists.
    static BlitProgramGLES s_Program;
    return s_Program;
}

void DestroyGLESBlitProgram(ApiLayerGLES& api)
{
    GetGLESBlitProgram().Destroy(api);
}
