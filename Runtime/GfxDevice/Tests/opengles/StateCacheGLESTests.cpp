// The API layer's state cache over FakeGL: the invalidation's exact GL sequence, the skip
// rules with caching on and off, deletion that keeps the shadow true, and context records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Drives ApiLayerGLES and ContextCacheGLES on FakeGL, which records GL calls as text, and compares
// the record with the calls that should reach GL. A cached setter must stay silent when its value
// already stands, so several tests set a value twice and expect one call. The getters are checked
// beside the calls, because a shadow that differs from GL would make later setters skip calls that
// are needed. Tests first bring the layer up at a feature level and clear the log, so that only
// the calls under test are compared.
typedef std::vector<std::string> Calls;

// "name(a, b)" as FakeGL records it.
template <typename... A>
std::string Call(const char* name, A... args)
{
    // Arguments are printed as decimal numbers, enums included, so Call("glBindSampler", 1, 0)
    // gives "glBindSampler(1, 0)". Calls with a pointer argument are written out by hand in the
    // tests, with "ptr" in its place.
    std::string text = std::string(name) + "(";
    bool first = true;
    ((text += (first ? "" : ", ") + std::to_string(args), first = false), ...);
    return text + ")";
}

class StateCacheGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeGraphicsCaps();
        api.SetProcSource(fake.Source());
        // Limits of two keep the per-unit part of the invalidation short: two samplers, two
        // uniform buffer bindings, two texture units and two attributes. A test that needs another
        // limit sets it before Init.
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 2;
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 2;
        fake.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 2;
    }
    void TearDown() override
    {
        // The published device is a local of the test that made it, so the pointer must not
        // outlive that test. The capabilities are global and are reset for the same reason.
        PublishDeviceStateGLES(nullptr);
        InitializeGraphicsCaps();
    }
    // Makes a first context current after the layer is up. The address of contexts serves merely
    // as a distinct key for that context, and clearing the log last hides the start-up calls.
    void Init(int level)
    {
        ConsoleCapture quiet;
        api.Init(level);
        contexts.MakeContextCurrent(api, &contexts);
        fake.ClearCalls();
    }

    FakeGL fake;
    ApiLayerGLES api;
    ContextCacheGLES contexts;
};

TEST_F(StateCacheGLESTest, InvalidationIssuesTheFixedSequence)
{
    Init(kGfxLevelES3);
    api.InvalidateState(contexts);
    // The texture units are walked downwards, 1 and then 0, so the sequence ends with unit 0
    // active, as the getter confirms below. Samplers, uniform buffers and attributes go upwards.
    const Calls expected = {
        Call("glDisable", GL_DEPTH_TEST),
        Call("glDisable", GL_BLEND),
        Call("glDisable", GL_STENCIL_TEST),
        Call("glDisable", GL_POLYGON_OFFSET_FILL),
        Call("glDisable", GL_SCISSOR_TEST),
        Call("glEnable", GL_DITHER),
        Call("glDepthFunc", GL_NEVER),
        Call("glDepthMask", 0),
        Call("glColorMask", 1, 1, 1, 1),
        Call("glBlendFuncSeparate", GL_ONE, GL_ZERO, GL_ONE, GL_ZERO),
        Call("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD),
        Call("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, 0, 0xFF),
        Call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
        Call("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 0, 0xFF),
        Call("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
        Call("glStencilMask", 0xFF),
        Call("glCullFace", GL_BACK),
        Call("glEnable", GL_CULL_FACE),
        Call("glFrontFace", GL_CW),
        Call("glBindSampler", 0, 0),
        Call("glBindSampler", 1, 0),
        Call("glBindBuffer", GL_ARRAY_BUFFER, 0),
        Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
        Call("glBindBuffer", GL_COPY_READ_BUFFER, 0),
        Call("glBindBuffer", GL_COPY_WRITE_BUFFER, 0),
        Call("glBindBufferBase", GL_UNIFORM_BUFFER, 0, 0),
        Call("glBindBufferBase", GL_UNIFORM_BUFFER, 1, 0),
        Call("glBindBufferBase", GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0),
        Call("glUseProgram", 0),
        Call("glActiveTexture", GL_TEXTURE1),
        Call("glBindTexture", GL_TEXTURE_2D, 0),
        Call("glActiveTexture", GL_TEXTURE0),
        Call("glBindTexture", GL_TEXTURE_2D, 0),
        Call("glPixelStorei", GL_UNPACK_ROW_LENGTH, 0),
        Call("glPixelStorei", GL_PACK_ALIGNMENT, 1),
        Call("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
        Call("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 0),
        Call("glBindFramebuffer", GL_READ_FRAMEBUFFER, 0),
        Call("glDisableVertexAttribArray", 0),
        Call("glDisableVertexAttribArray", 1),
    };
    // The whole list is compared, so a call that is added, dropped or moved fails the test.
    EXPECT_EQ(fake.Calls(), expected);
    EXPECT_TRUE(api.IsCaching());
    EXPECT_EQ(api.GetActiveTextureUnit(), 0);
    // The shadow must agree with the calls above, where culling and dithering are the capabilities
    // switched on and blending is switched off.
    EXPECT_TRUE(api.IsEnabled(kGLESCapCullFace));
    EXPECT_TRUE(api.IsEnabled(kGLESCapDither));
    EXPECT_FALSE(api.IsEnabled(kGLESCapBlend));
}

TEST_F(StateCacheGLESTest, CachingOffIssuesEveryCachedSetterButFramebufferAndStencilStillSkip)
{
    Init(kGfxLevelES3);
    DeviceStencilState stencil;
    for (bool caching : {true, false})
    {
        api.SetCaching(caching);
        // One setter, the GL call it is judged by, and how often two equal sets issue that call
        // with caching off. A 2 means that the switch disables the skip; a 1 means that the setter
        // compares with its shadow regardless.
        struct Setter
        {
            const char* call;
            void (*set)(ApiLayerGLES&, const DeviceStencilState&);
            int issuedWhenOff;
        };
        // The values differ from what the invalidation leaves, such as program 12 against 0 or
        // unit 1 against 0, so the first set has something to issue.
        const Setter setters[] = {
            {"glEnable", [](ApiLayerGLES& a, const DeviceStencilState&) { a.Enable(kGLESCapBlend); }, 2},
            {"glUseProgram", [](ApiLayerGLES& a, const DeviceStencilState&) { a.UseProgram(12, false); }, 2},
            {"glBindBuffer", [](ApiLayerGLES& a, const DeviceStencilState&) { a.BindIndexBuffer(4); }, 2},
            {"glBindBufferBase", [](ApiLayerGLES& a, const DeviceStencilState&) { a.BindUniformBuffer(1, 8); }, 2},
            {"glActiveTexture", [](ApiLayerGLES& a, const DeviceStencilState&) { a.SetActiveTextureUnit(1); }, 2},
            {"glBindTexture", [](ApiLayerGLES& a, const DeviceStencilState&) { a.BindTexture(21, kTexDim2D); }, 2},
            {"glBindSampler", [](ApiLayerGLES& a, const DeviceStencilState&) { a.BindSampler(1, 3); }, 2},
            {"glCullFace", [](ApiLayerGLES& a, const DeviceStencilState&) { a.SetCullMode(kCullFront); }, 2},
            {"glBindFramebuffer", [](ApiLayerGLES& a, const DeviceStencilState&) { a.BindFramebuffer(0, 9); }, 1},
            {"glStencilMask", [](ApiLayerGLES& a, const DeviceStencilState& s) { a.SetStencilState(&s, 1); }, 1},
        };
        for (const Setter& s : setters)
        {
            // Each setter starts from the invalidated state, so one entry cannot affect the next.
            // The invalidation leaves caching on, which is why the flag has to be set again after
            // it.
            api.InvalidateState(contexts);
            api.SetCaching(caching);
            fake.ClearCalls();
            s.set(api, stencil);
            s.set(api, stencil);
            // With caching on, two equal sets give one call for every entry. With it off,
            // glUseProgram is issued twice, while glBindFramebuffer is still issued once.
            EXPECT_EQ(int(fake.CallsTo(s.call).size()), caching ? 1 : s.issuedWhenOff) << s.call << " caching " << caching;
        }
    }
}

TEST_F(StateCacheGLESTest, OneFramebufferTargetBindsBothEntries)
{
    Init(kGfxLevelES2);
    api.BindFramebuffer(kGLESDrawFramebuffer, 7);
    // ES 2 has the single target GL_FRAMEBUFFER, so the draw binding above already set both shadow
    // entries and this one issues nothing.
    api.BindFramebuffer(kGLESReadFramebuffer, 7);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glBindFramebuffer", GL_FRAMEBUFFER, 7)}));
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESReadFramebuffer), 7u);

    GLuint name = 7;
    // The second argument is the framebuffer that takes the place of the deleted one. Both entries
    // held 7, so both become 2, and the caller's name is set to the invalid one.
    api.DeleteFramebuffer(name, 2);
    EXPECT_EQ(name, kGLESInvalidName);
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESDrawFramebuffer), 2u);
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESReadFramebuffer), 2u);
}

TEST_F(StateCacheGLESTest, SeparateTargetsBindOnlyTheirEntry)
{
    Init(kGfxLevelES3);
    api.BindFramebuffer(kGLESDrawFramebuffer, 7);
    api.BindFramebuffer(kGLESReadFramebuffer, 7);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 7),
                                   Call("glBindFramebuffer", GL_READ_FRAMEBUFFER, 7)}));
    fake.ClearCalls();
    GLuint name = 7;
    // The replacement is the very framebuffer being deleted, so 0 is bound instead. Both targets
    // are rebound before the delete call.
    api.DeleteFramebuffer(name, 7);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 0),
                                   Call("glBindFramebuffer", GL_READ_FRAMEBUFFER, 0), "glDeleteFramebuffers(1, ptr)"}));
}

TEST_F(StateCacheGLESTest, DeletingABufferUnbindsItFirst)
{
    Init(kGfxLevelES3);
    api.BindUniformBuffer(3, 9);
    api.BindIndexBuffer(9);
    api.BindBuffer(9, kGLESBufferArray);
    fake.ClearCalls();
    GLuint name = 9;
    // The bindings are cleared before the delete. If the shadow kept 9, a later buffer given the
    // same name would look bound already and its binding would be skipped.
    api.DeleteBuffer(name);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
                                   Call("glBindBuffer", GL_COPY_WRITE_BUFFER, 0),
                                   Call("glBindBufferBase", GL_UNIFORM_BUFFER, 3, 0), "glDeleteBuffers(1, ptr)"}));
    EXPECT_EQ(name, kGLESInvalidName);
    EXPECT_EQ(api.GetBoundUniformBuffer(3), 0u);
    fake.ClearCalls();
    // The first delete left the invalid name here, so a second one issues nothing, and neither
    // does deleting 0.
    api.DeleteBuffer(name);
    GLuint none = 0;
    api.DeleteBuffer(none);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(StateCacheGLESTest, DeletingATextureRebindsZeroWhereItWasAndKeepsTheActiveUnit)
{
    // Set before Init so that unit 5, used below, lies within the limit.
    fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
    Init(kGfxLevelES3);
    api.BindTextureOnUnit(0, 30, kTexDim2D);
    api.BindTextureOnUnit(5, 30, kTexDimCUBE);
    api.BindTextureOnUnit(2, 31, kTexDim2D);
    fake.ClearCalls();
    GLuint name = 30;
    // Texture 30 sits on units 0 and 5, so each is made active and gets 0 on the target it was
    // bound with, 2D and cube map. Unit 2, active since the last binding, is then restored, and
    // the delete comes last.
    api.DeleteTexture(name);
    EXPECT_EQ(fake.Calls(),
              (Calls{Call("glActiveTexture", GL_TEXTURE0), Call("glBindTexture", GL_TEXTURE_2D, 0),
                     Call("glActiveTexture", GL_TEXTURE5), Call("glBindTexture", GL_TEXTURE_CUBE_MAP, 0),
                     Call("glActiveTexture", GL_TEXTURE2), "glDeleteTextures(1, ptr)"}));
    EXPECT_EQ(api.GetActiveTextureUnit(), 2);
    EXPECT_EQ(api.GetBoundTexture(2), 31u);
    EXPECT_EQ(api.GetBoundTexture(5), 0u);
}

TEST_F(StateCacheGLESTest, CullModeAndCapabilitiesAreCached)
{
    Init(kGfxLevelES3);
    // Starts from culling off, so that the change to back faces has to issue both the face and the
    // enable.
    api.SetCullMode(kCullOff);
    fake.ClearCalls();
    api.SetCullMode(kCullBack);
    api.SetCullMode(kCullBack);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glCullFace", GL_BACK), Call("glEnable", GL_CULL_FACE)}));
    fake.ClearCalls();
    api.SetCullMode(kCullOff);
    // 7 is none of the modes used here: it is stored, as GetCullMode shows, but issues no GL call
    // after the disable.
    api.SetCullMode(7);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glDisable", GL_CULL_FACE)}));
    EXPECT_EQ(api.GetCullMode(), 7);
}

TEST_F(StateCacheGLESTest, StencilStateIssuesBothFaces)
{
    Init(kGfxLevelES3);
    DeviceStencilState state;
    state.sourceState.stencilEnable = 1;
    state.sourceState.readMask = 0x0F;
    state.sourceState.writeMask = 0xF0;
    state.sourceState.stencilFuncFront = kFuncEqual;
    state.sourceState.stencilPassOpFront = kStencilOpReplace;
    state.sourceState.stencilFuncBack = kFuncNever;
    state.sourceState.stencilFailOpBack = kStencilOpInvert;
    state.sourceState.stencilZFailOpBack = kStencilOpIncrWrap;
    api.SetStencilState(&state, 3);
    api.SetStencilState(&state, 3);
    // glStencilOpSeparate takes the operations in the order stencil fail, depth fail, pass, so the
    // front's replace comes last and the back's invert and wrap come first. Operations left unset
    // come out as GL_KEEP. Both faces share the reference 3 and the read mask 0x0F, and one
    // glStencilMask call carries the write mask. The second, equal set adds nothing.
    EXPECT_EQ(fake.Calls(), (Calls{Call("glEnable", GL_STENCIL_TEST), Call("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 3, 0x0F),
                                   Call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE),
                                   Call("glStencilFuncSeparate", GL_BACK, GL_NEVER, 3, 0x0F),
                                   Call("glStencilOpSeparate", GL_BACK, GL_INVERT, GL_INCR_WRAP, GL_KEEP),
                                   Call("glStencilMask", 0xF0)}));
    fake.ClearCalls();
    // The reference is an argument of glStencilFuncSeparate, so changing it alone reissues that
    // call for both faces.
    api.SetStencilState(&state, 4);
    EXPECT_EQ(fake.CallsTo("glStencilFuncSeparate").size(), 2u) << "a new reference";
    EXPECT_TRUE(fake.CallsTo("glEnable").empty()) << "the test stays enabled";
}

TEST_F(StateCacheGLESTest, VertexAttributesSkipWhatStands)
{
    Init(kGfxLevelES3);
    // The arguments are attribute 1, buffer 40, three components, the kind, stride 24, offset 8
    // and the component type, where 0 comes out as GL_FLOAT. Repeating them issues nothing.
    api.SetVertexAttribute(1, 40, 3, kGLESAttributeFloat, 24, 8, 0);
    api.SetVertexAttribute(1, 40, 3, kGLESAttributeFloat, 24, 8, 0);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glEnableVertexAttribArray", 1), Call("glBindBuffer", GL_ARRAY_BUFFER, 40),
                                   Call("glVertexAttribPointer", 1, 3, GL_FLOAT, 0, 24, 8)}));
    fake.ClearCalls();
    // Attribute 1 is enabled and buffer 40 is bound already, so only the pointer call is due, now
    // with the normalized flag 1 and unsigned bytes.
    api.SetVertexAttribute(1, 40, 4, kGLESAttributeNormalized, 24, 8, 2);
    // Integer attributes go through glVertexAttribIPointer, which has no normalized flag.
    // Attribute 2 is new and must be enabled first, but buffer 40 still stands.
    api.SetVertexAttribute(2, 40, 1, kGLESAttributeInteger, 4, 0, 4);
    EXPECT_EQ(fake.Calls(), (Calls{"glVertexAttribPointer(1, 4, " + std::to_string(GL_UNSIGNED_BYTE) + ", 1, 24, 8)",
                                   Call("glEnableVertexAttribArray", 2),
                                   "glVertexAttribIPointer(2, 1, " + std::to_string(GL_UNSIGNED_INT) + ", 4, 0)"}));
    // One bit for each enabled attribute: 1 and 2 give 2 + 4 = 6.
    EXPECT_EQ(api.GetEnabledAttributes(), 6u);
    fake.ClearCalls();
    api.DisableVertexAttribute(1);
    api.DisableVertexAttribute(1);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glDisableVertexAttribArray", 1)}));
}

TEST_F(StateCacheGLESTest, AnotherVertexArrayForgetsTheIndexBuffer)
{
    Init(kGfxLevelES3);
    api.BindIndexBuffer(6);
    // In GL the index buffer binding belongs to the vertex array, so a change of array makes the
    // shadow of buffer 6 stale and the next bind must reach GL. Binding array 2 again changes
    // nothing, so the last two calls are silent.
    api.BindVertexArray(2);
    api.BindIndexBuffer(6);
    api.BindVertexArray(2);
    api.BindIndexBuffer(6);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 6), Call("glBindVertexArray", 2),
                                   Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 6)}));
}

TEST_F(StateCacheGLESTest, ProgramAndIndexBufferTellThePublishedDevice)
{
    Init(kGfxLevelES3);
    api.SelectProgram(5, false, 0);
    api.BindIndexBuffer(6);
    EXPECT_EQ(fake.Calls(), (Calls{Call("glUseProgram", 5), Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 6)}))
        << "no device published: nothing to tell";
    DeviceStateGLES device;
    PublishDeviceStateGLES(&device);
    // Program 5 and buffer 6 stand from before, so neither GL nor the device hears of them again.
    api.SelectProgram(5, false, 0);
    api.BindIndexBuffer(6);
    EXPECT_EQ(device.dirtyFlags, 0u) << "nothing changed";
    api.SelectProgram(8, false, 0);
    EXPECT_EQ(device.dirtyFlags, 7u);
    // Cleared so that the flags checked next can come only from the index buffer change.
    device.dirtyFlags = 0;
    api.BindIndexBuffer(9);
    EXPECT_EQ(device.dirtyFlags, 7u);
}

TEST_F(StateCacheGLESTest, MainKeyOnAnEmptyCacheSelectsNothingAndStillInvalidates)
{
    ConsoleCapture quiet;
    int level = kGfxLevelES3;
    api.Init(level);
    fake.ClearCalls();
    ContextCacheGLES empty;
    // The main key is a reserved value, not the address of a context. With no main record to
    // resolve it to, none is created, yet the state is still invalidated, which the
    // glUseProgram(0) call shows.
    empty.MakeContextCurrent(api, reinterpret_cast<const void*>(ContextCacheGLES::kMainContextKey));
    EXPECT_EQ(empty.Current(), nullptr);
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_EQ(fake.CallsTo("glUseProgram"), (Calls{Call("glUseProgram", 0)}));
    EXPECT_TRUE(api.IsCaching());
}

TEST_F(StateCacheGLESTest, ContextRecordsAndTheirVertexArrays)
{
    ConsoleCapture quiet;
    int level = kGfxLevelES31;
    api.Init(level);
    ASSERT_TRUE(GetGraphicsCaps().gles.hasVertexArrayObject);
    ContextCacheGLES cache;
    // The variables are used for their addresses alone, as two distinct context keys.
    int first = 0, second = 0;
    cache.MakeContextCurrent(api, &first);
    // The first context made current becomes the main one. The pointer is compared again after a
    // second record is added, so records must not move when the cache grows.
    ContextDataGLES* main = cache.Current();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(cache.Main(), main);
    EXPECT_NE(main->vertexArray, 0u);
    EXPECT_EQ(api.GetBoundVertexArray(), main->vertexArray);
    cache.MakeContextCurrent(api, &second);
    EXPECT_NE(cache.Current(), main);
    EXPECT_EQ(api.GetBoundVertexArray(), cache.Current()->vertexArray);
    // The main key returns to the first record without adding one, so the count stays at 2.
    cache.MakeContextCurrent(api, reinterpret_cast<const void*>(ContextCacheGLES::kMainContextKey));
    EXPECT_EQ(cache.Current(), main);
    EXPECT_EQ(cache.Count(), 2u);
    fake.ClearCalls();
    cache.Destroy(api);
    // One vertex array for each of the two records; afterwards no context is current.
    EXPECT_EQ(fake.CallsTo("glDeleteVertexArrays").size(), 2u);
    EXPECT_EQ(cache.Current(), nullptr);
}
} // namespace
