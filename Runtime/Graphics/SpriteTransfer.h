/*
 * Reads and writes a sprite through one set of templates, so that every transfer kind shares the
 * same field order. Sprite::Transfer handles the base class, its own fields and then m_RD, whose
 * Transfer hands vertices and indices to TransferGeometry. Rectangles and four-component vectors
 * pass through small stored types that supply the type name, field names and, for rectangles, the
 * version. Plain binary readers take a separate path for vertices that checks the count first. The
 * three reader kinds named at the end of Sprite::Transfer finish with the geometry check and mark
 * the UVs for generation.
 */
#pragma once
// The sprite's transfer routines for every transfer kind, in a header so that a test's own
// writer kinds can instantiate them too; the engine's kinds are instantiated in Sprite.cpp.
#include <type_traits>

#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/MathTransfers.h"

namespace spritetransfer
{
constexpr uint32_t kMetaFlagVectorNode = 0x200000;

// SafeBinaryReader is left out, so its vertices go through SpriteVertex::Transfer, where the
// version 1 branch is.
template <class TransferFunction>
constexpr bool kIsPlainBinaryReader = std::is_same_v<TransferFunction, StreamedBinaryReader> ||
                                      std::is_same_v<TransferFunction, SwappingStreamedBinaryReader>;

/// "Rectf" version 2 as stored.
struct StoredRect
{
    Rectf value;
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.width, "width");
        transfer.Transfer(value.height, "height");
    }
};

/// "Vector4f" as stored.
struct StoredVector4
{
    Vector4f value;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        transfer.Transfer(value.w, "w");
    }
};

template <class Stored, class Value, class TransferFunction>
void TransferAs(TransferFunction& transfer, Value& value, const char* name, uint32_t metaFlags = 0)
{
    // The wrapper starts as a copy of the value: a writer has something to store, and a reader
    // that leaves a component untouched keeps the former one when the result is copied back.
    Stored stored{value};
    transfer.Transfer(stored, name, metaFlags);
    if (transfer.IsReading())
        value = stored.value;
}

/// The plain binary readers: the count is checked against the bytes left at 12 bytes a
/// vertex before the array grows.
template <class Reader> void ReadVertexArray(Reader& transfer, dynamic_array<SpriteVertex>& vertices)
{
    CachedReader& cache = transfer.GetCachedReader();
    int32_t count = 0;
    transfer.Transfer(count, "size");
    vertices.clear();
    // Asking for a position one past the maximum sets the failed state that Sprite::Transfer later
    // hands to CheckLoadedGeometry.
    if (count < 0)
        cache.CheckRange(cache.GetMaximumPosition() + 1, 0); // corrupt: the cursor fails
    // Widening before the multiplication matters: with a 64-bit size_t the count 2147483647 gives
    // 25769803764 bytes, which an int could not hold. A refused count leaves the array empty.
    if (count <= 0 || !cache.CheckReadable(size_t(count) * 12))
        return;
    // The new elements hold no defined values until the loop sets both pos and uv; a field added
    // to SpriteVertex needs setting there too.
    vertices.resize_uninitialized(size_t(count));
    for (SpriteVertex& v : vertices)
    {
        transfer.Transfer(v.pos, "pos");
        v.uv = Vector2f(0.0f, 0.0f);
    }
}
} // namespace spritetransfer

// ---- SpriteVertex ---------------------------------------------------------------------------

template <class TransferFunction> void SpriteVertex::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(pos, "pos", spritetransfer::kMetaFlagVectorNode);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Version 1 stored a UV as well; it is read but replaced at the next UV generation.
        uv = Vector2f(0.0f, 0.0f);
        if (transfer.IsVersion(1))
            transfer.Transfer(uv, "uv", spritetransfer::kMetaFlagVectorNode);
    }
    else if (transfer.IsReading())
        uv = Vector2f(0.0f, 0.0f);
}

template <class TransferFunction> void SpriteRenderData::TransferGeometry(TransferFunction& transfer)
{
    // Unsharing comes before the reference is taken, so a read fills this object's own data and
    // not data that another holder still uses.
    if (transfer.IsReading())
        UnshareData();
    SharedSpriteRenderData& shared = GetSharedData();
    if constexpr (spritetransfer::kIsPlainBinaryReader<TransferFunction>)
        spritetransfer::ReadVertexArray(transfer, shared.vertices);
    else
        transfer.Transfer(shared.vertices, "vertices");
    transfer.TransferUInt16Array(shared.indices, "indices");
    transfer.Align();
}

template <class TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    // Vertices and indices hold no object references, so the remapper has nothing to do there and
    // also skips the UnshareData call.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
        TransferGeometry(transfer);
    spritetransfer::TransferAs<spritetransfer::StoredRect>(transfer, textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset", spritetransfer::kMetaFlagVectorNode);
    transfer.Transfer(settingsRaw, "settingsRaw");
    spritetransfer::TransferAs<spritetransfer::StoredVector4>(transfer, uvTransform, "uvTransform",
                                                              spritetransfer::kMetaFlagVectorNode);
}

template <class TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    // For the plain binary readers the order of these calls is the stored layout; moving one
    // shifts the fields after it.
    Super::Transfer(transfer);
    spritetransfer::TransferAs<spritetransfer::StoredRect>(transfer, m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset", spritetransfer::kMetaFlagVectorNode);
    spritetransfer::TransferAs<spritetransfer::StoredVector4>(transfer, m_Border, "m_Border",
                                                              spritetransfer::kMetaFlagVectorNode);
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    if constexpr (spritetransfer::kIsPlainBinaryReader<TransferFunction> ||
                  std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Runs after the last field, so a failure anywhere in the read is seen. The vertices just
        // read carry no usable UVs, hence the dirty flag.
        CheckLoadedGeometry(transfer.GetCachedReader().HasFailed());
        m_RD.uvsDirty = true;
    }
}
