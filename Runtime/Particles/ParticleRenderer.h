#pragma once
// ParticleRenderer: draws the particles of the ParticleEmitter on its GameObject. Culling
// sees bounds made from the emitter's shared info; a draw builds four camera-space vertices
// per particle straight into a chunk of the device's dynamic vertex buffer and draws them as
// quads under the identity view. It is drawable only while its emitter holds particles.
//
// Index: modes and vertex · UVAnimation · the draw context · the class · the transfer.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Renderers/Renderer.h"

class Camera;
class GfxDevice;

/// Values of m_StretchParticles.
enum ParticleStretchMode : int32_t
{
    kBillboard = 0,
    kStretchLeading = 1,
    kSortedBillboard = 2,
    kStretchTrailing = 3,
    kHorizontalBillboard = 4,
    kVerticalBillboard = 5,
};

/// One vertex as the draw writes it: the default layout of channels 0x0F.
struct ParticleVertex
{
    Vector3f position; ///< camera space
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(ParticleVertex) == 36, "36-byte particle vertices");

/// A texture sheet of xTile x yTile frames played cycles times over a particle's life.
struct UVAnimation
{
    int32_t xTile = 1;
    int32_t yTile = 1;
    float cycles = 1;

    static const char* GetTypeString() { return "UVAnimation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile", 0x800);
        transfer.Transfer(yTile, "y Tile", 0x800);
        transfer.Transfer(cycles, "cycles", 0x800);
    }
};

/// What one draw takes from the camera and the device.
struct ParticleDrawContext
{
    Matrix4x4f matrix;                  ///< simulation space to camera space
    Vector3f cameraVelocity{0, 0, 0};   ///< in simulation space
    Vector3f cameraForward{0, 0, 1};    ///< the camera's world +z (vertical billboards)
    float sizeLimit = 0;                ///< far-plane world width x m_MaxParticleSize
    float farPlane = 1;
    bool orthographic = false;
};

class ParticleRenderer : public Renderer
{
    ORVEX_DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer)

    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    /// Draws every particle of the emitter for the render manager's current camera.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    /// Frames a texture sheet may have: 256 x 256 tiles, a 1 MB table.
    static constexpr uint32_t kMaxUVFrames = 65536;
    /// The frame table from the tiles; tile counts below 1 become 1.
    void BuildUVFrames();
    int GetFrameCount() const { return m_FrameCount; }
    const Rectf* GetFrames() const { return m_Frames; }
    /// The context of a draw for the camera on the device.
    ParticleDrawContext MakeDrawContext(const Camera& camera, const GfxDevice& device, bool useWorldSpace) const;
    /// The four vertices of every particle, in array order (sorting it first in
    /// kSortedBillboard); returns the vertices written (0 for an unknown mode).
    uint32_t WriteQuads(const ParticleDrawContext& context, ParticleArray& particles, ParticleVertex* out) const;

    // ---- fields, in declaration order ----
    int32_t m_StretchParticles = kBillboard;
    float m_LengthScale = 2;
    float m_VelocityScale = 0;
    float m_MaxParticleSize = 0.25f;
    UVAnimation m_UVAnimation;
    float m_CameraVelocityScale = 0;

private:
    int32_t m_FrameCount = 0;
    Rectf* m_Frames = nullptr;
};

template <class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", 0x800);
    transfer.Transfer(m_LengthScale, "m_LengthScale", 0x800);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    // Before version 2 the sheet was one row of frames.
    if (transfer.IsCurrentVersion())
        transfer.Transfer(m_UVAnimation, "UV Animation");
    else
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
}

/// The ascending stable order of depths, not-a-number first (as the farthest).
void SortParticlesByDepth(ParticleArray& particles, float* depths);

void RegisterClass_ParticleRenderer();
