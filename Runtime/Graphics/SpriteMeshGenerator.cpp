/*
 * Turns a rectangle of a texture into a triangle mesh around a pivot. The rectangle is widened to
 * whole pixels and clamped to the texture; outlines then come from the caller's polygon or are
 * traced from that window, and their triangulation supplies vertices and indices. Outlines are
 * held in pixels counted from the window's corner, and the pivot shift and the scale to world
 * units are applied only when results are written out.
 */
#include "Runtime/Graphics/SpriteMeshGenerator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Sprites/OutlineTriangulation.h"
#include "Runtime/Math/Sprites/SpriteOutline.h"
#include "Runtime/Objects/PPtr.h"

const char* const kSpriteUnreadableTextureMessage = "Sprite outline generation failed - could not read "
                                                    "texture pixel data. Did you forget to make the texture "
                                                    "readable?";

namespace
{
bool HasPixelData(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetSharedTextureData();
    return data && !data->GetData().empty() && texture.GetDataWidth() > 0 && texture.GetDataHeight() > 0;
}

/// Uncompressed formats without alpha read back with every alpha 255: nothing to threshold.
bool IsOpaqueFormat(const Texture2D& texture)
{
    const TextureFormat format = texture.GetTextureFormat();
    return format == kTexFormatRGB24 || format == kTexFormatBGR24 || format == kTexFormatRGB565;
}

/// Cuts rows y0..y1-1 and columns x0..x1-1 of the top mip out of the texture; false when its
/// pixels cannot be read.
bool ReadPixelWindow(const Texture2D& texture, int x0, int y0, int width, int height,
                     dynamic_array<ColorRGBA32>& window)
{
    if (!HasPixelData(texture))
        return false;
    const int dataWidth = texture.GetDataWidth(), dataHeight = texture.GetDataHeight();
    dynamic_array<ColorRGBA32> whole(kMemDefault);
    whole.resize_uninitialized(size_t(dataWidth) * size_t(dataHeight));
    if (!texture.GetPixels32(0, whole.data(), int(whole.size())))
        return false;
    window.resize_uninitialized(size_t(width) * size_t(height));
    // Rows are copied one by one because the window is usually narrower than the texture. With
    // dataWidth 64, x0 8 and y0 2, row 1 starts at source index 3 * 64 + 8 = 200. Nothing is
    // bounds-checked here, so the caller must pass a window already clamped to the texture.
    for (int row = 0; row < height; ++row)
        std::copy_n(whole.data() + size_t(y0 + row) * size_t(dataWidth) + size_t(x0), size_t(width),
                    window.data() + size_t(row) * size_t(width));
    return true;
}
} // namespace

void GenerateSpriteMesh(int textureInstanceID, const Rectf& rect, const Vector2f& pivotOffset,
                        uint8_t alphaTolerance, bool holeDetection, uint32_t extrude, int traceMode,
                        bool isPolygon, float pixelsToUnits, float detail, SpriteOutlineList* outlines,
                        dynamic_array<SpriteVertex>* vertices, dynamic_array<uint16_t>& indices,
                        Rectf* outBounds, Vector4f* outUVTransform)
{
    Texture2D* texture = PPtr<Texture2D>::FromInstanceID(textureInstanceID);
    if (!texture)
        return;

    // Computed in double: a NaN or huge rectangle must fail the window test, not overflow it.
    const double fx0 = std::floor(double(rect.x)), fy0 = std::floor(double(rect.y));
    const double fx1 = std::ceil(double(rect.x) + double(rect.width));
    const double fy1 = std::ceil(double(rect.y) + double(rect.height));
    const int dataWidth = texture->GetDataWidth(), dataHeight = texture->GetDataHeight();
    // Written as a negated conjunction so that a NaN, which fails every comparison, takes the
    // return. One pixel of slack is allowed at the far edges for rounding up: on a width of 64, x
    // 63.5 with width 1 ends at ceil(64.5) = 65, passes, and is cut back to 64 below.
    if (!(fx0 >= 0.0 && fy0 >= 0.0 && fx1 <= double(dataWidth) + 1.0 && fy1 <= double(dataHeight) + 1.0))
        return;
    const int x0 = int(fx0), y0 = int(fy0);
    const int x1 = std::min(int(fx1), dataWidth), y1 = std::min(int(fy1), dataHeight);
    const int width = x1 - x0, height = y1 - y0;
    // A rectangle lying wholly in the slack pixel ends here: x 64 with width 1 on a width of 64
    // clamps to a window 0 wide.
    if (width <= 0 || height <= 0)
        return;

    // The pivot in window pixels. For x 32, width 16 and pivot offset 0, cx is 8 and the UV
    // transform's x offset is 40, so a vertex position times pixelsToUnits plus 40 gives back its
    // texture pixel.
    const float cx = float(width) * 0.5f + pivotOffset.x - (rect.x - float(x0));
    const float cy = float(height) * 0.5f + pivotOffset.y - (rect.y - float(y0));
    if (outUVTransform)
        *outUVTransform = Vector4f(pixelsToUnits, cx + rect.x, pixelsToUnits, cy + rect.y);

    SpriteOutlineSet set;
    // A polygon sprite without supplied outlines falls through to tracing, and a list passed in is
    // then filled with the traced result.
    if (outlines && isPolygon && !outlines->empty())
    {
        for (const SpriteOutlinePoints& supplied : *outlines)
        {
            // Supplied points count from the texture's origin, so the rectangle's corner is
            // subtracted: x 40 in a rectangle at 32 becomes 8.
            SpriteOutline& outline = set.outlines.emplace_back();
            outline.points.reserve(supplied.size());
            for (const Vector2f& p : supplied)
                outline.points.emplace_back().position = Vector2f(p.x - rect.x, p.y - rect.y);
            SetOutlineImageSize(outline, width, height);
        }
    }
    else
    {
        // Clamped while still unsigned, so a huge value becomes 32 instead of turning negative in
        // the cast; 0 becomes 1.
        const int32_t clampedExtrude = int32_t(std::clamp(extrude, kSpriteMinExtrude, kSpriteMaxExtrude));
        // Higher detail means less simplification: 0.25 gives 0.75, and 1 or more gives 0. A
        // negative detail is handed to the tracer unchanged.
        const float simplification = detail >= 0.0f ? std::clamp(1.0f - detail, 0.0f, 1.0f) : detail;
        dynamic_array<ColorRGBA32> window(kMemDefault);
        // Opaque formats skip the pixel copy but must still have pixel data; without it they fail
        // in ReadPixelWindow and reach the error like other formats.
        if (IsOpaqueFormat(*texture) && HasPixelData(*texture))
            GenerateOpaqueSpriteOutlines(set, width, height, holeDetection, traceMode, simplification, 1.0f);
        else if (ReadPixelWindow(*texture, x0, y0, width, height, window))
            GenerateSpriteOutlines(set, reinterpret_cast<const uint8_t*>(window.data()), window.size() * 4, width,
                                   height, alphaTolerance, holeDetection, clampedExtrude, traceMode,
                                   simplification, 1.0f);
        else
        {
            ErrorStringObject(kSpriteUnreadableTextureMessage, texture);
            return;
        }
        if (outlines)
        {
            outlines->resize_initialized(set.outlines.size());
            for (size_t i = 0; i < set.outlines.size(); ++i)
            {
                SpriteOutlinePoints& out = (*outlines)[i];
                // The caller's list may already hold points, and push_back would append to them.
                // The points written back are relative to the pivot, in pixels, unlike the
                // supplied polygon points.
                out.clear();
                for (const OutlinePoint& p : set.outlines[i].points)
                    out.push_back(Vector2f(p.position.x - cx, p.position.y - cy));
            }
        }
    }

    if (vertices)
    {
        dynamic_array<Vector2f> points(kMemDefault);
        dynamic_array<uint16_t> triangles(kMemDefault);
        TriangulateSpriteOutlines(set, points, triangles, !isPolygon);
        // Vertices and indices are replaced together, so an empty triangulation cannot leave
        // indices that refer to a different vertex array.
        if (!triangles.empty())
        {
            // Reversed: the sprite's triangles wind the other way round from the tessellator's.
            indices.resize_uninitialized(triangles.size());
            // Reversing the whole list keeps triples intact while flipping each one: 0 1 2 0 2 3
            // becomes 3 2 0 2 1 0.
            std::reverse_copy(triangles.begin(), triangles.end(), indices.begin());
            vertices->resize_uninitialized(points.size());
            for (size_t i = 0; i < points.size(); ++i)
            {
                SpriteVertex& v = (*vertices)[i];
                v.pos =
                    Vector3f((points[i].x - cx) / pixelsToUnits, (points[i].y - cy) / pixelsToUnits, 0.0f);
                // Placeholder only: the real UVs are generated later from the UV transform.
                v.uv = Vector2f(0.0f, 0.0f);
            }
        }
    }

    // Bounds stay in window pixels, not world units, and fall back to the whole window when the
    // outlines yield no rectangle.
    if (outBounds && !GetOutlineSetRect(set, *outBounds))
        *outBounds = Rectf(0.0f, 0.0f, float(width), float(height));
}
