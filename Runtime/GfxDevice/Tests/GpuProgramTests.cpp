#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"
#include "Runtime/Testing/LogCapture.h"

TEST(ExtractIfdefBlocks, TakesBlocksWithTheirNestedBlocksAndLeavesTheRest)
{
    struct Case
    {
        const char* source;
        const char* result;
        const char* rest;
    };
    // Nested #if blocks are counted, so the first case ends at the second #endif and keeps the
    // inner one. The name must match as a whole word: VERTEXLIT is left alone. Several blocks are
    // joined in order, each with the whitespace that followed the name.
    const Case cases[] = {
        {"A#ifdef VERTEX\nx#if Q\ny#endif\nw#endif\nB", "\nx#if Q\ny#endif\nw", "A\nB"},
        {"A#ifdef VERTEXLIT\nx#endif\nB", "", "A#ifdef VERTEXLIT\nx#endif\nB"},
        {"plain source", "", "plain source"},
        {"a#ifdef VERTEX 1#endif b#ifdef VERTEX\t2#endif c", " 1\t2", "a b c"},
        // Unterminated: not taken, and the scan stops at the end of the text.
        {"a#ifdef VERTEX 1#endif b#ifdef VERTEX 2#if 3#endif", " 1", "a b#ifdef VERTEX 2#if 3#endif"},
        {"#ifdef VERTEX", "", "#ifdef VERTEX"},
        {"#ifdef VERTEX\n#ifdef VERTEX\nin#endif\n#endif", "\n#ifdef VERTEX\nin#endif\n", ""},
    };
    for (const Case& c : cases)
    {
        // Starting from a filled string shows that the rest is replaced, not appended to.
        EngineString rest = "stale";
        EXPECT_EQ(ExtractIfdefBlocks("VERTEX", c.source, &rest), c.result) << c.source;
        EXPECT_EQ(rest, c.rest) << c.source;
        EXPECT_EQ(ExtractIfdefBlocks("VERTEX", c.source, nullptr), c.result);
    }
}

TEST(IsArrayParameterName, EndsWithIndexZeroOrHasSeveralElements)
{
    // Starts as true so that the failing "[0]" call below proves the flag is written as false even
    // when the answer is no.
    bool indexed = true;
    EXPECT_TRUE(IsArrayParameterName("_A[0]", 5, 1, &indexed));
    EXPECT_TRUE(indexed);
    EXPECT_FALSE(IsArrayParameterName("[0]", 3, 1, &indexed)); // needs a name before the index
    EXPECT_FALSE(indexed);
    // Four elements make an array without any index in the name, so the result and the flag differ
    // here.
    EXPECT_TRUE(IsArrayParameterName("_A", 2, 4, &indexed));
    EXPECT_FALSE(indexed);
    EXPECT_FALSE(IsArrayParameterName("_A[1]", 5, 1, nullptr));
}

TEST(IsGpuProgramTypeUnsupported, FollowsTheRendererAndTheLevel)
{
    GraphicsCaps caps;
    // Captures caps by reference, so the compatibility flags set after the table also affect the
    // later calls.
    auto unsupported = [&](GfxDeviceRenderer renderer, int level, int type) {
        caps.gles.featureLevel = level;
        return IsGpuProgramTypeUnsupported(renderer, caps, type);
    };
    const GfxDeviceRenderer es2 = kGfxRendererOpenGLES20, es3 = kGfxRendererOpenGLES3x, metal = kGfxRendererMetal;
    struct Case
    {
        GfxDeviceRenderer renderer;
        int level, type, expected;
    };
    // The columns are renderer, level, type and expected result, where 1 means unsupported.
    // Several types have a level threshold: on ES 3.x type 3 fails at level 2 and passes at 3,
    // while type 2 fails at 3 and passes at 4. Types 0 and 25 give 0 here although the factory
    // rejects them as unknown.
    const Case cases[] = {
        {kGfxRendererNull, 0, 5, 0}, {kGfxRendererNull, 0, 23, 0}, {metal, 0, 23, 0},  {metal, 0, 24, 0},
        {es3, 2, 23, 1},             {metal, 0, 0, 0},             {metal, 0, 25, 0},  {metal, 0, 5, 1},
        {metal, 0, 1, 1},            {metal, 0, 22, 1},            {es2, 1, 1, 1},     {es2, 1, 9, 1},
        {es3, 2, 22, 1},             {es2, 1, 5, 0},               {es2, 1, 4, 1},     {es3, 2, 4, 0},
        {es3, 2, 3, 1},              {es3, 3, 3, 0},               {es3, 3, 2, 1},     {es3, 4, 2, 0},
        {es3, 5, 5, 1},              {kGfxRendererOpenGLCore, 6, 6, 0}, {kGfxRendererOpenGLCore, 13, 8, 0},
        {kGfxRendererOpenGLCore, 10, 8, 1}, {kGfxRendererOpenGLCore, 9, 7, 0}, {kGfxRendererOpenGLCore, 8, 7, 1},
        {es3, 4, 6, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unsupported(c.renderer, c.level, c.type), c.expected)
            << "renderer " << c.renderer << " level " << c.level << " type " << c.type;

    // A desktop context runs ES programs through its compatibility extensions.
    caps.gles.hasES31Compatibility = true;
    // The flags add up from here on. Type 5 still fails with the first two set and passes once
    // hasDesktopES2Compatibility is set as well.
    EXPECT_EQ(unsupported(kGfxRendererOpenGLCore, 9, 2), 0);
    EXPECT_EQ(unsupported(kGfxRendererOpenGLCore, 9, 3), 0);
    caps.gles.hasES3Compatibility = true;
    EXPECT_EQ(unsupported(kGfxRendererOpenGLCore, 9, 4), 0);
    EXPECT_EQ(unsupported(kGfxRendererOpenGLCore, 9, 5), 1);
    caps.gles.hasDesktopES2Compatibility = true;
    EXPECT_EQ(unsupported(kGfxRendererOpenGLCore, 9, 5), 0);

    GfxDeviceNull device; // the main device decides when none is given
    SetGfxDevice(&device);
    EXPECT_EQ(IsGpuProgramTypeUnsupported(23), 0);
    // The device is a local, so it must be unregistered before it goes out of scope.
    SetGfxDevice(nullptr);
}

namespace
{
class TestProgram : public GpuProgram
{
public:
    // The kind 6 is a marker that the creation test reads back through GetProgramKind.
    explicit TestProgram(int type) : type(type) { m_ProgramKind = 6; }
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
    int type;
};

GpuProgram* MakeTestProgram(int type, const char*, GpuProgramCreationHolder& holder)
{
    // Asking for the parameters makes the holder have them, so HasParams later tells whether a
    // constructor ran.
    holder.GetParams();
    return ORVEX_NEW(TestProgram, kMemGfxDevice)(type);
}
} // namespace

TEST(CreateGpuProgram, CreatesOnlyWhatTheRealDeviceRunsAndRejectsUnknownTypes)
{
    GraphicsCaps caps;
    // Level 2 lets ES 3.x run type 4 but not type 3, which gives the test one case of each.
    caps.gles.featureLevel = 2;
    SetGpuProgramConstructor(kGpuProgramFamilyGLSL, &MakeTestProgram);
    SetGpuProgramConstructor(kGpuProgramFamilyMetal, &MakeTestProgram);
    {
        LogCapture log;
        GpuProgramCreationHolder holder(nullptr, "");
        EXPECT_EQ(CreateGpuProgramForRenderer(kGfxRendererMetal, caps, 0, "", &holder), nullptr);
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("GpuProgram creation error: shader program type is unrecognised. You might have a "
                                 "precompiled shader asset from an old Orvex version."));
        // Type 24 is accepted on Metal further down, so 25 is the first value past the known
        // range. It logs a second message.
        EXPECT_EQ(CreateGpuProgramForRenderer(kGfxRendererMetal, caps, 25, "", &holder), nullptr);
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_STREQ(holder.GetShaderName(), "<unknown>");

        // Known types that the device cannot make give null silently.
        EXPECT_EQ(CreateGpuProgramForRenderer(kGfxRendererMetal, caps, 5, "", &holder), nullptr);
        EXPECT_EQ(CreateGpuProgramForRenderer(kGfxRendererOpenGLES3x, caps, 3, "", &holder), nullptr);
        EXPECT_EQ(CreateGpuProgramForRenderer(kGfxRendererOpenGLES3x, caps, 1, "", &holder), nullptr);
        EXPECT_EQ(CreateGpuProgramForRenderer(kGfxRendererOpenGLES3x, caps, 23, "", &holder), nullptr);
        // The count is still 2, so none of the four refusals above logged anything, and the holder
        // without parameters shows that no constructor was called.
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_FALSE(holder.HasParams());

        GpuProgram* program = CreateGpuProgramForRenderer(kGfxRendererOpenGLES3x, caps, 4, "", &holder);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_EQ(program->GetProgramKind(), 6);
        EXPECT_TRUE(holder.HasParams());
        GpuProgram* metal = CreateGpuProgramForRenderer(kGfxRendererMetal, caps, 24, "", &holder);
        ASSERT_NE(metal, nullptr);
        EXPECT_EQ(static_cast<TestProgram*>(metal)->type, 24);

        // The device's operation asks the factory with the real device's renderer.
        DrawRecordingDevice device;
        SetRealGfxDevice(&device);
        EXPECT_EQ(device.CreateGpuProgram(4, "", &holder), nullptr); // renderer 4 makes no programs
        SetRealGfxDevice(nullptr);
        // Programs from the factory belong to the caller, who hands them back to a device. Being
        // unregistered does not matter for this call.
        device.DestroyGpuProgram(program);
        device.DestroyGpuProgram(metal);
    }
    SetGpuProgramConstructor(kGpuProgramFamilyGLSL, nullptr);
    SetGpuProgramConstructor(kGpuProgramFamilyMetal, nullptr);
}
