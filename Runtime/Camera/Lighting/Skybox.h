#pragma once
// Skybox: a camera's own sky material, and the drawing of a sky material around a camera with
// two pieces of built-in geometry: a six-sided box for shaders of one face per pass, and a
// tessellated unit sphere for every other sky shader.
//
// Index of this file
//   1. The Skybox component
//   2. Drawing
//   3. The built-in geometry
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class GfxBuffer;
namespace Orvex
{
class Material;
}
using Orvex::Material;
struct VertexDeclaration;

// ---------------------------------------------------------------------------------------
// 1. The Skybox component

class Skybox : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(Skybox, Behaviour)

    Skybox(MemLabelIdentifier label, ObjectCreationMode mode);

    // No per-frame work.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

    Material* GetMaterial() const;
    void SetMaterial(Material* material);

    // ---------------------------------------------------------------------------------------
    // 2. Drawing

    /// Draws the material as the camera's sky; nothing for a null material.
    static void RenderForCamera(Material* material, const Camera& camera);

private:
    PPtr<Material> m_CustomSkybox;
};

void RegisterClass_Skybox();

/// The sun's direction and colour (black while a reflection probe renders), no fixed-function
/// lights and an all-zero probe: the sky is lit by nothing but its own shader.
void SetupSkyboxLighting();
/// One face (0 to 5) of the six-sided box with that pass of the material.
void RenderSkyboxFace(Material* material, int face);
/// The sphere, once with every normal ALWAYS, VERTEX or FORWARDBASE pass.
void RenderSkybox(Material* material);

// ---------------------------------------------------------------------------------------
// 3. The built-in geometry

struct SixSidedSkyboxVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(SixSidedSkyboxVertex) == 24);

struct SkyboxSphereVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector3f uv;
};
static_assert(sizeof(SkyboxSphereVertex) == 28);

enum
{
    kSixSidedSkyboxVertexCount = 36,
    kSkyboxSphereVertexCount = 5040,
};

/// The 36 vertices of the box, faces +Z, −Z, +X, −X, +Y, −Y, six each.
void BuildSixSidedSkyboxVertices(SixSidedSkyboxVertex out[kSixSidedSkyboxVertexCount]);
/// The octahedron subdivided three times and refined twice near the horizon.
void BuildSkyboxSphereVertices(dynamic_array<SkyboxSphereVertex>& out);

/// The cached device geometry, built on first use.
GfxBuffer* GetSixSidedSkyboxVertexBuffer();
GfxBuffer* GetSkyboxSphereVertexBuffer();
/// 0 until the sphere is first built; kept after a release.
int GetSkyboxSphereVertexCount();
VertexDeclaration* GetSixSidedSkyboxVertexFormat();
VertexDeclaration* GetSkyboxSphereVertexFormat();
/// Deletes both buffers through the device (when there is one) and forgets them.
void ReleaseSkyboxBuffers();
