// The sample scene's camera with image effects, on Mesa through the real player: its depth
// texture copied into the frame by a test shader, a C++ filter that inverts the picture, and
// a command buffer after everything that turns the frame green. At the memory warning before
// frame 2 the test fits the camera out; the third dumped frame is decoded and checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/Tests/CommandStreamWriter.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

namespace
{

/// A full-screen pass over "_MainTex" whose fragment colour is `colour` (of the sample `c`).
std::string BlitShaderSource(const char* name, const char* colour)
{
    // The fragment body is written once with placeholders, because the two GLSL dialects name the
    // sampling function and the colour output differently. `colour` is pasted in after `c` is
    // declared, so it may use `c` but must be a single vec4 expression.
    const std::string body = std::string("vec4 c = @TEX@(_MainTex, xlv_TEXCOORD0); @FRAG@ = ") + colour + ";";
    const auto program = [&](bool es3) {
        // GLSL ES 3 declares the texture coordinate as `out` in the vertex stage and `in` in the
        // fragment stage. The older dialect uses one `varying` line for both, so that line sits in
        // the common part below and is left out here.
        std::string vertex = es3 ? "in highp vec4 _glesVertex;\nin mediump vec4 _glesMultiTexCoord0;\nout highp vec2 "
                                   "xlv_TEXCOORD0;\n"
                                 : "attribute highp vec4 _glesVertex;\nattribute mediump vec4 "
                                   "_glesMultiTexCoord0;\n";
        std::string fragment = body;
        const auto replace = [&](const std::string& from, const std::string& to) {
            // The search resumes behind the inserted text, so a replacement is not scanned again.
            for (size_t at = fragment.find(from); at != std::string::npos; at = fragment.find(from, at + to.size()))
                fragment.replace(at, from.size(), to);
        };
        replace("@TEX@", es3 ? "texture" : "texture2D");
        replace("@FRAG@", es3 ? "_glesFragData0" : "gl_FragData[0]");
        // The #version line has to come first in GLSL. Both stages share one text, and the VERTEX
        // and FRAGMENT defines select which main() is compiled.
        return std::string(es3 ? "#version 300 es\n" : "#version 100\n") + "uniform highp mat4 glstate_matrix_mvp;\n" +
               "uniform highp sampler2D _MainTex;\n" + (es3 ? "" : "varying highp vec2 xlv_TEXCOORD0;\n") +
               "#ifdef VERTEX\n" + vertex +
               "void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * "
               "_glesVertex; }\n#endif\n#ifdef FRAGMENT\nprecision highp float;\n" +
               (es3 ? "layout(location = 0) out highp vec4 _glesFragData0;\nin highp vec2 xlv_TEXCOORD0;\n" : "") +
               "void main() { " + fragment + " }\n#endif\n";
    };
    // The "vp" programs carry the text of both stages, which is why the "fp" ones are empty. Depth
    // test, culling and depth writes are off so that neither earlier depth nor the winding of the
    // quad can hide the blit. With Fallback Off, an unusable shader is not quietly replaced by
    // another.
    return std::string("Shader \"") + name + "\" {\nProperties {\n_MainTex (\"Texture\", 2D) = \"white\" {}\n}\n" +
           "SubShader {\nPass {\nZTest Always Cull Off ZWrite Off\nProgram \"vp\" {\nSubProgram \"gles \" { \"" +
           program(false) + "\" }\nSubProgram \"gles3 \" { \"" + program(true) +
           "\" }\n}\nProgram \"fp\" {\nSubProgram \"gles \" { }\nSubProgram \"gles3 \" { }\n}\n}\n}\nFallback Off\n}\n";
}

// Builds the shader from source, serialises the asset and reads it back into a fresh Shader, so it
// takes the same reader and awake steps as a loaded one. The awake calls must follow the read,
// since they work on what it filled in. It is called from inside the run, when the player is up.
// The checks are EXPECTs because gtest's ASSERT macros need a function returning void.
Material* MakeBlitMaterial(const char* name, const char* colour)
{
    BuiltShader built;
    std::string error;
    EXPECT_TRUE(BuildShaderFromSource(BlitShaderSource(name, colour), std::string(name) + ".shader", built, error))
        << error;
    const transfertest::Bytes bytes = transfertest::Write(built.asset);
    auto* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, *shader));
    shader->AwakeAfterLoadThreaded();
    shader->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(shader->IsSupported()) << name;
    return Material::CreateMaterial(shader, 0);
}

// Image filter callbacks are plain functions and cannot capture, so they find their material here.
// A test sets it before it adds its filter.
Material* s_FilterMaterial = nullptr;
// Set by the depth test alone, for its own callback. It points at the running player's camera and
// must not be used after that run.
Camera* s_Camera = nullptr;

/// Runs the player for three frames with each dumped; `fitOut` gets the main camera at the
/// memory warning before frame 2. The third frame.
DumpedFrame RunWithCamera(const std::string& folder, const std::function<void(Camera&)>& fitOut)
{
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) {
            // If no camera has the name, `fitOut` is not called and the frame comes back
            // unaltered, so the tests' own checks have to notice it.
            dynamic_array<Object*> cameras;
            Object::FindObjectsOfType(ClassID(Camera), cameras, true);
            for (Object* object : cameras)
                if (std::string(static_cast<Camera*>(object)->GetGameObject().GetName()) == "Main Camera")
                    fitOut(*static_cast<Camera*>(object));
        });
    std::string error;
    // Set before the player starts, so the dumps cover the run from its first frame.
    EXPECT_TRUE(SetPresentedFrameDumpFolder(folder + "/frames", error)) << error;
    OrvexAppController controller;
    // Frames count from 0, so a run of three ends with frame 2, the only one drawn after the
    // warning. That is the frame decoded below.
    const int exitCode = RunSamplePlayer(controller, folder, "2 memory\n", 3);
    GetHostNotificationCenter().RemoveObserver(probe);
    SetPresentedFrameDumpFolder("", error);
    EXPECT_EQ(exitCode, 0);
    DumpedFrame frame;
    // A failed decode is recorded but does not stop the caller, so the tests assert the width
    // before they read pixels.
    EXPECT_TRUE(DecodeDumpedFrame(folder + "/frames/frame-00002.png", frame));
    return frame;
}

void ExpectCorners(const DumpedFrame& frame, const float expected[3], float tolerance, const char* what)
{
    // The last column and row are width - 1 and height - 1, so 640 x 480 gives (639, 479). The
    // scene leaves the background visible in the corners, which makes their colour predictable.
    const int corners[4][2] = {{0, 0}, {frame.width - 1, 0}, {0, frame.height - 1}, {frame.width - 1, frame.height - 1}};
    for (const auto& c : corners)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(frame.At(c[0], c[1])[channel] / 255.0f, expected[channel], tolerance)
                << what << " corner " << c[0] << "," << c[1] << " channel " << channel;
}

/// Window depth (0 near, 1 far) of the first point of the unit cube on the ray from the camera
/// along its view axis, which passes through the image centre.
float CubeDepthAtCentre(const Camera& camera, const Matrix4x4f& cubeToWorld)
{
    // Carries the view ray into the cube's own space, where the cube is the box from -0.5 to 0.5
    // on each axis however it is turned or scaled in the world. The hit point is then taken back
    // through world and camera space to the projection.
    Matrix4x4f worldToCube;
    InvertGeneralMatrix4x4(cubeToWorld, worldToCube);
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    Matrix4x4f cameraToWorld;
    InvertGeneralMatrix4x4(worldToCamera, cameraToWorld);
    const Vector3f origin = worldToCube.MultiplyPoint3(cameraToWorld.MultiplyPoint3(Vector3f(0, 0, 0)));
    // Camera space looks down -z, so (0, 0, -1) is one unit ahead of the camera.
    const Vector3f through = worldToCube.MultiplyPoint3(cameraToWorld.MultiplyPoint3(Vector3f(0, 0, -1)));
    // Left unnormalised on purpose: the distances below are multiples of this vector and are only
    // used with it.
    const Vector3f direction = through - origin;
    float enter = -1e9f, leave = 1e9f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Distances to the two faces of one axis; the ray is inside the cube between the latest
        // entry and the earliest exit. From (0, 0, -5) along (0, 0, 1), z gives 4.5 and 5.5. On x
        // and y the division by zero gives minus and plus infinity, which leave both bounds alone,
        // so the entry is 4.5.
        const float a = (-0.5f - origin[axis]) / direction[axis];
        const float b = (0.5f - origin[axis]) / direction[axis];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    EXPECT_LT(enter, leave) << "the view axis meets the cube";
    const Vector3f hitInCamera = worldToCamera.MultiplyPoint3(cubeToWorld.MultiplyPoint3(origin + direction * enter));
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    Vector4f clip;
    // Multiplies by the projection with w taken as 1, so the last column is simply added. Clip w
    // is kept because the depth needs the perspective divide.
    for (int row = 0; row < 4; ++row)
        clip[row] = projection.Get(row, 0) * hitInCamera.x + projection.Get(row, 1) * hitInCamera.y +
                    projection.Get(row, 2) * hitInCamera.z + projection.Get(row, 3);
    // OpenGL's normalised depth runs from -1 to 1 and is moved to 0 to 1. With planes at 0.3 and
    // 100, a point 4.5 ahead has about 0.872 before the move and 0.936 after it.
    return 0.5f * clip.z / clip.w + 0.5f;
}

// Ignores the source picture, so the frame shows nothing but depth. The texture is fetched at call
// time because it belongs to the frame being drawn.
void CopyDepthIntoDestination(MonoBehaviour*, Object*, Object* destination)
{
    ImageFilters::Blit(s_Camera->GetDepthTextureThisFrame(), static_cast<RenderTexture*>(destination),
                       s_FilterMaterial, -1, true, -1, Vector2f(1, 1), Vector2f(0, 0));
}

void InvertIntoDestination(MonoBehaviour*, Object* source, Object* destination)
{
    ImageFilters::Blit(static_cast<Texture*>(source), static_cast<RenderTexture*>(destination), s_FilterMaterial, -1,
                       true, -1, Vector2f(1, 1), Vector2f(0, 0));
}
} // namespace

// The expected depth is worked out on the CPU from the camera's and the cube's matrices, then
// compared with the grey value the depth texture leaves in the frame.
TEST(SampleImageEffects, TheDepthTextureHoldsTheCubesDepthAndOneAroundIt)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    // A value no depth can have, so the check after the run can tell that "Orange Cube" was never
    // found.
    float expected = -1;
    const DumpedFrame frame = RunWithCamera(folder.Path(), [&](Camera& camera) {
        // The camera and material must be in place before frame 2 is drawn, when the filter
        // callback reads them.
        s_Camera = &camera;
        s_FilterMaterial = MakeBlitMaterial("Test/DepthToColor", "vec4(c.r, c.r, c.r, 1.0)");
        // The depth texture has to be requested before the frame is drawn, because the filter
        // reads the one made in that same frame.
        camera.SetDepthTextureMode(1);
        camera.AddImageFilter(ImageFilter{nullptr, &CopyDepthIntoDestination, false, false});
        dynamic_array<Object*> gameObjects;
        Object::FindObjectsOfType(ClassID(GameObject), gameObjects, true);
        for (Object* object : gameObjects)
            if (std::string(object->GetName()) == "Orange Cube")
                expected = CubeDepthAtCentre(camera,
                                             static_cast<GameObject*>(object)->GetTransformPtr()->GetLocalToWorldMatrix());
    });
    ASSERT_EQ(frame.width, 640);
    ASSERT_GT(expected, 0.0f) << "the cube was found";
    const float one[3] = {1, 1, 1};
    ExpectCorners(frame, one, 2.0f / 255.0f, "nothing drawn: the far plane");
    // The depth passes through an 8-bit channel, so two steps, about 0.008, are allowed.
    EXPECT_NEAR(frame.At(frame.width / 2, frame.height / 2)[0] / 255.0f, expected, 2.0f / 255.0f)
        << "the cube's front face at the centre";
}

TEST(SampleImageEffects, AnInvertingFilterShowsTheInverseBackground)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    ColorRGBAf background;
    const DumpedFrame frame = RunWithCamera(folder.Path(), [&](Camera& camera) {
        s_FilterMaterial = MakeBlitMaterial("Test/Invert", "vec4(1.0 - c.rgb, 1.0)");
        // Copied during the run, because the camera belongs to the player and is not available
        // once it has returned.
        background = camera.GetBackgroundColor();
        camera.AddImageFilter(ImageFilter{nullptr, &InvertIntoDestination, false, false});
    });
    ASSERT_EQ(frame.width, 640);
    const float inverse[3] = {1 - background.r, 1 - background.g, 1 - background.b};
    // One 8-bit step, plus a little for float rounding. A red of 0.19 inverts to 0.81, which is
    // stored as 207 and reads back as about 0.812.
    ExpectCorners(frame, inverse, 1.0f / 255.0f + 1e-4f, "inverted background");
    // The orange cube (1, 0.5, 0) at the centre, inverted.
    EXPECT_NEAR(frame.At(frame.width / 2, frame.height / 2)[2] / 255.0f, 1.0f, 1.0f / 255.0f);
}

TEST(SampleImageEffects, ACommandBufferAfterEverythingTurnsTheFrameGreen)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    const DumpedFrame frame = RunWithCamera(folder.Path(), [&](Camera& camera) {
        // The command stream refers to the temporary target by the index of its property name, so
        // the same number must be used in the commands below.
        const int temp = FastPropertyName("_GreenTemp").index;
        const float green[4] = {0, 1, 0, 1};
        renderlooptest::CommandStreamWriter writer;
        writer.GetTemporaryRT(temp, 64, 64);
        // The order matters: the target must exist before it is bound, and be bound before the
        // clear, or the clear would not fill it. Its 64 x 64 size does no harm, since one flat
        // colour stretches over the frame unchanged.
        writer.SetRenderTarget(0, 0, temp);
        writer.ClearRenderTarget(green, 1, 1, 0);
        writer.Blit(0, 0, temp, 0, 2, -1);
        // Allocated on the heap because the camera runs it when the frame is drawn, after this
        // callback has returned.
        auto* buffer = new RenderingCommandBuffer("Green");
        writer.WriteTo(*buffer);
        camera.GetEventCommandBuffers().GetBuffers(20).push_back(buffer);
    });
    ASSERT_EQ(frame.width, 640);
    const float green[3] = {0, 1, 0};
    ExpectCorners(frame, green, 1.0f / 255.0f, "green");
    EXPECT_EQ(frame.At(frame.width / 2, frame.height / 2)[1], 255);
    // The cube is orange, with full red, so a red of exactly 0 shows that the green went over it.
    EXPECT_EQ(frame.At(frame.width / 2, frame.height / 2)[0], 0) << "the cube is covered too";
}
