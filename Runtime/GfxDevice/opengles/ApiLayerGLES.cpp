/*
 * Wraps OpenGL and OpenGL ES behind one layer object: it finds the driver's functions, answers
 * extension queries, and issues draws, clears, shader, program and label calls. Init must run
 * before the rest, because it stores the feature level, fills the function table gl, probes the
 * capabilities and fills the enum tables that later calls read. UseProgram leaves behind the
 * current program and a patch flag; the flag decides the primitive mode of later draws. Shaders
 * and programs are created first and checked in a separate call, which deletes a failed object and
 * overwrites the caller's handle.
 */
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"

// Indexed by the same stage number as kGLESShaderStage: CheckShader finds the index there and
// prints the name from here, so the two orders must match.
const char* const kGLESShaderStageNames[kGLESShaderStageCount] = {
    "vertex shader",
    "tessellation control shader",
    "tessellation evaluation shader",
    "geometry evaluation shader",
    "fragment evaluation shader",
    "compute evaluation shader",
};

namespace
{
// Null until Init runs, and null again once the registered layer is destroyed.
ApiLayerGLES* g_ApiLayer = nullptr;

// Two values mean "no object": GL's own 0, and kGLESInvalidName, which DeleteShader and
// DeleteProgram write into the handle they were given.
bool IsValidName(GLuint name)
{
    return name != 0 && name != kGLESInvalidName;
}

// Whether the space-separated list holds the name as a whole entry.
bool ListHoldsName(const char* list, const char* name)
{
    const size_t length = std::strlen(name);
    // strstr finds an empty string at every position, so an empty name has to be turned away
    // before the search.
    if (length == 0)
        return false;
    // A hit inside a longer name must not end the search. Looking for "GL_A" in "GL_AB GL_A", the
    // hit at 0 fails because 'B' follows it; the search resumes at 1, hits at 6, and that one ends
    // at the terminator.
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
    {
        // The test for the list start comes first so that p[-1] is not read in front of the
        // string.
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == '\0' || p[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}
} // namespace

ApiLayerGLES* GetApiLayerGLES()
{
    return g_ApiLayer;
}

// m_Translate refers to the enum tables allocated here, but their content arrives with
// FillEnumTablesGLES in Init. Until then no label call may rely on them.
ApiLayerGLES::ApiLayerGLES()
    : m_EnumTables(ORVEX_NEW(EnumTablesGLES, kMemGfxDevice)())
    , m_Caps(&GetGraphicsCaps())
    , m_Translate(m_EnumTables)
    , m_DebugOutput(ORVEX_NEW(DebugOutputGLES, kMemGfxDevice)(*this))
    , m_Source(GetSystemGLESProcSource())
{
    for (uint32_t& dimension : m_TextureDimensions)
        dimension = kTexDim2D;
}

ApiLayerGLES::~ApiLayerGLES()
{
    // Reverse order of construction, so the enum tables outlive the debug output, which was built
    // with a reference to this layer.
    ORVEX_DELETE(m_DebugOutput, kMemGfxDevice);
    ORVEX_DELETE(m_EnumTables, kMemGfxDevice);
    // If another layer has registered itself through Init since, it stays registered.
    if (g_ApiLayer == this)
        g_ApiLayer = nullptr;
}

void ApiLayerGLES::Init(int& level)
{
    g_ApiLayer = this;
    GraphicsCaps& caps = GetGraphicsCaps();
    // Has to precede LoadEntryPoints: QueryExtension reads this level to choose between the single
    // extension string and the indexed list.
    caps.gles.featureLevel = level;
    LoadEntryPoints(level);
    // The probe needs the loaded functions, and the enum tables are filled from the caps
    // afterwards, so these steps can't be swapped.
    ProbeCapsGLES(*this, level);
    FillEnumTablesGLES(*m_EnumTables, caps, level);
    ProbeRenderTextureFormatsGLES(*this);
    // Debug output would be installed here; the probe never reports it.
}

// ---------------------------------------------------------------------------------------
// Entry points

void* ApiLayerGLES::Resolve(const char* name) const
{
    // An exported symbol wins and needs no extension check. A source without findExported goes
    // straight on to the extension path.
    if (void* function = m_Source.findExported ? m_Source.findExported(name) : nullptr)
        return function;
    // The extension lookup answers a stub for any name: ask it only for listed extensions.
    const char* const* extensions = GetGLESNameExtensions(name);
    if (!extensions || !m_Source.findExtensionProc)
        return nullptr;
    // One listed extension out of those that provide the name is enough. With the "no-extensions"
    // argument QueryExtension refuses them all, which leaves exported functions alone to resolve.
    for (; *extensions; ++extensions)
        if (QueryExtension(*extensions))
            return m_Source.findExtensionProc(name);
    return nullptr;
}

// Writes the slot even when Resolve finds nothing, so an earlier pointer is replaced by null. Use
// LoadIfEmpty to keep a pointer that is already there.
void ApiLayerGLES::Load(int slot, const char* name)
{
    SetGLESEntryPoint(gl, slot, Resolve(name));
}

// The first name that resolves keeps the slot, so a run of these calls for one slot is a priority
// list, best name first.
void ApiLayerGLES::LoadIfEmpty(int slot, const char* name)
{
    if (!GetGLESEntryPoint(gl, slot))
        Load(slot, name);
}

// The order of the steps is the order of preference: plain names first, then suffixed forms for
// slots still empty. Step 1 also loads glGetString, glGetStringi and glGetIntegerv, which
// QueryExtension needs for the gated names in step 6.
void ApiLayerGLES::LoadEntryPoints(int level)
{
    // 1. Every plain name of the table, each into its own slot.
    for (int slot = 0; slot <= kGLES_glClearBufferSubData; ++slot)
        Load(slot, kGLESEntryPointInfo[slot].name);

    // 2. Suffixed forms of the patch parameters, and buffer storage.
    LoadIfEmpty(kGLES_glPatchParameteri, "glPatchParameteriOES");
    LoadIfEmpty(kGLES_glPatchParameteri, "glPatchParameteriEXT");
    LoadIfEmpty(kGLES_glPatchParameterfv, "glPatchParameterfvOES");
    LoadIfEmpty(kGLES_glPatchParameterfv, "glPatchParameterfvEXT");
    LoadIfEmpty(kGLES_glBufferStorage, "glBufferStorage");
    LoadIfEmpty(kGLES_glBufferStorage, "glBufferStorageEXT");

    // 3. Multisampling: the render-to-texture form wins over the plain renderbuffer one.
    if (void* function = Resolve("glRenderbufferStorageMultisampleEXT"))
        SetGLESEntryPoint(gl, kGLES_glRenderbufferStorageMultisample, function);
    // The EXT storage function above replaces whatever step 1 found, but only if it resolves, so a
    // missing one doesn't wipe the slot. From here on the names merely fill gaps: where EXT is
    // absent, IMG is tried before APPLE, and APPLE before NV.
    LoadIfEmpty(kGLES_glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    LoadIfEmpty(kGLES_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    LoadIfEmpty(kGLES_glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    LoadIfEmpty(kGLES_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    LoadIfEmpty(kGLES_glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    LoadIfEmpty(kGLES_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");

    // 4. Debug functions.
    if (IsGfxLevelES(level))
    {
        // On ES the debug functions carry the KHR suffix, while desktop GL exposes them under
        // plain names, which step 1 has covered.
        LoadIfEmpty(kGLES_glDebugMessageControl, "glDebugMessageControlKHR");
        LoadIfEmpty(kGLES_glDebugMessageCallback, "glDebugMessageCallbackKHR");
        LoadIfEmpty(kGLES_glDebugMessageInsert, "glDebugMessageInsertKHR");
        LoadIfEmpty(kGLES_glObjectLabel, "glObjectLabelKHR");
        LoadIfEmpty(kGLES_glGetObjectLabel, "glGetObjectLabelKHR");
        LoadIfEmpty(kGLES_glPushDebugGroup, "glPushDebugGroupKHR");
        LoadIfEmpty(kGLES_glPopDebugGroup, "glPopDebugGroupKHR");
    }
    // Tried at every level, but after the plain and KHR forms, so ARB serves as the last choice
    // for these three slots.
    LoadIfEmpty(kGLES_glDebugMessageControl, "glDebugMessageControlARB");
    LoadIfEmpty(kGLES_glDebugMessageCallback, "glDebugMessageCallbackARB");
    LoadIfEmpty(kGLES_glDebugMessageInsert, "glDebugMessageInsertARB");
    LoadIfEmpty(kGLES_glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    LoadIfEmpty(kGLES_glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    LoadIfEmpty(kGLES_glLabelObjectEXT, "glLabelObjectEXT");
    LoadIfEmpty(kGLES_glGetObjectLabelEXT, "glGetObjectLabelEXT");

    // 5. Queries.
    LoadIfEmpty(kGLES_glGenQueries, "glGenQueriesEXT");
    LoadIfEmpty(kGLES_glDeleteQueries, "glDeleteQueriesEXT");
    LoadIfEmpty(kGLES_glBeginQuery, "glBeginQueryEXT");
    LoadIfEmpty(kGLES_glEndQuery, "glEndQueryEXT");
    LoadIfEmpty(kGLES_glQueryCounter, "glQueryCounterEXT");
    LoadIfEmpty(kGLES_glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    LoadIfEmpty(kGLES_glGetQueryObjectuiv, "glGetQueryObjectuivEXT");
    // The NV timer forms come after the EXT ones and are used just where those did not resolve.
    LoadIfEmpty(kGLES_glQueryCounter, "glQueryCounterNV");
    LoadIfEmpty(kGLES_glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    // 6. Names whose extension the context must list.
    struct Gated
    {
        int slot;
        const char* name;
    };
    // Returns whether the extension is listed, not whether a slot was filled. Callers that chain a
    // second extension with "if (!loadGated(...))" therefore try it when the first is not listed,
    // even if step 1 already filled the slot; LoadIfEmpty then leaves that slot alone.
    auto loadGated = [&](const char* extension, std::initializer_list<Gated> names) {
        if (!QueryExtension(extension))
            return false;
        for (const Gated& g : names)
            LoadIfEmpty(g.slot, g.name);
        return true;
    };
    loadGated("GL_OES_texture_3D", {{kGLES_glTexImage3D, "glTexImage3DOES"}, {kGLES_glTexSubImage3D, "glTexSubImage3DOES"}});
    loadGated("GL_OES_vertex_array_object", {{kGLES_glBindVertexArray, "glBindVertexArrayOES"},
                                             {kGLES_glDeleteVertexArrays, "glDeleteVertexArraysOES"},
                                             {kGLES_glGenVertexArrays, "glGenVertexArraysOES"}});
    loadGated("GL_EXT_disjoint_timer_query", {{kGLES_glGenQueries, "glGenQueriesEXT"}});
    if (!loadGated("GL_EXT_draw_buffers", {{kGLES_glDrawBuffers, "glDrawBuffersEXT"}}))
        loadGated("GL_NV_draw_buffers", {{kGLES_glDrawBuffers, "glDrawBuffersNV"}});
    loadGated("GL_NV_read_buffer", {{kGLES_glReadBuffer, "glReadBufferNV"}});
    loadGated("GL_NV_framebuffer_blit", {{kGLES_glBlitFramebuffer, "glBlitFramebufferNV"}});
    // Both take target, count and attachment list.
    loadGated("GL_EXT_discard_framebuffer", {{kGLES_glInvalidateFramebuffer, "glDiscardFramebufferEXT"}});
    // glUnmapBuffer appears twice on purpose: entries are handled in order, so the EXT name is
    // tried only if the OES name left the slot empty.
    loadGated("GL_EXT_map_buffer_range", {{kGLES_glMapBufferRange, "glMapBufferRangeEXT"},
                                          {kGLES_glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT"},
                                          {kGLES_glUnmapBuffer, "glUnmapBufferOES"},
                                          {kGLES_glUnmapBuffer, "glUnmapBufferEXT"}});
    loadGated("GL_OES_map_buffer", {{kGLES_glMapBufferOES, "glMapBufferOES"}, {kGLES_glUnmapBuffer, "glUnmapBufferOES"}});
    loadGated("GL_OES_get_program_binary", {{kGLES_glGetProgramBinary, "glGetProgramBinaryOES"},
                                            {kGLES_glProgramBinary, "glProgramBinaryOES"}});
    // Both slots belong to one extension, so they are looked up as a pair: OES if listed,
    // otherwise EXT. A slot that already holds the plain function keeps it.
    if (!loadGated("GL_OES_draw_elements_base_vertex",
                   {{kGLES_glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES"},
                    {kGLES_glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES"}}))
        loadGated("GL_EXT_draw_elements_base_vertex",
                  {{kGLES_glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT"},
                   {kGLES_glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT"}});
    if (!loadGated("GL_ARB_sparse_texture", {{kGLES_glTexPageCommitment, "glTexPageCommitmentARB"}}))
        loadGated("GL_EXT_sparse_texture", {{kGLES_glTexPageCommitment, "glTexPageCommitmentEXT"}});
    loadGated("GL_EXT_texture_storage", {{kGLES_glTexStorage2D, "glTexStorage2DEXT"}, {kGLES_glTexStorage3D, "glTexStorage3DEXT"}});
    if (!loadGated("GL_KHR_blend_equation_advanced", {{kGLES_glBlendBarrier, "glBlendBarrierKHR"}}))
        loadGated("GL_NV_blend_equation_advanced", {{kGLES_glBlendBarrier, "glBlendBarrierNV"}});
}

// ---------------------------------------------------------------------------------------
// Queries

bool ApiLayerGLES::QueryExtension(const char* name) const
{
    // Makes each extension look absent, both to capability checks that ask here and to the
    // extension path of Resolve.
    if (HasCommandLineArgument("no-extensions"))
        return false;
    const int level = GetGraphicsCaps().gles.featureLevel;
    // ES 3 and core contexts are asked entry by entry, as core profiles no longer accept
    // GL_EXTENSIONS in glGetString. Other levels get one space-separated string, which needs the
    // whole-entry match of ListHoldsName.
    if (!IsGfxLevelES3(level) && !IsGfxLevelCore(level))
    {
        const char* list = gl.glGetString ? reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)) : nullptr;
        return list && ListHoldsName(list, name);
    }
    if (!gl.glGetStringi)
        return false;
    // GetInteger gives 0 when glGetIntegerv is not loaded, so the loop is skipped and the
    // extension counts as absent.
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Takes the same two paths as QueryExtension but ignores the "no-extensions" argument, so it
// reports what the driver lists even when queries are answered with false.
EngineString ApiLayerGLES::GetExtensionString() const
{
    const int level = GetGraphicsCaps().gles.featureLevel;
    if (!IsGfxLevelES3(level) && !IsGfxLevelCore(level))
    {
        // Index 3 is GL_EXTENSIONS, see GetDriverString. A null answer becomes an empty string.
        const char* list = GetDriverString(3);
        return list ? list : "";
    }
    EngineString result;
    if (!gl.glGetStringi)
        return result;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        if (const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i))))
        {
            // The separator goes before each entry, so the result starts with a space: two entries
            // A and B give " A B".
            result += ' ';
            result += extension;
        }
    }
    return result;
}

// Relies on four consecutive GL enums: 0 is GL_VENDOR, 1 GL_RENDERER, 2 GL_VERSION and 3
// GL_EXTENSIONS. The returned string belongs to the driver and must not be freed.
const char* ApiLayerGLES::GetDriverString(int index) const
{
    if (index < 0 || index > 3 || !gl.glGetString)
        return nullptr;
    return reinterpret_cast<const char*>(gl.glGetString(GLenum(GL_VENDOR + index)));
}

GLint ApiLayerGLES::GetInteger(GLenum name) const
{
    // Stays 0 if the function is missing or GL rejects the name, since GL leaves the output
    // untouched on an error.
    GLint value = 0;
    if (gl.glGetIntegerv)
        gl.glGetIntegerv(name, &value);
    return value;
}

// Mode 0 hands queued commands to the driver without waiting, mode 1 blocks until they have
// completed, and other values do nothing.
void ApiLayerGLES::Submit(int mode)
{
    if (mode == 0)
        gl.glFlush();
    else if (mode == 1)
        gl.glFinish();
}

// ---------------------------------------------------------------------------------------
// Draws and clears

GLenum ApiLayerGLES::TopologyMode(GfxPrimitiveType topology) const
{
    // A tessellation program accepts nothing but patches, so the flag from the last UseProgram
    // overrides the requested topology.
    if (m_ProgramUsesPatches)
        return GL_PATCHES;
    // The cast turns a negative value into a huge one, so the single comparison below catches both
    // ends of the range.
    const unsigned index = unsigned(topology);
    return index < sizeof(kGLESTopology) / sizeof(kGLESTopology[0]) ? kGLESTopology[index] : kGLESInvalidEnum;
}

// A single instance goes through the plain call, so ordinary draws do not depend on the instanced
// function being loaded.
void ApiLayerGLES::DrawArrays(GfxPrimitiveType topology, GLint firstVertex, GLsizei vertexCount, GLsizei instanceCount)
{
    const GLenum mode = TopologyMode(topology);
    if (instanceCount > 1 && GetGraphicsCaps().hasInstancing)
        gl.glDrawArraysInstanced(mode, firstVertex, vertexCount, instanceCount);
    else
        gl.glDrawArrays(mode, firstVertex, vertexCount);
}

// Indices are 16-bit in every branch, and the offset counts bytes into the bound index buffer:
// starting at index 6 means passing 12. A base vertex of 0 takes the plain calls, which work
// without base-vertex support.
void ApiLayerGLES::DrawElements(GfxPrimitiveType topology, uintptr_t indexByteOffset, GLsizei indexCount,
                                GLint baseVertex, GLsizei instanceCount)
{
    const GLenum mode = TopologyMode(topology);
    const void* indices = reinterpret_cast<const void*>(indexByteOffset);
    const bool instanced = instanceCount > 1 && GetGraphicsCaps().hasInstancing;
    if (baseVertex != 0 && GetGraphicsCaps().gles.hasDrawBaseVertex)
    {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, indices, instanceCount, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, indices, baseVertex);
    }
    else if (instanced)
        gl.glDrawElementsInstanced(mode, indexCount, GL_UNSIGNED_SHORT, indices, instanceCount);
    else
        gl.glDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
}

// glBeginTransformFeedback accepts just GL_POINTS, GL_LINES and GL_TRIANGLES, so callers need a
// topology that maps to one of these and a program not flagged as using patches.
void ApiLayerGLES::DrawTransformFeedback(GfxPrimitiveType topology, GLsizei vertexCount)
{
    gl.glBeginTransformFeedback(TopologyMode(topology));
    DrawArrays(topology, 0, vertexCount, 1);
    gl.glEndTransformFeedback();
}

// The pointer argument carries a byte offset into the buffer bound to GL_DRAW_INDIRECT_BUFFER,
// from which GL reads the counts.
void ApiLayerGLES::DrawArraysIndirect(GfxPrimitiveType topology, uintptr_t indirectByteOffset)
{
    gl.glDrawArraysIndirect(TopologyMode(topology), reinterpret_cast<const void*>(indirectByteOffset));
}

// Sets the clear value just for buffers named in the mask; the others keep their previous GL
// value. glClear also obeys the current write masks and scissor, which the caller has to set up
// beforehand.
void ApiLayerGLES::Clear(GLbitfield mask, const ColorRGBAf& color, float depth, GLint stencil)
{
    if (mask & GL_COLOR_BUFFER_BIT)
        gl.glClearColor(color.r, color.g, color.b, color.a);
    if (mask & GL_DEPTH_BUFFER_BIT)
    {
        // ES has the float form, while older desktop GL knows only the double one, so the
        // capability picks the function that exists.
        if (GetGraphicsCaps().gles.hasClearDepthFloat)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(double(depth));
    }
    if (mask & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(mask);
}

// ---------------------------------------------------------------------------------------
// Shaders and programs

GLuint ApiLayerGLES::CreateShader(int stage, const char* source)
{
    // A stage outside the table yields 0, which CreateGraphicsProgram treats as an absent stage.
    if (stage < 0 || stage >= kGLESShaderStageCount)
        return 0;
    const GLuint shader = gl.glCreateShader(kGLESShaderStage[stage]);
    // The null length array tells GL that the source is null-terminated. Compile errors are not
    // looked at here; CheckShader does that.
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// Returns true and leaves the handle alone if compilation succeeded. On failure it logs, deletes
// the shader and sets the caller's handle to kGLESInvalidName, so that handle must not be attached
// afterwards.
bool ApiLayerGLES::CheckShader(GLuint& shader)
{
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        // The driver's log is read but not printed: the source and the stage tell more.
        std::vector<char> log(size_t(logLength > 0 ? logLength : 0) + 1, '\0');
        gl.glGetShaderInfoLog(shader, logLength, nullptr, log.data());
        GLint sourceLength = 0;
        gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            // The extra zeroed byte keeps the text terminated whatever length the driver reports.
            std::vector<char> source(size_t(sourceLength) + 1, '\0');
            gl.glGetShaderSource(shader, sourceLength, nullptr, source.data());
            GLint type = 0;
            gl.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            // Maps the GL shader type back to a stage number. An unknown type ends at
            // kGLESShaderStageCount, and the check further down then skips the name instead of
            // reading past the table.
            int stage = 0;
            while (stage < kGLESShaderStageCount && kGLESShaderStage[stage] != GLuint(type))
                ++stage;
            PrintConsole("-------- Shader compilation failed\n");
            PrintLongText(source.data());
            PrintConsole("-------- failed compiling:\n");
            if (stage < kGLESShaderStageCount)
                PrintLongText(kGLESShaderStageNames[stage]);
        }
    }
    else
    {
        ErrorString("GLSL compilation failed, no infolog provided");
    }
    DeleteShader(shader);
    return false;
}

void ApiLayerGLES::DeleteShader(GLuint& shader)
{
    // Makes a repeated delete harmless, as the first one leaves kGLESInvalidName in the handle.
    if (!IsValidName(shader))
        return;
    gl.glDeleteShader(shader);
    shader = kGLESInvalidName;
}

// Attaches without linking, which leaves the caller room for settings that GL applies at link
// time, such as attribute locations. LinkProgram and then CheckProgram have to follow.
GLuint ApiLayerGLES::CreateGraphicsProgram(GLuint vertex, GLuint control, GLuint evaluation, GLuint geometry,
                                           GLuint fragment)
{
    const GLuint program = gl.glCreateProgram();
    // Only 0 marks an unused stage. A handle reset by DeleteShader is not 0 and would be passed to
    // glAttachShader.
    for (GLuint shader : {vertex, control, evaluation, geometry, fragment})
        if (shader != 0)
            gl.glAttachShader(program, shader);
    return program;
}

// Unlike the graphics variant this links at once, so CheckProgram can follow directly.
GLuint ApiLayerGLES::CreateComputeProgram(GLuint compute)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, compute);
    gl.glLinkProgram(program);
    return program;
}

void ApiLayerGLES::LinkProgram(GLuint program)
{
    gl.glLinkProgram(program);
}

// Same contract as CheckShader: on failure the program is deleted and the caller's handle becomes
// kGLESInvalidName. The driver's link log is printed here, though.
bool ApiLayerGLES::CheckProgram(GLuint& program)
{
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint logLength = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        // One byte more than reported, zero-filled, so that the %s below finds a terminator.
        std::vector<char> log(size_t(logLength > 0 ? logLength : 0) + 1, '\0');
        gl.glGetProgramInfoLog(program, logLength, nullptr, log.data());
        ErrorString(FormatString("-------- GLSL link error: %s\n\n", log.data()).c_str());
    }
    else
    {
        ErrorString("-------- GLSL link failed, no info log provided.");
    }
    DeleteProgram(program);
    return false;
}

void ApiLayerGLES::UseProgram(GLuint program, bool usesPatches)
{
    // Stored before the early return, so the flag follows the latest call even when the program is
    // already bound and glUseProgram is skipped.
    m_ProgramUsesPatches = usesPatches;
    if (m_Caching && m_CurrentProgram == program)
        return;
    m_CurrentProgram = program;
    gl.glUseProgram(program);
}

void ApiLayerGLES::DeleteProgram(GLuint& program)
{
    if (!IsValidName(program))
        return;
    // GL postpones deletion of a program in use, so it is unbound first. Clearing m_CurrentProgram
    // matters as well: GL may hand out the same name again, and with caching on UseProgram would
    // take the new program for the bound one and skip the bind.
    if (program == m_CurrentProgram)
    {
        m_CurrentProgram = 0;
        m_ProgramUsesPatches = false;
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(program);
    program = kGLESInvalidName;
}

// ---------------------------------------------------------------------------------------
// Labels

void ApiLayerGLES::SetObjectLabel(int kind, GLuint name, GLsizei length, const char* label)
{
    // The capability stands for the label functions being usable, and the range check protects the
    // namespace table, which kind indexes.
    if (!GetGraphicsCaps().gles.hasDebugLabel || kind < 0 || kind >= kGLESLabelNamespaceCount)
        return;
    gl.glLabelObjectEXT(m_Translate->labelNamespaces[kind], name, length, label);
}

void ApiLayerGLES::GetObjectLabel(int kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* label)
{
    // On this early return neither length nor label is written, so the caller should initialise
    // both before the call.
    if (!GetGraphicsCaps().gles.hasDebugLabel || kind < 0 || kind >= kGLESLabelNamespaceCount)
        return;
    gl.glGetObjectLabelEXT(m_Translate->labelNamespaces[kind], name, bufferSize, length, label);
}
