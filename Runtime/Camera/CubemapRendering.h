#pragma once
// Cube-map work: the face tables of a render into a cube, and the cube filters that prepare a
// rendered cube for reflections. Every filter draws one face of one mip level at a time as one
// quad over the target whose texture coordinates are the face's corner directions, so the
// shaders sample a cube along the direction of each pixel.
//
// Camera::RenderToCubemap itself is a camera operation (Camera.h); it lives in the .cpp beside
// the filters.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
class RenderTexture;
class Texture;
class ShaderChannelBindings;
namespace Orvex
{
class Material;
}

/// The three rows of the world-to-camera rotation of each face (0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z).
extern const Vector3f kCubeFaceRows[6][3];
/// The four corner directions of each face, c0..c3.
extern const Vector3f kCubeFaceCorners[6][4];
/// Face i's rows times the translation by minus position.
Matrix4x4f CubeFaceWorldToCamera(int face, const Vector3f& position);

/// The depth every filter quad starts at, and the step a chain of quads lowers it by (2^-16).
constexpr float kCubeFilterDepthStep = 1.0f / 65536.0f;
constexpr float kCubeFilterStartDepth = 1.0f - kCubeFilterDepthStep;

/// One filter call's pass: the material applied last and the per-quad property values.
struct CubeFilterPass
{
    explicit CubeFilterPass(GfxDevice& device);
    CubeFilterPass(const CubeFilterPass&) = delete;
    CubeFilterPass& operator=(const CubeFilterPass&) = delete;

    /// Applies pass 0 only when the material changes between quads.
    void SetMaterial(Orvex::Material* material);

    Orvex::Material* material = nullptr;
    int pass = 0;
    const ShaderChannelBindings* passChannels = nullptr;
    ShaderPropertySheet sheet;
    GfxDevice& device;
};

/// One quad over mip level `mip` of `face` of the target at depth, carrying the face's corners.
void DrawCubeFaceQuad(GfxDevice& device, CubeFilterPass& pass, RenderTexture* target, int mip, int face, float depth);

/// Blends A and B, level by level and face by face, into the target ("_value" = factor clamped
/// to [0, 1]); false only without "Hidden/CubeBlend".
bool CubemapBlend(Texture* a, Texture* b, RenderTexture* target, float factor);

/// Options bit 0: B already holds level firstMip - 1.
enum
{
    kCubeFilterBHoldsPreviousLevel = 1,
};
/// The blurred mip chain of A (B the second cube). -1 without A, B or the blur and copy
/// shaders; 1 when the call completed the chain with face 5 selected, else 0. lastMip is
/// compared unsigned: -1 means no limit.
int RenderReflectionCubemap(RenderTexture* a, RenderTexture* b, int options, int faceMask, int firstMip, int lastMip,
                            bool finish);

/// Engine clean-up: the three filter materials are forgotten (made again on next use).
void ForgetCubeFilterMaterials();

/// The roughness level the finishing copy samples for mip t of a cube of side s.
float CubeRoughnessLevel(int t, int size);
