#pragma once
// The frame in which an OnGUI sees the mouse and in which GUI drawing lands: a stack of clip
// records begun with one root clip per OnGUI; applying the top one turns the event's absolute
// mouse into clip-local coordinates and, during a repaint, loads the device's projection and
// the clip texture's matrix. Also the clip texture and the two clip materials. Main thread.
#include <cmath>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct InputEvent;
namespace Orvex
{
class Material;
}

struct GUIClipRecord
{
    Rectf physicalRect;     ///< the clip's area in absolute GUI coordinates
    Rectf screenRect;       ///< the rectangle the clip was made from
    Vector2f scrollOffset;  ///< offset of the content inside the clip
    Vector2f globalScrollOffset;
    Vector2f renderOffset;  ///< offset of the content on the render target
};
static_assert(sizeof(GUIClipRecord) == 14 * sizeof(float));

/// x and y of M (x, y, 0, 1) divided by its w; (0, 0) when |w| <= 1e-7. Inline: every OnGUI
/// projects the mouse a few times.
inline Vector2f ProjectGUIPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float x = m[0] * p.x + m[4] * p.y + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[13];
    const float w = m[3] * p.x + m[7] * p.y + m[15];
    // The GUI matrix is almost always affine: no division, the same quotient.
    if (w == 1.0f)
        return Vector2f(x, y);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0, 0);
    return Vector2f(x / w, y / w);
}

class GUIClipStack
{
public:
    /// Starts the stack for one OnGUI: the event's mouse is remembered as absolute and the root
    /// clip, far larger than any screen, becomes the effective clip.
    void Begin(InputEvent& event);
    /// Removes the root clip and gives the event its absolute mouse position and delta back.
    void End(InputEvent& event);
    /// Empties the stack (after an OnGUI threw).
    void Reset() { m_Stack.clear(); }
    /// Pushes a clip made from a rectangle in the current clip's coordinates and applies it.
    void Push(InputEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset,
              const Vector2f& renderOffset);
    /// Removes the top clip and applies the one below; nothing with only the root left.
    void Pop(InputEvent& event);
    /// Makes the record the effective clip for the event.
    void Apply(InputEvent& event, const GUIClipRecord& record);
    /// Takes the event's mouse back to absolute coordinates while drawing outside any clip.
    void Unclip(InputEvent& event);

    /// An absolute point in the top clip's coordinates; (0, 0) with an empty stack.
    Vector2f ToLocal(const Vector2f& absolute) const { return LocalOfProjected(Unproject(absolute)); }

    size_t GetCount() const { return m_Stack.size(); }
    const GUIClipRecord* GetTop() const { return m_Stack.empty() ? nullptr : &m_Stack.back(); }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInside() const { return m_MouseInside != 0; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    void SetPixelsPerPoint(float pixelsPerPoint) { m_PixelsPerPoint = pixelsPerPoint; }

private:
    /// An absolute point through the inverse GUI matrix.
    Vector2f Unproject(const Vector2f& p) const
    {
        return m_GUIMatrixIsIdentity ? p : ProjectGUIPoint(m_InverseGUIMatrix, p);
    }

    /// A point already through the inverse GUI matrix, in the top clip's coordinates.
    Vector2f LocalOfProjected(const Vector2f& p) const { return LocalIn(GetTop(), p); }
    /// The same in the coordinates of top; (0, 0) for none.
    static Vector2f LocalIn(const GUIClipRecord* top, const Vector2f& p)
    {
        return top ? Vector2f(p.x - top->physicalRect.x - top->scrollOffset.x,
                              p.y - top->physicalRect.y - top->scrollOffset.y)
                   : Vector2f(0, 0);
    }

    /// Apply with the stack's top as top (null: empty) and the absolute mouse positions given
    /// in registers: Begin passes the ones it has just stored, which read back at once would
    /// wait for the stores.
    void ApplyWith(InputEvent& event, const GUIClipRecord& record, const GUIClipRecord* top, Vector2f absolute,
                   Vector2f previousAbsolute);

    /// The device set-up of the last repaint Apply and what it was made from.
    struct RepaintSetUp
    {
        bool valid = false;
        bool backBuffer = false;
        GUIClipRecord record;
        Vector2f target;
        float pixelsPerPoint = 0;
        bool guiMatrixIsIdentity = false;
        Matrix4x4f guiMatrix;
        Matrix4x4f projection;
        Matrix4x4f clipTextureMatrix;
    };

    // GUI coordinates to absolute ones and back: the identity after every begin, when the mouse
    // needs no projection.
    Matrix4x4f m_GUIMatrix;
    Matrix4x4f m_InverseGUIMatrix;
    bool m_GUIMatrixIsIdentity = true;
    dynamic_array<GUIClipRecord> m_Stack{kMemEditorGui};
    RepaintSetUp m_RepaintSetUp;
    Vector2f m_AbsoluteMousePosition = Vector2f(0, 0);
    Vector2f m_PreviousAbsoluteMousePosition = Vector2f(0, 0);
    Rectf m_VisibleRect = Rectf(0, 0, 0, 0);
    int m_MouseInside = 0;
    float m_PixelsPerPoint = 1.0f;
};

/// The root clip every begin pushes: with it a GUI point is the absolute point.
GUIClipRecord MakeRootGUIClip();
/// The matrix that takes the rectangle (in the current projection's coordinates) into the
/// clip texture's inner 14 x 14 texels, as the device's "_GUIClipTextureMatrix".
Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect);
void SetGUIClipRect(const Rectf& rect);

/// Made on first use from the built-in clip shaders; null while a shader is missing.
Orvex::Material* GetGUIClipMaterial();
Orvex::Material* GetGUIClipTextMaterial();
