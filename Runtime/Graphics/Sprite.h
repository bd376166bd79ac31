#pragma once
// Sprite: a named asset that cuts a rectangle out of a Texture2D and gives it a pivot, a size
// in world units, a nine-slice border and a small mesh. The mesh lives in a reference-counted
// SharedSpriteRenderData that renderers may hold while the sprite goes on: every geometry
// edit makes it private first (copy-on-write). UVs are never stored; they are generated from
// the UV transform whenever they are dirty.
//
// Index: SpriteVertex and SharedSpriteRenderData; SpriteRenderData (settings, meshes, UVs,
// transfer); Sprite (initialisation, queries, life cycle); sprite-wide helpers.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/SpriteMeshGenerator.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

/// The geometry renderers read; reference count 1 at creation, allocated under kMemSprites.
class SharedSpriteRenderData : public ThreadSharedObject
{
public:
    SharedSpriteRenderData() : vertices(kMemSprites), indices(kMemSprites) {}
    /// A private copy with the same labels.
    explicit SharedSpriteRenderData(const SharedSpriteRenderData& source);

    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices; ///< three per triangle
};

/// Packing rotations of "settingsRaw" bits 2 to 5.
enum SpritePackingRotation : uint32_t
{
    kSpritePackingRotationNone = 0,
    kSpritePackingRotationFlipHorizontal = 1,
    kSpritePackingRotationFlipVertical = 2,
    kSpritePackingRotation180 = 3,
    kSpritePackingRotation90 = 4,
};

enum SpriteMeshType : int
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1,
};

class SpriteRenderData
{
public:
    static constexpr uint32_t kPackingRotationShift = 2;
    static constexpr uint32_t kPackingRotationMask = 0xFu << kPackingRotationShift;
    static constexpr uint32_t kTightMeshBit = 1u << 6;

    static const char* GetTypeString() { return "SpriteRenderData"; }

    SpriteRenderData() = default;
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    /// The shared geometry with one more reference for the caller (Release(kMemSprites));
    /// made empty first when there is none.
    SharedSpriteRenderData* AcquireSharedRenderData();
    /// The shared geometry without a new reference; made empty first when there is none.
    SharedSpriteRenderData& GetSharedData();
    /// Copy-on-write: a private copy when anyone else holds the geometry.
    void UnshareData();

    uint32_t GetPackingRotation() const
    {
        return (settingsRaw & kPackingRotationMask) >> kPackingRotationShift;
    }
    void SetPackingRotation(uint32_t rotation)
    {
        settingsRaw = (settingsRaw & ~kPackingRotationMask) |
                      ((rotation << kPackingRotationShift) & kPackingRotationMask);
    }
    bool IsTightMesh() const { return (settingsRaw & kTightMeshBit) != 0; }
    void SetTightMesh(bool tight)
    {
        settingsRaw = tight ? settingsRaw | kTightMeshBit : settingsRaw & ~kTightMeshBit;
    }

    /// The four-vertex quad of rect around the pivot offset; sets the UV transform.
    void GenerateFullRectMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    /// The mesh traced from the texture's alpha (or the given polygon outlines); bounds of
    /// the shape relative to the rectangle's pixel window.
    void GenerateTightMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude, Rectf& outBounds,
                           bool isPolygon, SpriteOutlineList* outlines, float pixelsToUnits);
    /// Regenerates the UVs when dirty or forced and the texture resolves; then clean.
    void UpdateUVsIfDirty(bool force, const Vector2f& pivot, const Rectf& rect);

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0; ///< unknown bits are kept as stored
    Vector4f uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f);
    bool uvsDirty = true;

private:
    template <class TransferFunction> void TransferGeometry(TransferFunction& transfer);

    SharedSpriteRenderData* m_Shared = nullptr;
};

class Sprite : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(Sprite, NamedObject)

public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Sprite() override;

    void AwakeAfterLoad(int awakeMode) override;
    int GetMemoryUsage() const override { return int(sizeof(Sprite)); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// pivot 0..1 on each axis; meshType a SpriteMeshType; outlines may be null.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                    uint32_t extrude, int meshType, const Vector4f& border, bool isPolygon,
                    SpriteOutlineList* outlines);

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    /// The pivot as a fraction of the rectangle (0.5, 0.5 for the centre).
    Vector2f GetPivotNormalized() const;

    /// In the sprite's local space: the rectangle around the pivot, half-extent z 0.1.
    AABB GetBounds() const;
    /// (0, 0, 1, 1) without a resolvable texture.
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    /// Pixels between the rectangle and the part the mesh covers: left, bottom, right, top.
    Vector4f GetPadding() const;
    /// (left + right, bottom + top) of the border.
    Vector2f GetMinSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }

    /// Regenerates the UVs when dirty.
    void UpdateUVsIfDirty() { m_RD.UpdateUVsIfDirty(false, GetPivotNormalized(), m_Rect); }

private:
    /// On load: a failed read, an index past the vertices or an index count not a multiple
    /// of 3 leaves the mesh empty, with an error naming the sprite.
    void CheckLoadedGeometry(bool readFailed);

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
};

/// The vertex channels a sprite mesh supplies: position, colour and UV 0 always, normal and
/// tangent when asked.
uint32_t GetSpriteChannelMask(uint32_t requested);
/// Marks the UVs of every loaded sprite dirty (texture upload sizes changed).
void MarkAllSpritesDirty();

void RegisterClass_Sprite();
/// Class start-up and shut-down: the sprite renderer's animation binding.
void InitializeClass_Sprite();
void CleanupClass_Sprite();
