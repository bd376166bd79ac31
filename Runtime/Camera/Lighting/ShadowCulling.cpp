#include "Runtime/Camera/Lighting/ShadowCulling.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
Vector3f ClipCornerToWorld(const Matrix4x4f& clipToWorld, float x, float y, float z)
{
    const float* m = clipToWorld.m_Data;
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    const Vector3f p = clipToWorld.MultiplyPoint3(Vector3f(x, y, z));
    return std::fabs(w) <= 1e-7f ? Vector3f(0, 0, 0) : p / w;
}

// An ordinary perspective frustum seen from the camera: every far corner lies on the ray
// from the camera through its near corner, at the far-to-near ratio.
bool IsPlainFrustumFromPosition(const Matrix4x4f& clipToWorld, const Vector3f& p, float zNear, float zFar)
{
    const float ratio = zFar / zNear;
    static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& c : kCorners)
    {
        const Vector3f n = ClipCornerToWorld(clipToWorld, c[0], c[1], -1.0f);
        const Vector3f f = ClipCornerToWorld(clipToWorld, c[0], c[1], 1.0f);
        const Vector3f predicted = p + (n - p) * ratio;
        if (SqrMagnitude(predicted - f) > 0.01f * SqrMagnitude(f - n))
            return false;
    }
    return true;
}
} // namespace

bool Camera::GetShadowCullingSphere(Vector4f& sphere, float& shadowDistance, float& radius) const
{
    const float d = GetShadowDistance();
    shadowDistance = radius = d;
    const Vector3f position = GetPosition();
    sphere = Vector4f(position.x, position.y, position.z, 0.0f);
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality && quality->GetCurrent().shadowProjection == 0)
        return false;
    float f = 0.4f;
    if (!m_Orthographic)
    {
        const float t = 1.0f - GetFov() / 180.0f;
        f = 0.4f * (t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
    }
    const Vector3f forward = -GetCameraToWorldMatrix().GetAxisZ();
    const Vector3f centre = position + forward * (f * d);
    sphere = Vector4f(centre.x, centre.y, centre.z, 1.0f);
    radius = (1.0f - f) * d;
    return true;
}

void ComputeShadowFadeParams(const Camera& camera, float p[4], float strength, float shadowDistance, float radius)
{
    p[0] = 1.0f - strength;
    if (radius > 0.0f)
    {
        const float start = radius - 0.2f * shadowDistance;
        p[1] = camera.GetFar() / shadowDistance;
        p[2] = 1.0f / (radius - start);
        p[3] = -start * p[2];
        return;
    }
    p[1] = INFINITY;
    p[2] = 0.0f;
    p[3] = 1.0f;
}

void SetupShadowCullData(const Camera& camera, const Vector3f& cameraPosition, const ShaderReplaceData& replacement,
                         const SceneCullingParameters& parameters, ShadowCullData& out)
{
    const Rectf pixels = camera.GetScreenViewportRect();
    const float d = camera.GetShadowDistance();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f back = cameraToWorld.GetAxisZ();
    const float length = Magnitude(back);
    out.camera = &camera;
    out.cameraPosition = cameraPosition;
    out.viewDirection = length > 1e-5f ? -back / length : Vector3f(0, 0, 0);
    out.shadowDistance = d;
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.distanceRatio = d / out.projectionFar;
    out.pixelWidth = pixels.width;
    out.pixelHeight = pixels.height;
    out.cameraWorldToClip = out.shadowWorldToClip = camera.GetWorldToClipMatrix();
    InvertGeneralMatrix4x4(out.shadowWorldToClip, out.clipToWorld);
    if (!IsPlainFrustumFromPosition(out.clipToWorld, cameraPosition, out.projectionNear, out.projectionFar))
    {
        // Oblique or skewed explicit projections are culled with the camera's plain one.
        Matrix4x4f projection;
        camera.CalculateProjectionMatrix(projection, camera.GetNear(), camera.GetFar());
        out.shadowWorldToClip = projection * camera.GetWorldToCameraMatrix();
        InvertGeneralMatrix4x4(out.shadowWorldToClip, out.clipToWorld);
    }
    camera.CalculateCullingPlanes(out.shadowCullPlanes, out.shadowWorldToClip, out.forwardOffset, true, d);
    std::memcpy(out.cameraShadowCullPlanes, out.shadowCullPlanes, sizeof(out.shadowCullPlanes));
    out.farOffset = out.forwardOffset + camera.GetFar();

    Vector4f sphere(0, 0, 0, 0);
    float radius = 1e15f, distance = d;
    out.stableFit = false;
    if (camera.GetShadowCullingSphere(sphere, distance, radius))
        out.stableFit = true;
    else
        radius = 1e15f; // close fit: unbounded
    out.cullingSphereCenter = out.stableFit ? Vector3f(sphere.x, sphere.y, sphere.z) : Vector3f(0, 0, 0);
    out.cullingSphereRadius = radius;
    out.cullingSphereRadiusSquared = radius * radius;

    std::memcpy(out.layerCullDistances, camera.GetLayerCullDistances(), sizeof(out.layerCullDistances));
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    out.sceneCullingParameters = &parameters;
    out.replacementShader = replacement.shader;
    out.replacementTag = replacement.tagID;
}
