// The API layer's state cache on Mesa's OpenGL ES: 10,000 draws, each setting 12 states
// (program, index and vertex buffer, three textures, cull, blend enable, depth function and
// mask, stencil, vertex array), four in five repeating the last value. The reference issues
// the same sequence raw every time. The layer has no depth setters (the device filters depth
// state objects), so both sides issue depth function and mask raw. "GL/draw" counts calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Platform/GL/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"

namespace
{
// Measures how many redundant GL calls the API layer's cache removes, and what the filtering
// costs. A single Scene creates the GL objects, records a fixed pseudo-random list of state
// choices and then swaps entries of the layer's function table for counting forwarders. Both
// benchmarks replay that list, one through the layer and one straight through the same table, so
// their counts are comparable. No draw call is issued: a "draw" here is only its state changes.
// Each run ends by hashing the resulting GL state into its label, where a difference between the
// two sides shows up.
constexpr int kDraws = 10000;
// Twelve states come from ten picks because two are shared: pick 8 drives the depth function and
// mask, and pick 9 drives both the stencil state and the vertex array.
constexpr int kStates = 10; ///< chosen per draw; depth function and mask share one choice
// Set to zero at the start of each benchmark, after the state reset, so calls made by the reset
// are not counted.
uint64_t g_Calls = 0;

// Counting forwarders for the slots the draws use, so both sides pay the same for counting.
template <typename F, int Id>
struct Counting;
// Splits a function pointer type into result and arguments, so Call has the exact signature of the
// slot it replaces. The id keeps slots of equal signature apart: glEnable and glDisable have the
// same type and would otherwise share one real pointer.
template <typename R, typename... A, int Id>
struct Counting<R (*)(A...), Id>
{
    static inline R (*real)(A...) = nullptr;
    static R Call(A... args)
    {
        ++g_Calls;
        return real(args...);
    }
};
// Saves the slot's current function before overwriting it. It must run once per slot: a second run
// would save the forwarder as the real function, and Call would then call itself without end.
#define COUNT_SLOT(table, name, id)                                                                              \
    do                                                                                                           \
    {                                                                                                            \
        using C = Counting<decltype(table.name), id>;                                                            \
        C::real = table.name;                                                                                    \
        table.name = &C::Call;                                                                                   \
    } while (0)

// One choice from 0 to 3 for each state group, used as an index or reduced further where the group
// has fewer values.
struct Draw
{
    uint8_t pick[kStates];
};

struct Scene
{
    GLContext* context = nullptr;
    ApiLayerGLES api;
    ContextCacheGLES contexts;
    GLuint programs[4] = {}, indexBuffers[4] = {}, vertexBuffers[4] = {}, textures[8] = {}, vertexArrays[4] = {};
    DeviceStencilState stencils[2];
    std::vector<Draw> draws;

    Scene()
    {
        if (!GLInitializeDisplay() || !(context = GLContext::Create(kGLContextAPIGLES3)) || !GLContext::SetCurrent(context))
            return;
        int level = 2;
        api.Init(level);
        const GLESEntryPoints& gl = api.gl;
        for (GLuint& program : programs)
        {
            // Stage 0 is the vertex shader and 4 the fragment shader; the three stages between
            // them are passed as 0 for absent. All four programs share the same source, since only
            // their differing names matter to the cache.
            GLuint vs = api.CreateShader(0, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }");
            GLuint fs = api.CreateShader(4, "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }");
            program = api.CreateGraphicsProgram(vs, 0, 0, 0, fs);
            api.LinkProgram(program);
            // GL keeps a deleted shader for as long as it is attached to a program, so both can go
            // once the program is linked.
            api.DeleteShader(vs);
            api.DeleteShader(fs);
        }
        gl.glGenBuffers(4, indexBuffers);
        gl.glGenBuffers(4, vertexBuffers);
        gl.glGenVertexArrays(4, vertexArrays);
        gl.glGenTextures(8, textures);
        for (GLuint texture : textures)
        {
            gl.glBindTexture(GL_TEXTURE_2D, texture);
            const uint32_t pixel = 0xFFFFFFFF;
            // A complete 1x1 texture with a single level.
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        }
        // Entry 0 keeps the default state, and entry 1 enables the test with an equal comparison
        // on both faces. The reference loop translates only these two cases.
        stencils[1].sourceState.stencilEnable = 1;
        stencils[1].sourceState.stencilFuncFront = stencils[1].sourceState.stencilFuncBack = kFuncEqual;

        // The fixed seed gives the same list in every run, so counts and state labels can be
        // compared between runs.
        std::mt19937 random(1234);
        Draw last = {};
        for (int i = 0; i < kDraws; ++i)
        {
            // Each draw starts as a copy of the one before, so a pick that is not redrawn repeats
            // the last value.
            Draw draw = last;
            for (uint8_t& pick : draw.pick)
                if (random() % 5 == 0)
                    pick = uint8_t((pick + 1 + random() % 3) % 4);
            draws.push_back(draw);
            last = draw;
        }

        // The swap comes after Init, so the slots already hold the real functions to forward to.
        // Each id must be unique among slots of the same type, and calls through slots not listed
        // here go uncounted.
        GLESEntryPoints& table = api.gl;
        COUNT_SLOT(table, glUseProgram, 0);
        COUNT_SLOT(table, glBindBuffer, 1);
        COUNT_SLOT(table, glActiveTexture, 2);
        COUNT_SLOT(table, glBindTexture, 3);
        COUNT_SLOT(table, glCullFace, 4);
        COUNT_SLOT(table, glEnable, 5);
        COUNT_SLOT(table, glDisable, 6);
        COUNT_SLOT(table, glDepthFunc, 7);
        COUNT_SLOT(table, glDepthMask, 8);
        COUNT_SLOT(table, glStencilFuncSeparate, 9);
        COUNT_SLOT(table, glStencilOpSeparate, 10);
        COUNT_SLOT(table, glStencilMask, 11);
        COUNT_SLOT(table, glBindVertexArray, 12);
        contexts.MakeContextCurrent(api, context);
    }
    bool Ready() const { return context != nullptr; }
};

// Built on first use and never destroyed, so no GL cleanup runs at process exit.
Scene& GetScene()
{
    static Scene* s_Scene = new Scene();
    return *s_Scene;
}

// What the GL holds after the last draw, as one number: both sides must leave the same.
std::string FinalStateHash(const GLESEntryPoints& gl)
{
    // The texture binding is that of the active unit only, and the index buffer binding is that of
    // the bound vertex array, so the other units and arrays are not compared.
    static const GLenum kQueries[] = {GL_CURRENT_PROGRAM,      GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_COPY_WRITE_BUFFER_BINDING,
                                      GL_ACTIVE_TEXTURE,       GL_TEXTURE_BINDING_2D,           GL_CULL_FACE_MODE,
                                      GL_DEPTH_FUNC,           GL_STENCIL_FUNC,                 GL_STENCIL_BACK_FUNC,
                                      GL_VERTEX_ARRAY_BINDING};
    uint64_t hash = 1469598103934665603ull;
    for (GLenum query : kQueries)
    {
        GLint value = 0;
        gl.glGetIntegerv(query, &value);
        // The value goes through uint32_t first, so a negative one does not spread its sign into
        // the upper 32 bits. Xor followed by multiply makes the result depend on the order of the
        // queries.
        hash = (hash ^ uint64_t(uint32_t(value))) * 1099511628211ull;
    }
    for (GLenum capability : {GL_CULL_FACE, GL_BLEND, GL_STENCIL_TEST})
        hash = (hash ^ uint64_t(gl.glIsEnabled(capability))) * 1099511628211ull;
    return "state " + std::to_string(hash % 1000000007ull);
}

// Indexed by pick 8, whose lowest bit also sets the depth mask: picks 1 and 3 write depth with
// LESS and GEQUAL, while 0 and 2 do not, with LEQUAL and ALWAYS.
constexpr GLenum kDepthFunctions[4] = {GL_LEQUAL, GL_LESS, GL_ALWAYS, GL_GEQUAL};

void BM_StateCacheFiltering(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.Ready())
        return state.SkipWithError("no OpenGL ES context");
    ApiLayerGLES& api = scene.api;
    // Makes the layer forget what it believes is set, so filtering starts from nothing and not
    // from values that another benchmark's raw calls have overwritten.
    api.InvalidateState(scene.contexts);
    g_Calls = 0;
    for (auto _ : state)
        for (const Draw& d : scene.draws)
        {
            api.UseProgram(scene.programs[d.pick[0]], false);
            api.BindIndexBuffer(scene.indexBuffers[d.pick[1]]);
            api.BindBuffer(scene.vertexBuffers[d.pick[2]], kGLESBufferArray);
            for (int t = 0; t < 3; ++t)
                api.BindTextureOnUnit(t, scene.textures[(d.pick[3 + t] + t) % 8], kTexDim2D);
            // Picks 0 and 3 both give mode 0, so a change between them repeats the same cull mode.
            api.SetCullMode(d.pick[6] % 3);
            if (d.pick[7] & 1)
                api.Enable(kGLESCapBlend);
            else
                api.Disable(kGLESCapBlend);
            api.gl.glDepthFunc(kDepthFunctions[d.pick[8]]);
            api.gl.glDepthMask(d.pick[8] & 1 ? GL_TRUE : GL_FALSE);
            api.SetStencilState(&scene.stencils[d.pick[9] & 1], 1);
            // The index buffer binding belongs to the bound vertex array, and this bind comes
            // last, so the index buffer of the next draw is set while this array is bound. Both
            // loops need the same order to reach the same final state.
            api.BindVertexArray(scene.vertexArrays[d.pick[9]]);
        }
    api.gl.glFinish();
    state.SetLabel(FinalStateHash(api.gl));
    // Calls are averaged over all iterations. The finish and the hash queries do not add to the
    // count, because their slots are not among the forwarded ones.
    state.counters["GL/draw"] = double(g_Calls) / double(state.iterations() * kDraws);
}

void BM_StateCacheFiltering_Reference(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.Ready())
        return state.SkipWithError("no OpenGL ES context");
    const GLESEntryPoints& gl = scene.api.gl;
    scene.api.InvalidateState(scene.contexts);
    g_Calls = 0;
    for (auto _ : state)
        for (const Draw& d : scene.draws)
        {
            // Without filtering, a draw costs 20 calls with culling off and 21 with it on: 1
            // program, 2 buffers, 6 for textures, 1 or 2 for cull, 1 blend, 2 depth, 6 stencil and
            // 1 vertex array.
            gl.glUseProgram(scene.programs[d.pick[0]]);
            gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scene.indexBuffers[d.pick[1]]);
            // Uses the copy-write target, which is the buffer binding that FinalStateHash reads
            // back.
            gl.glBindBuffer(GL_COPY_WRITE_BUFFER, scene.vertexBuffers[d.pick[2]]);
            for (int t = 0; t < 3; ++t)
            {
                gl.glActiveTexture(GLenum(GL_TEXTURE0 + t));
                gl.glBindTexture(GL_TEXTURE_2D, scene.textures[(d.pick[3 + t] + t) % 8]);
            }
            const int cull = d.pick[6] % 3;
            if (cull == 0)
                gl.glDisable(GL_CULL_FACE);
            else
            {
                // Mode 1 culls front faces and mode 2 back faces; this mapping has to agree with
                // the layer's SetCullMode, or the final states differ.
                gl.glCullFace(cull == 1 ? GL_FRONT : GL_BACK);
                gl.glEnable(GL_CULL_FACE);
            }
            if (d.pick[7] & 1)
                gl.glEnable(GL_BLEND);
            else
                gl.glDisable(GL_BLEND);
            gl.glDepthFunc(kDepthFunctions[d.pick[8]]);
            gl.glDepthMask(d.pick[8] & 1 ? GL_TRUE : GL_FALSE);
            const GfxStencilState& s = scene.stencils[d.pick[9] & 1].sourceState;
            if (s.stencilEnable)
                gl.glEnable(GL_STENCIL_TEST);
            else
                gl.glDisable(GL_STENCIL_TEST);
            // Tells apart only the two functions the scene's stencil states use, so a third kind
            // of state would need another case here.
            const GLenum func = s.stencilFuncFront == kFuncEqual ? GL_EQUAL : GL_ALWAYS;
            for (GLenum face : {GL_FRONT, GL_BACK})
            {
                gl.glStencilFuncSeparate(face, func, 1, s.readMask);
                gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
            }
            gl.glStencilMask(s.writeMask);
            gl.glBindVertexArray(scene.vertexArrays[d.pick[9]]);
        }
    gl.glFinish();
    state.SetLabel(FinalStateHash(gl));
    state.counters["GL/draw"] = double(g_Calls) / double(state.iterations() * kDraws);
}

// target: <= 0.5x
BENCHMARK(BM_StateCacheFiltering)->Unit(benchmark::kMillisecond);
// reference: the same 12 states of every draw issued raw
BENCHMARK(BM_StateCacheFiltering_Reference)->Unit(benchmark::kMillisecond);
} // namespace
