/*
 * Draws a sky material around a camera, either as a six-sided box with one pass per face or as a
 * finely divided sphere. RenderForCamera places the geometry through the world matrix, sets the
 * light values, picks the box or the sphere path and puts the device's matrices back. Both paths
 * meet in DrawWithPass, which applies one shader pass and draws a range of vertices. The vertex
 * buffers and formats sit in one file-wide struct, are built at first request and stay until
 * ReleaseSkyboxBuffers.
 */
#include "Runtime/Camera/Lighting/Skybox.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/ForwardLightsBlock.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Skybox, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Skybox)

namespace
{
// A null pointer means "not built yet" to the getters, so a release has to null the pointers
// before the next draw can rebuild.
struct SkyboxGeometry
{
    GfxBuffer* sixSided = nullptr;
    GfxBuffer* sphere = nullptr;
    int sphereVertexCount = 0;
    VertexDeclaration* sixSidedFormat = nullptr;
    VertexDeclaration* sphereFormat = nullptr;
};
SkyboxGeometry s_Geometry;

const ColorRGBA32 kWhite(255, 255, 255, 255);

// Must match the two vertex structs byte for byte: position at 0, colour at 12, uv at 16. Two uv
// floats end at 24 bytes and three at 28, the sizes the header asserts.
VertexDeclaration* MakeFormat(int uvDimension)
{
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, uint8_t(uvDimension)};
    return GetGfxDevice().GetVertexDeclaration(layout);
}

// The unit direction serves as both position and texture coordinate; the sphere's size comes only
// from the world matrix.
SkyboxSphereVertex SphereVertex(const Vector3f& p)
{
    const Vector3f n = Normalize(p);
    return SkyboxSphereVertex{n, kWhite, n};
}

// Normalizing pushes the chord's midpoint out to the unit sphere. Opposite points would average to
// zero and have no direction, but the octahedron's edges join axes only 90 degrees apart.
Vector3f Midpoint(const Vector3f& a, const Vector3f& b)
{
    return Normalize(a * 0.5f + b * 0.5f);
}

struct Triangle
{
    Vector3f p, q, r;
};

void Emit(dynamic_array<Triangle>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // The list doubles its capacity when full.
    if (out.size() == out.capacity())
        out.reserve(out.capacity() ? out.capacity() * 2 : 8);
    out.push_back(Triangle{a, b, c});
}

float MaxAbsY(const Triangle& t)
{
    return std::max(std::fabs(t.p.y), std::max(std::fabs(t.q.y), std::fabs(t.r.y)));
}

// Splits each triangle lying wholly within `threshold` of the horizon into three and copies the
// others. Halving two edges and keeping the flattest adds rows in height rather than columns
// around the horizon. `in` and `out` must be different arrays, since Emit can reallocate `out`
// during the walk.
void RefineNearHorizon(const dynamic_array<Triangle>& in, float threshold, dynamic_array<Triangle>& out)
{
    for (const Triangle& t : in)
    {
        if (MaxAbsY(t) > threshold)
        {
            Emit(out, t.p, t.q, t.r);
            continue;
        }
        const float pq = std::fabs(t.p.y - t.q.y), qr = std::fabs(t.q.y - t.r.y), rp = std::fabs(t.r.y - t.p.y);
        // A is the vertex opposite the flattest edge; B and C follow it in the triangle's order.
        Vector3f a, b, c;
        // The comparisons are strict, so ties fall to the last branch. Each choice is a rotation
        // of p, q, r, which keeps the winding. Heights 0.4, 0.1, 0.1 give pq 0.3, qr 0 and rp 0.3,
        // so A is p.
        if (pq < qr && pq < rp)
            a = t.r, b = t.p, c = t.q;
        else if (qr < pq && qr < rp)
            a = t.p, b = t.q, c = t.r;
        else
            a = t.q, b = t.r, c = t.p;
        const Vector3f ab = Midpoint(a, b), ac = Midpoint(a, c);
        Emit(out, a, ab, ac);
        // Cutting off A leaves the four-cornered piece ab, b, c, ac, which is divided along its
        // shorter diagonal to avoid thin triangles.
        if (SqrMagnitude(ac - b) > SqrMagnitude(ab - c))
        {
            Emit(out, ab, b, c);
            Emit(out, ac, ab, c);
        }
        else
        {
            Emit(out, ac, ab, b);
            Emit(out, ac, b, c);
        }
    }
}

/// Draws `count` vertices from `first` of the buffer with the pass; skipped for passes that
/// are not normal or that apply nothing.
void DrawWithPass(Material& material, Shader& shader, int passIndex, GfxBuffer* buffer, uint32_t stride,
                  VertexDeclaration* format, uint32_t first, uint32_t count)
{
    Lumeric::Pass* pass = shader.GetActiveSubShaderPass(passIndex);
    // The buffer is null when its creation failed; the draw is then dropped before any material
    // state is applied.
    if (!pass || pass->type != Lumeric::Pass::kPassNormal || !buffer)
        return;
    const ShaderChannelBindings* bindings = material.ApplyPass(*pass, GetSharedPassContext(), &shader, passIndex);
    if (!bindings)
        return;
    VertexStreamSource stream;
    stream.buffer = buffer;
    stream.stride = stride;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = first;
    range.vertexCount = count;
    GetGfxDevice().DrawBuffers(nullptr, &stream, 1, &range, 1, format, bindings);
}
} // namespace

// ---- the component ----

Skybox::Skybox(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Enabled = 1;
}

Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox;
}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = PPtr<Material>::FromInstanceID(material ? material->GetInstanceID() : 0);
}

// ---- drawing ----

void Skybox::RenderForCamera(Material* material, const Camera& camera)
{
    Shader* shader = material ? material->GetShader() : nullptr;
    if (!shader)
        return;
    GfxDevice& device = GetGfxDevice();
    // All three matrices are restored at the end, so drawing that follows finds the values it had
    // before the sky.
    Matrix4x4f savedWorld, savedView, savedProjection;
    device.GetWorldMatrix(savedWorld);
    device.GetViewMatrix(savedView);
    device.GetProjectionMatrix(savedProjection);

    Matrix4x4f world;
    if (camera.GetStereoEnabled())
    {
        // far/√3 shrunk by 1 %: the box corners stay inside the far plane.
        const float s = camera.GetFar() * 0.99f * 0.57735026f;
        // A far distance of 1000 gives s = 571.6, which puts the corner (s, s, s) 990 away from
        // the camera.
        world.SetScaling(Vector3f(s, s, s));
        world.SetPosition(camera.GetPosition());
        device.SetWorldMatrix(world);
    }
    else
    {
        const float n = camera.GetNear() * 0.01f;
        const float s = camera.GetFar() * 10.0f;
        world.SetScaling(Vector3f(s, s, s));
        world.SetPosition(camera.GetPosition());
        Matrix4x4f projection;
        if (!camera.GetOrthographic())
            camera.GetNonObliqueProjectionMatrix(projection, n);
        // The far plane at infinity: the sky is never clipped.
        projection[10] = -0.999999f;
        // For a perspective camera, a point at depth d gets w = d and z = 0.999999d - 1.999999n.
        // So z/w is -1 at d = n and approaches 0.999999 far away, just short of the limit of 1.
        // This is what lets the geometry be scaled to ten times the far distance.
        projection[11] = -1.0f;
        projection[14] = -1.999999f * n;
        device.SetWorldMatrix(world);
        device.SetProjectionMatrix(projection);
    }

    SetupSkyboxLighting();
    const Lumeric::ParsedShader* parsed = shader->GetParsedShader();
    // Six passes alone do not select the box: a shader that uses lighting paths may have six too,
    // and RenderSkybox then filters its passes by light mode. A shader without parsed data also
    // takes the sphere.
    if (shader->GetActiveSubShaderPassCount() == 6 && parsed && !parsed->usesLightingPaths)
        for (int face = 0; face < 6; ++face)
            RenderSkyboxFace(material, face);
    else
        RenderSkybox(material);

    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}

// Overwrites the device's light values so that those left by earlier drawing do not reach the sky
// shader. RenderSkybox and RenderSkyboxFace do not call it themselves; RenderForCamera does so
// before either.
void SetupSkyboxLighting()
{
    Vector3f direction(0, 0, -1);
    ColorRGBAf color(0, 0, 0, 0);
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (const Light* sun = settings ? settings->GetSun() : nullptr)
    {
        const SharedLightData& light = sun->GetLightData();
        // The shader's vector points towards the sun, against its forward axis: a sun shining
        // along (0, -1, 0) gives (0, 1, 0). A zero-length forward falls back to the default
        // instead of dividing by zero.
        direction = -light.GetForward();
        const float length = Magnitude(direction);
        direction = length > 0.0f ? direction / length : Vector3f(0, 0, -1);
        if (GetReflectionProbeRenderDepth() == 0)
            color = light.m_VertexParams.color;
    }
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    values.SetVectorParam(kShaderVecLightColor0, Vector4f(color.r, color.g, color.b, color.a));
    SetupFixedFunctionLights(0, nullptr, GetSharedPassContext());
    // The vectors of an all-zero probe.
    for (int i = 0; i < 6; ++i)
        values.SetVectorParam(kShaderVecSHAr + i, Vector4f(0, 0, 0, 0));
    values.SetVectorParam(kShaderVecSHAr + 6, Vector4f(0, 0, 0, 1));
}

void RenderSkyboxFace(Material* material, int face)
{
    Shader* shader = material ? material->GetShader() : nullptr;
    if (!shader || face < 0 || face > 5)
        return;
    // Pass and face share one index, and each face owns six consecutive vertices: face 2 draws
    // vertices 12 to 17.
    DrawWithPass(*material, *shader, face, GetSixSidedSkyboxVertexBuffer(), sizeof(SixSidedSkyboxVertex),
                 GetSixSidedSkyboxVertexFormat(), uint32_t(6 * face), 6);
}

void RenderSkybox(Material* material)
{
    Shader* shader = material ? material->GetShader() : nullptr;
    if (!shader)
        return;
    // Fetched before the loop because building the sphere also sets the vertex count passed to the
    // draws below.
    GfxBuffer* sphere = GetSkyboxSphereVertexBuffer();
    const int passes = shader->GetActiveSubShaderPassCount();
    for (int i = 0; i < passes; ++i)
    {
        const Lumeric::Pass* pass = shader->GetActiveSubShaderPass(i);
        const int mode = pass ? pass->state.lightMode : -1;
        if (mode != kLightModeAlways && mode != kLightModeVertex && mode != kLightModeForwardBase)
            continue;
        DrawWithPass(*material, *shader, i, sphere, sizeof(SkyboxSphereVertex), GetSkyboxSphereVertexFormat(), 0,
                     uint32_t(s_Geometry.sphereVertexCount));
    }
    // Under native tests the buffers are dropped after each sphere draw, so the next request
    // builds them again.
    if (IsRunningNativeTests())
        ReleaseSkyboxBuffers();
}

// ---- the built-in geometry ----

void BuildSixSidedSkyboxVertices(SixSidedSkyboxVertex out[kSixSidedSkyboxVertexCount])
{
    // Per face: top-left, top-right, bottom-right, bottom-left.
    static const float kCorners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     // +Z
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}, // −Z
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     // +X
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}}, // −X
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     // +Y
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}, // −Y
    };
    // The two triangles share the diagonal from top-left to bottom-right. kUV is indexed by
    // position in this list, not by corner, so the two tables must change together: position 5 is
    // corner 3, bottom-left, with uv (0, 0).
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    static const float kUV[6][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
        {
            const float* c = kCorners[face][kOrder[i]];
            out[face * 6 + i] = SixSidedSkyboxVertex{Vector3f(c[0], c[1], c[2]), kWhite, Vector2f(kUV[i][0], kUV[i][1])};
        }
}

// Three rounds of splitting into four turn the 8 octahedron faces into 32, 128 and 512 triangles.
// These are refined near the horizon and written as three separate vertices each, with no index
// list.
void BuildSkyboxSphereVertices(dynamic_array<SkyboxSphereVertex>& out)
{
    const Vector3f px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
    dynamic_array<Triangle> triangles(kMemTempAlloc), next(kMemTempAlloc);
    // Each face is ordered so that cross(q - p, r - p) points at the centre, which turns the
    // winding towards a viewer inside. The later splits keep that order.
    Emit(triangles, py, nz, px);
    Emit(triangles, py, px, pz);
    Emit(triangles, py, pz, nx);
    Emit(triangles, py, nx, nz);
    Emit(triangles, ny, px, nz);
    Emit(triangles, ny, pz, px);
    Emit(triangles, ny, nx, pz);
    Emit(triangles, ny, nz, nx);
    for (int level = 0; level < 3; ++level)
    {
        next.clear();
        for (const Triangle& t : triangles)
        {
            const Vector3f a = Midpoint(t.p, t.q), b = Midpoint(t.p, t.r), c = Midpoint(t.q, t.r);
            Emit(next, t.p, a, b);
            Emit(next, a, t.q, c);
            Emit(next, c, b, a);
            Emit(next, t.r, b, c);
        }
        std::swap(triangles, next);
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        next.clear();
        // The thresholds are 0.5 and then 0.25, so the triangles closest to the horizon are split
        // twice.
        RefineNearHorizon(triangles, std::pow(0.5f, float(pass + 1)), next);
        std::swap(triangles, next);
    }
    out.clear();
    out.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles)
    {
        out.push_back(SphereVertex(t.p));
        out.push_back(SphereVertex(t.q));
        out.push_back(SphereVertex(t.r));
    }
}

GfxBuffer* GetSixSidedSkyboxVertexBuffer()
{
    if (!s_Geometry.sixSided)
    {
        SixSidedSkyboxVertex vertices[kSixSidedSkyboxVertexCount];
        BuildSixSidedSkyboxVertices(vertices);
        GfxDevice& device = GetGfxDevice();
        s_Geometry.sixSided = device.CreateVertexBuffer();
        if (s_Geometry.sixSided)
            device.UpdateBuffer(s_Geometry.sixSided, kGfxBufferModeImmutable, 0, sizeof(vertices), vertices);
    }
    return s_Geometry.sixSided;
}

GfxBuffer* GetSkyboxSphereVertexBuffer()
{
    if (!s_Geometry.sphere)
    {
        dynamic_array<SkyboxSphereVertex> vertices(kMemTempAlloc);
        BuildSkyboxSphereVertices(vertices);
        GfxDevice& device = GetGfxDevice();
        s_Geometry.sphere = device.CreateVertexBuffer();
        if (s_Geometry.sphere)
            device.UpdateBuffer(s_Geometry.sphere, kGfxBufferModeImmutable, 0,
                                uint32_t(vertices.size() * sizeof(SkyboxSphereVertex)), vertices.data());
        // Set together with the buffer and even when its creation failed; the next call then tries
        // again because the pointer is still null.
        s_Geometry.sphereVertexCount = int(vertices.size());
    }
    return s_Geometry.sphere;
}

int GetSkyboxSphereVertexCount()
{
    return s_Geometry.sphereVertexCount;
}

VertexDeclaration* GetSixSidedSkyboxVertexFormat()
{
    if (!s_Geometry.sixSidedFormat)
        s_Geometry.sixSidedFormat = MakeFormat(2);
    return s_Geometry.sixSidedFormat;
}

VertexDeclaration* GetSkyboxSphereVertexFormat()
{
    if (!s_Geometry.sphereFormat)
        s_Geometry.sphereFormat = MakeFormat(3);
    return s_Geometry.sphereFormat;
}

// The unchecked accessor allows a release when no device exists; the pointers are then only
// forgotten. A second call finds null pointers and deletes nothing.
void ReleaseSkyboxBuffers()
{
    if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        if (s_Geometry.sixSided)
            device->DeleteBuffer(s_Geometry.sixSided);
        if (s_Geometry.sphere)
            device->DeleteBuffer(s_Geometry.sphere);
    }
    s_Geometry.sixSided = nullptr;
    s_Geometry.sphere = nullptr;
    // The declarations belong to the device's cache, which may go with it.
    s_Geometry.sixSidedFormat = nullptr;
    s_Geometry.sphereFormat = nullptr;
}
