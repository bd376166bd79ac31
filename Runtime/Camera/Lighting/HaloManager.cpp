/*
 * Keeps a list of halos addressed by handle and draws the visible ones as camera-facing fans from
 * one dynamic vertex chunk. Render passes the current camera's matrix and culling mask to
 * RenderHalos, which culls and groups the entries, has geometry jobs write the vertices and draws
 * them with one material pass. The jobs point into the halo list and a temporary buffer, so
 * neither may change before the fence completes. A single shared manager is created on request and
 * registered with the render manager.
 */
#include "Runtime/Camera/Lighting/HaloManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
HaloManager* s_HaloManager = nullptr;

// Position, colour and the first texture coordinate (channel mask 13).
constexpr uint32_t kHaloChannels = 13;

VertexDeclaration* HaloVertexDeclaration(GfxDevice& device)
{
    // The offsets mirror HaloVertex: 12 bytes of position, 4 of colour and 8 of texture
    // coordinates, 24 in all. Change both together.
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    return device.GetVertexDeclaration(layout);
}

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == kHaloVertexStride);

} // namespace

int HaloManager::AddHalo()
{
    HaloEntry entry;
    // The last entry has the highest handle because entries are appended in order and RemoveHalo
    // keeps that order. A handle can return: after 1, 2 and 3, removing 3 makes the next one 3
    // again.
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, uint32_t layerMask,
                             const Light*, float size)
{
    // A handle that is not in the list changes nothing.
    for (HaloEntry& entry : m_Halos)
        if (entry.handle == handle)
        {
            entry.position = position;
            entry.color = color;
            entry.size = size;
            entry.layerMask = layerMask;
            return;
        }
}

void HaloManager::RemoveHalo(int handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
        if (m_Halos[i].handle == handle)
        {
            // Shifts the tail down instead of moving the last entry into the gap, since AddHalo
            // needs ascending handles to avoid duplicates.
            std::copy(m_Halos.begin() + i + 1, m_Halos.end(), m_Halos.begin() + i);
            m_Halos.resize_uninitialized(m_Halos.size() - 1);
            return;
        }
}

int HaloManager::AddAsRenderNode(void* queue, int value)
{
    RenderNodeQueue& nodes = *static_cast<RenderNodeQueue*>(queue);
    const int index = nodes.AppendNode();
    RenderNode& node = nodes.GetNode(index);
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererType = value;
    node.rendererKind = 1;
    // The pointer is reinterpreted, not converted, so whoever reads the node has to cast it back
    // to HaloManager before using it.
    node.renderer = reinterpret_cast<BaseRenderer*>(this);
    return index;
}

void HaloManager::Render(int)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager ? manager->GetCurrentCamera() : nullptr;
    if (!camera)
        return;
    // The replacement passes draw no renderables, so a halo drawn here never sees one.
    RenderHalos(camera->GetWorldToCameraMatrix(), camera->GetCullingMask(), false, GetSharedPassContext());
}

ColorRGBA32 HaloNearFadeColor(const ColorRGBA32& color, float z, float size, bool linear)
{
    ColorRGBA32 c = color;
    if (z > -2.0f * size)
    {
        // Fades from full at distance 2 * size to black at distance size, with k going from 256
        // down to 1. At z = -1.5 * size, k is 129, so a channel of 200 becomes 200 * 129 >> 8 =
        // 100. Nearer halos could make k negative, but GroupVisibleHalos drops them.
        const int k = int(std::floor(255.0f * (-z / size - 1.0f) + 0.5f)) + 1;
        c = ColorRGBA32(uint8_t((c.r * k) >> 8), uint8_t((c.g * k) >> 8), uint8_t((c.b * k) >> 8), uint8_t((c.a * k) >> 8));
    }
    return linear ? GammaToLinearSpace(c) : c;
}

void HaloGeometryJob(void* data)
{
    const GeometryJobInstruction& instruction = *static_cast<GeometryJobInstruction*>(data);
    const HaloJobData& job = *static_cast<const HaloJobData*>(instruction.jobData);
    HaloVertex* out = static_cast<HaloVertex*>(instruction.output ? instruction.output->vertexData : nullptr);
    if (!out)
        return;
    // Rim points around the centre in strip order, the centre between each pair.
    static const int kRim[9][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    // Writes 21 vertices per halo: two centres, nine pairs of rim and centre, and a last centre.
    // kHaloVerticesPerHalo must agree, because RenderHalos sizes the output by it.
    for (int h = 0; h < job.count; ++h)
    {
        const HaloEntry& halo = *job.halos[h];
        const Vector3f& p = halo.viewPosition;
        const float s = halo.size;
        const ColorRGBA32 color = HaloNearFadeColor(halo.color, p.z, s, job.linear);
        // Lies a third of the size nearer to the camera than the rim, which makes the fan a
        // shallow pyramid.
        const HaloVertex centre{Vector3f(p.x, p.y, p.z + 0.333f * s), color, 0.5f, 0.5f};
        *out++ = centre;
        *out++ = centre;
        // The strip triangles with area are those of two neighbouring rim points and the centre
        // between them, eight per halo; the others repeat the centre and collapse.
        for (int r = 0; r < 9; ++r)
        {
            const float i = float(kRim[r][0]), j = float(kRim[r][1]);
            *out++ = HaloVertex{Vector3f(p.x + i * s, p.y + j * s, p.z), color, 0.5f + 0.5f * i, 0.5f + 0.5f * j};
            *out++ = centre;
        }
        *out++ = centre; // doubled at both ends: degenerate joins to the next halo
    }
}

int GroupVisibleHalos(dynamic_array<HaloEntry>& halos, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                      bool linear, HaloJobData* jobs, int& total)
{
    int jobCount = 0;
    total = 0;
    HaloJobData* current = nullptr;
    for (HaloEntry& entry : halos)
    {
        entry.viewPosition = worldToCamera.MultiplyPoint3(entry.position);
        // View space looks down negative z, so this keeps halos at least their own size in front
        // of the camera. Written as a negation, the test also rejects a NaN depth.
        if (!(entry.viewPosition.z <= -entry.size) || (entry.layerMask & cullingMask) == 0)
            continue;
        if (!current)
        {
            current = new (&jobs[jobCount]) HaloJobData();
            current->linear = linear;
            ++jobCount;
        }
        current->halos[current->count++] = &entry;
        ++total;
        if (current->count == kHalosPerJob)
            current = nullptr;
    }
    return jobCount;
}

int HaloManager::RenderHalos(const Matrix4x4f& worldToCamera, uint32_t cullingMask, bool replacement,
                             ShaderPassContext& context)
{
    if (m_Halos.empty() || replacement)
        return 0;
    if (!m_MaterialTried)
    {
        // Set before the lookup, so a missing shader is searched for once and not on every call.
        m_MaterialTried = true;
        ScriptMapper* mapper = GetScriptMapper();
        if (Shader* shader = mapper ? mapper->FindShader("Hidden/Internal-Halo") : nullptr)
            m_Material = Orvex::Material::CreateMaterial(shader, 61);
    }
    if (!m_Material)
        return 0;

    GfxDevice& device = GetGfxDevice();
    const uint32_t fence = device.CreateGeometryJobFence();
    // Rounds up and assumes that nothing is culled, so GroupVisibleHalos cannot run past the jobs
    // array.
    const size_t groups = (m_Halos.size() + kHalosPerJob - 1) / kHalosPerJob;
    constexpr size_t kRecordBytes = sizeof(HaloJobData) + sizeof(GeometryJobInstruction) + sizeof(GeometryJobOutput);
    dynamic_array<uint8_t> heap(kMemTempAlloc);
    alignas(16) uint8_t stack[2000];
    uint8_t* memory = stack;
    if (groups * kRecordBytes >= sizeof(stack))
    {
        heap.resize_uninitialized(groups * kRecordBytes + 16);
        memory = heap.data();
    }
    // The buffer holds three arrays in a row, each with room for groups records, which is why
    // kRecordBytes adds up one of each type.
    HaloJobData* jobs = reinterpret_cast<HaloJobData*>(memory);
    GeometryJobOutput* outputs = reinterpret_cast<GeometryJobOutput*>(jobs + groups);
    GeometryJobInstruction* instructions = reinterpret_cast<GeometryJobInstruction*>(outputs + groups);
    const bool linear = GetProjectColorSpace() == kLinearColorSpace;

    int total = 0;
    const int jobCount = GroupVisibleHalos(m_Halos, worldToCamera, cullingMask, linear, jobs, total);
    if (jobCount == 0)
        return 0;
    for (int j = 0; j < jobCount; ++j)
    {
        outputs[j] = GeometryJobOutput();
        GeometryJobInstruction& instruction = *new (&instructions[j]) GeometryJobInstruction();
        instruction.fence = fence;
        instruction.output = &outputs[j];
        instruction.jobData = &jobs[j];
        instruction.vertexStride = kHaloVertexStride;
        instruction.vertexCount = uint32_t(jobs[j].count * kHaloVerticesPerHalo);
    }
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&HaloGeometryJob, instructions, jobCount, kPrimitiveTriangleStrip, &chunk);
    // Waits for the vertices before the draw uses them and before the buffer behind the
    // instructions goes out of scope.
    device.CompleteGeometryJob(fence);

    Matrix4x4f view, world;
    device.GetViewMatrix(view);
    device.GetWorldMatrix(world);
    // The jobs wrote view-space positions, so the camera's view matrix must not be applied again.
    // Both saved matrices are put back even when SetPass returns null and nothing is drawn.
    device.SetViewMatrix(Matrix4x4f());
    if (const ShaderChannelBindings* bindings = m_Material->SetPass(0, context))
    {
        DynamicVBODrawRange range;
        range.stride = kHaloVertexStride;
        range.vertexCount = uint32_t(total * kHaloVerticesPerHalo);
        device.GetDynamicVBO().DrawChunk(chunk, *bindings, kHaloChannels, HaloVertexDeclaration(device), &range);
    }
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    return jobCount;
}

void CreateHaloManager()
{
    if (s_HaloManager)
        return;
    s_HaloManager = ORVEX_NEW(HaloManager, kMemDefault)();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddRenderable(3000, *s_HaloManager);
}

void DestroyHaloManager()
{
    if (!s_HaloManager)
        return;
    // Unregistered before deletion so that the render manager does not keep a pointer to freed
    // memory.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(*s_HaloManager);
    ORVEX_DELETE(s_HaloManager, kMemDefault);
    s_HaloManager = nullptr;
}

HaloManager* GetHaloManagerPtr() { return s_HaloManager; }
