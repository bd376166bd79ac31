/*
 * Fades and draws lens flares for the cameras registered here. A light's flare has a slot in
 * m_Entries, and each camera's brightness array runs parallel to it, so slots are flagged free
 * rather than erased. RenderFlares first runs the visibility jobs, which move the brightness
 * values towards 0 or 1; then GroupElements packs the elements of visible flares into geometry
 * jobs that write view-space quads; finally the vertices are drawn in runs that share a texture.
 * The jobs hold raw pointers into the entries, the brightness arrays and scratch memory, so both
 * passes wait for them before returning.
 */
#include "Runtime/Camera/FlareManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/RaycastHit.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
FlareManager* s_FlareManager = nullptr;

// Position, colour and the first texture coordinate.
constexpr uint32_t kFlareChannels = 13;
constexpr int kFlareMaterialHideFlags = 61;
LazyVertexFormat s_FlareFormat(kFlareChannels);

struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == kFlareVertexStride);

void CleanupFlareManager(void*)
{
    DestroyFlareManager();
}
InitCleanupRegistrar s_FlareCleanup(nullptr, &CleanupFlareManager, 0);

ColorRGBAf Scale(const ColorRGBAf& c, float k)
{
    return ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
}

ColorRGBAf Modulate(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}

/// Job records on the stack below 2000 bytes, else in the temporary allocator.
class ScratchBlock
{
public:
    explicit ScratchBlock(size_t bytes) : m_Heap(kMemTempAlloc)
    {
        m_Memory = m_Stack;
        if (bytes >= sizeof(m_Stack))
        {
            m_Heap.resize_uninitialized(bytes + 16);
            m_Memory = m_Heap.data();
        }
    }
    uint8_t* Get() { return m_Memory; }

private:
    alignas(16) uint8_t m_Stack[2000];
    dynamic_array<uint8_t> m_Heap;
    uint8_t* m_Memory;
};
} // namespace

// ---------------------------------------------------------------------------------------
// 1. Entries and the manager

int FlareManager::AddFlare()
{
    // The lowest free slot is reused first. Resetting its brightness for each camera makes the new
    // flare fade in from nothing instead of inheriting the former one's value.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!m_Entries[i].inUse)
        {
            m_Entries[i].inUse = true;
            for (auto& camera : m_Cameras)
                camera.second[i] = 0.0f;
            return int(i);
        }
    // Growing every camera's array along with the entries keeps a slot index valid in both. The
    // push may move the entries, so pointers to them must not be kept across this call.
    m_Entries.push_back(FlareEntry());
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return int(m_Entries.size() - 1);
}

void FlareManager::UpdateFlare(int slot, PPtr<Flare> flare, const Vector3f& position, bool directional,
                               const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                               float fadeSpeed)
{
    if (slot < 0 || size_t(slot) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(slot)];
    entry.flare = flare;
    entry.position = position;
    entry.directional = directional;
    entry.color = color;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
}

void FlareManager::RemoveFlare(int slot)
{
    if (slot >= 0 && size_t(slot) < m_Entries.size())
        m_Entries[size_t(slot)].inUse = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    // Adding a camera that is already here restarts its fades from zero.
    dynamic_array<float>& brightness = m_Cameras[&camera];
    brightness.clear();
    brightness.resize_initialized(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Cameras.erase(&camera);
}

const dynamic_array<float>* FlareManager::GetBrightness(const Camera& camera) const
{
    const auto found = m_Cameras.find(&camera);
    return found == m_Cameras.end() ? nullptr : &found->second;
}

Orvex::Material* FlareManager::GetMaterial()
{
    // Keeping the instance ID instead of a pointer lets a destroyed material be noticed: the
    // lookup gives null while the ID is still non-zero, and a new one is made below. A failed
    // attempt leaves the ID at 0 with the flag set and is not repeated.
    if (Object* made = m_MaterialID ? Object::IDToPointer(m_MaterialID) : nullptr)
        return static_cast<Orvex::Material*>(made);
    if (m_MaterialTried && m_MaterialID == 0)
        return nullptr;
    m_MaterialTried = true;
    m_MaterialID = 0;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper ? mapper->FindShader("Hidden/Internal-Flare") : nullptr;
    Orvex::Material* material = shader ? Orvex::Material::CreateMaterial(shader, kFlareMaterialHideFlags) : nullptr;
    if (material)
        m_MaterialID = material->GetInstanceID();
    return material;
}

void FlareManager::Update()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager ? manager->GetCurrentCamera() : nullptr)
    {
        const TimeManager* time = GetTimeManagerPtr();
        UpdateCamera(*camera, time ? time->GetDeltaTime() : 0.0f);
    }
}

void FlareManager::UpdateCamera(const Camera& cameraRef, float deltaTime)
{
    const Camera* camera = &cameraRef;
    const auto found = m_Cameras.find(camera);
    if (found == m_Cameras.end())
        return;
    dynamic_array<float>& brightness = found->second;

    size_t inUse = 0;
    for (const FlareEntry& entry : m_Entries)
        inUse += entry.inUse ? 1 : 0;
    if (inUse == 0)
        return;
    // Rounds up: 23 flares in use give (23 + 9) / 10 = 3 jobs, holding 10, 10 and 3.
    const size_t jobCount = (inUse + kFlareEntriesPerVisibilityJob - 1) / kFlareEntriesPerVisibilityJob;
    ScratchBlock scratch(jobCount * (sizeof(FlareVisibilityJobData) + sizeof(JobListEntry)));
    FlareVisibilityJobData* jobs = reinterpret_cast<FlareVisibilityJobData*>(scratch.Get());
    JobListEntry* list = reinterpret_cast<JobListEntry*>(jobs + jobCount);

    const Vector3f cameraPosition = camera->GetPosition();
    IRaycast* raycast = GetIRaycast();
    size_t job = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (!entry.inUse)
            continue;
        if (job == 0 || jobs[job - 1].count == kFlareEntriesPerVisibilityJob)
        {
            FlareVisibilityJobData* fresh = new (&jobs[job]) FlareVisibilityJobData();
            fresh->farClip = camera->GetFar();
            fresh->cameraPosition = cameraPosition;
            fresh->deltaTime = deltaTime;
            fresh->raycast = raycast;
            list[job] = JobListEntry{&FlareVisibilityJob, fresh};
            ++job;
        }
        FlareVisibilityJobData* data = &jobs[job - 1];
        const Vector3f point = entry.directional ? cameraPosition + entry.position : entry.position;
        // Each item points at a different float, so the jobs can write brightness in parallel
        // without locking.
        data->items[data->count++] = {&entry, &brightness[i], camera->WorldToViewportPoint(point)};
    }
    if (GetJobQueue())
    {
        JobGroupHandle handle;
        ScheduleJobList(handle, list, int(job));
        WaitForJobGroup(handle);
    }
    else
        for (size_t j = 0; j < job; ++j)
            FlareVisibilityJob(&jobs[j]);
}

int FlareManager::GroupElements(const dynamic_array<float>& brightness, const Matrix4x4f& view, float m,
                                const RenderSettings* settings, bool linear, FlareGeometryJobData* jobs,
                                const FlareEntry** drawn, int& drawnCount)
{
    int jobCount = 0;
    drawnCount = 0;
    FlareGeometryJobData* current = nullptr;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        const float b = brightness[i];
        // The negated comparison also skips a NaN brightness.
        if (!entry.inUse || !(b > 0.0f))
            continue;
        const Flare* flare = entry.flare;
        const Texture* texture = flare ? static_cast<const Texture*>(flare->m_FlareTexture) : nullptr;
        if (!texture)
            continue;
        // A directional light has no place of its own, so its flare is put against the forward
        // axis at distance m: with a unit axis and a near plane of 0.3, 0.6 units from the camera.
        const Vector3f viewPosition = entry.directional ? view.MultiplyVector3(entry.position) * -m
                                                        : view.MultiplyPoint3(entry.position);
        float e = b * entry.brightness;
        if (flare->m_UseFog && settings)
            e *= 1.0f - settings->CalculateFogFactor(-viewPosition.z);

        int elementCount = int(flare->m_Elements.size());
        if (elementCount > kFlareElementsPerGeometryJob)
        {
            if (m_WarnedOversized.insert(flare->GetInstanceID()).second)
                WarningStringObject("Flare has more than 64 elements: only the first 64 are drawn.", flare);
            elementCount = kFlareElementsPerGeometryJob;
        }
        if (elementCount == 0)
            continue;
        // A flare's elements are never split between jobs. With flares of 40, 20 and 10 elements
        // the first two share a job of 60, and the third opens another because 70 exceeds 64. This
        // also keeps the jobs within one per entry.
        if (current && current->count + elementCount > kFlareElementsPerGeometryJob)
            current = nullptr;
        if (!current)
        {
            current = new (&jobs[jobCount++]) FlareGeometryJobData();
            current->linear = linear;
        }
        const Vector2f halfTexel(0.5f / float(std::max(texture->GetDataWidth(), 1)),
                                 0.5f / float(std::max(texture->GetDataHeight(), 1)));
        for (int k = 0; k < elementCount; ++k)
            current->items[current->count++] = FlareGeometryItem{&flare->m_Elements[size_t(k)], e, entry.color,
                                                                 flare->m_TextureLayout, viewPosition, halfTexel};
        drawn[drawnCount++] = &entry;
    }
    return jobCount;
}

void FlareManager::RenderFlares()
{
    Orvex::Material* material = GetMaterial();
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager ? manager->GetCurrentCamera() : nullptr;
    // The membership test also protects the m_Cameras[camera] lookup below, which would otherwise
    // insert an empty array for an unregistered camera.
    if (!material || !material->GetShader() || !camera || !m_Cameras.count(camera))
        return;
    // Must come before the grouping, so that this frame's brightness decides which flares are
    // drawn.
    Update();
    const dynamic_array<float>& brightness = m_Cameras[camera];

    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    const float m = 2.0f * camera->GetNear();
    const RenderSettings* settings = GetRenderSettingsPtr();
    GfxDevice& device = GetGfxDevice();
    const uint32_t fence = device.CreateGeometryJobFence();

    // At worst one job per entry, and one remembered entry each.
    const size_t maxJobs = std::max<size_t>(m_Entries.size(), 1);
    constexpr size_t kPerJob = sizeof(FlareGeometryJobData) + sizeof(GeometryJobInstruction) + sizeof(GeometryJobOutput);
    ScratchBlock scratch(maxJobs * kPerJob + m_Entries.size() * sizeof(const FlareEntry*));
    FlareGeometryJobData* jobs = reinterpret_cast<FlareGeometryJobData*>(scratch.Get());
    GeometryJobOutput* outputs = reinterpret_cast<GeometryJobOutput*>(jobs + maxJobs);
    GeometryJobInstruction* instructions = reinterpret_cast<GeometryJobInstruction*>(outputs + maxJobs);
    const FlareEntry** drawn = reinterpret_cast<const FlareEntry**>(instructions + maxJobs);
    const bool linear = GetProjectColorSpace() == kLinearColorSpace;

    int drawnCount = 0;
    const int jobCount = GroupElements(brightness, view, m, settings, linear, jobs, drawn, drawnCount);
    if (jobCount == 0)
    {
        device.CompleteGeometryJob(fence);
        return;
    }
    for (int j = 0; j < jobCount; ++j)
    {
        outputs[j] = GeometryJobOutput();
        GeometryJobInstruction& instruction = *new (&instructions[j]) GeometryJobInstruction();
        instruction.fence = fence;
        instruction.output = &outputs[j];
        instruction.jobData = &jobs[j];
        instruction.vertexStride = kFlareVertexStride;
        instruction.vertexCount = uint32_t(jobs[j].count * 4);
    }
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&FlareGeometryJob, instructions, jobCount, kPrimitiveQuads, &chunk);
    device.CompleteGeometryJob(fence);

    Matrix4x4f savedView, savedWorld;
    device.GetViewMatrix(savedView);
    device.GetWorldMatrix(savedWorld);
    // The geometry jobs wrote positions already in view space, so the camera's view matrix must
    // not be applied again; both saved matrices are put back after the draws.
    device.SetViewMatrix(Matrix4x4f());

    static const FastPropertyName kFlareTexture("_FlareTexture");
    ShaderPassContext& context = GetSharedPassContext();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const ShaderChannelBindings* bindings = nullptr;
    uint32_t firstVertex = 0, vertexCount = 0;
    // Draws the vertices gathered since the last texture change. A run whose pass gave no bindings
    // is skipped, yet its vertices still count towards firstVertex, so later runs stay aligned.
    const auto drawRun = [&] {
        if (!bindings || vertexCount == 0)
            return;
        DynamicVBODrawRange range;
        range.stride = kFlareVertexStride;
        // This offset is in bytes, the count in vertices. A run of 12 vertices from vertex 20 has
        // offset 480 and 12 / 4 * 6 = 18 indices, two triangles per quad.
        range.firstVertex = firstVertex * kFlareVertexStride;
        range.vertexCount = vertexCount;
        range.indexCount = vertexCount / 4 * 6;
        vbo.DrawChunk(chunk, *bindings, kFlareChannels,
                      s_FlareFormat.Get()->GetVertexDeclaration(bindings->sourceMask, nullptr), &range);
    };
    const Texture* previous = nullptr;
    for (int d = 0; d < drawnCount; ++d)
    {
        const Flare* flare = drawn[d]->flare;
        const Texture* texture = flare->m_FlareTexture;
        // Only neighbours in entry order share a run. Flares of 3, 2 and 4 elements with textures
        // A, A and B give two runs: 20 vertices from 0, then 16 from 20. The pending run is drawn
        // before the texture and pass change under it.
        if (d == 0 || texture != previous)
        {
            drawRun();
            firstVertex += vertexCount;
            vertexCount = 0;
            context.properties.SetTexture(kFlareTexture.index, texture);
            bindings = material->SetPass(0, context);
            previous = texture;
        }
        // The same limit as in GroupElements: counting elements that were cut off there would
        // shift the vertex range of the flares that follow.
        vertexCount += uint32_t(std::min<size_t>(flare->m_Elements.size(), kFlareElementsPerGeometryJob) * 4);
    }
    drawRun();

    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

FlareManager& GetFlareManager()
{
    if (!s_FlareManager)
        s_FlareManager = ORVEX_NEW(FlareManager, kMemRenderer)();
    return *s_FlareManager;
}

FlareManager* GetFlareManagerPtr()
{
    return s_FlareManager;
}

void DestroyFlareManager()
{
    if (s_FlareManager)
        ORVEX_DELETE(s_FlareManager, kMemRenderer);
    s_FlareManager = nullptr;
}

// ---------------------------------------------------------------------------------------
// 2. Jobs and their pure steps

void FlareVisibilityJob(void* userData)
{
    FlareVisibilityJobData& job = *static_cast<FlareVisibilityJobData*>(userData);
    for (int i = 0; i < job.count; ++i)
    {
        const FlareVisibilityJobData::Item& item = job.items[i];
        const FlareEntry& entry = *item.entry;
        const Vector3f& p = item.viewport;
        float target = 0.0f;
        // The point must lie strictly inside the viewport. The far-clip test applies to placed
        // lights only, since a directional light has no real distance.
        if ((entry.directional || job.farClip > p.z) && 0.0f < p.x && p.x < 1.0f && 0.0f < p.y && p.y < 1.0f)
        {
            target = 1.0f;
            if (job.raycast)
            {
                Vector3f direction;
                float length;
                if (entry.directional)
                {
                    direction = -entry.position;
                    length = 10000.0f;
                }
                else
                {
                    direction = entry.position - job.cameraPosition;
                    length = Magnitude(direction);
                }
                const float n = Magnitude(direction);
                RaycastHit hit;
                // The layer mask is the inverse of the ignored layers. A light exactly at the
                // camera has no direction: the test on n then skips the ray, avoids a division by
                // zero and leaves the light visible.
                if (n > 0.0f &&
                    job.raycast->Raycast(Ray(job.cameraPosition, direction / n), int(~entry.ignoreLayers), 0, hit,
                                         length))
                    target = 0.0f;
            }
        }
        // Fading out runs at half the speed of fading in. With fadeSpeed 3 and a time step of 0.02
        // the step is 0.06, so 0.5 becomes 0.56 when visible and 0.47 when hidden. The limits stop
        // a long step from overshooting 0 or 1.
        const float step = entry.fadeSpeed * job.deltaTime;
        float& brightness = *item.brightness;
        if (target > brightness)
            brightness = std::min(brightness + step, 1.0f);
        else if (target < brightness)
            brightness = std::max(brightness - 0.5f * step, 0.0f);
    }
}

// The half-texel inset keeps bilinear filtering from picking up colour from a neighbouring cell.
FlareTextureRect GetFlareTextureRect(int layout, int g, const Vector2f& half)
{
    const float hu = half.x, hv = half.y;
    if (layout == 0)
    {
        // Image 0 fills half of the texture at full width; images 1 to 4 fill the other half in
        // cells of 0.5 by 0.25. Image 4 gives c = 1 and r = 1: u 0.5 to 1, v 0.75 to 1 before the
        // inset.
        if (g <= 0)
            return {hu, 1 - hu, hv, 0.5f - hv};
        const int c = (g - 1) % 2, r = (g - 1) / 2;
        return {0.5f * c + hu, 0.5f * (c + 1) - hu, 0.5f + 0.25f * r + hv, 0.5f + 0.25f * (r + 1) - hv};
    }
    if (layout == 1)
    {
        if (g <= 0)
            return {0, 1 - hu, 0, 0.5f - hv};
        if (g == 1)
            return {0, 0.5f - hu, 0.5f, 0.75f - hv};
        if (g == 2)
            return {0, 0.5f - hu, 0.75f, 1 - hv};
        // Images 3 to 10 use cells of 0.25 by 0.125. Image 6 gives c = 1 and r = 1: u 0.75 to 1, v
        // 0.625 to 0.75 before the inset.
        const int c = (g - 3) % 2, r = (g - 3) / 2;
        return {0.5f + 0.25f * c + hu, 0.5f + 0.25f * (c + 1) - hu, 0.5f + 0.125f * r + hv,
                0.5f + 0.125f * (r + 1) - hv};
    }
    // Layout n + 1: an n × n grid; a layout below 0 reads as the whole texture.
    const int n = layout > 1 ? layout - 1 : 1;
    // A negative image reads as 0. Layout 5 gives n = 4, so image 6 is column 2, row 1: u 0.5 to
    // 0.75, v 0.25 to 0.5 before the inset.
    const int image = g < 0 ? 0 : g;
    const int col = image % n, row = image / n;
    const float size = 1.0f / float(n);
    return {col * size + hu, (col + 1) * size - hu, row * size + hv, (row + 1) * size - hv};
}

ColorRGBA32 FlareElementColor(const FlareElement& element, const ColorRGBAf& entryColor, float brightness,
                              bool linear)
{
    const float c = brightness > 0.0f ? LinearToGammaSpace(brightness) : 0.0f;
    ColorRGBAf color = element.color;
    if (!element.useLightColor)
        color = Scale(color, c);
    else
    {
        // Without fade the brightness does not touch this colour, so the element keeps its full
        // strength until GroupElements drops the flare at 0.
        color = Modulate(color, entryColor);
        if (element.fade)
            color = Scale(color, c);
    }
    const ColorRGBA32 bytes(color);
    // The colours are mixed in gamma space, so a linear project needs the finished bytes
    // converted.
    return linear ? GammaToLinearSpace(bytes) : bytes;
}

void FlareGeometryJob(void* data)
{
    const GeometryJobInstruction& instruction = *static_cast<GeometryJobInstruction*>(data);
    const FlareGeometryJobData& job = *static_cast<const FlareGeometryJobData*>(instruction.jobData);
    FlareVertex* out = static_cast<FlareVertex*>(instruction.output ? instruction.output->vertexData : nullptr);
    if (!out)
        return;
    for (int i = 0; i < job.count; ++i)
    {
        const FlareGeometryItem& item = job.items[i];
        const FlareElement& element = *item.element;
        const Vector3f& p = item.viewPosition;
        // Scaling by depth keeps the quad's size on a perspective screen independent of distance.
        // View z is negative ahead of the camera: size 5 at z = -10 gives a = -0.5, which puts the
        // first vertex, at cx - px, on the right, where it takes uMax.
        const float a = element.size * (element.zoom ? item.brightness : p.z) * 0.01f;
        float px = a, qy = a;
        if (element.rotate)
        {
            // Lines up the quad's diagonal with the direction from the view centre to the light.
            // 1.4 is close to the square root of 2, so the quad keeps nearly its unrotated size.
            // At the centre there is no direction, and the x axis is used.
            const float length = std::sqrt(p.x * p.x + p.y * p.y);
            const float dx = length > 1e-5f ? p.x / length : 1.0f;
            const float dy = length > 1e-5f ? p.y / length : 0.0f;
            px = dx * 1.4f * a;
            qy = dy * 1.4f * a;
        }
        const ColorRGBA32 color = FlareElementColor(element, item.entryColor, item.brightness, job.linear);
        // Slides the element along the line through the view centre: for p.x = 4, position 0.5
        // gives 2, position 1 gives 0, and 1.5 gives -2 on the opposite side. The depth stays that
        // of the light.
        const float k = 1.0f - element.position;
        const float cx = k * p.x, cy = k * p.y;
        // The corners below are successive quarter turns of (-px, -qy), so they form a square for
        // any direction. The flip of v happens as they are written.
        const FlareTextureRect t = GetFlareTextureRect(item.layout, element.imageIndex, item.halfTexel);
        *out++ = FlareVertex{Vector3f(cx - px, cy - qy, p.z), color, t.uMax, 1 - t.vMin};
        *out++ = FlareVertex{Vector3f(cx + qy, cy - px, p.z), color, t.uMin, 1 - t.vMin};
        *out++ = FlareVertex{Vector3f(cx + px, cy + qy, p.z), color, t.uMin, 1 - t.vMax};
        *out++ = FlareVertex{Vector3f(cx - qy, cy + px, p.z), color, t.uMax, 1 - t.vMax};
    }
}
