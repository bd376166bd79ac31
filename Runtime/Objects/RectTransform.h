#pragma once
// RectTransform: the Transform of user-interface objects. Besides the local pose it holds a
// rectangle placed relative to the parent's rectangle by anchors, an anchored position, a
// size delta and a pivot; the rectangle decides the local x and y. Main thread only.
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Transform.h"

namespace Orvex
{
class RectTransform : public Transform
{
    ORVEX_DECLARE_OBJECT_CLASS(RectTransform, Transform)

public:
    /// Bits of UpdateLocalPositionAndRect.
    enum : int
    {
        kUpdatedPosition = 1,
        kUpdatedRect = 2,
    };

    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RectTransform() override;

    void AwakeAfterLoad(int awakeMode) override;
    void Reset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivateMode) override;

    /// Fetches what a canvas-space rectangle of it reads: the rect and the cached matrix.
    void PrefetchForCanvasRect() const
    {
        __builtin_prefetch(&m_Rect);
        PrefetchCachedMatrix();
    }
    /// The cached rect in own space; computed first when it is still all zero. Inline: the
    /// UI reads rects of many objects a frame.
    const Rectf& GetRect()
    {
        if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
            UpdateLocalPositionAndRect();
        return m_Rect;
    }
    /// The cached rect as it stands, not computed first (all zero: GetRect would compute it).
    const Rectf& GetCachedRect() const { return m_Rect; }
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }

    // Each setter does nothing for a value nearly equal to the current one.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    /// The rectangle in the parent's space (x0, y0, width, height) and the pivot position.
    void ComputeAnchoredRect(Rectf& rect, Vector3f& position);
    /// kUpdatedPosition and kUpdatedRect bits.
    int UpdateLocalPositionAndRect();
    /// Updates, and when the rect changed updates the children and notifies, deepest first.
    void UpdateRect();

    // The driven-properties interface of the canvas: nothing is recorded here.
    Object* GetDriver() const { return nullptr; }
    void SetDriver(Object*) {}
    void SetDrivenMask(uint32_t) {}
    /// Lets the scripting side reapply driven properties (when its callback is installed).
    void SendReapplyDrivenProperties();

    /// The five properties and the cached rect, set without recomputing (cloning).
    void CopyRectPropertiesFrom(const RectTransform& source)
    {
        m_Rect = source.m_Rect;
        m_AnchorMin = source.m_AnchorMin;
        m_AnchorMax = source.m_AnchorMax;
        m_AnchoredPosition = source.m_AnchoredPosition;
        m_SizeDelta = source.m_SizeDelta;
        m_Pivot = source.m_Pivot;
        MoveChangeVersion();
    }

    /// Reaction to "OnTransformChanged" with its mask.
    void OnTransformChanged(int mask);

protected:
    void RecordStateBeforeReparent() override;
    void RestoreStateAfterReparent() override;

private:
    void UpdateChildRects();
    void SetProperty(Vector2f& property, const Vector2f& value);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    Rectf m_RectBeforeReparent;
    Vector3f m_WorldPositionBeforeReparent;
};

/// Installed by the scripting bridge: the managed "SendReapplyDrivenProperties".
typedef void (*ReapplyDrivenPropertiesCallback)(RectTransform& rectTransform);
void SetReapplyDrivenPropertiesCallback(ReapplyDrivenPropertiesCallback callback);
} // namespace Orvex

using Orvex::RectTransform;

void RegisterClass_RectTransform();
/// Registers the "OnTransformChanged" handler.
void InitializeClass_RectTransform();
/// Nothing to release: message handlers live as long as the message table.
void CleanupClass_RectTransform();
