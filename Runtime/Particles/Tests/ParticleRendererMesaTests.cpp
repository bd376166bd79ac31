// Particles end to end on Mesa: a one-shot burst of 8 from the fixed seeds, drawn as
// billboards by the renderer for the render manager's current camera with the authored
// "Particles/Alpha Blended" shader, covers exactly the pixels its golden positions predict;
// the saved view comes back after the draw.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "Runtime/Particles/Tests/ParticleTestFixture.h"

#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/Particles/Tests/ParticleCameraSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

namespace particletest
{
namespace
{
// The surface, the device and the pixel maths share this edge, so a change moves the prediction
// and the picture together.
constexpr int kSize = 64;
// In bytes this is 0.1 x 255 = 25.5, 0.2 x 255 = 51 and 0.4 x 255 = 102, which the test's
// clear-pixel check looks for.
const ColorRGBAf kClear(0.1f, 0.2f, 0.4f, 1.0f);

// The callback given to the render manager captures nothing and forwards here, so a test can
// install a drawing that captures its own locals. It must be set before cameras render: calling an
// empty std::function throws.
std::function<void(Camera&)> s_Draw;

class ParticleRendererMesaTest : public ParticleTest, protected MesaGLESDevice
{
protected:
    static void SetUpTestSuite()
    {
        ParticleTest::SetUpTestSuite();
        RegisterTestCameraClass();
    }
    void SetUp() override
    {
        ParticleTest::SetUp();
        // The base fixture works with a recording device; the current device is cleared so that
        // the Mesa one starts with none in place.
        SetGfxDevice(nullptr);
        // A failed start returns from SetUp here, before the render manager is started.
        ASSERT_NO_FATAL_FAILURE(StartDevice(kGfxLevelES3, kSize, kSize));
        StartTestRenderManager([](Camera& camera) { s_Draw(camera); });
    }
    void TearDown() override
    {
        // The stored lambda refers to locals of the test body, which are gone by now.
        s_Draw = nullptr;
        // Objects are torn down first, while the render manager and the device are still running.
        ParticleTest::TearDown();
        StopTestRenderManager();
        StopDevice();
    }

    // Builds the sample shader from source, writes the asset to bytes and reads those into a fresh
    // Shader, so the draw uses a shader that has been through its stored form. The checks are
    // EXPECT because gtest's ASSERT needs a function returning void.
    Shader& BuildParticleShader()
    {
        std::ifstream in(std::string(ORVEX_SOURCE_ROOT) + "/samples/Shaders/Particles-AlphaBlended.shader");
        std::stringstream text;
        text << in.rdbuf();
        BuiltShader built;
        std::string error;
        EXPECT_TRUE(BuildShaderFromSource(text.str(), "Particles-AlphaBlended.shader", built, error)) << error;
        const transfertest::Bytes bytes = transfertest::Write(built.asset);
        Shader& shader =
            Track(*static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault)));
        EXPECT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, shader));
        // No loader runs here, so both awake steps are called by hand, the threaded one first.
        shader.AwakeAfterLoadThreaded();
        shader.AwakeAfterLoad(kDidLoadFromDisk);
        return shader;
    }

    /// An enabled camera at the origin looking along +z onto the 64 x 64 target.
    Camera& MakeCamera()
    {
        m_Surface.width = kSize;
        m_Surface.height = kSize;
        return AddTestCamera(MakeGameObject("Camera", false), m_Surface);
    }

    // A member rather than a local, so it is still there after MakeCamera returns.
    RenderSurfaceBase m_Surface{};
};

// Where the burst of 8 from the fixed seeds puts its particles (emitter at (0, 0, 6),
// ellipsoid (1.5, 1.5, 0.5), sizes 0.3 to 0.6).
const Vector3f kGolden[8] = {
    {-0.788198f, 0.490401f, 5.991999f}, {-0.293234f, -0.848495f, 6.027443f}, {0.402783f, 0.452803f, 5.886764f},
    {-0.044393f, 0.776654f, 6.207942f}, {0.524672f, -0.473282f, 6.008113f},  {-0.687082f, 0.576671f, 5.718617f},
    {-1.141206f, -0.277736f, 6.218229f}, {-0.765993f, 0.632212f, 5.732107f},
};

// Checks the emitted positions first, then draws, then works out each particle's square on the CPU
// and compares it with the read-back image. A wrong position therefore fails before any pixel is
// judged.
TEST_F(ParticleRendererMesaTest, ABurstOfEightCoversThePixelsItsGoldenPositionsPredict)
{
    Shader& shader = BuildParticleShader();
    ASSERT_EQ(shader.GetShaderName(), "Particles/Alpha Blended");
    Material& material = Track(*Material::CreateMaterial(&shader, 0));

    // Without an animator nothing else acts on the particles between the step and the draw. The
    // position is 6 units in front of the camera at the origin.
    Effect effect = MakeEffect(false, true, Vector3f(0, 0, 6));
    EllipsoidParticleEmitter& emitter = *effect.emitter;
    emitter.m_OneShot = true;
    // Equal bounds leave no choice in the count, so one step emits exactly 8.
    emitter.minEmission = emitter.maxEmission = 8;
    emitter.m_Ellipsoid = Vector3f(1.5f, 1.5f, 0.5f);
    emitter.minSize = 0.3f;
    emitter.maxSize = 0.6f;
    effect.renderer->SetMaterialCount(1);
    effect.renderer->SetMaterial(0, &material);
    emitter.Step(0.02f);
    ASSERT_EQ(emitter.GetParticles().size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        const Vector3f& p = emitter.GetParticles()[i].position;
        EXPECT_NEAR(p.x, kGolden[i].x, 1e-5f) << i;
        EXPECT_NEAR(p.y, kGolden[i].y, 1e-5f) << i;
        EXPECT_NEAR(p.z, kGolden[i].z, 1e-5f) << i;
    }

    Camera& camera = MakeCamera();
    // Stays empty unless the draw callback runs to its read-back, which the size check after
    // rendering detects.
    std::vector<uint8_t> pixels;
    Matrix4x4f viewAfter;
    s_Draw = [&](Camera& current) {
        const CameraView seen = ViewOf(current);
        BeginFrameOnTarget(TextureID(4601));
        device->Clear(kGfxClearAll, kClear, 1.0f, 0);
        device->SetProjectionMatrix(seen.projection);
        device->SetViewMatrix(seen.worldToCamera);
        const ShaderChannelBindings* bindings = material.SetPass(0, GetSharedPassContext());
        // This returns from the lambda alone; pixels then stays empty and the size check ends the
        // test.
        ASSERT_NE(bindings, nullptr);
        effect.renderer->Render(0, *bindings);
        // Read after Render and before the frame ends, to see the view matrix the renderer leaves
        // behind.
        device->GetViewMatrix(viewAfter);
        pixels = ReadPixels();
        device->EndFrame();
    };
    RenderTestCameras();
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize * 4)) << "the camera rendered";
    const CameraView cameraView = ViewOf(camera);
    EXPECT_TRUE(CompareApproximately(viewAfter, cameraView.worldToCamera)) << "the saved view is back";

    // Each particle's square in pixels, from its camera-space centre and the size limit.
    const Matrix4x4f& view = cameraView.worldToCamera;
    const Matrix4x4f& projection = cameraView.projection;
    // The longest edge a particle may have at the far plane; nearer particles get a share in
    // proportion to their depth.
    const float limit = cameraView.farPlaneWorldWidth * effect.renderer->m_MaxParticleSize;
    struct Square
    {
        float x0, y0, x1, y1;
    };
    std::vector<Square> squares;
    for (const Particle& p : emitter.GetParticles())
    {
        const Vector3f c = view.MultiplyPoint3(p.position);
        // Camera space looks down -z, so -c.z is the depth. The edge is the smaller of the scaled
        // limit and the particle's size, and h is half of it: size 0.6 within the limit gives 0.3.
        const float h = std::fmin(-c.z * limit / cameraView.farPlane, p.size) * 0.5f;
        // Applies the x and y rows of the column-major projection, divides by the depth, and maps
        // -1..1 to 0..64, so 0 lands on 32.
        auto pixel = [&](float x, float y) {
            const float w = -c.z;
            const float px = (projection[0] * x + projection[8] * c.z + projection[12]) / w;
            const float py = (projection[5] * y + projection[9] * c.z + projection[13]) / w;
            return Vector2f((px * 0.5f + 0.5f) * kSize, (py * 0.5f + 0.5f) * kSize);
        };
        const Vector2f a = pixel(c.x - h, c.y - h), b = pixel(c.x + h, c.y + h);
        // Ordering the corners keeps x0 <= x1 and y0 <= y1 even if the projection flips an axis.
        squares.push_back({std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)});
    }
    int covered = 0, clear = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // Coverage is decided at pixel centres, hence the half.
            const float cx = x + 0.5f, cy = y + 0.5f;
            bool inside = false, near = false;
            for (const Square& s : squares)
            {
                // Pixels within one pixel of an edge are left unjudged, as rasterising may round
                // either way. For a square from 10 to 14, centres 11.5 and 12.5 are inside, 9.5 to
                // 14.5 are near, and the rest must be clear.
                inside = inside || (cx > s.x0 + 1 && cx < s.x1 - 1 && cy > s.y0 + 1 && cy < s.y1 - 1);
                near = near || (cx > s.x0 - 1 && cx < s.x1 + 1 && cy > s.y0 - 1 && cy < s.y1 + 1);
            }
            // Four bytes a pixel, row by row: x 3, y 2 starts at (2 x 64 + 3) x 4 = 524.
            const uint8_t* p = &pixels[(size_t(y) * kSize + x) * 4];
            const bool isClear = std::abs(p[0] - 26) <= 1 && std::abs(p[1] - 51) <= 1 && std::abs(p[2] - 102) <= 1;
            if (inside)
            {
                ++covered;
                EXPECT_FALSE(isClear) << "a particle covers " << x << "," << y;
            }
            else if (!near)
            {
                ++clear;
                EXPECT_TRUE(isClear) << "nothing covers " << x << "," << y;
            }
        }
    // Guards against a loop that judged nothing: with no inside pixels the checks above would pass
    // unseen.
    EXPECT_GT(covered, 8) << "the squares are larger than a pixel";
    EXPECT_GT(clear, kSize * kSize / 2);
}
} // namespace
} // namespace particletest
