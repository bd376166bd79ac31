/*
 * Builds a small vertex grid for a textured screen rectangle and draws it with each pass of a
 * material. DrawGUITexture does the work, and the two shorter forms only fill in the whole-texture
 * source rectangle and the borders. Positions and texture coordinates are worked out per column
 * and per row, combined into a 2x2 or 4x4 grid in a dynamic buffer chunk, and joined by index
 * tables built at compile time. The default material is shared between calls and remembered by
 * instance ID.
 */
#include "Runtime/Camera/GUITexture.h"

#include <array>
#include <cmath>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Position, colour and the first texture coordinate.
constexpr uint32_t kGUIChannels = 13;
constexpr int kGUIMaterialHideFlags = 61;

struct GUIVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
// The size is also the vertex stride given to GetChunk, and the members must keep matching the
// channels in kGUIChannels.
static_assert(sizeof(GUIVertex) == 24);

/// Two triangles per cell of a grid `columns` vertices wide, cells row by row.
template <int Columns> constexpr std::array<uint16_t, (Columns - 1) * (Columns - 1) * 6> GridIndices()
{
    std::array<uint16_t, (Columns - 1) * (Columns - 1) * 6> out{};
    int i = 0;
    for (int r = 0; r < Columns - 1; ++r)
        for (int c = 0; c < Columns - 1; ++c)
        {
            const int v = Columns * r + c;
            // With four columns, the cell at row 1, column 2 has v = 6 and gives 6, 10, 7 and 7,
            // 10, 11.
            const int cell[6] = {v, v + Columns, v + 1, v + 1, v + Columns, v + Columns + 1};
            for (int k : cell)
                out[size_t(i++)] = uint16_t(k);
        }
    return out;
}
constexpr std::array<uint16_t, 6> kQuadIndices = GridIndices<2>();
constexpr std::array<uint16_t, 54> kNineSliceIndices = GridIndices<4>();

// By instance ID: a clean-up that deletes every object takes the material too, and the next
// draw makes it again. A missing resource is looked for once.
int32_t s_DefaultMaterialID = 0;
bool s_DefaultMaterialLookedUp = false;
LazyVertexFormat s_GUIFormat(kGUIChannels);

float Snap(float value)
{
    return std::floor(value + 0.5f);
}

bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

Orvex::Material* GetDefaultGUIMaterial()
{
    if (Object* made = s_DefaultMaterialID ? Object::IDToPointer(s_DefaultMaterialID) : nullptr)
        return static_cast<Orvex::Material*>(made);
    // A zero ID after a lookup means that the lookup failed, so it is not tried again. A nonzero
    // ID whose object is gone falls through and the material is remade.
    if (s_DefaultMaterialLookedUp && s_DefaultMaterialID == 0)
        return nullptr;
    s_DefaultMaterialLookedUp = true;
    s_DefaultMaterialID = 0;
    Shader* shader =
        static_cast<Shader*>(GetBuiltinResourceManager().GetResource(ClassID(Shader), "Internal-GUITexture.shader"));
    Orvex::Material* material = shader ? Orvex::Material::CreateMaterial(shader, kGUIMaterialHideFlags) : nullptr;
    if (material)
        s_DefaultMaterialID = material->GetInstanceID();
    return material;
}

// The scale is the share of the stored texture that the image fills: a 100x50 image stored as
// 128x64 gives (0.78125, 0.78125).
Vector2f GUITextureScale(const Texture& texture)
{
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    const bool padded = (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) && texture.GetDimension() == 2 &&
                        !texture.IsNonPowerOfTwoAllowed() && texture.GetUsageMode() != 6;
    if (!padded)
        return Vector2f(1, 1);
    // With mip maps, image and stored sizes are both shifted down by the master texture limit
    // before dividing. A stored size shifted to zero answers 1 instead of dividing by zero.
    const int s = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const int deviceWidth = texture.GetGLWidth() >> s, deviceHeight = texture.GetGLHeight() >> s;
    return Vector2f(deviceWidth < 1 ? 1.0f : float(width >> s) / float(deviceWidth),
                    deviceHeight < 1 ? 1.0f : float(height >> s) / float(deviceHeight));
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, const ColorRGBA32& color,
                    Orvex::Material* material)
{
    // Fetched before the null check, so even a call that draws nothing, or brings its own
    // material, triggers the lookup.
    Orvex::Material* defaultMaterial = GetDefaultGUIMaterial();
    if (!texture)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    const float w = float(texture->GetDataWidth()), h = float(texture->GetDataHeight());
    // The edges are snapped, not the size, so rectangles sharing an edge still meet. An x of 10.4
    // with width 5.2 spans 10 to 16.
    const float left = Snap(screenRect.x), right = Snap(screenRect.x + screenRect.width);
    const float top = Snap(screenRect.y), bottom = Snap(screenRect.y + screenRect.height);
    const float uMin = sourceRect.x, uMax = sourceRect.x + sourceRect.width;
    const float vMin = sourceRect.y, vMax = sourceRect.y + sourceRect.height;

    const bool nineSlice = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    const int columns = nineSlice ? 4 : 2;
    float xs[4], us[4], ys[4], vs[4];
    if (nineSlice)
    {
        // Borders keep their pixel size on screen and only the middle stretches. For edges 0 and
        // 100, borders 10 and 20, and the full width of a 40-pixel texture, x is 0, 10, 80, 100
        // and u is 0, 0.25, 0.5, 1.
        const float x[4] = {left, left + float(leftBorder), right - float(rightBorder), right};
        const float u[4] = {uMin, uMin + float(leftBorder) / w, uMax - float(rightBorder) / w, uMax};
        // Rows start at the larger y, paired with vMin, so v grows as y falls. Reversing only one
        // of the two arrays would flip the image.
        const float y[4] = {bottom, bottom - float(bottomBorder), top + float(topBorder), top};
        const float v[4] = {vMin, vMin + float(bottomBorder) / h, vMax - float(topBorder) / h, vMax};
        std::copy(x, x + 4, xs), std::copy(u, u + 4, us), std::copy(y, y + 4, ys), std::copy(v, v + 4, vs);
    }
    else
    {
        xs[0] = left, xs[1] = right, us[0] = uMin, us[1] = uMax;
        ys[0] = bottom, ys[1] = top, vs[0] = vMin, vs[1] = vMax;
    }
    const uint16_t* indices = nineSlice ? kNineSliceIndices.data() : kQuadIndices.data();
    const uint32_t vertexCount = uint32_t(columns * columns);
    const uint32_t indexCount = nineSlice ? uint32_t(kNineSliceIndices.size()) : uint32_t(kQuadIndices.size());

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    GUIVertex* out = static_cast<GUIVertex*>(chunk.vertexPointer);
    // Row by row, because GridIndices numbers a vertex as columns * row + column.
    for (int row = 0; row < columns; ++row)
        for (int column = 0; column < columns; ++column)
            *out++ = GUIVertex{Vector3f(xs[column], ys[row], 0.0f), color, us[column], vs[row]};
    std::copy(indices, indices + indexCount, static_cast<uint16_t*>(chunk.indexPointer));
    // Writing ends here; the released handle stays in use for the draws below.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);

    if (!material)
        material = defaultMaterial;
    if (!material)
        return;
    static const FastPropertyName kMainTex("_MainTex");
    material->GetSharedMaterialData();
    material->UnshareMaterialData();
    // A material without this property is drawn as it stands, and the texture then contributes
    // only its size to the border coordinates. Otherwise the texture stays set on the material
    // after the draw.
    if (material->HasProperty(kMainTex.index))
    {
        material->SetTexture(kMainTex.index, texture);
        material->SetTextureScaleAndOffset(kMainTex.index, GUITextureScale(*texture), Vector2f(0, 0));
    }
    ShaderPassContext& context = GetSharedPassContext();
    const int passes = material->GetPassCount();
    // The same chunk is drawn once per pass; a pass for which SetPass gives no bindings is
    // skipped.
    for (int pass = 0; pass < passes; ++pass)
        if (const ShaderChannelBindings* bindings = material->SetPass(pass, context))
            vbo.DrawChunk(chunk, *bindings, kGUIChannels,
                          s_GUIFormat.Get()->GetVertexDeclaration(bindings->sourceMask, nullptr), nullptr);
}

void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color,
                          Orvex::Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, material);
}

void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder,
                               int topBorder, int bottomBorder, const ColorRGBA32& color, Orvex::Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, color,
                   material);
}
