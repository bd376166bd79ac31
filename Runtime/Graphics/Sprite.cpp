/*
 * Builds a sprite's mesh, texture coordinates and derived rectangles from a region of a texture.
 * Initialize stores the description and generates either a quad or a tight mesh, whose vertices
 * are in units relative to the pivot, together with a transform from those units back to texture
 * pixels. It only marks the UVs dirty; UpdateUVsIfDirty later computes them from that transform
 * once the texture resolves. Vertices and indices sit in reference-counted shared data, so the
 * generating and UV code calls UnshareData before writing.
 */
#include "Runtime/Graphics/Sprite.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/SpriteRendererSupport.h"
#include "Runtime/Graphics/SpriteTransfer.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Sprite, NamedObject)

// ---- SharedSpriteRenderData / SpriteRenderData ----------------------------------------------

SharedSpriteRenderData::SharedSpriteRenderData(const SharedSpriteRenderData& source)
    : vertices(source.vertices.get_memory_label()), indices(source.indices.get_memory_label())
{
    // Only the two arrays are copied, into storage of the copy's own, so later writes to either
    // side do not reach the other.
    vertices.assign(source.vertices.begin(), source.vertices.end());
    indices.assign(source.indices.begin(), source.indices.end());
}

SpriteRenderData::~SpriteRenderData()
{
    if (m_Shared)
        m_Shared->Release(kMemSprites);
}

SharedSpriteRenderData& SpriteRenderData::GetSharedData()
{
    if (!m_Shared)
        m_Shared = ORVEX_NEW(SharedSpriteRenderData, kMemSprites)();
    return *m_Shared;
}

// The caller owns the added reference and must release it. While it is held, UnshareData copies
// before writing, so the holder keeps the mesh as it was when acquired.
SharedSpriteRenderData* SpriteRenderData::AcquireSharedRenderData()
{
    SharedSpriteRenderData& shared = GetSharedData();
    shared.Retain();
    return &shared;
}

void SpriteRenderData::UnshareData()
{
    SharedSpriteRenderData& shared = GetSharedData();
    if (shared.GetRefCount() == 1)
        return;
    // The copy is made before our reference is released, because that reference keeps the source
    // alive. With a count of 1 there is no other holder and the data is changed in place.
    SharedSpriteRenderData* copy = ORVEX_NEW(SharedSpriteRenderData, kMemSprites)(shared);
    shared.Release(kMemSprites);
    m_Shared = copy;
}

void SpriteRenderData::GenerateFullRectMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits)
{
    UnshareData();
    SharedSpriteRenderData& shared = *m_Shared;
    const float w = rect.width, h = rect.height, ox = offset.x, oy = offset.y, p = pixelsToUnits;
    // Maps a vertex back to texture pixels as pos * scale + translation. A 64 pixel wide rect at x
    // 10 with offset 0 and 100 pixels per unit has corners at -0.32 and 0.32 and a translation of
    // 42, giving pixels 10 and 74. A non-zero offset cancels out.
    uvTransform = Vector4f(p, rect.x + w / 2 + ox, p, rect.y + h / 2 + oy);
    // The new elements hold garbage until assigned, so all four must be written in full; the zero
    // UVs stay until UpdateUVsIfDirty runs.
    shared.vertices.resize_uninitialized(4);
    shared.vertices[0] = {Vector3f((-w / 2 - ox) / p, (h / 2 - oy) / p, 0.0f), Vector2f(0.0f, 0.0f)};
    shared.vertices[1] = {Vector3f((w / 2 - ox) / p, (h / 2 - oy) / p, 0.0f), Vector2f(0.0f, 0.0f)};
    shared.vertices[2] = {Vector3f((-w / 2 - ox) / p, (-h / 2 - oy) / p, 0.0f), Vector2f(0.0f, 0.0f)};
    shared.vertices[3] = {Vector3f((w / 2 - ox) / p, (-h / 2 - oy) / p, 0.0f), Vector2f(0.0f, 0.0f)};
    // Vertices run top left, top right, bottom left, bottom right; both triangles share edge 1-2
    // and have the same winding.
    static const uint16_t kQuad[6] = {0, 1, 2, 2, 1, 3};
    shared.indices.assign(kQuad, kQuad + 6);
}

void SpriteRenderData::GenerateTightMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude,
                                         Rectf& outBounds, bool isPolygon, SpriteOutlineList* outlines,
                                         float pixelsToUnits)
{
    UnshareData();
    SharedSpriteRenderData& shared = *m_Shared;
    // Fills the shared arrays, the bounds and uvTransform together. The bounds come back relative
    // to rect, and Initialize adds the rect's position.
    GenerateSpriteMesh(texture.GetInstanceID(), rect, offset, 0, true, extrude, 1, isPolygon, pixelsToUnits,
                       -1.0f, outlines, &shared.vertices, shared.indices, &outBounds, &uvTransform);
}

void SpriteRenderData::UpdateUVsIfDirty(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!uvsDirty && !force)
        return;
    Texture2D* tex = texture;
    if (!tex)
        return; // stays dirty until the texture resolves
    UnshareData();
    const float tw = float(tex->GetGLWidth()), th = float(tex->GetGLHeight());
    const float sx = uvTransform.x, tx = uvTransform.y, sy = uvTransform.z, ty = uvTransform.w;
    const float trw = textureRect.width, trh = textureRect.height;
    const float ox = textureRectOffset.x, oy = textureRectOffset.y;
    // After Initialize, L and M are the right and top edges of textureRect in texture pixels,
    // since the translation minus size times pivot leaves the rect's origin.
    const float L = ox + trw + tx - rect.width * pivot.x;
    const float M = oy + trh + ty - rect.height * pivot.y;
    const uint32_t rotation = GetPackingRotation();
    for (SpriteVertex& v : m_Shared->vertices)
    {
        const float x = v.pos.x, y = v.pos.y;
        const float a = x * sx + tx, b = y * sy + ty;
        // Mirrors a inside the texture rectangle, as (2L - trw - a) / tw. With L 74 and trw 64,
        // pixel 10 becomes 74 and pixel 74 becomes 10.
        const float flippedU = (L - trw) / tw + L / tw - a / tw;
        const float flippedV = (M - trh) / th + M / th - b / th;
        switch (rotation)
        {
        case kSpritePackingRotationNone:
            v.uv = Vector2f(a / tw, b / th);
            break;
        case kSpritePackingRotationFlipHorizontal:
            v.uv = Vector2f(flippedU, b / th);
            break;
        case kSpritePackingRotationFlipVertical:
            v.uv = Vector2f(a / tw, flippedV);
            break;
        case kSpritePackingRotation180:
            v.uv = Vector2f(flippedU, flippedV);
            break;
        case kSpritePackingRotation90:
            // A quarter turn swaps the axes: the position's y drives U and its x drives V, each
            // with the scale and translation of the UV axis it feeds.
            v.uv = Vector2f((y * sx + tx) / tw, (x * sy + ty) / th);
            break;
        default:
            break; // unknown rotations leave the UVs as they are
        }
    }
    uvsDirty = false;
}

// ---- Sprite ---------------------------------------------------------------------------------

Sprite::Sprite(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Sprite::~Sprite() = default;

void Sprite::CheckLoadedGeometry(bool readFailed)
{
    SharedSpriteRenderData& shared = m_RD.GetSharedData();
    const size_t vertexCount = shared.vertices.size();
    const char* problem = nullptr;
    // A failed read is reported first, as the counts may then be incomplete. Otherwise 7 indices
    // fail the triangle test, and with 4 vertices an index of 4 fails because the last valid one
    // is 3. Empty arrays pass.
    if (readFailed)
        problem = "stored data that ends early";
    else if (shared.indices.size() % 3 != 0)
        problem = "an index count that is not a multiple of 3";
    else
        for (uint16_t index : shared.indices)
            if (index >= vertexCount)
            {
                problem = "an index past its vertices";
                break;
            }
    if (!problem)
        return;
    ErrorStringObject(
        FormatTempString("Sprite '%s' has %s (%zu indices, %zu vertices); its mesh is left empty", GetName(),
                         problem, shared.indices.size(), vertexCount)
            .c_str(),
        this);
    // Both arrays are cleared together so that no index is left without its vertex.
    shared.vertices.clear();
    shared.indices.clear();
}

void Sprite::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    m_RD.UpdateUVsIfDirty(false, GetPivotNormalized(), m_Rect);
}

Vector2f Sprite::GetPivotNormalized() const
{
    // Inverts the offset computed in Initialize: width 64 and pivot 0.25 store -16, and -16 / 64 +
    // 0.5 gives 0.25 again. A zero size yields the centre instead of dividing by zero.
    const float x = m_Rect.width != 0.0f ? m_Offset.x / m_Rect.width + 0.5f : 0.5f;
    const float y = m_Rect.height != 0.0f ? m_Offset.y / m_Rect.height + 0.5f : 0.5f;
    return Vector2f(x, y);
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                        uint32_t extrude, int meshType, const Vector4f& border, bool isPolygon,
                        SpriteOutlineList* outlines)
{
    m_Rect = rect;
    m_Offset = Vector2f(rect.width * (pivot.x - 0.5f), rect.height * (pivot.y - 0.5f));
    m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = texture;

    const SharedTextureData* pixels = texture ? texture->GetSharedTextureData() : nullptr;
    const bool readable = pixels && !pixels->GetData().empty();
    // A tight mesh needs pixel data in memory and at least 32 pixels each way; otherwise the
    // sprite falls back to a quad. A polygon sprite skips these conditions.
    const bool tight =
        meshType == kSpriteMeshTypeTight && rect.width >= 32.0f && rect.height >= 32.0f && readable;
    if (tight || isPolygon)
    {
        Rectf bounds;
        m_RD.GenerateTightMesh(rect, m_Offset, extrude, bounds, isPolygon, outlines, pixelsToUnits);
        m_RD.textureRect = Rectf(bounds.x + rect.x, bounds.y + rect.y, bounds.width, bounds.height);
        m_RD.SetTightMesh(true);
    }
    else
    {
        m_RD.GenerateFullRectMesh(rect, m_Offset, pixelsToUnits);
        m_RD.textureRect = rect;
        // Here the flag follows the low bit of the requested type, although the mesh just built is
        // a quad.
        m_RD.SetTightMesh((meshType & 1) != 0);
    }
    // Must follow the choice of textureRect, as it records how far trimming moved the corner: a
    // rect at x 10 with bounds starting at 4 gives textureRect.x 14 and offset 4.
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
    m_RD.uvsDirty = true;
}

AABB Sprite::GetBounds() const
{
    // Uses the full rect rather than the mesh, so trimming does not shrink the bounds. The 0.1
    // half-depth keeps the flat sprite from having zero thickness.
    const float p = m_PixelsToUnits;
    const float minX = (-m_Rect.width / 2 - m_Offset.x) / p, maxX = (m_Rect.width / 2 - m_Offset.x) / p;
    const float minY = (-m_Rect.height / 2 - m_Offset.y) / p, maxY = (m_Rect.height / 2 - m_Offset.y) / p;
    return AABB(Vector3f((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0.0f),
                Vector3f((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, 0.1f));
}

Vector4f Sprite::GetOuterUV() const
{
    const Texture2D* texture = m_RD.texture;
    if (!texture)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float tw = float(texture->GetGLWidth()), th = float(texture->GetGLHeight());
    const Rectf& tr = m_RD.textureRect;
    return Vector4f(tr.x / tw, tr.y / th, (tr.x + tr.width) / tw, (tr.y + tr.height) / th);
}

Vector4f Sprite::GetInnerUV() const
{
    const Texture2D* texture = m_RD.texture;
    if (!texture)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float tw = float(texture->GetGLWidth()), th = float(texture->GetGLHeight());
    const Rectf& tr = m_RD.textureRect;
    const float ox = m_RD.textureRectOffset.x, oy = m_RD.textureRectOffset.y;
    const float left = m_Border.x, bottom = m_Border.y, right = m_Border.z, top = m_Border.w;
    // Borders are measured from the full rect, so the trimmed margin is taken off each. With width
    // 64, offset 4 and a trimmed width of 50, the right margin is 10, and borders of 12 lie 8
    // pixels inside the left edge and 2 inside the right.
    return Vector4f((tr.x + left - ox) / tw, (tr.y + bottom - oy) / th,
                    (tr.x + tr.width - (right - (m_Rect.width - (ox + tr.width)))) / tw,
                    (tr.y + tr.height - (top - (m_Rect.height - (oy + tr.height)))) / th);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& tr = m_RD.textureRect;
    const float ox = m_RD.textureRectOffset.x, oy = m_RD.textureRectOffset.y;
    // Trimmed margins in pixels, ordered left, bottom, right, top like the border.
    return Vector4f(ox, oy, m_Rect.width - (tr.width + ox), m_Rect.height - (tr.height + oy));
}

uint32_t GetSpriteChannelMask(uint32_t requested)
{
    // Bits 0x0D are always set and only 0x02 and 0x80 are taken from the request: 0x82 gives 0x8F,
    // while 0x70 gives 0x0D.
    return 0x0Du | (requested & (0x02u | 0x80u));
}

void MarkAllSpritesDirty()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Sprite), sprites, false);
    // Nothing is recomputed here; each sprite rebuilds its UVs at its next UpdateUVsIfDirty call.
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->GetRenderData().uvsDirty = true;
}

// The sprite-renderer animation binding registers with the renderer's class, beside the other
// renderer bindings; sprites themselves set nothing up.
void InitializeClass_Sprite() {}

void CleanupClass_Sprite() {}

ORVEX_INSTANTIATE_TRANSFER(Sprite)
ORVEX_INSTANTIATE_VALUE_TRANSFER(SpriteVertex)
ORVEX_INSTANTIATE_VALUE_TRANSFER(SpriteRenderData)
