// Mesh renderers drawn on Mesa. BM_MeshRendererDraw draws 1,000 MeshRenderers of one cube
// sharing a green Unlit/Color material into a 1x1 viewport: each frame adds their render
// nodes, applies the material's pass once and draws every node through its draw callback,
// then cleans the queue up and finishes. The reference makes the same 1,000 draws as a raw
// GLES loop: the same GLSL program, per draw the MVP uniform, the cube's buffers and vertex
// attribute, and glDrawElements. Both report the pixel's green channel.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/BenchDeviceGLES.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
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
constexpr int kRenderers = 1000;

// The GLES 2 text of Unlit/Color, for the raw loop's program.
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

// One scene shared by both benchmarks, so they draw the same cube at the same places through the
// same device. Setup gives up quietly at the first failure it detects and leaves members null or
// empty; Valid() is how the benchmarks find out, and each checks it before using the scene.
struct Bench
{
    GfxDeviceGLES* device = nullptr;
    Mesh* cube = nullptr;
    Material* material = nullptr;
    std::vector<MeshRenderer*> renderers;
    // Used by the raw loop alone; the renderer path gives the device its projection and view in
    // BeginFrame. Both are built from the same numbers, which have to be changed together.
    Matrix4x4f viewProjection;

    Bench()
    {
        if (!(device = StartBenchDeviceGLES(1, 1)))
            return;
        StartObjectModel();
        MakeScene();
    }

    // The classes are registered before the derivation table is built, the message handler is
    // initialised before its callbacks are resolved, and all of it is in place before MakeScene
    // produces an object.
    static void StartObjectModel()
    {
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_Mesh();
        RegisterClass_Shader();
        RegisterClass_Material();
        RegisterClass_MeshFilter();
        RegisterClass_MeshRenderer();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_Renderer();
        InitializeClass_MeshFilter();
        InitializeClass_MeshRenderer();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        CreateRendererScene();
    }

    void MakeScene()
    {
        // A file that cannot be opened is not reported here: it leaves the text empty, and
        // BuildShaderFromSource decides what comes of that. Returning anywhere before the material
        // is created makes Valid() false.
        std::ifstream in(std::string(ORVEX_SOURCE_ROOT) + "/samples/Shaders/Unlit-Color.shader");
        std::stringstream text;
        text << in.rdbuf();
        BuiltShader built;
        std::string error;
        if (!BuildShaderFromSource(text.str(), "Unlit-Color.shader", built, error))
            return;
        auto* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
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
        reader.GetCachedReader().Detach();
        shader->AwakeAfterLoadThreaded();
        shader->AwakeAfterLoad(kDidLoadFromDisk);
        material = Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0, 1, 0, 1));

        cube = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f corners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        // Twelve triangles, two to a face. The raw loop draws a fixed 36 indices as 16-bit values,
        // so a change to this mesh has to be carried over there.
        const uint32_t faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                    3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
        cube->SetVertices(corners, 8);
        cube->SetTriangles(faces, 36, 0);
        cube->RecalculateBounds();
        cube->AwakeAfterLoad(kDidLoadFromDisk);

        for (int i = 0; i < kRenderers; ++i)
        {
            auto* gameObject =
                static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
            auto* transform =
                static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
            gameObject->AddComponentInternal(transform);
            gameObject->AwakeAfterLoad(kInstantiateOrCreate);
            gameObject->Activate();
            // i % 10 sets x and the integer i / 100 sets y, so 100 places are shared by ten
            // renderers each: i = 237 lands at x = 0.2, y = -0.3. Both coordinates stay between
            // -0.5 and 0.4 and the cube reaches 1 unit each way, so every cube covers the centre
            // of the view, where the single pixel is sampled.
            transform->SetPosition(Vector3f(float(i % 10) * 0.1f - 0.5f, float(i / 100) * 0.1f - 0.5f, 0));
            auto* renderer =
                static_cast<MeshRenderer*>(Object::Produce(ClassID(MeshRenderer), 0, kMemBaseObject, kCreateObjectDefault));
            renderer->Reset();
            gameObject->AddComponentInternal(renderer);
            renderer->SetMeshReference(cube);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(0, material);
            renderers.push_back(renderer);
        }
        ProcessPendingRendererUpdates(true);
        Matrix4x4f projection, view;
        projection.SetOrtho(-2, 2, -2, 2, 0.1f, 10.0f);
        view.SetTranslation(Vector3f(0, 0, -5));
        viewProjection = projection;
        viewProjection *= view;
    }

    bool Valid() const { return device && material && renderers.size() == size_t(kRenderers); }

    // Called once before each timing loop, not per iteration, so all passes of a run draw into one
    // frame and only the first meets a freshly cleared depth buffer. The clear is black, so the
    // green counter stays 0 unless a cube is drawn.
    void BeginFrame()
    {
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        device->SetViewport({0, 0, 1, 1});
        Matrix4x4f projection, view;
        projection.SetOrtho(-2, 2, -2, 2, 0.1f, 10.0f);
        view.SetTranslation(Vector3f(0, 0, -5));
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);
    }
    // Both benchmarks call it after timing and before EndFrame, while the frame is still open. A
    // drawn cube gives 255, the eight-bit form of the material's green of 1; the zeroed array
    // gives 0 if nothing is written to it.
    double Green()
    {
        uint8_t pixel[4] = {};
        device->CaptureScreenshot(0, 0, 1, 1, pixel);
        return double(pixel[1]);
    }
    static Bench& Get()
    {
        static Bench bench;
        return bench;
    }
};

void BM_MeshRendererDraw(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    if (!bench.Valid())
    {
        state.SkipWithError("no GL or no scene");
        return;
    }
    bench.BeginFrame();
    // Lives outside the loop so that one queue serves every pass; Cleanup at the end of a pass
    // clears it before the next pass adds its nodes.
    RenderNodeQueue queue;
    double green = 0;
    for (auto _ : state)
    {
        queue.Reserve(kRenderers);
        for (MeshRenderer* renderer : bench.renderers)
            renderer->AddAsRenderNode(queue, 0, 0, -1);
        // One SetPass serves all the draws because every renderer has the same material. The
        // bindings it returns go to each draw callback; without them there is nothing to draw
        // with, and the run is reported as failed.
        const ShaderChannelBindings* bindings = bench.material->SetPass(0, GetSharedPassContext());
        if (!bindings)
        {
            state.SkipWithError("the pass applied nothing");
            break;
        }
        const int count = int(queue.GetNodeCount());
        for (int i = 0; i < count; ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            // Each node carries the function that draws it. The function gets the queue and the
            // node's index rather than the node itself, so it can look up what it needs.
            node.singleDraw(queue, i, *bindings, 0);
        }
        queue.Cleanup();
        // glFinish waits until the GL work is complete, so the time covers the rendering and not
        // just the submission.
        bench.device->Api().gl.glFinish();
    }
    green = bench.Green();
    state.counters["green"] = green;
    state.SetItemsProcessed(state.iterations() * kRenderers);
    bench.device->EndFrame();
}
BENCHMARK(BM_MeshRendererDraw)->Unit(benchmark::kMillisecond);

void BM_MeshRendererDraw_Reference(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    if (!bench.Valid())
    {
        state.SkipWithError("no GL or no scene");
        return;
    }
    GfxDeviceGLES& device = *bench.device;
    GpuProgramCreationHolder holder;
    auto* program = static_cast<GlslGpuProgramGLES*>(device.CreateGpuProgram(5, kUnlitColor, &holder));
    if (!program || !program->IsSupported())
    {
        state.SkipWithError("no program");
        return;
    }
    GLESEntryPoints& gl = device.Api().gl;
    const GLuint name = program->GetGLName();
    // The matrix location comes from the parameters the device gathered in holder while creating
    // the program; the colour's is asked of GL by name.
    const GLint mvp = holder.GetParams().GetPerDrawMatrixSlot(kShaderMatMVP).location;
    const GLint colorLocation = gl.glGetUniformLocation(name, "_Color");
    const SharedMeshRenderingData& record = bench.cube->GetRenderingData();
    const GLuint vertices = GetDrawBufferNameGLES(record.GetStream(0).buffer);
    const GLsizei stride = GLsizei(record.GetStream(0).stride);
    const GLuint indices = GetDrawBufferNameGLES(record.GetIndexBuffer());
    std::vector<Matrix4x4f> worlds;
    // The world matrices are read before timing starts, so the raw loop pays for the matrix
    // product and the GL calls but not for reaching the transforms.
    for (MeshRenderer* renderer : bench.renderers)
        worlds.push_back(renderer->GetGameObject().GetTransform().GetLocalToWorldMatrix());

    const GLfloat kGreen[4] = {0, 1, 0, 1};
    bench.BeginFrame();
    double green = 0;
    for (auto _ : state)
    {
        gl.glUseProgram(name);
        gl.glUniform4fv(colorLocation, 1, kGreen);
        for (const Matrix4x4f& world : worlds)
        {
            Matrix4x4f matrix = bench.viewProjection;
            matrix *= world;
            gl.glUniformMatrix4fv(mvp, 1, GL_FALSE, matrix.GetPtr());
            // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the
            // call, so this bind has to come first. With a buffer bound, the null pointer means
            // offset 0.
            gl.glBindBuffer(GL_ARRAY_BUFFER, vertices);
            gl.glEnableVertexAttribArray(0);
            gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
            gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
            gl.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
    }
    green = bench.Green();
    state.counters["green"] = green;
    state.SetItemsProcessed(state.iterations() * kRenderers);
    device.EndFrame();
    // The raw calls changed the program and buffer bindings without going through the device, so
    // its remembered state is dropped before anything else draws with it.
    device.InvalidateState();
    device.DestroyGpuProgram(program);
}
// reference: the same 1,000 draws as a raw GLES loop
BENCHMARK(BM_MeshRendererDraw_Reference)->Unit(benchmark::kMillisecond);
} // namespace
