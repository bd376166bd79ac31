#pragma once
// SpriteRenderer: draws one Sprite as a tinted, optionally mirrored quad or polygon. It has no
// mesh: each draw copies the sprite's vertices, transformed and coloured, into the device's
// dynamic VBO, one sprite at a time or many per draw through geometry jobs. The sprite's
// texture goes into the renderer's custom properties, so sprites of different textures can
// share one material and equal ones batch.
#include <cstdint>

#include "Runtime/Graphics/SpriteRendererSupport.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Renderers/Renderer.h"

class RenderNodeQueue;
class ShaderPropertySheet;
class Sprite;
class SpriteRenderData;

/// The most vertices one batched draw takes.
constexpr uint32_t kSpriteBatchMaxVertices = 0x7FFF;
constexpr int kSpritesPerJob = 64;
constexpr int kSpriteJobsPerChunk = 128;

class SpriteRenderer : public Renderer
{
    ORVEX_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)

public:
    SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    void AwakeAfterLoad(int awakeMode) override;
    /// One material slot holding the default sprite material (empty before it is loaded).
    void ResetFromContext() override;

    /// The Renderer part, then "m_Sprite", "m_Color" (aligned), "m_FlipX", "m_FlipY".
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    void UpdateLocalAABB() override;
    void UpdateTransformInfo() override;
    /// A second material slot warns and draws nothing.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool CanBatch() const override { return true; }
    /// World-space vertices in chunks of at most 32,767 vertices; a sprite larger than that
    /// is drawn alone through Render.
    void RenderMultiple(RenderNodeQueue& queue, const int* nodeIndices, int count,
                        const ChannelAssigns& channels) override;

    /// Nothing when unchanged; else the bounds and the custom properties follow.
    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Data.m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Data.m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Data.m_Color = color; }
    bool GetFlipX() const { return m_Data.m_FlipX; }
    bool GetFlipY() const { return m_Data.m_FlipY; }
    void SetFlipX(bool flip) { m_Data.m_FlipX = flip; }
    void SetFlipY(bool flip) { m_Data.m_FlipY = flip; }
    /// Rewrites the sprite's texture properties and the sheet's hash; nothing without a sprite.
    void UpdateSpriteProperties();

private:
    SpriteRendererData m_Data;
};

template <class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_Data.Transfer(transfer);
}

/// The tint a vertex gets: red, green and blue to linear in a linear project, then 8 bits.
ColorRGBA32 ConvertSpriteTint(const ColorRGBAf& color, bool linearProject);
/// Identity with -1 in the x and/or y scale.
Matrix4x4f GetSpriteMirrorMatrix(bool flipX, bool flipY);
/// "_MainTex", "_MainTex_TexelSize", "_AlphaSplitEnabled" and (when there is one) "_AlphaTex"
/// of a sprite's render data.
void WriteSpriteProperties(ShaderPropertySheet& sheet, const SpriteRenderData& renderData);

/// The built-in "Sprites-Default.mat"; null until the graphics start-up loaded it.
Material* GetDefaultSpriteMaterial();
/// The graphics start-up hook that loads it.
void LoadDefaultSpriteMaterial();

void RegisterClass_SpriteRenderer();
/// Property IDs and the default material's loading at the graphics start-up.
void InitializeClass_SpriteRenderer();
void CleanupClass_SpriteRenderer();
