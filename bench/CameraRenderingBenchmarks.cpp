// A camera frame on Mesa. BM_RenderStaticMeshes renders 10,000 MeshRenderers of one
// 12-triangle cube sharing an Unlit/Color material, all in view of one camera, through
// RenderManager::RenderCameras into a 64 x 64 screen: the cull on the job queue, the render
// loop's lists, the forward loop's draws. The reference issues the same draws raw through
// the GL entry points: one program, per mesh its MVP uniform, the cube's vertex array bound
// and glDrawElements, after the same clear. Both read back, every frame, the centre pixel
// (the orange grid) and a corner (the black background), and fail on a frame that differs.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "bench/BenchDeviceGLES.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

namespace
{
// Draws one grid of cubes in two ways, by the engine's whole camera path and by a plain loop of GL
// calls, to show what the engine costs over the bare draws. Bench starts the device, then the
// engine's parts, then the scene, and each step needs the ones before it. One static Bench serves
// both benchmarks, so they share the cube's buffers, the camera's matrix and the renderers'
// positions. When the set-up fails, Valid turns false and both benchmarks skip. FrameDrawn judges
// each frame, and Report turns wrong frames into an error.
constexpr int kSide = 100;
constexpr int kRenderers = kSide * kSide;
// Serves as the device's surface, the screen manager's size and the raw loop's viewport, which
// must agree for FrameDrawn's two pixels to fall where expected.
constexpr int kTargetSize = 64;

// The GLES text of Unlit/Color, for the raw loop's program.
const char kUnlitColor[] = "uniform highp mat4 glstate_matrix_mvp;\n"
                           "uniform lowp vec4 _Color;\n"
                           "#ifdef VERTEX\n"
                           "attribute highp vec4 _glesVertex;\n"
                           "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                           "#endif\n"
                           "#ifdef FRAGMENT\n"
                           "precision mediump float;\n"
                           "void main() { gl_FragData[0] = _Color; }\n"
                           "#endif\n";

struct Bench
{
    GfxDeviceGLES* device = nullptr;
    Mesh* cube = nullptr;
    Material* material = nullptr;
    Camera* camera = nullptr;
    std::vector<MeshRenderer*> renderers;

    Bench()
    {
        if (!(device = StartBenchDeviceGLES(kTargetSize, kTargetSize)))
            return;
        StartEngineParts();
        MakeScene();
    }

    static void StartEngineParts()
    {
        // The engine API assembly, as the player loads it: the camera's script messages and
        // the other common scripting methods resolve against it.
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        SetScriptingAssemblyImages({GetOrvexEngineImage()});
        InitializeObjectStatics();
        // The registrations come before the derivation table is built, so a new class for the
        // scene needs its line in this group.
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_Camera();
        RegisterClass_Mesh();
        RegisterClass_Shader();
        RegisterClass_Material();
        RegisterClass_MeshFilter();
        RegisterClass_MeshRenderer();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_Camera();
        InitializeClass_Renderer();
        InitializeClass_MeshFilter();
        InitializeClass_MeshRenderer();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        CreateRendererScene();
        CreateRenderManager();
        CreateLightManager();
        if (!GetJobQueue())
            CreateJobSystem(2);
        InstallIPhoneScreenManager();
        CreateScreenManager();
        SetIPhoneRenderingSize(kTargetSize, kTargetSize);
    }

    // Makes an object by its class id and returns it as produced: callers follow with Reset or the
    // awake calls the type needs. The cast is unchecked and relies on the id coming from T itself.
    template <class T> static T* Make()
    {
        return static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // The Transform goes on before the object awakes, and the position is set after. Activation is
    // left to the caller.
    static GameObject& MakeGameObject(const Vector3f& position)
    {
        auto* gameObject = Make<GameObject>();
        auto* transform = Make<Transform>();
        gameObject->AddComponentInternal(transform);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        transform->SetPosition(position);
        return *gameObject;
    }

    void MakeScene()
    {
        std::ifstream in(std::string(ORVEX_SOURCE_ROOT) + "/samples/Shaders/Unlit-Color.shader");
        std::stringstream text;
        text << in.rdbuf();
        BuiltShader built;
        std::string error;
        // A return here or at the failed write below leaves material and camera null, which Valid
        // reports.
        if (!BuildShaderFromSource(text.str(), "Unlit-Color.shader", built, error))
            return;
        auto* shader = Make<Shader>();
        // Stored and read back as a level's shader is.
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        StreamedBinaryWriter writer;
        writer.GetCachedWriter().Attach(&sink);
        built.asset.Transfer(writer);
        if (!writer.GetCachedWriter().Finish())
            return;
        MemoryCacheReader source(bytes.data(), bytes.size());
        StreamedBinaryReader reader;
        reader.GetCachedReader().Attach(&source, 0, bytes.size());
        shader->SerializeWith(reader);
        // Detached while source and bytes, both locals of this method, still exist.
        reader.GetCachedReader().Detach();
        shader->AwakeAfterLoadThreaded();
        shader->AwakeAfterLoad(kDidLoadFromDisk);
        material = Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 0.5f, 0, 1));

        cube = Make<Mesh>();
        // Half the side: cubes 0.4 wide at a spacing of 0.5 leave gaps of 0.1.
        const float s = 0.2f;
        const Vector3f corners[8] = {{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s},
                                     {-s, -s, s},  {s, -s, s},  {s, s, s},  {-s, s, s}};
        const uint32_t faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                    3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
        cube->SetVertices(corners, 8);
        cube->SetTriangles(faces, 36, 0);
        cube->RecalculateBounds();
        cube->AwakeAfterLoad(kDidLoadFromDisk);

        // A 100 x 100 grid 50 units ahead, inside the 60-degree view.
        for (int i = 0; i < kRenderers; ++i)
        {
            // The column is the remainder and the row the integer quotient, divided before the
            // cast: i = 101 gives column 1, row 1, at (-24.5, -24.5, 50). Positions run from -25
            // to 24.5.
            GameObject& gameObject =
                MakeGameObject(Vector3f(float(i % kSide) * 0.5f - 25.0f, float(i / kSide) * 0.5f - 25.0f, 50.0f));
            gameObject.Activate();
            auto* renderer = Make<MeshRenderer>();
            renderer->Reset();
            gameObject.AddComponentInternal(renderer);
            renderer->SetMeshReference(cube);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(0, material);
            renderers.push_back(renderer);
        }
        // Carries out the updates pending from the 10,000 new renderers here, in the set-up,
        // rather than leaving them to a timed frame.
        ProcessPendingRendererUpdates(true);

        GameObject& eye = MakeGameObject(Vector3f(0, 0, 0));
        camera = Make<Camera>();
        camera->Reset();
        eye.AddComponentInternal(camera);
        camera->SetClearFlags(Camera::kSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetFar(100);
        eye.Activate();
    }

    bool Valid() const { return device && material && camera && renderers.size() == size_t(kRenderers); }

    /// Waits for the frame: true when the centre is the grid's orange and the corner black.
    bool FrameDrawn()
    {
        // Zeroed so that a capture that wrote nothing fails the test for red 255.
        uint8_t centre[4] = {}, corner[4] = {};
        // Pixel 32 has its centre at 0.0156 of the half-width. At the cubes' front faces, 49.8
        // away, the half-width of a 60-degree view is about 28.75, so the pixel looks at x and y
        // of 0.45, inside the cube at 0.5 that spans 0.3 to 0.7. Another target size or spacing
        // could put this pixel in a gap.
        device->CaptureScreenshot(kTargetSize / 2, kTargetSize / 2, 1, 1, centre);
        // The grid's edge at -25.2 falls about four pixels in from the screen's edge, so the
        // corner sees only background.
        device->CaptureScreenshot(0, 0, 1, 1, corner);
        // Green 0.5 is 127.5 of 255, so either rounding passes.
        return centre[0] == 255 && centre[1] >= 127 && centre[1] <= 128 && centre[2] == 0 && corner[0] == 0 &&
               corner[1] == 0 && corner[2] == 0;
    }
    // A single wrong frame fails the run. Items are cubes, not frames, so the rate is that of
    // meshes drawn.
    static void Report(benchmark::State& state, int64_t wrongFrames)
    {
        if (wrongFrames > 0)
            state.SkipWithError("a frame did not show the grid over the background");
        state.SetItemsProcessed(state.iterations() * kRenderers);
    }
    static Bench& Get()
    {
        static Bench bench;
        return bench;
    }
};

void BM_RenderStaticMeshes(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    if (!bench.Valid())
    {
        state.SkipWithError("no GL or no scene");
        return;
    }
    bench.device->BeginFrame();
    int64_t wrongFrames = 0;
    for (auto _ : state)
    {
        GetRenderManager().RenderCameras(0);
        wrongFrames += !bench.FrameDrawn();
        // As the player loop ends a frame: the dynamic geometry's space is handed out anew.
        AdvanceDynamicVBOFrame();
        bench.device->ResetDynamicVBOFrame(uint16_t(GetDynamicVBOFrameStamp()));
    }
    Bench::Report(state, wrongFrames);
    bench.device->EndFrame();
}
BENCHMARK(BM_RenderStaticMeshes)->Unit(benchmark::kMillisecond);

void BM_RenderStaticMeshes_Reference(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    if (!bench.Valid())
    {
        state.SkipWithError("no GL or no scene");
        return;
    }
    GfxDeviceGLES& device = *bench.device;
    GpuProgramCreationHolder holder;
    // kUnlitColor holds both stages, parted by the VERTEX and FRAGMENT defines. The holder
    // receives the program's parameters, from which the matrix location is read below.
    auto* program = static_cast<GlslGpuProgramGLES*>(device.CreateGpuProgram(5, kUnlitColor, &holder));
    if (!program || !program->IsSupported())
    {
        state.SkipWithError("no program");
        return;
    }
    GLESEntryPoints& gl = device.Api().gl;
    const GLuint name = program->GetGLName();
    const GLint mvp = holder.GetParams().GetPerDrawMatrixSlot(kShaderMatMVP).location;
    const GLint colorLocation = gl.glGetUniformLocation(name, "_Color");
    // Uploaded first, so that the rendering data has the vertex and index buffers whose GL names
    // are taken below.
    bench.cube->UploadMeshData();
    const SharedMeshRenderingData& record = bench.cube->GetRenderingData();
    if (!record.GetStream(0).buffer || !record.GetIndexBuffer())
    {
        state.SkipWithError("the cube has no buffers");
        return;
    }
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, GetDrawBufferNameGLES(record.GetStream(0).buffer));
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(record.GetStream(0).stride), nullptr);
    // The vertex array keeps this element buffer binding, and its attribute keeps the buffer that
    // was bound when the pointer was set, so binding the array alone restores both. It is unbound
    // next so that later element buffer bindings do not alter it.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GetDrawBufferNameGLES(record.GetIndexBuffer()));
    gl.glBindVertexArray(0);

    const Matrix4x4f viewProjection = bench.camera->GetWorldToClipMatrix();
    // World matrices are gathered once, so that for each mesh the timed loop pays only for the
    // multiplication and the GL calls.
    std::vector<Matrix4x4f> worlds;
    for (MeshRenderer* renderer : bench.renderers)
        worlds.push_back(renderer->GetGameObject().GetTransform().GetLocalToWorldMatrix());

    const GLfloat kOrange[4] = {1, 0.5f, 0, 1};
    device.BeginFrame();
    // The screen's surfaces bound as the camera binds them; the device binds them for real only
    // when it first draws or clears into them.
    RenderTexture::SetActive(nullptr);
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // State is set straight through GL, behind the device, and stays for the whole loop. The
    // scissor test and the masks matter to glClear as well as to the draws: a mask left off would
    // keep old colour or depth.
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_BLEND);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    int64_t wrongFrames = 0;
    for (auto _ : state)
    {
        gl.glViewport(0, 0, kTargetSize, kTargetSize);
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glUseProgram(name);
        gl.glUniform4fv(colorLocation, 1, kOrange);
        for (const Matrix4x4f& world : worlds)
        {
            // View-projection times world: a vertex is taken to the world first, then to clip
            // space.
            Matrix4x4f matrix = viewProjection;
            matrix *= world;
            gl.glUniformMatrix4fv(mvp, 1, GL_FALSE, matrix.GetPtr());
            gl.glBindVertexArray(vertexArray);
            // The faces were given as 32-bit values, but the draw reads 16-bit ones from the
            // mesh's buffer; count and type must match what it holds.
            gl.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        wrongFrames += !bench.FrameDrawn();
    }
    gl.glBindVertexArray(0);
    Bench::Report(state, wrongFrames);
    device.EndFrame();
    gl.glDeleteVertexArrays(1, &vertexArray);
    // The raw calls have changed GL state without the device's knowledge, so what it remembers is
    // dropped before it works again, here to destroy the program.
    device.InvalidateState();
    device.DestroyGpuProgram(program);
}
// reference: the same draws made raw through the GL entry points
BENCHMARK(BM_RenderStaticMeshes_Reference)->Unit(benchmark::kMillisecond);
} // namespace
