/*
 * Builds the mesh of a UI graphic that shows a sprite plain, sliced, tiled or partly filled, and
 * answers its layout and pointer-hit questions. The setters store a value and mark the graphic
 * dirty when it changed; Image_OnPopulateMesh later picks the builder for the current type. The
 * builders take the sprite from Image_get_shownSprite, turn its pixel lengths into rectangle units
 * with Image_get_pixelsPerUnit, and append quads to the VertexHelper after clearing it. The sliced
 * and radial builders work in static scratch arrays, so two meshes must not be built at the same
 * time. DeclareImage registers the class, its serialized fields and its methods with the runtime.
 */
#include "Managed/OrvexEngine.UI/Graphics/Image.h"

#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"

#include <cmath>
#include <string>

#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/OrvexException.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine::UI
{
namespace
{
// A named array because a string literal cannot itself be a template argument, and ComponentMenuAt
// takes the path as one.
constexpr char kImageMenuPath[] = "UI/Image";

// Class-wide scratch corners: main thread only, like the shared VertexHelper.
Vector2 s_SliceVerts[4];
Vector2 s_SliceUVs[4];
// SetSubQuad fills this pair of arrays and CutQuadRadially then changes them in place, so a second
// cut needs a fresh SetSubQuad first.
Vector3 s_QuadPositions[4];
Vector3 s_QuadUVs[4];

float AxisOf(const Vector2& v, int axis)
{
    return axis == 0 ? v.x : v.y;
}
// Index 0 to 3 gives x, y, z, w. For a border that is left, bottom, right, top, so axis and axis +
// 2 name the two opposite sides of one axis. It returns a reference, which lets ScaleBordersToFit
// write through it.
float& AxisOf(Vector4& v, int index)
{
    return index == 0 ? v.x : index == 1 ? v.y : index == 2 ? v.z : v.w;
}
float LerpUnclamped(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Returns true when the field was written, which the setters use to decide whether to mark the
// graphic dirty. Setting an equal value therefore costs no rebuild.
template <class T> bool StoreWhenChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
// Two sprites that both count as null objects are treated as equal even when their pointers
// differ. The field then keeps its old pointer and no rebuild is asked for.
bool StoreWhenChanged(Sprite*& field, Sprite* value)
{
    if (field == value || (IsNullObject(field) && IsNullObject(value)))
        return false;
    field = value;
    return true;
}

Rect SnappedRectOf(Image* self)
{
    return Graphic_GetPixelAdjustedRect(self);
}
Vector2 SizeOf(const Rect& r)
{
    return Vector2{r.m_Width, r.m_Height};
}
Color32 VertexColour(Image* self)
{
    return Color32_op_Implicit(self->m_Color);
}

// Takes two opposite corners, p0 and p1, with their texture coordinates t0 and t1, so it can draw
// nothing but upright rectangles.
void AppendQuad(VertexHelper* vh, Vector2 p0, Vector2 p1, Color32 colour, Vector2 t0, Vector2 t1)
{
    const VertexHelperRectQuad quad{p0, p1, t0, t1};
    VertexHelper_AddRectQuads(vh, &quad, 1, colour);
}
// Takes four free corners, which a radially cut quad needs because it is no longer a rectangle.
// The z of the texture coordinates is dropped.
void AppendQuad(VertexHelper* vh, const Vector3* positions, Color32 colour, const Vector3* uvs)
{
    const Vector2 uv[4] = {{uvs[0].x, uvs[0].y}, {uvs[1].x, uvs[1].y}, {uvs[2].x, uvs[2].y}, {uvs[3].x, uvs[3].y}};
    VertexHelper_AddQuads(vh, positions, colour, uv, 1);
}

/// Borders wider than the rectangle shrink proportionally instead of overlapping.
Vector4 ScaleBordersToFit(Vector4 border, const Rect& r)
{
    // The two axes are scaled separately. Borders of 30 and 10 on a width of 20 give a scale of
    // 0.5 and become 15 and 5, while the vertical borders stay as they are if they fit.
    const Vector2 size = SizeOf(r);
    for (int axis = 0; axis < 2; ++axis)
    {
        const float combined = AxisOf(border, axis) + AxisOf(border, axis + 2);
        // The zero check matters for a rectangle of negative size without borders, where the size
        // is below the sum and the division would be by zero.
        if (AxisOf(size, axis) < combined && combined != 0)
        {
            const float scale = AxisOf(size, axis) / combined;
            AxisOf(border, axis) *= scale;
            AxisOf(border, axis + 2) *= scale;
        }
    }
    return border;
}
// Divides rather than multiplies: with Image_get_pixelsPerUnit as the divisor, sprite pixels
// become rectangle units.
Vector4 Scaled(Vector4 v, float divisor)
{
    return Vector4{v.x / divisor, v.y / divisor, v.z / divisor, v.w / divisor};
}

// Returns the area to draw as left, bottom, right, top, not as a position with a size. The
// sprite's transparent padding is left out of that area, which matches the outer texture
// coordinates used with it.
Vector4 ComputeDrawingRect(Image* self, bool preserve)
{
    Sprite* sprite = Image_get_shownSprite(self);
    const Vector4 padding = Sprites::DataUtility_GetPadding(sprite);
    const Rect spriteRect = Sprite_get_rect(sprite);
    const Vector2 s = SizeOf(spriteRect);
    Rect r = SnappedRectOf(self);
    // Rounding to nearest, halves to even: the current rounding mode.
    const float w = std::nearbyint(s.x), h = std::nearbyint(s.y);
    // Padding becomes a fraction of the sprite's size, so it stretches with the rectangle. A
    // sprite 100 wide with padding 10 on the left and 20 on the right gives 0.1 and 0.8; on a
    // rectangle 50 wide the drawing runs from 5 to 40.
    const Vector4 f{padding.x / w, padding.y / h, (w - padding.z) / w, (h - padding.w) / h};
    if (preserve && s.x * s.x + s.y * s.y > 0)
    {
        // The side with room to spare is shortened, and the pivot decides where the free space
        // goes. A 200 by 100 sprite in a 100 by 100 rectangle has ratio 2 against 1, so the height
        // becomes 50; with pivot.y at 0.5 the bottom edge moves up by 25.
        const float spriteRatio = s.x / s.y;
        const float rectRatio = r.m_Width / r.m_Height;
        const Vector2 pivot = RectTransform_get_pivot(Graphic_get_rectTransform(self));
        if (spriteRatio > rectRatio)
        {
            const float oldHeight = r.m_Height;
            r.m_Height = r.m_Width * (1.0f / spriteRatio);
            r.m_YMin += (oldHeight - r.m_Height) * pivot.y;
        }
        else
        {
            const float oldWidth = r.m_Width;
            r.m_Width = r.m_Height * spriteRatio;
            r.m_XMin += (oldWidth - r.m_Width) * pivot.x;
        }
    }
    return Vector4{r.m_XMin + r.m_Width * f.x, r.m_YMin + r.m_Height * f.y, r.m_XMin + r.m_Width * f.z,
                   r.m_YMin + r.m_Height * f.w};
}

// Draws one quad over the padded area. The caller passes the aspect choice because the sliced
// builder falls back to this function with it switched off.
void BuildSimpleMesh(Image* self, VertexHelper* vh, bool preserve)
{
    const Vector4 v = ComputeDrawingRect(self, preserve);
    const Vector4 u = Sprites::DataUtility_GetOuterUV(Image_get_shownSprite(self));
    const Color32 colour = VertexColour(self);
    VertexHelper_Clear(vh);
    AppendQuad(vh, Vector2{v.x, v.y}, Vector2{v.z, v.w}, colour, Vector2{u.x, u.y}, Vector2{u.z, u.w});
}

// Cuts the rectangle into a grid of three by three. Corners keep the border size, edges stretch
// along one axis and the centre along both. Without a border there is nothing to cut, so the plain
// quad is drawn instead.
void BuildSlicedMesh(Image* self, VertexHelper* vh)
{
    if (!Image_get_spriteHasBorder(self))
    {
        BuildSimpleMesh(self, vh, false);
        return;
    }
    Sprite* sprite = Image_get_shownSprite(self);
    const Vector4 outer = Sprites::DataUtility_GetOuterUV(sprite);
    const Vector4 inner = Sprites::DataUtility_GetInnerUV(sprite);
    const float ppu = Image_get_pixelsPerUnit(self);
    const Rect r = SnappedRectOf(self);
    // Sprite pixels are converted to rectangle units before the fit, since the fit compares them
    // with the rectangle's size.
    const Vector4 b = ScaleBordersToFit(Scaled(Sprite_get_border(sprite), ppu), r);
    const Vector4 d = Scaled(Sprites::DataUtility_GetPadding(sprite), ppu);

    Vector2* xy = s_SliceVerts;
    Vector2* uv = s_SliceUVs;
    // Entry i holds the x of grid column i and the y of grid row i, not a real corner. On a width
    // of 100 with borders 10 and 20 and no padding, the columns lie at 0, 10, 80 and 100.
    xy[0] = Vector2{d.x, d.y};
    xy[1] = Vector2{b.x, b.y};
    xy[2] = Vector2{r.m_Width - b.z, r.m_Height - b.w};
    xy[3] = Vector2{r.m_Width - d.z, r.m_Height - d.w};
    for (int i = 0; i < 4; ++i)
    {
        // The lines were measured from the rectangle's lower-left corner; adding its origin puts
        // them in the graphic's own space.
        xy[i].x += r.m_XMin;
        xy[i].y += r.m_YMin;
    }
    // These must follow the same order as the position lines, because the loop below uses one pair
    // of indices for both.
    uv[0] = Vector2{outer.x, outer.y};
    uv[1] = Vector2{inner.x, inner.y};
    uv[2] = Vector2{inner.z, inner.w};
    uv[3] = Vector2{outer.z, outer.w};

    const Color32 colour = VertexColour(self);
    VertexHelper_Clear(vh);
    VertexHelperRectQuad quads[9];
    int32_t count = 0;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
        {
            // Leaving out the centre gives eight quads, so count rather than the array's size goes
            // to the helper.
            if (!self->m_DrawCentre && x == 1 && y == 1)
                continue;
            quads[count++] = VertexHelperRectQuad{Vector2{xy[x].x, xy[y].y}, Vector2{xy[x + 1].x, xy[y + 1].y},
                                                  Vector2{uv[x].x, uv[y].y}, Vector2{uv[x + 1].x, uv[y + 1].y}};
        }
    VertexHelper_AddRectQuads(vh, quads, count, colour);
}

/// The quads of one tiled mesh, counted against the cap; warns once when the cap is reached.
class TiledQuads
{
public:
    // The offset is the rectangle's origin, so callers can pass corners measured from its
    // lower-left corner.
    TiledQuads(Image* self, VertexHelper* vh, Vector2 offset)
        : m_Self(self), m_Vh(vh), m_Offset(offset), m_Colour(VertexColour(self))
    {
    }
    /// False once the cap is reached: the caller's loops stop.
    bool Add(Vector2 p0, Vector2 p1, Vector2 t0, Vector2 t1)
    {
        // The cap also ends the tile loops: with very small tiles they stop here instead of
        // running to the far edge.
        if (m_Count >= kMaxTiledQuads)
        {
            // BuildTiledMesh calls again for the border after the centre has met the cap, so
            // without this flag one mesh could log the warning twice.
            if (!m_Warned)
            {
                m_Warned = true;
                const std::string text = "Image '" + NameOf() + "' has more tiles than the " +
                                         std::to_string(kMaxTiledQuads) +
                                         " quads a tiled image can draw; the rest are left out";
                Debug_LogWarning(quarn_string_new(text.c_str()), m_Self);
            }
            return false;
        }
        ++m_Count;
        AppendQuad(m_Vh, Vector2{p0.x + m_Offset.x, p0.y + m_Offset.y},
                   Vector2{p1.x + m_Offset.x, p1.y + m_Offset.y}, m_Colour, t0, t1);
        return true;
    }

private:
    // The converted text is owned here and freed after it has been copied. A null conversion gives
    // an empty name.
    std::string NameOf()
    {
        char* text = quarn_string_to_utf8(Object_get_name(m_Self));
        std::string name = text ? text : "";
        quarn_free(text);
        return name;
    }
    Image* m_Self;
    VertexHelper* m_Vh;
    Vector2 m_Offset;
    Color32 m_Colour;
    int32_t m_Count = 0;
    bool m_Warned = false;
};

/// One step of a tile loop: the tile's far edge and its texture coordinate, cut at the end.
float TileEnd(float start, float tile, float end, float uvMin, float uvMax, float* clippedUV)
{
    // A whole tile keeps uvMax. A tile of 30 that starts at 80 with the end at 100 would reach
    // 110, so its coordinate stops at 20/30 of the texture span and the edge moves back to 100.
    // The coordinate has to be computed before next is overwritten, as it needs the uncut length.
    float next = start + tile;
    *clippedUV = uvMax;
    if (next > end)
    {
        *clippedUV = uvMin + (uvMax - uvMin) * (end - start) / (next - start);
        next = end;
    }
    return next;
}

// Repeats the sprite's inner part over the centre, its edge strips along the sides, and draws the
// four corners once. Quads are counted together, and the centre comes first, so when the cap is
// reached it is the later parts, the border among them, that go missing.
void BuildTiledMesh(Image* self, VertexHelper* vh)
{
    Sprite* sprite = Image_get_shownSprite(self);
    Vector4 outer{}, inner{}, border{};
    Vector2 s{100, 100};
    if (!IsNullObject(sprite))
    {
        outer = Sprites::DataUtility_GetOuterUV(sprite);
        inner = Sprites::DataUtility_GetInnerUV(sprite);
        border = Sprite_get_border(sprite);
        s = SizeOf(Sprite_get_rect(sprite));
    }
    const Rect r = SnappedRectOf(self);
    const float ppu = Image_get_pixelsPerUnit(self);
    // One tile is the sprite without its borders, in rectangle units. A sprite 64 wide with
    // borders of 16 on both sides leaves 32 pixels, which is a tile of 16 at a ratio of 2.
    float tw = (s.x - border.x - border.z) / ppu;
    float th = (s.y - border.y - border.w) / ppu;
    // The tile size above uses the unshrunk borders, while the area to cover uses the fitted ones.
    const Vector4 b = ScaleBordersToFit(Scaled(border, ppu), r);
    const float xMin = b.x, xMax = r.m_Width - b.z, yMin = b.y, yMax = r.m_Height - b.w;
    const Vector2 uvMin{inner.x, inner.y}, uvMax{inner.z, inner.w};

    VertexHelper_Clear(vh);
    // Borders exactly as wide as the sprite leave no tile width; one tile then spans the whole
    // inner width. The same holds for the height below.
    if (tw == 0)
        tw = xMax - xMin;
    if (th == 0)
        th = yMax - yMin;
    // Borders together wider or taller than the sprite leave no tile on that axis; a loop
    // over a tile of no positive size would never end.
    const bool columns = tw > 0, rows = th > 0;
    TiledQuads quads(self, vh, Vector2{r.m_XMin, r.m_YMin});

    if (self->m_DrawCentre && columns && rows)
    {
        // Add reports false at the cap, and both loops test the flag, so the inner refusal ends
        // the outer loop too.
        bool room = true;
        for (float y1 = yMin; room && y1 < yMax;)
        {
            float clippedV;
            const float y2 = TileEnd(y1, th, yMax, uvMin.y, uvMax.y, &clippedV);
            for (float x1 = xMin; room && x1 < xMax;)
            {
                float clippedU;
                const float x2 = TileEnd(x1, tw, xMax, uvMin.x, uvMax.x, &clippedU);
                room = quads.Add(Vector2{x1, y1}, Vector2{x2, y2}, uvMin, Vector2{clippedU, clippedV});
                x1 = x2;
            }
            y1 = y2;
        }
    }
    if (!Image_get_spriteHasBorder(self))
        return;
    // Set afresh, so the border passes try again even after a full centre; the count lives in the
    // quads object and refuses them at once.
    bool room = true;
    // Left and right strips: they tile upwards with the same steps as the centre, so their seams
    // line up with its rows.
    if (rows)
        for (float y1 = yMin; room && y1 < yMax;)
        {
            float clippedV;
            const float y2 = TileEnd(y1, th, yMax, uvMin.y, uvMax.y, &clippedV);
            room = quads.Add(Vector2{0, y1}, Vector2{xMin, y2}, Vector2{outer.x, uvMin.y},
                             Vector2{uvMin.x, clippedV}) &&
                   quads.Add(Vector2{xMax, y1}, Vector2{r.m_Width, y2}, Vector2{uvMax.x, uvMin.y},
                             Vector2{outer.z, clippedV});
            y1 = y2;
        }
    // Bottom and top strips, tiled along the width with the centre's column steps.
    if (columns)
        for (float x1 = xMin; room && x1 < xMax;)
        {
            float clippedU;
            const float x2 = TileEnd(x1, tw, xMax, uvMin.x, uvMax.x, &clippedU);
            room = quads.Add(Vector2{x1, 0}, Vector2{x2, yMin}, Vector2{uvMin.x, outer.y},
                             Vector2{clippedU, uvMin.y}) &&
                   quads.Add(Vector2{x1, yMax}, Vector2{x2, r.m_Height}, Vector2{uvMin.x, uvMax.y},
                             Vector2{clippedU, outer.w});
            x1 = x2;
        }
    // The four corners are drawn once at the fitted border size. The chain stops at the first
    // refusal, so no further corner is tried.
    room = room && quads.Add(Vector2{0, 0}, Vector2{xMin, yMin}, Vector2{outer.x, outer.y}, uvMin) &&
           quads.Add(Vector2{xMax, 0}, Vector2{r.m_Width, yMin}, Vector2{uvMax.x, outer.y},
                     Vector2{outer.z, uvMin.y}) &&
           quads.Add(Vector2{0, yMax}, Vector2{xMin, r.m_Height}, Vector2{outer.x, uvMax.y},
                     Vector2{uvMin.x, outer.w}) &&
           quads.Add(Vector2{xMax, yMax}, Vector2{r.m_Width, r.m_Height}, uvMax, Vector2{outer.z, outer.w});
}

// Cuts the quad along a ray from the given corner, whose direction is c along x and s along y. One
// side of the ray is kept, chosen by invert. When the ray leaves through a side next to the kept
// wedge, two corners fall on the same point and the quad becomes a triangle. Texture coordinates
// go through the same steps, so the picture is cut and not squeezed.
void CutCornerRadially(Vector3* q, float c, float s, bool invert, int corner)
{
    const int i0 = corner, i1 = (corner + 1) % 4, i2 = (corner + 2) % 4, i3 = (corner + 3) % 4;
    if ((corner & 1) == 1)
    {
        // Dividing by the larger part lengthens the ray until it meets the quad's edge. At 60
        // degrees c is 0.5 and s is 0.866, which become 0.577 and 1: the ray meets the far
        // horizontal edge at 57.7 percent of the width. At 45 degrees both become 1, the opposite
        // corner.
        if (s > c)
        {
            c /= s;
            s = 1;
            if (invert)
            {
                q[i1].x = LerpUnclamped(q[i0].x, q[i2].x, c);
                q[i2].x = q[i1].x;
            }
        }
        else if (c > s)
        {
            s /= c;
            c = 1;
            if (!invert)
            {
                q[i2].y = LerpUnclamped(q[i0].y, q[i2].y, s);
                q[i3].y = q[i2].y;
            }
        }
        else
            c = s = 1;
        if (!invert)
            q[i3].x = LerpUnclamped(q[i0].x, q[i2].x, c);
        else
            q[i1].y = LerpUnclamped(q[i0].y, q[i2].y, s);
    }
    else
    {
        // The even corners follow the same scheme, but the neighbours i1 and i3 swap roles: from
        // an even corner i1 lies along the vertical edge, from an odd one along the horizontal
        // edge.
        if (c > s)
        {
            s /= c;
            c = 1;
            if (!invert)
            {
                q[i1].y = LerpUnclamped(q[i0].y, q[i2].y, s);
                q[i2].y = q[i1].y;
            }
        }
        else if (s > c)
        {
            c /= s;
            s = 1;
            if (invert)
            {
                q[i2].x = LerpUnclamped(q[i0].x, q[i2].x, c);
                q[i3].x = q[i2].x;
            }
        }
        else
            c = s = 1;
        if (invert)
            q[i3].y = LerpUnclamped(q[i0].y, q[i2].y, s);
        else
            q[i1].x = LerpUnclamped(q[i0].x, q[i2].x, c);
    }
}

// Returns false when nothing is left to draw, so the caller must skip the quad. Otherwise
// positions and texture coordinates have been cut in place to the given share of a quarter turn
// around the corner.
bool CutQuadRadially(Vector3* positions, Vector3* uvs, float amount, bool invert, int corner)
{
    if (amount < 0.001f)
        return false;
    // The angle is measured from the horizontal edge. A clockwise sweep starts at the vertical
    // edge on even corners but at the horizontal edge on odd ones, so the direction flips here.
    if ((corner & 1) == 1)
        invert = !invert;
    // A full quad needs no cut in this case. An inverted full amount goes on, but its angle
    // becomes 0 and the cut leaves the corners where they were.
    if (!invert && amount > 0.999f)
        return true;
    float a = Mathf_Clamp01(amount);
    // Measures from the other edge. An amount of 0.25 becomes 0.75, an angle of 67.5 degrees, and
    // the kept wedge is the 22.5 degrees between the ray and the vertical edge at an even corner.
    if (invert)
        a = 1 - a;
    const float angle = a * 1.5707964f;
    const float c = std::cos(angle), s = std::sin(angle);
    CutCornerRadially(positions, c, s, invert, corner);
    CutCornerRadially(uvs, c, s, invert, corner);
    return true;
}

/// The quad arrays set to the part [fx0, fx1] x [fy0, fy1] of the drawing and UV rectangles.
void SetSubQuad(const Vector4& v, const Vector4& t, float fx0, float fx1, float fy0, float fy1)
{
    // Corner order is lower left, upper left, upper right, lower right. The corner numbers given
    // to CutQuadRadially index this order.
    Vector3* q = s_QuadPositions;
    Vector3* u = s_QuadUVs;
    q[0].x = q[1].x = LerpUnclamped(v.x, v.z, fx0);
    q[2].x = q[3].x = LerpUnclamped(v.x, v.z, fx1);
    q[0].y = q[3].y = LerpUnclamped(v.y, v.w, fy0);
    q[1].y = q[2].y = LerpUnclamped(v.y, v.w, fy1);
    u[0].x = u[1].x = LerpUnclamped(t.x, t.z, fx0);
    u[2].x = u[3].x = LerpUnclamped(t.x, t.z, fx1);
    u[0].y = u[3].y = LerpUnclamped(t.y, t.w, fy0);
    u[1].y = u[2].y = LerpUnclamped(t.y, t.w, fy1);
}

// Draws the filled share of the sprite. Straight fills shorten the one rectangle; radial fills
// split it into one, two or four parts and cut each around a shared centre point.
void BuildFilledMesh(Image* self, VertexHelper* vh, bool preserve)
{
    // Clearing comes before the early return, so an almost empty fill leaves an empty mesh and not
    // the previous one.
    VertexHelper_Clear(vh);
    const float amount = self->m_FillFraction;
    if (amount < 0.001f)
        return;
    Vector4 v = ComputeDrawingRect(self, preserve);
    Vector4 t = Sprites::DataUtility_GetOuterUV(Image_get_shownSprite(self));
    const auto kind = FillKind(self->m_FillKind);
    const int32_t start = self->m_FillStart;
    if (kind == FillKind::Horizontal)
    {
        // Positions and texture coordinates are cut by the same share. With an amount of 0.25 on
        // an area from 0 to 200, start 1 keeps 150 to 200 and another start keeps 0 to 50.
        const float f = (t.z - t.x) * amount;
        if (start == 1)
        {
            v.x = v.z - (v.z - v.x) * amount;
            t.x = t.z - f;
        }
        else
        {
            v.z = v.x + (v.z - v.x) * amount;
            t.z = t.x + f;
        }
    }
    else if (kind == FillKind::Vertical)
    {
        const float f = (t.w - t.y) * amount;
        // Start 1 keeps the top end here, another start the bottom end.
        if (start == 1)
        {
            v.y = v.w - (v.w - v.y) * amount;
            t.y = t.w - f;
        }
        else
        {
            v.w = v.y + (v.w - v.y) * amount;
            t.w = t.y + f;
        }
    }
    SetSubQuad(v, t, 0, 1, 0, 1);
    const Color32 colour = VertexColour(self);
    // A full radial fill is the plain quad, so it skips the cutting altogether.
    if (amount >= 1 || kind == FillKind::Horizontal || kind == FillKind::Vertical)
    {
        AppendQuad(vh, s_QuadPositions, colour, s_QuadUVs);
        return;
    }
    const bool clockwise = self->m_ClockwiseFill;
    if (kind == FillKind::Radial90)
    {
        // The start is used directly as the corner the sweep turns around: 0 is lower left, 1
        // upper left, 2 upper right, 3 lower right.
        if (CutQuadRadially(s_QuadPositions, s_QuadUVs, amount, clockwise, start))
            AppendQuad(vh, s_QuadPositions, colour, s_QuadUVs);
    }
    else if (kind == FillKind::Radial180)
    {
        // Starts 0 to 3 turn around the middle of the bottom, left, top and right edge. Starts 2
        // and 3 swap the order of the halves, so that side 0 is still the first one in a clockwise
        // sweep.
        const int even = start > 1 ? 1 : 0;
        for (int side = 0; side < 2; ++side)
        {
            float fx0 = 0, fx1 = 1, fy0 = 0, fy1 = 1;
            if (start == 0 || start == 2)
            {
                fx0 = side == even ? 0.0f : 0.5f;
                fx1 = side == even ? 0.5f : 1.0f;
            }
            else
            {
                fy0 = side == even ? 0.5f : 0.0f;
                fy1 = side == even ? 1.0f : 0.5f;
            }
            SetSubQuad(v, t, fx0, fx1, fy0, fy1);
            // Each half covers half of the amount. Clockwise at 0.75 gives 1.5 for side 0, clamped
            // to 1, and 0.5 for side 1: the first half is whole and the second half cut midway.
            const float part = clockwise ? amount * 2 - float(side) : amount * 2 - float(1 - side);
            // The corner is the one of this half that lies on the middle of the edge. For start 0
            // the left half uses 3, its lower right, and the right half uses 0, its lower left.
            // Adding 4 before the last remainder keeps the result from being negative, as % keeps
            // the sign.
            if (CutQuadRadially(s_QuadPositions, s_QuadUVs, Mathf_Clamp01(part), clockwise,
                                ((side + start + 3) % 4 + 4) % 4))
                AppendQuad(vh, s_QuadPositions, colour, s_QuadUVs);
        }
    }
    else if (kind == FillKind::Radial360)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Quadrants go round clockwise from the lower left: 0 lower left, 1 upper left, 2
            // upper right, 3 lower right.
            const float fx0 = k < 2 ? 0.0f : 0.5f, fx1 = k < 2 ? 0.5f : 1.0f;
            const float fy0 = (k == 0 || k == 3) ? 0.0f : 0.5f, fy1 = (k == 0 || k == 3) ? 0.5f : 1.0f;
            SetSubQuad(v, t, fx0, fx1, fy0, fy1);
            // m is the quadrant's turn in a clockwise sweep. Start 0 begins at the bottom, 1 at
            // the right, 2 at the top and 3 at the left.
            const int m = ((k + start) % 4 + 4) % 4;
            // With an amount of 0.6, clockwise from start 0, the parts are 2.4, 1.4, 0.4 and -0.6.
            // After clamping, two quadrants are whole, the third is cut at 0.4 and the last is
            // skipped.
            const float part = clockwise ? amount * 4 - float(m) : amount * 4 - float(3 - m);
            // (k + 2) % 4 is the corner opposite the quadrant's outer one, so the four quadrants
            // share the centre of the drawing as their turning point.
            if (CutQuadRadially(s_QuadPositions, s_QuadUVs, Mathf_Clamp01(part), clockwise, (k + 2) % 4))
                AppendQuad(vh, s_QuadPositions, colour, s_QuadUVs);
        }
    }
}

/// A point of the rectangle (lower-left origin) in pixels of the shown sprite.
Vector2 MapToSpritePixel(Image* self, Vector2 point, const Rect& r)
{
    Sprite* sprite = Image_get_shownSprite(self);
    const Rect spriteRect = Sprite_get_rect(sprite);
    const auto type = ImageType(self->m_ImageType);
    if (type == ImageType::Simple || type == ImageType::Filled)
        return Vector2{point.x * spriteRect.m_Width / r.m_Width, point.y * spriteRect.m_Height / r.m_Height};
    // Not const, because AxisOf takes a Vector4 by plain reference. The border stays in sprite
    // pixels, while b is the same border in rectangle units, shrunk to fit.
    Vector4 border = Sprite_get_border(sprite);
    Vector4 b = ScaleBordersToFit(Scaled(border, Image_get_pixelsPerUnit(self)), r);
    const Vector2 rectSize = SizeOf(r), spriteSize = SizeOf(spriteRect);
    float p[2] = {point.x, point.y};
    for (int i = 0; i < 2; ++i)
    {
        const float size = AxisOf(rectSize, i), spriteAxis = AxisOf(spriteSize, i);
        // Inside the near border the distance from the edge is kept as it is.
        if (p[i] <= AxisOf(b, i))
            continue;
        if (size - p[i] <= AxisOf(b, i + 2))
        {
            // Inside the far border the distance from the far edge is kept: on a rectangle 200
            // wide with a sprite 64 wide, 195 becomes 59, and both lie 5 from the end.
            p[i] -= size - spriteAxis;
            continue;
        }
        // Between the borders a sliced image stretches and a tiled one repeats. With a sprite 64
        // wide, borders of 16, a rectangle 200 wide and a ratio of 1, the point 100 maps to 32
        // when sliced (halfway from 16 to 48) and to 36 when tiled (84 modulo 32 is 20, plus 16).
        if (type == ImageType::Sliced)
            p[i] = Mathf_Lerp(AxisOf(border, i), spriteAxis - AxisOf(border, i + 2),
                              Mathf_InverseLerp(AxisOf(b, i), size - AxisOf(b, i + 2), p[i]));
        else
            p[i] = Mathf_Repeat(p[i] - AxisOf(b, i), spriteAxis - AxisOf(border, i) - AxisOf(border, i + 2)) +
                   AxisOf(border, i);
    }
    return Vector2{p[0], p[1]};
}

void Image_OnBeforeSerialize(Image*) {}

// Property bodies of the declaration.
int32_t GetImageType(Image* self)
{
    return self->m_ImageType;
}
// The registered enum properties exchange plain integers. Going through the typed setter keeps its
// change test and dirty marking.
void SetImageType(Image* self, int32_t value)
{
    Image_set_imageType(self, ImageType(value));
}
int32_t GetFillKind(Image* self)
{
    return self->m_FillKind;
}
void SetFillKind(Image* self, int32_t value)
{
    Image_set_fillKind(self, FillKind(value));
}
float GetAlphaHitThreshold(Image* self)
{
    return self->m_AlphaHitThreshold;
}
// Marks nothing dirty: the threshold is read during the hit test and has no part in the mesh.
void SetAlphaHitThreshold(Image* self, float value)
{
    self->m_AlphaHitThreshold = value;
}
// Nothing is gathered ahead of a layout pass, since the preferred sizes are computed from the
// sprite at the time they are asked for.
void NoLayoutInput(Image*) {}
float NoMinimumSize(Image*)
{
    return 0;
}
float NotFlexibleSize(Image*)
{
    return -1;
}
int32_t NoLayoutPriority(Image*)
{
    return 0;
}
} // namespace

// The defaults give a plain image: the fill settings are ready for a whole clockwise circle, and a
// threshold of 1 turns the alpha hit test off.
void Image_ctor(Image* self)
{
    self->m_ImageType = int32_t(ImageType::Simple);
    self->m_KeepAspect = false;
    self->m_DrawCentre = true;
    self->m_FillKind = int32_t(FillKind::Radial360);
    self->m_FillFraction = 1.0f;
    self->m_ClockwiseFill = true;
    self->m_FillStart = 0;
    self->m_AlphaHitThreshold = 1.0f;
    MaskAwareGraphic_ctor(self);
    // Set after the base constructor, so this value stands whatever that constructor stored.
    self->m_UseLegacyMeshGeneration = false;
}

// The replacement wins while it is not a null object; clearing it brings the image's own sprite
// back without the latter having been touched.
Sprite* Image_get_shownSprite(Image* self)
{
    return IsNullObject(self->m_ReplacementSprite) ? self->m_Sprite : self->m_ReplacementSprite;
}
Sprite* Image_get_sprite(Image* self)
{
    return self->m_Sprite;
}
void Image_set_sprite(Image* self, Sprite* value)
{
    // The sprite decides the texture and the preferred size as well as the mesh, so more than the
    // vertices is marked.
    if (StoreWhenChanged(self->m_Sprite, value))
        Graphic_MarkAllDirty(self);
}
Sprite* Image_get_replacementSprite(Image* self)
{
    return self->m_ReplacementSprite;
}
void Image_set_replacementSprite(Image* self, Sprite* value)
{
    if (StoreWhenChanged(self->m_ReplacementSprite, value))
        Graphic_MarkAllDirty(self);
}
ImageType Image_get_imageType(Image* self)
{
    return ImageType(self->m_ImageType);
}
void Image_set_imageType(Image* self, ImageType value)
{
    if (StoreWhenChanged(self->m_ImageType, int32_t(value)))
        Graphic_MarkVerticesDirty(self);
}
bool Image_get_keepAspect(Image* self)
{
    return self->m_KeepAspect;
}
void Image_set_keepAspect(Image* self, bool value)
{
    if (StoreWhenChanged(self->m_KeepAspect, value))
        Graphic_MarkVerticesDirty(self);
}
bool Image_get_drawCentre(Image* self)
{
    return self->m_DrawCentre;
}
void Image_set_drawCentre(Image* self, bool value)
{
    if (StoreWhenChanged(self->m_DrawCentre, value))
        Graphic_MarkVerticesDirty(self);
}
FillKind Image_get_fillKind(Image* self)
{
    return FillKind(self->m_FillKind);
}
// The start is reset because its meaning depends on the kind: 3 is a corner or an edge for radial
// fills but means nothing for a straight one. Callers that set both must set the kind first, or
// their start is lost. Setting the same kind again keeps the start.
void Image_set_fillKind(Image* self, FillKind value)
{
    if (!StoreWhenChanged(self->m_FillKind, int32_t(value)))
        return;
    Graphic_MarkVerticesDirty(self);
    self->m_FillStart = 0;
}
float Image_get_fillFraction(Image* self)
{
    return self->m_FillFraction;
}
void Image_set_fillFraction(Image* self, float value)
{
    // Clamping happens before the comparison, so setting 1.5 on an image already at 1 changes
    // nothing and asks for no rebuild.
    if (StoreWhenChanged(self->m_FillFraction, Mathf_Clamp01(value)))
        Graphic_MarkVerticesDirty(self);
}
bool Image_get_clockwiseFill(Image* self)
{
    return self->m_ClockwiseFill;
}
void Image_set_clockwiseFill(Image* self, bool value)
{
    if (StoreWhenChanged(self->m_ClockwiseFill, value))
        Graphic_MarkVerticesDirty(self);
}
int32_t Image_get_fillStart(Image* self)
{
    return self->m_FillStart;
}
void Image_set_fillStart(Image* self, int32_t value)
{
    if (StoreWhenChanged(self->m_FillStart, value))
        Graphic_MarkVerticesDirty(self);
}

// Falls back from the shown sprite's texture to the material's main texture and then to a white
// one, which lets an image without a sprite show as plain colour.
Texture* Image_get_mainTexture(Image* self)
{
    Sprite* sprite = Image_get_shownSprite(self);
    if (!IsNullObject(sprite))
        return Sprite_get_texture(sprite);
    Material* material = Graphic_get_material(self);
    if (!IsNullObject(material))
        if (Texture* texture = Material_get_mainTexture(material); !IsNullObject(texture))
            return texture;
    return Graphic_WhiteTexture();
}

bool Image_get_spriteHasBorder(Image* self)
{
    Sprite* sprite = Image_get_shownSprite(self);
    if (IsNullObject(sprite))
        return false;
    const Vector4 b = Sprite_get_border(sprite);
    // The sum of squares is above zero as soon as one side has a border, so a single bordered edge
    // is enough to slice.
    return b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0;
}

// The ratio of sprite pixels to canvas reference pixels, by which pixel lengths are divided. A
// sprite at 200 on a canvas at 100 gives 2, so a border of 64 pixels takes 32 units. A missing
// sprite or canvas counts as 100. The density comes from the image's own sprite, also while a
// replacement is shown.
float Image_get_pixelsPerUnit(Image* self)
{
    const float spritePixels =
        IsNullObject(self->m_Sprite) ? 100.0f : Sprite_get_pixelsPerUnit(self->m_Sprite);
    Canvas* canvas = Graphic_get_canvas(self);
    const float reference = IsNullObject(canvas) ? 100.0f : Canvas_get_referencePixelsPerUnit(canvas);
    return spritePixels / reference;
}

// Sliced and tiled images can take on other sizes, so they ask for the sprite's minimum size; the
// other types ask for its full width. Without a sprite the answer is 0.
float Image_get_preferredWidth(Image* self)
{
    Sprite* sprite = Image_get_shownSprite(self);
    if (IsNullObject(sprite))
        return 0;
    const auto type = ImageType(self->m_ImageType);
    if (type == ImageType::Sliced || type == ImageType::Tiled)
        return Sprites::DataUtility_GetMinSize(sprite).x / Image_get_pixelsPerUnit(self);
    return Sprite_get_rect(sprite).m_Width / Image_get_pixelsPerUnit(self);
}

float Image_get_preferredHeight(Image* self)
{
    Sprite* sprite = Image_get_shownSprite(self);
    if (IsNullObject(sprite))
        return 0;
    const auto type = ImageType(self->m_ImageType);
    if (type == ImageType::Sliced || type == ImageType::Tiled)
        return Sprites::DataUtility_GetMinSize(sprite).y / Image_get_pixelsPerUnit(self);
    return Sprite_get_rect(sprite).m_Height / Image_get_pixelsPerUnit(self);
}

void Image_MatchNativeSize(Image* self)
{
    Sprite* sprite = Image_get_shownSprite(self);
    if (IsNullObject(sprite))
        return;
    const Rect r = Sprite_get_rect(sprite);
    const float ppu = Image_get_pixelsPerUnit(self);
    RectTransform* rect = Graphic_get_rectTransform(self);
    // Both anchors are brought to one point first, since sizeDelta is measured relative to the
    // distance between the anchors and equals the size when that distance is zero.
    RectTransform_set_anchorMax(rect, RectTransform_get_anchorMin(rect));
    // A sprite 128 pixels wide at a ratio of 2 becomes 64 units wide.
    RectTransform_set_sizeDelta(rect, Vector2{r.m_Width / ppu, r.m_Height / ppu});
    Graphic_MarkAllDirty(self);
}

void Image_OnPopulateMesh(Image* self, VertexHelper* vh)
{
    // The builders for plain, sliced and filled images read the sprite without a null test, so
    // this check has to stay ahead of them.
    if (IsNullObject(Image_get_shownSprite(self)))
    {
        Graphic_PopulateDefaultQuad(self, vh);
        return;
    }
    switch (ImageType(self->m_ImageType))
    {
    case ImageType::Simple:
        BuildSimpleMesh(self, vh, self->m_KeepAspect);
        break;
    case ImageType::Sliced:
        BuildSlicedMesh(self, vh);
        break;
    case ImageType::Tiled:
        BuildTiledMesh(self, vh);
        break;
    case ImageType::Filled:
        BuildFilledMesh(self, vh, self->m_KeepAspect);
        break;
    default: // a damaged file's type: draw nothing rather than the previous graphic's mesh
        VertexHelper_Clear(vh);
        break;
    }
}

// Decides whether a pointer at this screen position hits the image, by comparing the alpha of the
// sprite pixel under it with the threshold. The point goes from the screen to the rectangle, then
// to a sprite pixel and then to a texture coordinate.
bool Image_AcceptsRaycastAt(Image* self, Vector2 screenPoint, Camera* eventCamera)
{
    // A threshold of 1 means the whole rectangle accepts the ray, not that fully opaque pixels are
    // required. The texture is not read in this case.
    if (self->m_AlphaHitThreshold >= 1)
        return true;
    Sprite* sprite = Image_get_shownSprite(self);
    if (IsNullObject(sprite))
        return true;
    RectTransform* rectTransform = Graphic_get_rectTransform(self);
    Vector2 local{0, 0};
    // When the conversion fails, the test goes on with the local origin, which is the pivot point.
    if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(rectTransform, screenPoint, eventCamera,
                                                                 &local))
        local = Vector2{0, 0};
    const Rect r = SnappedRectOf(self);
    const Vector2 pivot = RectTransform_get_pivot(rectTransform);
    // The local point is measured from the pivot, while MapToSpritePixel expects the lower-left
    // corner. With pivot 0.5 and a width of 100, -50 becomes 0.
    local.x += pivot.x * r.m_Width;
    local.y += pivot.y * r.m_Height;
    local = MapToSpritePixel(self, local, r);
    const Rect t = Sprite_get_textureRect(sprite);
    Texture2D* texture = Sprite_get_texture(sprite);
    // Moves the pixel into the sprite's area of the texture and divides by the texture's size.
    // Pixel 32 of an area that starts at 128 and is 64 wide gives 160, which is 0.625 on a texture
    // 256 wide.
    const float u =
        Mathf_Lerp(t.m_XMin, t.m_XMin + t.m_Width, local.x / t.m_Width) / float(Texture_get_width(texture));
    const float v = Mathf_Lerp(t.m_YMin, t.m_YMin + t.m_Height, local.y / t.m_Height) /
                    float(Texture_get_height(texture));
    try
    {
        return Texture2D_GetPixelBilinear(texture, u, v).a >= self->m_AlphaHitThreshold;
    }
    catch (const QuarnExceptionWrapper& e)
    {
        QuarnException* exception = e.GetException();
        // Engine errors from reading the texture are logged and the ray is accepted, so the image
        // still reacts to the pointer. Other exceptions are passed on unchanged.
        if (!quarn_object_is_instance(exception, QuarnClassOf<OrvexException>))
            throw;
        char* message = quarn_string_to_utf8(quarn_exception_message(exception));
        const std::string text =
            std::string("The alpha hit test of this image reads its sprite's texture, which "
                        "failed: ") +
            (message ? message : "") + " The ray is accepted.";
        // The message has been copied into the text by now, so its buffer can be released; the
        // text tolerates a null message.
        quarn_free(message);
        Debug_LogError(quarn_string_new(text.c_str()), self);
        return true;
    }
}

// Loaded data reaches the fields without passing the setters, so their limits are applied again
// here. The fields are written directly and nothing is marked dirty.
void Image_OnAfterDeserialize(Image* self)
{
    const auto kind = FillKind(self->m_FillKind);
    const bool edge = kind == FillKind::Horizontal || kind == FillKind::Vertical;
    // Straight fills have two starts, 0 and 1, and radial ones four, 0 to 3. A stored start of 2
    // is therefore kept for a radial fill but becomes 0 for a horizontal one.
    if (self->m_FillStart < 0 || (edge && self->m_FillStart > 1) || self->m_FillStart > 3)
        self->m_FillStart = 0;
    self->m_FillFraction = Mathf_Clamp01(self->m_FillFraction);
}

// The strings are the names the runtime knows the members by, and they can differ from the C++
// names: SetNativeSize runs Image_MatchNativeSize. Serialized data is matched by field name, so
// renaming a field string cuts it off from saved values.
void DeclareImage(QuarnImage* image)
{
    // The two nested enums are declared ahead of the class whose properties use them.
    QuarnDeclareEnum<ImageType>(image, "OrvexEngine.UI", "Image/ImageType");
    QuarnDeclareEnum<FillKind>(image, "OrvexEngine.UI", "Image/FillKind");
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t overrides = kQuarnMethodFamily;
    QuarnDeclareClass<Image>(image, "OrvexEngine.UI", "Image")
        .Parent(QuarnClassOf<MaskAwareGraphic>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kImageMenuPath>)
        .Interface(QuarnClassOf<IRaycastLocationFilter>)
        .Interface(QuarnClassOf<ISerializationCallbackReceiver>)
        .Interface(QuarnClassOf<ILayoutSizeSource>)
        .Field("m_Sprite", &Image::m_Sprite, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a) {
                             // Lets data stored under the name m_Frame load into m_Sprite.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("m_Frame");
                         })
        .Field("m_ReplacementSprite", &Image::m_ReplacementSprite, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ImageType", &Image::m_ImageType, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_KeepAspect", &Image::m_KeepAspect, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_DrawCentre", &Image::m_DrawCentre, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_FillKind", &Image::m_FillKind, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_FillFraction", &Image::m_FillFraction, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ClockwiseFill", &Image::m_ClockwiseFill, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_FillStart", &Image::m_FillStart, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_AlphaHitThreshold", &Image::m_AlphaHitThreshold, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &Image_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_shownSprite", &Image_get_shownSprite)
        .Method("get_sprite", &Image_get_sprite)
        .Method("set_sprite", &Image_set_sprite)
        .Method("get_replacementSprite", &Image_get_replacementSprite)
        .Method("set_replacementSprite", &Image_set_replacementSprite)
        .Method("get_imageType", &GetImageType)
        .Method("set_imageType", &SetImageType)
        .Method("get_keepAspect", &Image_get_keepAspect)
        .Method("set_keepAspect", &Image_set_keepAspect)
        .Method("get_drawCentre", &Image_get_drawCentre)
        .Method("set_drawCentre", &Image_set_drawCentre)
        .Method("get_fillKind", &GetFillKind)
        .Method("set_fillKind", &SetFillKind)
        .Method("get_fillFraction", &Image_get_fillFraction)
        .Method("set_fillFraction", &Image_set_fillFraction)
        .Method("get_clockwiseFill", &Image_get_clockwiseFill)
        .Method("set_clockwiseFill", &Image_set_clockwiseFill)
        .Method("get_fillStart", &Image_get_fillStart)
        .Method("set_fillStart", &Image_set_fillStart)
        .Method("get_alphaHitThreshold", &GetAlphaHitThreshold)
        .Method("set_alphaHitThreshold", &SetAlphaHitThreshold)
        .Method("get_spriteHasBorder", &Image_get_spriteHasBorder)
        .Method("get_pixelsPerUnit", &Image_get_pixelsPerUnit)
        .Method("CalculateHorizontalInput", &NoLayoutInput)
        .Method("CalculateVerticalInput", &NoLayoutInput)
        .Method("get_minWidth", &NoMinimumSize)
        .Method("get_minHeight", &NoMinimumSize)
        .Method("get_preferredWidth", &Image_get_preferredWidth)
        .Method("get_preferredHeight", &Image_get_preferredHeight)
        .Method("get_flexibleWidth", &NotFlexibleSize)
        .Method("get_flexibleHeight", &NotFlexibleSize)
        .Method("get_layoutPriority", &NoLayoutPriority)
        .Virtual("get_mainTexture", &Image_get_mainTexture)
        .Virtual("SetNativeSize", &Image_MatchNativeSize)
        .Virtual("OnPopulateMesh", &Image_OnPopulateMesh, overrides)
        .Virtual("AcceptsRaycastAt", &Image_AcceptsRaycastAt, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("OnBeforeSerialize", &Image_OnBeforeSerialize, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("OnAfterDeserialize", &Image_OnAfterDeserialize, kQuarnMethodPublic | kQuarnMethodFinal);
}
} // namespace OrvexEngine::UI
