#include "Runtime/IMGUI/GUIClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
constexpr int kClipMaterialHideFlags = 61;
constexpr int kClipTextureSize = 16;

// Left and top edges inside, right and bottom outside.
bool Contains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.GetXMax() && p.y >= r.y && p.y < r.GetYMax();
}

/// The render target's size: the active render texture's (its surface's, color), else the screen's.
Vector2f TargetSize(const RenderSurfaceBase* color)
{
    if (color && !color->backBuffer)
        return Vector2f(float(color->width), float(color->height));
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen ? Vector2f(float(screen->GetWidth()), float(screen->GetHeight())) : Vector2f(0, 0);
}

// By instance ID: a clean-up that deletes every object takes them too, and the next use
// makes them again.
int32_t s_ClipTextureID = 0;

void EnsureClipTexture()
{
    if (s_ClipTextureID && Object::IDToPointer(s_ClipTextureID))
        return;
    Texture2D* texture = CreateTexture2DFromCode(4, kMemBaseObject);
    s_ClipTextureID = texture->GetInstanceID();
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, 0, 1, -1))
        return;
    texture->SetHideFlags(kClipMaterialHideFlags);
    texture->SetName("OrvexGUIClip");
    uint8_t* texels = texture->GetSharedTextureData()->GetMipData(0, 0);
    for (int y = 0; y < kClipTextureSize; ++y)
        for (int x = 0; x < kClipTextureSize; ++x)
        {
            const bool inner = x >= 1 && x <= kClipTextureSize - 2 && y >= 1 && y <= kClipTextureSize - 2;
            texels[y * kClipTextureSize + x] = inner ? 255 : 0;
        }
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    texture->UpdateImageDataDontTouchMipmap();
    static const FastPropertyName kClipTextureName("_GUIClipTexture");
    GetSharedPassContext().properties.SetTexture(kClipTextureName.index, texture);
}

/// A material made once from the built-in shader; a missing shader is looked for once.
struct ClipMaterial
{
    int32_t id = 0;
    bool shaderMissing = false;
};

Orvex::Material* GetClipMaterial(ClipMaterial& made, const char* shaderName)
{
    if (Object* material = made.id ? Object::IDToPointer(made.id) : nullptr)
        return static_cast<Orvex::Material*>(material);
    made.id = 0;
    if (made.shaderMissing)
        return nullptr;
    Shader* shader = static_cast<Shader*>(GetBuiltinResourceManager().GetResource(ClassID(Shader), shaderName));
    if (!shader)
    {
        // Before the built-in table is filled the lookup says nothing: only a filled table's
        // answer is final (and logged once, by the lookup).
        made.shaderMissing = GetBuiltinResourceManager().IsFilled();
        return nullptr;
    }
    Orvex::Material* material = Orvex::Material::CreateMaterial(shader, kClipMaterialHideFlags);
    if (!material)
        return nullptr;
    made.id = material->GetInstanceID();
    EnsureClipTexture();
    return material;
}
} // namespace

GUIClipRecord MakeRootGUIClip()
{
    GUIClipRecord root;
    root.physicalRect = root.screenRect = Rectf(-10000, -10000, 40000, 40000);
    root.scrollOffset = Vector2f(10000, 10000);
    root.globalScrollOffset = Vector2f(0, 0);
    root.renderOffset = Vector2f(0, 0);
    return root;
}

void GUIClipStack::Begin(InputEvent& event)
{
    const Vector2f absolute(event.mousePositionX, event.mousePositionY);
    const Vector2f previous = absolute - Vector2f(event.deltaX, event.deltaY);
    m_AbsoluteMousePosition = absolute;
    m_PreviousAbsoluteMousePosition = previous;
    // The flag is set only together with identity matrices: most begins have nothing to reset.
    if (!m_GUIMatrixIsIdentity)
    {
        static const Matrix4x4f kIdentity;
        m_GUIMatrix = kIdentity;
        m_InverseGUIMatrix = kIdentity;
        m_GUIMatrixIsIdentity = true;
    }
    m_Stack.clear();
    static const GUIClipRecord kRoot = MakeRootGUIClip();
    m_Stack.push_back(kRoot);
    ApplyWith(event, kRoot, &kRoot, absolute, previous);
}

void GUIClipStack::End(InputEvent& event)
{
    if (!m_Stack.empty())
        m_Stack.pop_back();
    event.mousePositionX = m_AbsoluteMousePosition.x;
    event.mousePositionY = m_AbsoluteMousePosition.y;
    const Vector2f delta = m_AbsoluteMousePosition - m_PreviousAbsoluteMousePosition;
    event.deltaX = delta.x;
    event.deltaY = delta.y;
}

void GUIClipStack::Push(InputEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset,
                        const Vector2f& renderOffset)
{
    const GUIClipRecord parent = m_Stack.empty() ? MakeRootGUIClip() : m_Stack.back();
    GUIClipRecord clip;
    clip.screenRect = screenRect;
    // The rectangle in absolute coordinates, cut to the parent; content cut off on the left
    // or top keeps its place through the scroll offset.
    const Rectf absolute(screenRect.x + parent.physicalRect.x + parent.scrollOffset.x,
                         screenRect.y + parent.physicalRect.y + parent.scrollOffset.y, screenRect.width,
                         screenRect.height);
    clip.physicalRect = absolute;
    IntersectRects(clip.physicalRect, parent.physicalRect);
    clip.scrollOffset = Vector2f(scrollOffset.x + absolute.x - clip.physicalRect.x,
                                 scrollOffset.y + absolute.y - clip.physicalRect.y);
    clip.globalScrollOffset = Vector2f(parent.globalScrollOffset.x + scrollOffset.x,
                                       parent.globalScrollOffset.y + scrollOffset.y);
    clip.renderOffset = Vector2f(parent.renderOffset.x + renderOffset.x, parent.renderOffset.y + renderOffset.y);
    m_Stack.push_back(clip);
    Apply(event, m_Stack.back());
}

void GUIClipStack::Pop(InputEvent& event)
{
    if (m_Stack.size() <= 1)
        return;
    m_Stack.pop_back();
    Apply(event, m_Stack.back());
}

void GUIClipStack::Unclip(InputEvent& event)
{
    const Vector2f p = Unproject(m_AbsoluteMousePosition);
    event.mousePositionX = p.x;
    event.mousePositionY = p.y;
}

void GUIClipStack::Apply(InputEvent& event, const GUIClipRecord& r)
{
    ApplyWith(event, r, GetTop(), m_AbsoluteMousePosition,
              m_PreviousAbsoluteMousePosition);
}

void GUIClipStack::ApplyWith(InputEvent& event, const GUIClipRecord& r, const GUIClipRecord* top,
                             Vector2f absoluteMouse, Vector2f previousAbsolute)
{
    const Vector2f absolute = Unproject(absoluteMouse);
    const Vector2f mouse = LocalIn(top, absolute);
    event.mousePositionX = mouse.x;
    event.mousePositionY = mouse.y;
    m_MouseInside = Contains(r.physicalRect, absolute) ? ~0 : 0;
    if (event.type != kGUIEventScrollWheel)
    {
        const Vector2f delta = mouse - LocalIn(top, Unproject(previousAbsolute));
        event.deltaX = delta.x;
        event.deltaY = delta.y;
    }
    m_VisibleRect = Rectf(-r.scrollOffset.x, -r.scrollOffset.y, r.physicalRect.width, r.physicalRect.height);
    if (event.type != kGUIEventRepaint)
        return;

    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceBase* color = device.GetActiveRenderColorSurface(0);
    const Vector2f target = TargetSize(color);
    // As LoadPixelMatrix: the half-texel shift follows whether the active target is the back buffer.
    const bool backBuffer = color && color->backBuffer;
    RepaintSetUp& cached = m_RepaintSetUp;
    // Every OnGUI of a repaint begins with the same root clip: its matrices are made once. Two
    // identity GUI matrices are equal without a look at them.
    if (!cached.valid || std::memcmp(&cached.record, &r, sizeof r) != 0 || cached.target.x != target.x ||
        cached.target.y != target.y || cached.pixelsPerPoint != m_PixelsPerPoint || cached.backBuffer != backBuffer ||
        (!(cached.guiMatrixIsIdentity && m_GUIMatrixIsIdentity) &&
         std::memcmp(&cached.guiMatrix, &m_GUIMatrix, sizeof m_GUIMatrix) != 0))
    {
        const float w = std::max(r.physicalRect.width, 0.0f), h = std::max(r.physicalRect.height, 0.0f);
        const Vector3f s(target.x > 0 ? w / target.x : 0.0f, target.y > 0 ? h / target.y : 0.0f, 1.0f);
        const Vector2f t = ProjectGUIPoint(
            m_GUIMatrix, Vector2f(r.physicalRect.x - r.renderOffset.x, r.physicalRect.y - r.renderOffset.y));
        Matrix4x4f a;
        a.SetScaling(s);
        a.SetPosition(Vector3f(t.x * s.x, t.y * s.y, 0));
        const Vector2f u = ProjectGUIPoint(m_GUIMatrix, Vector2f(-r.scrollOffset.x, -r.scrollOffset.y));
        const float ux = u.x * s.x, uy = u.y * s.y;
        Matrix4x4f projection;
        projection.SetOrtho(ux, ux + r.physicalRect.width / m_PixelsPerPoint,
                            uy + r.physicalRect.height / m_PixelsPerPoint, uy, -1, 100);
        projection = projection * a * m_GUIMatrix;
        ApplyHalfTexelOffset(false, projection, backBuffer);
        cached.record = r;
        cached.target = target;
        cached.pixelsPerPoint = m_PixelsPerPoint;
        cached.backBuffer = backBuffer;
        cached.guiMatrix = m_GUIMatrix;
        cached.guiMatrixIsIdentity = m_GUIMatrixIsIdentity;
        cached.projection = projection;
        cached.clipTextureMatrix = MakeGUIClipTextureMatrix(m_VisibleRect);
        cached.valid = true;
    }
    SetViewportFromRect(Rectf(0, 0, target.x, target.y), device);
    device.SetProjectionMatrix(cached.projection);
    static const Matrix4x4f kIdentity;
    device.SetViewMatrix(kIdentity);
    device.GetBuiltinParamValues().SetMatrixParam(kShaderMatGUIClipTexture, cached.clipTextureMatrix);
}

Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Matrix4x4f m;
    m[0] = rect.width > 0 ? 0.875f / rect.width : kInfinity;
    m[5] = rect.height > 0 ? 0.875f / rect.height : kInfinity;
    m[12] = 0.0625f - rect.x * m[0];
    m[13] = 0.0625f - rect.y * m[5];
    m[10] = 0;
    m[14] = m[15] = 1;
    return m;
}

namespace
{
/// The rectangle of the last matrix this module wrote, and that matrix.
struct alignas(16) LastGUIClip
{
    Rectf rect;
    Matrix4x4f matrix;
    bool valid = false;
};
LastGUIClip s_LastGUIClip;

/// Whether the rect and the parameter hold the bytes last written (memcmp's answer).
bool IsLastGUIClip(const LastGUIClip& last, const Rectf& rect, const Matrix4x4f& param)
{
#if defined(__SSE2__)
    // Sixteen bytes a compare, run on each of a style's two clip sets.
    auto same = [](const void* a, const void* b) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(static_cast<const __m128i*>(a)),
                              _mm_load_si128(static_cast<const __m128i*>(b)));
    };
    static_assert(sizeof(Rectf) == 16 && sizeof(Matrix4x4f) == 64);
    if (_mm_movemask_epi8(same(&rect, &last.rect)) != 0xFFFF)
        return false;
    const float* m = &param[0];
    const float* kept = &last.matrix[0];
    const __m128i all = _mm_and_si128(_mm_and_si128(same(m, kept), same(m + 4, kept + 4)),
                                      _mm_and_si128(same(m + 8, kept + 8), same(m + 12, kept + 12)));
    return _mm_movemask_epi8(all) == 0xFFFF;
#else
    return std::memcmp(&last.rect, &rect, sizeof(Rectf)) == 0 &&
           std::memcmp(&param, &last.matrix, sizeof(Matrix4x4f)) == 0;
#endif
}

[[gnu::noinline]] void WriteGUIClip(LastGUIClip& last, BuiltinShaderParamValues& params, const Rectf& rect)
{
    last.rect = rect;
    last.matrix = MakeGUIClipTextureMatrix(rect);
    last.valid = true;
    params.SetMatrixParam(kShaderMatGUIClipTexture, last.matrix);
}
} // namespace

void SetGUIClipRect(const Rectf& rect)
{
    // A style sets the visible rect for its background and again for its content: when the
    // parameter still holds the matrix last made for this very rectangle, it is left alone.
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    LastGUIClip& last = s_LastGUIClip;
    if (last.valid && IsLastGUIClip(last, rect, params.GetMatrixParam(kShaderMatGUIClipTexture)))
        return;
    WriteGUIClip(last, params, rect);
}

Orvex::Material* GetGUIClipMaterial()
{
    static ClipMaterial s_Material;
    return GetClipMaterial(s_Material, "Internal-GUITextureClip.shader");
}

Orvex::Material* GetGUIClipTextMaterial()
{
    static ClipMaterial s_Material;
    return GetClipMaterial(s_Material, "Internal-GUITextureClipText.shader");
}
