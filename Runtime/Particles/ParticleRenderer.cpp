/*
 * Turns the emitter's particle array into camera-space quads and submits them in one draw. Scene
 * registration switches the renderer on or off by whether particles exist, and the bounds pass
 * builds a box around them from the emitter's shared info. A draw then gathers the camera values,
 * reserves a vertex chunk, fills it, releases it and draws it with the view set to identity. The
 * sheet's frame table is built on awake and only read while drawing. The sorted mode reorders the
 * emitter's own array, so a draw can change the order that later steps see.
 */
#include "Runtime/Particles/ParticleRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(ParticleRenderer, Renderer)
ORVEX_IMPLEMENT_SERIALIZE_WITH(ParticleRenderer)

namespace
{
// The square root of one half: a square of side s has its corners s x 0.7071 from its centre, so
// size 2 reaches 1.414.
constexpr float kHalfDiagonal = 0.70710677f;
constexpr uint32_t kParticleChannels = 0x0F; // position, normal, colour, first texture coordinate
LazyVertexFormat s_ParticleFormat(kParticleChannels);

// The three tables and FrameSheet::Write share one corner order: top left, top right, bottom
// right, bottom left. Changing one alone would twist or mirror the texture.
const Vector2f kPlainUVs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
const float kCornerA[4] = {-1, 1, 1, -1};
const float kCornerB[4] = {1, 1, -1, -1};

/// Per draw: the size limit at a camera-space depth.
struct SizeLimit
{
    float limit;
    float perDepth; ///< -limit / far for a perspective camera, 0 for an orthographic one
    float HalfSize(float z, float size) const
    {
        // Depth is negative in front of the camera and perDepth is negative too, so the bound
        // comes out positive and grows with distance. With limit 50 and far 100, perDepth is -0.5;
        // at z = -10 the bound is 5, so a particle of size 8 gets the half size 2.5.
        const float bound = perDepth != 0.0f ? z * perDepth : limit;
        return (bound < size ? bound : size) * 0.5f;
    }
};

/// The texture coordinates of the particle's frame of the sheet.
struct FrameSheet
{
    const Rectf* frames;
    uint32_t count;
    float playedFrames; ///< (int)(count x cycles)
    void Write(const Particle& p, ParticleVertex* quad) const
    {
        if (!frames)
        {
            for (int k = 0; k < 4; ++k)
                quad[k].uv = kPlainUVs[k];
            return;
        }
        // The share of life left, 1 at birth. The clamp is written so that a not-a-number from 0 /
        // 0 fails the first test and becomes 0.
        float t = p.energy / p.startEnergy;
        t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
        // With 4 frames and 2 cycles, playedFrames is 8: at t = 0.75 the index is 2, at t = 0.25
        // it is 6 % 4 = 2 again. At t = 0 it is 8 % 4, which wraps round to frame 0.
        const uint32_t index = FloatToUnsignedSafe((1.0f - t) * playedFrames) % count;
        const Rectf& r = frames[index];
        quad[0].uv = Vector2f(r.x, r.y + r.height);
        quad[1].uv = Vector2f(r.x + r.width, r.y + r.height);
        quad[2].uv = Vector2f(r.x + r.width, r.y);
        quad[3].uv = Vector2f(r.x, r.y);
    }
};

void SetQuadCommon(const Particle& p, ParticleVertex* quad)
{
    for (int k = 0; k < 4; ++k)
    {
        // Positions are in camera space, where +z points back at the viewer, so one constant
        // normal serves for each mode.
        quad[k].normal = Vector3f(0, 0, 1);
        quad[k].color = p.color;
    }
}

// Gnome sort's order is the stable ascending one, which std::stable_sort reaches without
// its quadratic worst case; not-a-number depths go first, as the farthest.
bool DepthBefore(float a, float b)
{
    // Two not-a-numbers count as equal, which keeps this a strict weak ordering; a plain a < b
    // would not be one with them present, and std::stable_sort requires it.
    return (std::isnan(a) && !std::isnan(b)) || a < b;
}
} // namespace

void SortParticlesByDepth(ParticleArray& particles, float* depths)
{
    const size_t n = particles.size();
    // Indices are sorted rather than particles, so each whole particle is moved just by the copies
    // below. Depths {-2, -5, -3} give the order {1, 2, 0}.
    dynamic_array<uint32_t> order(kMemTempAlloc);
    order.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [depths](uint32_t a, uint32_t b) { return DepthBefore(depths[a], depths[b]); });
    // Gathering by index cannot be done in place, as it would overwrite entries still to be read.
    // The depths are permuted as well, so both of the caller's arrays stay parallel.
    ParticleArray sorted(kMemTempAlloc);
    sorted.resize_uninitialized(n);
    dynamic_array<float> sortedDepths(kMemTempAlloc);
    sortedDepths.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
    {
        sorted[i] = particles[order[i]];
        sortedDepths[i] = depths[order[i]];
    }
    std::copy(sorted.begin(), sorted.end(), particles.begin());
    std::copy(sortedDepths.begin(), sortedDepths.end(), depths);
}

ParticleRenderer::ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererParticle, label, mode)
{
    // Nothing to draw until UpdateSceneRegistration finds an emitter with particles.
    SetDrawable(false);
}

ParticleRenderer::~ParticleRenderer()
{
    // The frame table is a raw allocation owned by this object and must be freed under the label
    // it was allocated with.
    FreeWithLabel(m_Frames, kMemParticles);
}

void ParticleRenderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The table is not serialized, so it is derived again from the tile counts just loaded. Code
    // that changes the tile counts later must call this again for them to show.
    BuildUVFrames();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated test also catches not-a-number, which m_MaxParticleSize <= 0 would let through.
    // A limit of 0 shrinks the quads to nothing.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    if (m_UVAnimation.xTile < 2)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile < 2)
        m_UVAnimation.yTile = 1;
    // Zero cycles make playedFrames 0, which holds the particles on frame 0.
    if (!(m_UVAnimation.cycles > 0.0f))
        m_UVAnimation.cycles = 0.0f;
}

void ParticleRenderer::Reset()
{
    m_StretchParticles = kBillboard;
    m_LengthScale = 2;
    m_VelocityScale = 0;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
    m_CameraVelocityScale = 0;
}

void ParticleRenderer::BuildUVFrames()
{
    UVAnimation& uv = m_UVAnimation;
    // Repeated here because the divisions and the modulo below need counts of at least 1, whether
    // or not CheckConsistency has run.
    if (uv.xTile <= 0)
        uv.xTile = 1;
    if (uv.yTile <= 0)
        uv.yTile = 1;
    // The old table is dropped and both fields cleared before the first early return, so each exit
    // leaves either a complete table or null with a count of 0.
    FreeWithLabel(m_Frames, kMemParticles);
    m_Frames = nullptr;
    m_FrameCount = 0;
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and slip past the cap.
    const uint64_t count = uint64_t(uv.xTile) * uint64_t(uv.yTile);
    if (count <= 1)
        return;
    // The tile counts come from the file: a damaged sheet would otherwise ask for gigabytes.
    // A table past the cap stays empty, so the particles show the whole texture.
    if (count > kMaxUVFrames)
    {
        ErrorStringObject(FormatString("A particle texture sheet of %d x %d tiles is more than %u frames; the whole "
                                       "texture is used.",
                                       uv.xTile, uv.yTile, unsigned(kMaxUVFrames))
                              .c_str(),
                          this);
        return;
    }
    m_Frames = static_cast<Rectf*>(
        MallocWithLabel(size_t(count) * sizeof(Rectf), 16, kMemParticles, 0, __FILE__, __LINE__));
    if (!m_Frames)
        return;
    // Set only once the memory exists, so a failed allocation falls back to the whole texture.
    m_FrameCount = int32_t(count);
    const float width = 1.0f / float(uv.xTile);
    const float height = 1.0f / float(uv.yTile);
    // Frames run left to right and then down from the top row, while v grows upwards. On a 4 x 2
    // sheet, frame 0 starts at (0, 0.5) and frame 5, second in the lower row, at (0.25, 0).
    for (int32_t i = 0; i < m_FrameCount; ++i)
    {
        Rectf& frame = m_Frames[i];
        frame.x = width * float(i % uv.xTile);
        frame.y = (1.0f - height) - height * float(i / uv.xTile);
        frame.width = width;
        frame.height = height;
    }
}

// ---- bounds and registration ----

void ParticleRenderer::UpdateTransformInfo()
{
    Transform& transform = GetRenderingTransform();
    if (m_CachedTransformDirty)
        m_CachedTransform.transformType = uint32_t(transform.GetLocalToWorldMatrix(m_CachedTransform.worldMatrix));
    if (!m_BoundsDirty)
        return;
    const ParticleEmitter* emitter = FindParticleEmitter(GetGameObjectPtr());
    if (!emitter || emitter->GetParticles().empty())
    {
        // Empty boxes replace those of the last particles, which would otherwise linger in
        // culling.
        m_CachedTransform.localAABB = m_CachedTransform.worldAABB = AABB::zero;
        return;
    }
    const ParticleSharedInfo& info = emitter->GetInfo();
    MinMaxAABB box = info.bounds;
    // A trailing quad reaches back behind its particle, outside the box of particle positions, so
    // the tail ends are added too.
    if (m_StretchParticles == kStretchTrailing)
        for (const Particle& p : emitter->GetParticles())
        {
            const float speedSquared = SqrMagnitude(p.velocity);
            if (!(speedSquared > 0.00001f))
                continue;
            // A factor on the velocity, not a distance. With m_VelocityScale 0, m_LengthScale 2,
            // size 0.5 and speed 4 it is 0.25, and 0.25 x 4 gives a tail of 1 unit, twice the
            // size. The speed test above keeps the division away from zero.
            const float length = m_VelocityScale + m_LengthScale * p.size / std::sqrt(speedSquared);
            box.Encapsulate(p.position - p.velocity * length);
        }
    // Half the diagonal of the largest particle covers a quad turned to any angle about its
    // centre.
    const float grow = info.maxParticleSize * kHalfDiagonal;
    box.m_Min -= Vector3f(grow, grow, grow);
    box.m_Max += Vector3f(grow, grow, grow);
    const AABB simulation(box);
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    // The box is in simulation space, so it is already one of the two results and the other is
    // derived from it. The pose leaves out scale, matching the unscaled matrix that
    // MakeDrawContext uses for local simulation.
    if (info.useWorldSpace)
    {
        m_CachedTransform.worldAABB = simulation;
        m_CachedTransform.localAABB = InverseTransformAABBByPose(simulation, position, rotation);
    }
    else
    {
        m_CachedTransform.localAABB = simulation;
        m_CachedTransform.worldAABB = TransformAABBByPose(simulation, position, rotation);
    }
}

void ParticleRenderer::UpdateSceneRegistration()
{
    if (const ParticleEmitter* emitter = FindParticleEmitter(GetGameObjectPtr()))
    {
        const bool hasParticles = !emitter->GetParticles().empty();
        SetDrawable(hasParticles);
        // Particles move even while the Transform stands still, so the bounds are reported as
        // changed on each call that finds some.
        if (hasParticles)
            BoundsChanged();
    }
    else
        SetPendingUpdate(false);
    Super::UpdateSceneRegistration();
}

// ---- drawing ----

ParticleDrawContext ParticleRenderer::MakeDrawContext(const Camera& camera, const GfxDevice& device,
                                                      bool useWorldSpace) const
{
    ParticleDrawContext context;
    const Transform& cameraTransform = camera.GetGameObject().GetTransform();
    context.cameraForward = cameraTransform.TransformDirection(Vector3f(0, 0, 1));
    Matrix4x4f view;
    device.GetViewMatrix(view);
    if (useWorldSpace)
    {
        context.matrix = view;
        context.cameraVelocity = camera.GetVelocity();
    }
    else
    {
        const Transform& transform = GetGameObject().GetTransform();
        context.matrix = view * transform.GetLocalToWorldMatrixNoScale();
        // Brought into the emitter's axes, because WriteQuads subtracts it from particle
        // velocities held in that space.
        context.cameraVelocity = transform.InverseTransformDirection(camera.GetVelocity());
    }
    // A far plane 200 wide with m_MaxParticleSize 0.25 gives 50. Scaled down with depth in a
    // perspective view, that keeps a particle within a quarter of the view's width at whatever
    // distance.
    context.sizeLimit = camera.GetFarPlaneWorldWidth() * m_MaxParticleSize;
    context.farPlane = camera.GetFar();
    context.orthographic = camera.GetOrthographic();
    return context;
}

uint32_t ParticleRenderer::WriteQuads(const ParticleDrawContext& context, ParticleArray& particles,
                                      ParticleVertex* out) const
{
    const int mode = m_StretchParticles;
    if (mode < kBillboard || mode > kVerticalBillboard)
        return 0;
    const Matrix4x4f& m = context.matrix;
    const size_t n = particles.size();

    // Must come before any vertex is written, since the quads follow array order and blending
    // needs the farthest drawn first.
    if (mode == kSortedBillboard && n > 1)
    {
        dynamic_array<float> depths(kMemTempAlloc);
        depths.resize_uninitialized(n);
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f& p = particles[i].position;
            // The z row of the matrix without its translation m[14], which is the same for each
            // particle and cannot alter the order. The most negative depth is the farthest, so
            // ascending order runs back to front.
            depths[i] = m[2] * p.x + m[6] * p.y + m[10] * p.z;
        }
        SortParticlesByDepth(particles, depths.data());
    }

    // A far plane at or behind the camera gives no depth scale: the orthographic limit.
    SizeLimit limit{context.sizeLimit, 0.0f};
    if (!context.orthographic && context.farPlane > 0.0f)
        limit.perDepth = -context.sizeLimit / context.farPlane;

    // Horizontal quads lie in the x/z plane. Vertical ones stand along y with right at a right
    // angle to the flattened view direction: forward (0, 0, 1) gives right (1, 0, 0). Looking
    // straight up or down leaves no such direction, so right becomes zero and the quads collapse
    // to lines.
    Vector3f right(1, 0, 0), up(0, 0, 1);
    if (mode == kVerticalBillboard)
    {
        const Vector3f& f = context.cameraForward;
        const Vector3f flat(f.z, 0, -f.x);
        const float length = Magnitude(flat);
        right = length > 0.00001f ? flat / length : Vector3f(0, 0, 0);
        up = Vector3f(0, 1, 0);
    }

    FrameSheet sheet{nullptr, 0, 0};
    if (m_Frames && m_FrameCount > 0)
    {
        sheet.frames = m_Frames;
        sheet.count = uint32_t(m_FrameCount);
        // The product is cut to whole frames: 4 frames x 1.6 cycles is 6.4, so 6 frames are
        // played.
        const float played = float(m_FrameCount) * m_UVAnimation.cycles;
        // A cycle count that is not finite (or past the int range) plays no frames.
        sheet.playedFrames = std::isfinite(played) && std::fabs(played) < 2147483648.0f ? float(int32_t(played)) : 0.0f;
    }

    const bool stretched = mode == kStretchLeading || mode == kStretchTrailing;
    const bool flat = mode == kHorizontalBillboard || mode == kVerticalBillboard;
    const Vector3f cameraVelocity = context.cameraVelocity * m_CameraVelocityScale;
    bool rotated = false;
    ParticleVertex* quad = out;
    for (size_t i = 0; i < n; ++i, quad += 4)
    {
        const Particle& p = particles[i];
        SetQuadCommon(p, quad);
        sheet.Write(p, quad);
        const Vector3f P = m.MultiplyPoint3(p.position);
        // Stays set for the rest of the array, so later particles take the rotating path too. For
        // a camera-facing quad with angle 0 that path yields the same corners as the plain one.
        if (!stretched && p.rotation != 0.0f)
            rotated = true;

        if (stretched)
        {
            const Vector3f relative = p.velocity - cameraVelocity;
            const float speedSquared = SqrMagnitude(relative);
            // A near-still particle gets no stretch, so E falls on B and the two modes below each
            // have to cope with a segment of zero length.
            const float w = speedSquared > 0.00001f
                                ? m_VelocityScale + m_LengthScale * p.size / std::sqrt(speedSquared)
                                : 0.0f;
            const Vector3f& B = P;
            Vector3f normal;
            Vector3f E;
            if (mode == kStretchLeading)
            {
                E = m.MultiplyPoint3(p.position + relative * w);
                float dx = E.x - B.x, dy = E.y - B.y;
                // A segment seen end on has no direction on screen, so x stands in; d is computed
                // afterwards and thus is never near zero.
                if (dx * dx + dy * dy < 0.00001f)
                    dx = 1.0f, dy = 0.0f;
                const float h = limit.HalfSize(E.z, p.size);
                const float d = std::sqrt(dx * dx + dy * dy);
                // The screen direction turned a quarter and scaled to h: dx = 3, dy = 4 and h =
                // 0.5 give (-0.4, 0.3).
                normal = Vector3f(-dy * h / d, dx * h / d, 0);
            }
            else
            {
                E = m.MultiplyPoint3(p.position - relative * w);
                const Vector3f D = B - E;
                // The camera is at the origin, so B is also the view ray. The x and y of B cross D
                // are perpendicular to both ray and streak, which turns the strip's width towards
                // the viewer. When the streak has no length or runs along the ray, c is 0 and the
                // quad has no width.
                const float cx = B.y * D.z - B.z * D.y, cy = B.z * D.x - B.x * D.z;
                const float h = limit.HalfSize(E.z, p.size);
                const float c = std::sqrt(cx * cx + cy * cy);
                normal = c > 0.0f ? Vector3f(cx * h / c, cy * h / c, 0) : Vector3f(0, 0, 0);
            }
            // Corners 0 and 3 sit at the particle and 1 and 2 at the stretched end, so u runs
            // along the streak from B to E.
            quad[0].position = B + normal;
            quad[1].position = E + normal;
            quad[2].position = E - normal;
            quad[3].position = B - normal;
        }
        else if (!flat)
        {
            const float h = limit.HalfSize(P.z, p.size);
            if (!rotated)
            {
                quad[0].position = Vector3f(P.x - h, P.y + h, P.z);
                quad[1].position = Vector3f(P.x + h, P.y + h, P.z);
                quad[2].position = Vector3f(P.x + h, P.y - h, P.z);
                quad[3].position = Vector3f(P.x - h, P.y - h, P.z);
            }
            else
            {
                const float co = std::cos(p.rotation), si = std::sin(p.rotation);
                for (int k = 0; k < 4; ++k)
                {
                    const float a = kCornerA[k] * h, b = kCornerB[k] * h;
                    // A positive angle turns the quad clockwise on screen: at 90 degrees the top
                    // left corner (-h, h) moves to (h, h).
                    quad[k].position = Vector3f(P.x + a * co + b * si, P.y - a * si + b * co, P.z);
                }
            }
        }
        else if (!rotated)
        {
            // The size limit is taken at the farthest depth a corner could reach, as the quad may
            // tilt away from the camera: size 1 at z = -10 is measured at about -10.707.
            const float h = limit.HalfSize(P.z - kHalfDiagonal * p.size, p.size);
            const Vector3f hr = right * h, ha = up * h;
            // Corners are built in simulation space and transformed one by one, since this plane
            // is in general not parallel to the screen.
            quad[0].position = m.MultiplyPoint3(p.position - hr + ha);
            quad[1].position = m.MultiplyPoint3(p.position + hr + ha);
            quad[2].position = m.MultiplyPoint3(p.position + hr - ha);
            quad[3].position = m.MultiplyPoint3(p.position - hr - ha);
        }
        else
        {
            const float h = limit.HalfSize(P.z, p.size);
            const float co = std::cos(p.rotation), si = std::sin(p.rotation);
            for (int k = 0; k < 4; ++k)
            {
                const float a = kCornerA[k] * h, b = kCornerB[k] * h;
                // The corner is rotated within the quad's own plane, from right towards up, before
                // it is transformed.
                quad[k].position = m.MultiplyPoint3(p.position + right * (a * co - b * si) + up * (a * si + b * co));
            }
        }
    }
    return uint32_t(n * 4);
}

void ParticleRenderer::Render(int /*subsetIndex*/, const ChannelAssigns& channels)
{
    ParticleEmitter* emitter = FindParticleEmitter(GetGameObjectPtr());
    if (!emitter || emitter->GetParticles().empty())
        return;
    // Tested before a chunk is reserved, as WriteQuads would write nothing for such a mode.
    if (m_StretchParticles < kBillboard || m_StretchParticles > kVerticalBillboard)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager ? manager->GetCurrentCamera() : nullptr;
    if (!camera)
        return;
    GfxDevice& device = GetGfxDevice();
    const ParticleDrawContext context = MakeDrawContext(*camera, device, emitter->GetInfo().useWorldSpace);

    ParticleArray& particles = emitter->GetParticles();
    // WriteQuads advances four vertices per particle without checking the space, so the chunk must
    // hold exactly this many: 1000 particles need 4000 vertices, or 144000 bytes.
    const uint32_t vertexCount = uint32_t(particles.size() * 4);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(ParticleVertex), vertexCount, 0, kPrimitiveQuads, chunk))
        return;
    const uint32_t written = WriteQuads(context, particles, static_cast<ParticleVertex*>(chunk.vertexPointer));
    // The vertices go straight into the chunk's memory, so it is handed back with the count
    // written before DrawChunk uses it.
    vbo.ReleaseChunk(chunk, written, 0);

    Matrix4x4f savedView;
    device.GetViewMatrix(savedView);
    // The vertices already include the view, and keeping it set would apply it twice.
    // MakeDrawContext reads the real view from the device, so it has to run before this.
    device.SetViewMatrix(Matrix4x4f());
    if (m_CustomProperties)
        device.SetShaderPropertiesShared(*m_CustomProperties);
    VertexDeclaration* declaration = s_ParticleFormat.Get()->GetVertexDeclaration(channels.sourceMask, nullptr);
    vbo.DrawChunk(chunk, channels, kParticleChannels, declaration, nullptr);
    // Later draws rely on the camera's view, so no return may be added between the identity view
    // and this line.
    device.SetViewMatrix(savedView);
}
