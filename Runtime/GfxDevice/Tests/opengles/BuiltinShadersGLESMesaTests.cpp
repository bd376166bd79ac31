// The authored built-in shaders on Mesa through the OpenGL ES device: built from their
// sources by the shader builder, read as the loader reads a shader asset, their passes applied
// and their quads drawn through the device's dynamic VBO, the target read back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

namespace
{
// Turns authored shader sources into live Shader objects and judges them by the pixels they leave
// on a real driver. The first fixture takes a source through the builder, serialized bytes and the
// awake steps in memory, then draws with the channel bindings that applying the pass returns. The
// second writes shaders to files and loads them through the persistent manager, so that broken
// ones go down the path that substitutes the error shader. SetUp opens a frame on the target, and
// it has to be ended before the device stops.
constexpr int kSize = 64;

class BuiltinShadersMesaTest : public ::testing::TestWithParam<int>, protected MesaGLESDevice
{
protected:
    static void SetUpTestSuite()
    {
        // The derived fixture runs this function again for its own suite, so a class that is
        // already registered is left alone. The derivation table is rebuilt after the
        // registration, which it has to take in.
        if (Object::GetClassRTTI(ClassID(Shader)))
            return;
        RegisterClass_Shader();
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        // A fatal failure inside a helper returns just from the helper; this macro makes SetUp
        // stop too, before it uses a device that did not start.
        ASSERT_NO_FATAL_FAILURE(StartDevice(GetParam(), kSize, kSize));
        Lumeric::EnsureShaderStateInitialized();
        BeginFrameOnTarget(TextureID(4402));
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so there may be no device to end the frame on. The
        // shaders are deleted next, while the device still exists.
        if (device)
            device->EndFrame();
        for (Object* shader : shaders)
            DeleteObject(shader);
        StopDevice();
    }

    static StoredShaderAsset BuildAuthored(const char* name)
    {
        std::ifstream in(std::string(ORVEX_SAMPLE_SHADERS) + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        BuiltShader built;
        std::string error;
        EXPECT_TRUE(BuildShaderFromSource(text.str(), name, built, error)) << error;
        return built.asset;
    }
    /// The authored source built and read back as a loaded shader asset.
    Shader& LoadAuthored(const char* name)
    {
        StoredShaderAsset asset = BuildAuthored(name);
        const transfertest::Bytes bytes = transfertest::Write(asset);
        auto* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
        // Listed before anything is read into it, so TearDown deletes the shader even if the read
        // fails.
        shaders.push_back(shader);
        EXPECT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, *shader));
        // The fields must have been read by now; the threaded step goes first, then the other one.
        shader->AwakeAfterLoadThreaded();
        shader->AwakeAfterLoad(0);
        return *shader;
    }

    /// A quad over the middle of the target drawn with the shader's first pass.
    void DrawQuadWith(Shader& shader)
    {
        Lumeric::Pass* pass = shader.GetActiveSubShaderPass(0);
        ASSERT_NE(pass, nullptr);
        device->SetViewport({0, 0, kSize, kSize});
        // The bindings tell ImmediateBegin which vertex channels the pass wants, so the pass has
        // to be applied before the quad is begun. A null result ends the helper without drawing.
        const ShaderChannelBindings* channels = pass->ApplyPass(0, nullptr, context, &shader, 0);
        ASSERT_NE(channels, nullptr);
        device->SetProjectionMatrix(Matrix4x4f());
        device->SetViewMatrix(Matrix4x4f());
        device->SetWorldMatrix(Matrix4x4f());
        device->ImmediateBegin(kPrimitiveQuads, channels);
        device->ImmediateVertex(-0.5f, -0.5f, 0.0f);
        device->ImmediateVertex(-0.5f, 0.5f, 0.0f);
        device->ImmediateVertex(0.5f, 0.5f, 0.0f);
        device->ImmediateVertex(0.5f, -0.5f, 0.0f);
        device->ImmediateEnd();
    }
    // Corners at plus and minus 0.5 span pixels 16 to 47 of a 64-pixel side, so (32, 32) lies
    // inside the quad and (2, 2) outside it.
    void ExpectMagentaQuad(const char* what)
    {
        const std::vector<uint8_t> pixels = ReadPixels();
        ExpectPixel(pixels, kSize / 2, kSize / 2, ColorRGBA32(255, 0, 255, 255), what);
        ExpectPixel(pixels, 2, 2, ColorRGBA32(0, 0, 0, 255), "outside the quad");
    }

    std::vector<Object*> shaders;
    ShaderPassContext context;
};

TEST_P(BuiltinShadersMesaTest, ClearWithQuadClearsTheLeftHalfThroughTheClearShadersPasses)
{
    Shader& clear = LoadAuthored("Internal-Clear.shader");
    ASSERT_EQ(clear.GetActiveSubShaderPassCount(), 8);
    // A plain glClear ignores the viewport, so a clear that stops at the middle shows that a quad
    // was drawn.
    device->SetViewport({0, 0, kSize / 2, kSize});
    GraphicsHelper::ClearWithQuad(&clear, kGfxClearColor | kGfxClearDepth, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f),
                                  context);
    const std::vector<uint8_t> pixels = ReadPixels();
    for (int y : {1, kSize / 2, kSize - 2})
    {
        // The green of 0.5 is stored as 128, since 0.5 * 255 = 127.5 rounds up. The samples next
        // to the edge at x = 32 are columns 30 and 33.
        ExpectPixel(pixels, 1, y, ColorRGBA32(255, 128, 0, 255), "left half");
        ExpectPixel(pixels, kSize / 2 - 2, y, ColorRGBA32(255, 128, 0, 255), "left half");
        ExpectPixel(pixels, kSize / 2 + 1, y, ColorRGBA32(0, 0, 0, 255), "right half");
        ExpectPixel(pixels, kSize - 2, y, ColorRGBA32(0, 0, 0, 255), "right half");
    }

    // Pass 2 (depth only) leaves the colour as it is.
    device->SetViewport({kSize / 2, 0, kSize / 2, kSize});
    // Blue is passed on purpose: if this pass wrote colour, the black pixel checked next would
    // turn blue.
    GraphicsHelper::ClearWithQuad(&clear, kGfxClearDepth, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), context);
    ExpectPixel(ReadPixels(), kSize - 2, kSize / 2, ColorRGBA32(0, 0, 0, 255), "depth-only clear");
}

TEST_P(BuiltinShadersMesaTest, TheErrorShaderDrawsMagenta)
{
    DrawQuadWith(LoadAuthored("Internal-ErrorShader.shader"));
    ExpectMagentaQuad("the quad");
}

// A bundle's broken shaders fall to the built-in error shader's form. The error shader is
// looked up once per process: one level only.
class BrokenShadersMesaTest : public BuiltinShadersMesaTest
{
protected:
    void SetUp() override
    {
        BuiltinShadersMesaTest::SetUp();
        // A writable array, because mkdtemp puts the final name in place of the X characters.
        char folder[] = "/tmp/orvex_broken_shaders_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_OwnsFileSystem = persisttest::StartPathNamePersistence(m_Manager);
    }
    void TearDown() override
    {
        // The broken shaders share the error shader's form: they go first, then the form.
        for (int id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DeleteObject(object);
        Shader::CleanupShaders();
        GetBuiltinResourceManager().DestroyAllResources();
        persisttest::StopPathNamePersistence({}, m_OwnsFileSystem);
        (void)std::system(("rm -rf " + m_Folder).c_str());
        // Comes last because it stops the device, which is still running while the shaders above
        // are deleted.
        BuiltinShadersMesaTest::TearDown();
    }
    // The path and local ID become an instance ID, and converting the reference to a pointer
    // fetches the object. IDs are remembered instead of pointers, so TearDown can skip an object
    // that no longer exists.
    Shader* Load(const std::string& path, int64_t localID)
    {
        PPtr<Shader> reference;
        reference.SetInstanceID(m_Manager->PathAndLocalIDToInstanceID(path, localID));
        Shader* shader = reference;
        if (shader)
            m_Loaded.push_back(shader->GetInstanceID());
        return shader;
    }

    std::string m_Folder;
    bool m_OwnsFileSystem = false;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<int> m_Loaded;
};

// Writes a resource file with the working error shader, then a bundle with two shaders that fail
// in different ways. Both must load as non-null objects, report their own message, share the
// default parsed form and draw magenta.
TEST_P(BrokenShadersMesaTest, ShadersWithoutSubShadersOrThatDoNotParseDrawWithTheErrorShader)
{
    const std::string resources = m_Folder + "/orvex default resources";
    {
        persisttest::KeepPersistentHooks keep;
        SerializedFileWriter writer;
        StoredShaderAsset error = BuildAuthored("Internal-ErrorShader.shader");
        writer.AddStruct(error, 17, ClassID(Shader), "Shader");
        ASSERT_TRUE(writer.WriteFile(resources.c_str()));
    }
    // Has to precede the first GetErrorShader call: the lookup happens once per process, so the
    // resource must be there to be found.
    GetBuiltinResourceManager().RegisterBuiltinResources(resources.c_str());
    ASSERT_NE(Shader::GetErrorShader(), nullptr);
    ASSERT_NE(Shader::GetDefaultParsedShader(), nullptr);

    // One whose only pass has no fragment program, one whose text does not parse.
    StoredShaderAsset noFragment = BuildAuthored("Internal-ErrorShader.shader");
    noFragment.name = "NoFragment";
    const size_t fp = noFragment.script.find("Program \"fp\"");
    ASSERT_NE(fp, std::string::npos);
    const size_t fpEnd = noFragment.script.find("}\n}\n", fp);
    ASSERT_NE(fpEnd, std::string::npos);
    // The first brace of the match closes the inner block; the added 4 takes in both braces with
    // their line ends.
    noFragment.script.erase(fp, fpEnd + 4 - fp); // through the program's own closing brace
    // 26 is the length of the replaced name; the script then carries the same name as the asset.
    noFragment.script.replace(noFragment.script.find("Hidden/InternalErrorShader"), 26, "NoFragment");
    StoredShaderAsset broken;
    broken.name = "Broken";
    // Sideways is not a cull mode, so the parser fails inside the pass.
    broken.script = "Shader \"Broken\" { SubShader { Pass { Cull Sideways } } }";
    const std::string bundle = m_Folder + "/level0";
    {
        persisttest::KeepPersistentHooks keep;
        SerializedFileWriter writer;
        writer.AddStruct(noFragment, 1, ClassID(Shader), "Shader");
        writer.AddStruct(broken, 2, ClassID(Shader), "Shader");
        ASSERT_TRUE(writer.WriteFile(bundle.c_str()));
    }

    // Started before the loads, since the messages checked below are issued while the shaders
    // load.
    ScriptingLogCapture log;
    Shader* withoutFragment = Load(bundle, 1);
    Shader* unparsable = Load(bundle, 2);
    ASSERT_NE(withoutFragment, nullptr);
    ASSERT_NE(unparsable, nullptr);
    const std::string console = log.ConsoleText();
    EXPECT_NE(console.find("ERROR: Shader NoFragment - Has No SubShaders - Setting to default shader.\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("WARNING: Shader Unsupported: 'Broken' - Setting to default shader.\n"), std::string::npos)
        << console;
    bool logged = false;
    for (const CapturedLogEntry& entry : log.Get())
        logged = logged || entry.message == "No valid subshaders in 'NoFragment'.shader";
    EXPECT_TRUE(logged);

    for (Shader* shader : {withoutFragment, unparsable})
    {
        SCOPED_TRACE(shader->GetShaderName().c_str());
        EXPECT_EQ(shader->GetParsedShader(), Shader::GetDefaultParsedShader());
        // Wipes the previous shader's quad, so its magenta cannot pass for that of the next one.
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        DrawQuadWith(*shader);
        ExpectMagentaQuad("the broken shader's quad");
    }
}

INSTANTIATE_TEST_SUITE_P(Level3, BrokenShadersMesaTest, ::testing::Values(int(kGfxLevelES3)));

INSTANTIATE_TEST_SUITE_P(Levels, BuiltinShadersMesaTest, ::testing::Values(int(kGfxLevelES2), int(kGfxLevelES3)));
} // namespace
