// A shader asset from a serialized file on the OpenGL ES device over Mesa: its first variant
// links into a GL program at both levels.
#include <gtest/gtest.h>

#include <memory>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
const char kEs2Code[] = "#ifdef VERTEX\n"
                        "attribute vec4 _glesVertex;\n"
                        "void main() { gl_Position = _glesVertex; }\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "precision mediump float;\n"
                        "void main() { gl_FragData[0] = vec4(1.0); }\n"
                        "#endif\n";
const char kEs3Code[] = "#version 300 es\n"
                        "#ifdef VERTEX\n"
                        "in vec4 in_POSITION0;\n"
                        "void main() { gl_Position = in_POSITION0; }\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "precision mediump float;\n"
                        "out vec4 color;\n"
                        "void main() { color = vec4(1.0); }\n"
                        "#endif\n";

class ShaderAssetMesa : public ShaderAssetFile, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        ShaderAssetFile::SetUp();
        GLContext* context = AcquireSharedGLTestContext();
        ASSERT_NE(context, nullptr) << "Mesa's surfaceless EGL";
        m_Shell = std::make_unique<TestShellGLES>(context);
        InitializeGraphicsCaps();
        ConsoleCapture quiet;
        m_GLES = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(GetParam()));
        ASSERT_NE(m_GLES, nullptr);
        SetGfxDevice(m_GLES);
        SetRealGfxDevice(m_GLES);
    }
    void TearDown() override
    {
        // The shader's programs go while their device is still there.
        ShaderAssetFile::TearDown();
        if (m_GLES)
            DestroyRealGfxDevice();
        SetGfxDevice(nullptr);
        InitializeGraphicsCaps();
        m_Shell.reset();
    }

    std::unique_ptr<TestShellGLES> m_Shell;
    GfxDeviceGLES* m_GLES = nullptr;
};

TEST_P(ShaderAssetMesa, TheFirstVariantOfAStoredShaderLinksAsAGlslProgram)
{
    Shader* shader = LoadGlslShaderFromFile(kEs2Code, kEs3Code);
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->IsSupported());
    Lumeric::Pass* pass = shader->GetActiveSubShaderPass(0);
    ASSERT_TRUE(pass);
    for (int slot : {kShaderVertex, kShaderFragment})
    {
        Lumeric::Program* program = pass->state.GetProgram(slot);
        ASSERT_TRUE(program);
        ASSERT_GE(program->GetVariantCount(), 1);
        // Level 2 keeps the ES 3 variant first.
        EXPECT_EQ(program->GetSubProgram(0)->GetGpuProgramType(), GetParam() == kGfxLevelES2 ? 5 : 4);
        ShaderKeywordSet matched;
        int status = -1;
        Lumeric::SubProgram* variant = program->FindSubProgram(shader, pass, ShaderKeywordSet(), matched, status);
        EXPECT_EQ(status, Lumeric::Program::kLookupOK) << slot;
        ASSERT_EQ(variant, program->GetSubProgram(0)) << slot;
        const auto* gles = dynamic_cast<const GlslGpuProgramGLES*>(variant->GetGpuProgram());
        ASSERT_NE(gles, nullptr) << slot;
        EXPECT_TRUE(gles->IsSupported());
        EXPECT_NE(gles->GetGLName(), 0u);
        EXPECT_TRUE(gles->HasStage(kGlslStageVertex) && gles->HasStage(kGlslStageFragment));
        EXPECT_TRUE(variant->GetCode().empty()) << "the code goes once the program exists";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ShaderAssetMesa, ::testing::Values(int(kGfxLevelES2), int(kGfxLevelES3)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kGfxLevelES2 ? "Level1" : "Level2";
                         });
} // namespace
