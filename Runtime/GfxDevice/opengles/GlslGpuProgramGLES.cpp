/*
 * Turns one combined GLSL source text into a linked GL program and sets its parameters at draw
 * time. The constructor has Build split, compile and link the stages, selects the program, then
 * lets ReflectProgramParametersGLES list its uniforms, blocks, samplers and buffers in the
 * holder's GpuProgramParameters. That list is the contract for ApplyGpuProgramGLES, which walks a
 * packed value buffer whose entries are indexes into it. Plain vector uniforms go through a cache
 * kept per program, so BuildUniformCache has to run after reflection and before the first apply.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
constexpr int kGlslProgramKind = 6;
// Bytes offered to GL for one name, terminator included.
constexpr GLsizei kNameBufferSize = 1024;
// Longest array that gets registered; reflection reports longer ones and cuts them to this size.
constexpr int kMaxArraySize = 99;

bool Contains(const EngineString& text, const char* what) { return text.find(what) != EngineString::npos; }

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// ---- names ----

// The engine name a GLSL uniform is registered under.
EngineString RegisteredName(const char* name)
{
    static const char* const kLightFields[][2] = {
        {"diffuse", "orvex_LightColor"},
        {"position", "orvex_LightPosition"},
        {"spotDirection", "orvex_SpotDirection"},
        {"atten", "orvex_LightAtten"},
    };
    // Example: "_glesLightSource[2].diffuse" has its digit at offset 17 and its field name at
    // offset 20, and is registered as "orvex_LightColor2".
    static const char kLightPrefix[] = "_glesLightSource[";
    constexpr size_t kPrefixLength = sizeof(kLightPrefix) - 1;
    // The digit test comes before the look at the following characters, so a name that ends right
    // after the bracket is not read past its terminator.
    if (StartsWith(name, kLightPrefix) && name[kPrefixLength] >= '0' && name[kPrefixLength] <= '3' &&
        std::strncmp(name + kPrefixLength + 1, "].", 2) == 0)
    {
        for (const auto& field : kLightFields)
            if (std::strcmp(name + kPrefixLength + 3, field[0]) == 0)
                return EngineString(field[1]) + name[kPrefixLength];
    }
    if (std::strcmp(name, "_glesLightModel.ambient") == 0)
        return "glstate_lightmodel_ambient";
    // Drops the 11 characters of the prefix, so "hlslcc_zcmp_ShadowMap" is registered as
    // "_ShadowMap".
    if (StartsWith(name, "hlslcc_zcmp"))
        return name + 11;
    // Everything else keeps its GLSL name, including light source fields that are not in the
    // table.
    return name;
}

// The dataType codes are 0 for float, 1 for int, 2 for bool and 5 for unsigned int.
// SetUniformCached uploads code 0 as floats and other codes as integers.
struct VectorType
{
    int dataType;
    int components;
};

// Engine value type and component count of a vector uniform type; false for other types.
bool VectorTypeOf(GLenum type, VectorType& out)
{
    static const struct
    {
        GLenum type;
        VectorType vector;
    } kTypes[] = {
        {GL_FLOAT, {0, 1}},          {GL_FLOAT_VEC2, {0, 2}},        {GL_FLOAT_VEC3, {0, 3}},
        {GL_FLOAT_VEC4, {0, 4}},     {GL_INT, {1, 1}},               {GL_INT_VEC2, {1, 2}},
        {GL_INT_VEC3, {1, 3}},       {GL_INT_VEC4, {1, 4}},          {GL_BOOL, {2, 1}},
        {GL_BOOL_VEC2, {2, 2}},      {GL_BOOL_VEC3, {2, 3}},         {GL_BOOL_VEC4, {2, 4}},
        {GL_UNSIGNED_INT, {5, 1}},   {GL_UNSIGNED_INT_VEC2, {5, 2}}, {GL_UNSIGNED_INT_VEC3, {5, 3}},
        {GL_UNSIGNED_INT_VEC4, {5, 4}},
    };
    for (const auto& entry : kTypes)
        if (entry.type == type)
        {
            out = entry.vector;
            return true;
        }
    // `out` is left unset here, so callers may read it only after a true result.
    return false;
}

// Gives the texture dimension of a sampler type, with shadow samplers sharing that of their plain
// form. Reflection uses the result as a condition, so 0 means "not a sampler handled here" and
// passes the uniform on to the next test.
int SamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW: return kTexDim2D;
    case GL_SAMPLER_3D: return kTexDim3D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW: return kTexDimCUBE;
    }
    return 0;
}

// Accepts float, int and unsigned images of the 2D, 3D, cube and 2D array shapes.
bool IsImageType(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: return true;
    }
    return false;
}

// Maps the primitive type GL reports for a geometry stage to a topology number. Types without a
// case, such as the adjacency primitives, give -1, which makes Build reject the program.
int TopologyOfGeometryInput(GLint type)
{
    switch (type)
    {
    case GL_POINTS: return 5;
    case GL_LINES: return 3;
    case GL_LINE_STRIP: return 4;
    case GL_TRIANGLES: return 0;
    case GL_TRIANGLE_STRIP: return 1;
    }
    return -1;
}

// An atomic counter met among the uniforms, kept until the storage blocks are read, where it is
// joined to the block with the same name ID.
struct CounterRecord
{
    int nameID;
    int binding;
    int offset;
};
} // namespace

// ---------------------------------------------------------------------------------------
// Vertex inputs

void BindVertexAttributesGLES(const EngineString& vertexText, ShaderChannelBindings& bindings, GLuint program)
{
    // Attribute locations take effect at the next link, so Build calls this before LinkProgram. An
    // input counts as used when its name occurs anywhere in the vertex text, and the matching
    // engine channel is then bound to the slot.
    ApiLayerGLES& api = *GetApiLayerGLES();
    const int limit = GetGraphicsCaps().gles.maxVertexAttributes;
    // Indexed by slot: 0 to 2 are position, color and normal, and 4 to 11 are texture coordinates
    // 0 to 7. Slot 3 has no channel, and its null entry turns into channel -1 below.
    static const char* const kChannelNames[] = {"Vertex", "Color", "Normal", nullptr, "TexCoord", "TexCoord1",
                                                "TexCoord2", "TexCoord3", "TexCoord4", "TexCoord5",
                                                "TexCoord6", "TexCoord7"};
    static const char* const kPositionNames[][2] = {{"_glesVertex", "in_POSITION0"},
                                                    {"_glesColor", "in_COLOR0"},
                                                    {"_glesNormal", "in_NORMAL0"},
                                                    {"_gles_unused__", "_gles_unused__"}};
    // Two spellings are tried for each slot, for example "_glesMultiTexCoord2" and "in_TEXCOORD2"
    // for slot 6.
    char names[2][32];
    for (int slot = 0; slot < 12; ++slot)
    {
        if (slot < 4)
        {
            std::snprintf(names[0], sizeof(names[0]), "%s", kPositionNames[slot][0]);
            std::snprintf(names[1], sizeof(names[1]), "%s", kPositionNames[slot][1]);
        }
        else
        {
            std::snprintf(names[0], sizeof(names[0]), "_glesMultiTexCoord%d", slot - 4);
            std::snprintf(names[1], sizeof(names[1]), "in_TEXCOORD%d", slot - 4);
        }
        const int location = GetVertexInputSlotGLES(slot).location;
        for (const char* name : names)
        {
            if (!Contains(vertexText, name))
                continue;
            // Tested after the name search, so a low attribute limit matters only for inputs the
            // shader mentions. The return leaves the remaining slots and the tangent unbound.
            if (location >= limit)
            {
                ErrorString("Shader uses too many vertex attributes for this platform");
                return;
            }
            if (location < 0)
                continue;
            api.gl.glBindAttribLocation(program, GLuint(location), name);
            const ShaderChannel channel = kChannelNames[slot] ? GetShaderChannelFromName(kChannelNames[slot])
                                                              : ShaderChannel(-1);
            if (channel >= 0)
                bindings.Bind(channel, slot);
        }
    }
    // The internal tessellation position is put on channel 0, slot 0 and attribute location 0.
    if (Contains(vertexText, "INTERNALTESSPOS"))
    {
        bindings.Bind(ShaderChannel(0), 0);
        api.gl.glBindAttribLocation(program, 0,
                                    Contains(vertexText, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0"
                                                                                : "_glesInternalTessPos");
    }
    // The tangent has no fixed slot. It takes the first one from 6 upwards that has no channel, so
    // this must follow the loop that binds the texture coordinates. With slots 6 and 7 taken it
    // gets slot 8 and attribute location 7. If slots 6 to 26 are all in use it stays unbound.
    if (Contains(vertexText, "TANGENT"))
    {
        int slot = 6;
        while (slot <= 26 && bindings.slots[slot] >= 0)
            ++slot;
        if (slot > 26)
            return;
        bindings.Bind(ShaderChannel(7), slot);
        api.gl.glBindAttribLocation(program, GLuint(slot - 1),
                                    Contains(vertexText, "in_TANGENT0") ? "in_TANGENT0" : "_glesTANGENT");
    }
}

// ---------------------------------------------------------------------------------------
// Reflection

void ReflectProgramParametersGLES(GLuint program, GpuProgramParameters& params, GpuProgramParameters::NameList* names)
{
    // The program must be current when this runs, because sampler units are assigned with
    // glUniform1i, which acts on the program in use. Uniform blocks and atomic counter buffers are
    // read first, then the uniforms that refer to them by index, and last the storage blocks,
    // which need the counters found among the uniforms.
    GLESEntryPoints& gl = GetApiLayerGLES()->gl;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool uniformBuffers = caps.gles.hasUniformBuffer;
    const bool compute = caps.hasComputeShaders;
    char name[kNameBufferSize];

    if (uniformBuffers)
    {
        GLint blocks = 0;
        gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            name[0] = '\0';
            gl.glGetActiveUniformBlockName(program, GLuint(i), kNameBufferSize, nullptr, name);
            GLint size = 0;
            gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            // Block i is tied to binding point i, so one number serves as block index and as
            // binding point.
            gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
            params.AddConstantBuffer(name, i, size);
        }
    }

    // Position in this array equals GL's atomic counter buffer index. A binding is pushed for each
    // buffer, even if the query leaves it at -1, to keep the two aligned.
    dynamic_array<int32_t> counterBindings(kMemTempAlloc);
    dynamic_array<CounterRecord> counters(kMemTempAlloc);
    if (compute)
    {
        GLint buffers = 0;
        gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &buffers);
        for (GLint i = 0; i < buffers; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &property, 1, nullptr,
                                      &binding);
            counterBindings.push_back(binding);
        }
    }

    GLint uniforms = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl.glGetActiveUniform(program, GLuint(i), kNameBufferSize, &length, &arraySize, &type, name);
        name[kNameBufferSize - 1] = '\0';
        // The length is measured again from the terminated buffer, so it agrees with the text that
        // is really there.
        length = GLsizei(std::strlen(name));
        // Built-in variables are not set by the engine.
        if (StartsWith(name, "gl_"))
            continue;
        const EngineString registered = RegisteredName(name);

        GLint location = gl.glGetUniformLocation(program, name);
        GLint blockIndex = -1;
        const GLuint index = GLuint(i);
        // Members of uniform blocks and atomic counters have no location. For them `location` is
        // reused as a byte offset and `blockIndex` tells which block, or for a counter which
        // counter buffer, the offset belongs to. A blockIndex of -1 therefore means a true uniform
        // location.
        if (location == -1 && uniformBuffers)
        {
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
            if (compute && blockIndex < 0)
                gl.glGetActiveUniformsiv(program, 1, &index, GL_ATOMIC_COUNTER_BUFFER_INDEX, &blockIndex);
        }

        bool endsWithIndex = false;
        const bool isArray = IsArrayParameterName(name, int(length), int(arraySize), &endsWithIndex);
        // Two names are carried along: glBase to ask GL for locations, and base to register with
        // the engine.
        EngineString glBase(name);
        EngineString base(registered);
        if (isArray)
        {
            if (arraySize >= kMaxArraySize + 1)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                arraySize = kMaxArraySize;
            }
            if (endsWithIndex)
            {
                // Cuts the trailing "[0]", so "_Colors[0]" becomes "_Colors".
                glBase.resize(glBase.size() - 3);
                // The registered name may be shorter than the GLSL one, since RegisteredName can
                // replace it, so its length is checked separately.
                if (base.size() >= 3)
                    base.resize(base.size() - 3);
            }
        }
        // The location of element `e`: by name in the default block, by offset in a uniform block.
        auto elementLocation = [&](int e, int stride) {
            // Example: an array of vectors at offset 32 with a stride of 16 has element 3 at
            // offset 80.
            if (blockIndex >= 0)
                return location + stride * e;
            char element[32];
            std::snprintf(element, sizeof(element), "[%d]", e);
            return GLint(gl.glGetUniformLocation(program, (glBase + element).c_str()));
        };
        // Elements are registered without brackets: element 2 of "_Colors" is "_Colors2".
        auto elementName = [&](int e) {
            char digits[16];
            std::snprintf(digits, sizeof(digits), "%d", e);
            return base + digits;
        };

        VectorType vector;
        if (VectorTypeOf(type, vector))
        {
            if (!isArray)
            {
                params.AddVectorParam(location, vector.dataType, vector.components, registered.c_str(), blockIndex,
                                      names);
                continue;
            }
            // A vector array is registered once as a whole, under its base name with 0 components,
            // and then once per element. If GL does not know the name without its index, the
            // location found above stands in.
            GLint baseLocation = blockIndex >= 0 ? -1 : gl.glGetUniformLocation(program, glBase.c_str());
            if (baseLocation == -1)
                baseLocation = location;
            params.AddVectorParam(baseLocation, vector.dataType, 0, base.c_str(), blockIndex, names);
            for (int e = 0; e < arraySize; ++e)
                params.AddVectorParam(elementLocation(e, 16), vector.dataType, vector.components,
                                      elementName(e).c_str(), blockIndex, names);
        }
        else if (type == GL_FLOAT_MAT3 || type == GL_FLOAT_MAT4)
        {
            // Also sets the element stride inside a block: 48 bytes for a 3x3 matrix and 64 for a
            // 4x4 one.
            const int size = type == GL_FLOAT_MAT3 ? 3 : 4;
            if (!isArray)
            {
                params.AddMatrixParam(location, 0, registered.c_str(), size, size, blockIndex, names);
                continue;
            }
            // In a block the elements lie a whole matrix apart: one 16-byte column each.
            for (int e = 0; e < arraySize; ++e)
                params.AddMatrixParam(elementLocation(e, 16 * size), 0, elementName(e).c_str(), size, size,
                                      blockIndex, names);
        }
        else if (const int dimension = SamplerDimension(type))
        {
            // The number of textures registered so far is the next unit, so samplers are numbered
            // in the order GL lists them. The unit is stored in the program here and need not be
            // set again when drawing.
            const int unit = int(params.GetTextureParams().size());
            gl.glUniform1i(location, unit);
            params.AddTextureParam(registered.c_str(), unit, -1, dimension, names);
        }
        else if (compute && type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            // A counter belongs to the storage block it is named after: "Particles_counter" is
            // recorded as "Particles". The minimum of 9 characters keeps a name that is just the
            // 8-character suffix from becoming empty.
            EngineString counterName(registered);
            if (counterName.size() >= 9 && counterName.compare(counterName.size() - 8, 8, "_counter") == 0)
                counterName.resize(counterName.size() - 8);
            // For a counter, blockIndex is an index into the counter buffers, not a uniform block.
            // Without a valid index the binding is -1.
            const int binding =
                blockIndex >= 0 && size_t(blockIndex) < counterBindings.size() ? counterBindings[blockIndex] : -1;
            counters.push_back(CounterRecord{FastPropertyName(counterName.c_str()).index, binding, location});
        }
        else if (compute && IsImageType(type))
        {
            // The unit is read back, not assigned: in OpenGL ES an image uniform gets its unit
            // from the shader's layout and cannot be set with glUniform1i.
            GLint unit = 0;
            gl.glGetUniformiv(program, location, &unit);
            params.AddImageParam(registered.c_str(), unit, names);
        }
    }

    if (compute)
    {
        GLint blocks = 0;
        gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            name[0] = '\0';
            gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), kNameBufferSize, nullptr, name);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
            const int nameID = FastPropertyName(name).index;
            // A binding of -1 tells AddBufferParam that the block has no counter. If several
            // counters share the name, the first one is used.
            int counterBinding = -1;
            int counterOffset = 0;
            for (const CounterRecord& counter : counters)
                if (counter.nameID == nameID)
                {
                    counterBinding = counter.binding;
                    counterOffset = counter.offset;
                    break;
                }
            params.AddBufferParam(binding, name, names, counterBinding, counterOffset);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Creation

GlslGpuProgramGLES::GlslGpuProgramGLES(const char* source, GpuProgramCreationHolder& holder)
    : m_UniformCache(kMemShader)
{
    m_ProgramKind = kGlslProgramKind;
    // Empty source returns before the flag below is raised, so this constructor does not mark such
    // a program as unsupported.
    if (!source || !*source)
        return;
    // Raised up front and cleared as the last step, so each early return below leaves the program
    // marked unsupported.
    m_NotSupported = true;
    ApiLayerGLES* api = GetApiLayerGLES();
    if (!api || !Build(EngineString(source), holder.GetChannelBindings()))
    {
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", holder.GetShaderName());
        return;
    }
    // Reflection writes sampler units into the current program, so this one has to be selected
    // first.
    api->SelectProgram(m_Program, UsesPatches(), m_PatchVertices);
    GpuProgramParameters& params = holder.GetParams();
    ReflectProgramParametersGLES(m_Program, params, nullptr);
    // Block names and sizes are known only after reflection. With no real device the registration
    // is skipped.
    if (GfxDevice* real = GetRealGfxDeviceUnchecked())
        for (const GpuProgramConstantBuffer& cb : params.GetConstantBuffers())
            real->RegisterConstantBuffer(cb.nameID, cb.size, nullptr);
    params.MakeReady();
    BuildUniformCache(params);
    // The linked program and its reflected parameters stay in place; only the unsupported flag
    // remains set.
    if (int(params.GetTextureParams().size()) > GetGraphicsCaps().maxTexUnits)
    {
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                     holder.GetShaderName());
        return;
    }
    m_NotSupported = false;
}

// Compiles the stages found in the source and links them, returning false if a compile, the link
// or the geometry input check fails. Shader objects created on the way stay in m_Shaders, also on
// failure, and are released by the destructor.
bool GlslGpuProgramGLES::Build(const EngineString& source, ShaderChannelBindings& bindings)
{
    ApiLayerGLES& api = *GetApiLayerGLES();
    const CapsGLES& gles = GetGraphicsCaps().gles;
    const GlslStageTextsGLES texts = SplitGlslSourceGLES(source);

    if (!texts.vertex.empty())
    {
        // With the vertex shader not created, its handle is 0 and the stage check further down
        // fails the build.
        if (!gles.hasVertexTextureFetch && (Contains(texts.vertex, "texture2D") || Contains(texts.vertex, "tex2D")))
            ErrorString("GLES20: vprog textures are used, but not supported.\n");
        else
            m_Shaders[kGlslStageVertex] = api.CreateShader(0, texts.vertex.c_str());
    }
    if (!texts.fragment.empty())
    {
        const EngineString fragment =
            PatchFragmentTextGLES(texts.fragment, gles.featureLevel, gles.hasHighDefaultPrecision);
        // The first argument numbers the stages in pipeline order: 0 vertex, 1 hull, 2 domain, 3
        // geometry, 4 fragment. m_Shaders is indexed by the kGlslStage constants instead.
        m_Shaders[kGlslStageFragment] = api.CreateShader(4, fragment.c_str());
    }
    // An optional stage the device cannot run is left out without an error, and the program is
    // linked from the others.
    if (!texts.geometry.empty() && gles.hasGeometryShader)
        m_Shaders[kGlslStageGeometry] = api.CreateShader(3, texts.geometry.c_str());
    if (gles.hasTessellation)
    {
        if (!texts.hull.empty())
            m_Shaders[kGlslStageHull] = api.CreateShader(1, texts.hull.c_str());
        if (!texts.domain.empty())
            m_Shaders[kGlslStageDomain] = api.CreateShader(2, texts.domain.c_str());
    }
    // The loop does not stop at the first failure, so each created shader is checked.
    bool compiled = true;
    for (GLuint& shader : m_Shaders)
        if (shader != 0 && !api.CheckShader(shader))
            compiled = false;
    // A program needs its vertex and fragment stages: without them there is nothing to link.
    if (!compiled || m_Shaders[kGlslStageVertex] == 0 || m_Shaders[kGlslStageFragment] == 0)
        return false;

    m_Program = api.CreateGraphicsProgram(m_Shaders[kGlslStageVertex], m_Shaders[kGlslStageHull],
                                          m_Shaders[kGlslStageDomain], m_Shaders[kGlslStageGeometry],
                                          m_Shaders[kGlslStageFragment]);
    BindVertexAttributesGLES(texts.vertex, bindings, m_Program);
    api.LinkProgram(m_Program);
    if (!api.CheckProgram(m_Program))
    {
        m_Program = 0;
        return false;
    }
    m_StageFlags[kGlslStageVertex] = 1;
    m_StageFlags[kGlslStageFragment] = 1;
    m_StageFlags[kGlslStageGeometry] = m_Shaders[kGlslStageGeometry] != 0;
    m_StageFlags[kGlslStageHull] = m_Shaders[kGlslStageHull] != 0;
    m_StageFlags[kGlslStageDomain] = m_Shaders[kGlslStageDomain] != 0;
    // The hull stage's output vertex count is used as the patch size handed to SelectProgram
    // whenever this program is selected.
    if (m_StageFlags[kGlslStageHull])
    {
        GLint vertices = 0;
        api.gl.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        m_PatchVertices = vertices;
    }
    if (m_StageFlags[kGlslStageGeometry])
    {
        GLint input = 0;
        api.gl.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &input);
        m_GeometryTopology = TopologyOfGeometryInput(input);
        if (m_GeometryTopology < 0)
        {
            ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
            // The link succeeded, so the program exists and is deleted here. Clearing the handle
            // keeps the destructor from deleting it a second time.
            api.DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
    }
    return true;
}

// Sizes the cache to four words per location, up to the highest location of a single vector. If
// that is 5, the cache holds 24 words; with no such uniform it is empty and uploads go straight to
// GL. The fill pattern reads as NaN in a float, so ordinary first values differ from it and are
// sent.
void GlslGpuProgramGLES::BuildUniformCache(const GpuProgramParameters& params)
{
    int highest = -1;
    for (const GpuProgramValueParam& p : params.GetValueParams())
        if (p.arraySize == 1 && p.rows == 1 && !p.isMatrix)
            highest = std::max(highest, int(p.location));
    m_UniformCache.resize_initialized(size_t(highest + 1) * 4, 0xFFFFFFFFu);
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    ApiLayerGLES* api = GetApiLayerGLES();
    // Without an API layer there is nothing to make the GL calls through, so the handles are
    // simply dropped.
    if (!api)
        return;
    for (GLuint& shader : m_Shaders)
        if (shader != 0)
            api->DeleteShader(shader);
    if (m_Program != 0)
        api->DeleteProgram(m_Program);
}

// A failed build still yields an object; the failure shows in its unsupported flag, not in the
// return value.
GpuProgram* CreateGlslGpuProgramGLES(int, const char* source, GpuProgramCreationHolder& holder)
{
    return ORVEX_NEW(GlslGpuProgramGLES, kMemGfxDevice)(source, holder);
}

// ---------------------------------------------------------------------------------------
// Applying

void GlslGpuProgramGLES::SetUniformCached(int location, int components, int dataType, const float* value)
{
    // Skips uniforms without a location and entries without components.
    if (components <= 0 || location < 0)
        return;
    GLESEntryPoints& gl = GetApiLayerGLES()->gl;
    // Location 5 uses words 20 to 23 and so needs a cache of at least 24 words. Locations beyond
    // the cache are uploaded on each call.
    if (size_t(location) * 4 + 4 <= m_UniformCache.size())
    {
        uint32_t* entry = m_UniformCache.data() + size_t(location) * 4;
        // Compares bits, and only as many words as the uniform has components. Skipping the upload
        // is valid because GL keeps uniform values in the program object across program switches.
        // Code that set these locations directly would leave the cache out of step.
        if (std::memcmp(entry, value, size_t(components) * 4) == 0)
            return;
        std::memcpy(entry, value, size_t(components) * 4);
    }
    if (dataType == 0)
    {
        switch (components)
        {
        case 1: gl.glUniform1fv(location, 1, value); break;
        case 2: gl.glUniform2fv(location, 1, value); break;
        case 3: gl.glUniform3fv(location, 1, value); break;
        default: gl.glUniform4fv(location, 1, value); break;
        }
        return;
    }
    // Values of the other types arrive as floats too and are cut towards zero, so 2.75 becomes 2.
    // The array limits components to 4.
    GLint integers[4];
    for (int i = 0; i < components; ++i)
        integers[i] = GLint(value[i]);
    switch (components)
    {
    case 1: gl.glUniform1iv(location, 1, integers); break;
    case 2: gl.glUniform2iv(location, 1, integers); break;
    case 3: gl.glUniform3iv(location, 1, integers); break;
    default: gl.glUniform4iv(location, 1, integers); break;
    }
}

namespace
{
// Reads one value and moves the caller's position past it. The copy avoids any alignment demand on
// the buffer. No end is checked, so the buffer must hold complete, terminated lists.
int32_t ReadInt(const uint8_t*& position)
{
    int32_t value;
    std::memcpy(&value, position, 4);
    position += 4;
    return value;
}

// Bytes a value takes in the buffer, whatever its real width: a two-component vector still fills
// 16, and a 3x3 matrix 64. Whoever fills the buffer must use the same sizes, or all later reads
// are shifted.
size_t ValueSize(const GpuProgramValueParam& p) { return p.isMatrix || p.arraySize != 1 ? 64 : 16; }
} // namespace

void ApplyGpuProgramGLES(GlslGpuProgramGLES& program, const GpuProgramParameters& params, const uint8_t* buffer)
{
    // Without a linked program nothing is selected and the buffer is not read.
    if (program.GetGLName() == 0)
        return;
    ApiLayerGLES& api = *GetApiLayerGLES();
    api.SelectProgram(program.GetGLName(), program.UsesPatches(), program.GetPatchVertexCount());
    // EnsureReady is not const, hence the cast. It runs before the lists are used, because the
    // buffer's entries are indexes into them.
    const_cast<GpuProgramParameters&>(params).EnsureReady();
    // A null buffer means select the program and leave its values as they are.
    if (!buffer)
        return;
    const uint8_t* position = buffer;
    const GpuProgramParameters::ValueParams& globals = params.GetValueParams();
    // The buffer holds, in order: index and value pairs for the plain uniforms, one such list per
    // constant buffer, the texture section, and index and ID pairs for the compute buffers. An
    // index of -1 ends each of the lists read here.
    for (int32_t index = ReadInt(position); index != -1; index = ReadInt(position))
    {
        const GpuProgramValueParam& p = globals[size_t(index)];
        float value[16];
        std::memcpy(value, position, ValueSize(p));
        position += ValueSize(p);
        if (p.isMatrix || p.arraySize != 1)
        {
            if (p.rows == 3 && p.cols == 3)
            {
                // The value is stored as four columns of four floats. The 3x3 form takes the first
                // three floats of the first three columns, so elements 3, 7 and 11 to 15 are
                // dropped.
                const float upper[9] = {value[0], value[1], value[2], value[4], value[5],
                                        value[6], value[8], value[9], value[10]};
                api.gl.glUniformMatrix3fv(p.location, 1, GL_FALSE, upper);
            }
            else
            {
                api.gl.glUniformMatrix4fv(p.location, 1, GL_FALSE, value);
            }
        }
        else
        {
            program.SetUniformCached(p.location, p.cols, p.dataType, value);
        }
    }

    DeviceStateGLES* state = GetPublishedDeviceStateGLES();
    GfxDeviceGLES* device = state ? state->device : nullptr;
    for (const GpuProgramConstantBuffer& cb : params.GetConstantBuffers())
    {
        // A result of -1 means there is nowhere to write. The list is still walked, since the next
        // section can be found only by reading past this one.
        const int at = device ? device->ConstantBuffers().Find(cb.nameID, cb.bindIndex, cb.size) : -1;
        for (int32_t index = ReadInt(position); index != -1; index = ReadInt(position))
        {
            const GpuProgramValueParam& p = cb.valueParams[size_t(index)];
            const size_t size = ValueSize(p);
            if (at >= 0)
            {
                // A value is written as wide as the block holds it: columns of 16 bytes.
                const int bytes = p.isMatrix ? 16 * p.cols : int(4 * std::max<int>(p.cols, 1));
                // Inside a block, p.location is a byte offset. A three-component vector writes 12
                // bytes and a 3x3 matrix 48; the minimum keeps the copy within the bytes the value
                // has in the buffer.
                device->ConstantBuffers().Write(at, p.location, position, std::min(bytes, int(size)));
            }
            position += size;
        }
    }
    if (!device)
        return;
    // Returns the position after the texture section, where the compute buffer list begins.
    position = GpuProgramParameters::BindTextures(position, *device, kShaderVertex);
    const dynamic_array<GpuProgramBufferParam>& buffers = params.GetBufferParams();
    for (int32_t index = ReadInt(position); index != -1; index = ReadInt(position))
    {
        // Read before the checks, so that a skipped entry still moves the position on to the next
        // pair.
        const int32_t id = ReadInt(position);
        if (id == 0 || index < 0 || size_t(index) >= buffers.size())
            continue;
        const GpuProgramBufferParam& b = buffers[size_t(index)];
        device->BindComputeBuffer(ComputeBufferID(id), b.bindIndex, b.words[0], b.words[1], false, true, false);
    }
}
