/*
 * Keeps a rectangle, the local position and five layout properties consistent in both directions.
 * A property change recomputes the position and rect from the parent's rect, then descends into
 * the children whose own rect changed. A position change reported by message goes the other way
 * and becomes a new anchored position. Reparenting records size and world position first, then
 * adjusts the properties so that both carry over to the new parent.
 */
#include "Runtime/Objects/RectTransform.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(RectTransform, Transform)

namespace Orvex
{
namespace
{
ReapplyDrivenPropertiesCallback s_Reapply = nullptr;

void SendToGameObject(Transform& transform, const MessageIdentifier& message)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessageToComponents(message, data);
    }
}

bool IsRect(const Transform* transform)
{
    return transform && transform->IsDerivedFrom(ClassID(RectTransform));
}
} // namespace

void SetReapplyDrivenPropertiesCallback(ReapplyDrivenPropertiesCallback callback) { s_Reapply = callback; }

// m_Rect starts all zero, which GetRect takes as not yet computed.
RectTransform::RectTransform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Transform(label, mode), m_Rect(0.0f, 0.0f, 0.0f, 0.0f), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0.0f, 0.0f), m_SizeDelta(100.0f, 100.0f), m_Pivot(0.5f, 0.5f)
{
    SetReceivesTransformChanged(true);
}

RectTransform::~RectTransform() {}

void RectTransform::AwakeAfterLoad(int awakeMode)
{
    Transform::AwakeAfterLoad(awakeMode);
    UpdateRect();
    SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    // The fields are written directly, not through SetProperty, so no rect is recomputed and no
    // child is visited here.
    Transform::Reset();
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

// Whatever the mask: a RectTransform always hears about its own changes.
void RectTransform::SupportedMessagesDidChange(uint32_t) { SetReceivesTransformChanged(true); }

void RectTransform::Deactivate(int deactivateMode)
{
    Transform::Deactivate(deactivateMode);
    if (deactivateMode == 1)
    {
        MessageData data;
        BroadcastMessageToHierarchy(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

void RectTransform::SetProperty(Vector2f& property, const Vector2f& value)
{
    // This also ends the loop between properties and position: a value derived from an unchanged
    // position stops here.
    if (Vector2NearlyEqual(property, value))
        return;
    property = value;
    MoveChangeVersion();
    UpdateRect();
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetProperty(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetProperty(m_AnchorMax, value); }
void RectTransform::SetAnchoredPosition(const Vector2f& value) { SetProperty(m_AnchoredPosition, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetProperty(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetProperty(m_Pivot, value); }

void RectTransform::ComputeAnchoredRect(Rectf& rect, Vector3f& position)
{
    Transform* parent = GetParent();
    // A parent that is not a RectTransform counts as an empty rect at the origin, so anchors have
    // no effect and the size equals the size delta.
    const Rectf p = IsRect(parent) ? static_cast<RectTransform*>(parent)->GetRect() : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const float ax = p.x + p.width * m_AnchorMin.x;
    const float ay = p.y + p.height * m_AnchorMin.y;
    // With a parent rect of (-200, -150, 400, 300), anchors and pivot at 0.5, anchored position
    // (10, 20) and size delta (100, 100), the anchor point is (0, 0), the rect (-40, -30, 100,
    // 100) and the position (10, 20). With x anchors 0 and 1 and a size delta of -20, the width is
    // 400 - 20 = 380.
    rect.x = (ax + m_AnchoredPosition.x) - m_SizeDelta.x * m_Pivot.x;
    rect.y = (ay + m_AnchoredPosition.y) - m_SizeDelta.y * m_Pivot.y;
    rect.width = ((p.x + p.width * m_AnchorMax.x) - ax) + m_SizeDelta.x;
    rect.height = ((p.y + p.height * m_AnchorMax.y) - ay) + m_SizeDelta.y;
    position = Vector3f(rect.x + rect.width * m_Pivot.x, rect.y + rect.height * m_Pivot.y, GetLocalPosition().z);
}

int RectTransform::UpdateLocalPositionAndRect()
{
    Rectf anchored;
    Vector3f position;
    ComputeAnchoredRect(anchored, position);
    int result = 0;
    const Vector3f& local = GetLocalPosition();
    if (local.x != position.x || local.y != position.y || local.z != position.z)
    {
        // Stored before the message goes out, so receivers already read the new position.
        StoreLocalPositionSilently(position);
        SendTransformChanged(kPositionChanged | ::kRectChanged);
        result |= kUpdatedPosition;
    }
    // Relative to the pivot: the example above gives (-50, -50, 100, 100). A pure move therefore
    // leaves m_Rect equal and reports only kUpdatedPosition, and the children, which depend on
    // this rect alone, need no update.
    const Rectf rect(anchored.x - position.x, anchored.y - position.y, anchored.width, anchored.height);
    if (rect == m_Rect)
        return result;
    m_Rect = rect;
    MoveChangeVersion();
    return result | kUpdatedRect;
}

void RectTransform::UpdateChildRects()
{
    TransformList& children = GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
    {
        // The descent stops at other transforms, because a RectTransform below one sees an empty
        // parent rect anyway.
        if (!IsRect(children[i]))
            continue;
        RectTransform& child = *static_cast<RectTransform*>(children[i]);
        if (!(child.UpdateLocalPositionAndRect() & kUpdatedRect))
            continue;
        child.UpdateChildRects();
        SendToGameObject(child, kOnRectTransformDimensionsChange);
    }
}

void RectTransform::UpdateRect()
{
    if (!(UpdateLocalPositionAndRect() & kUpdatedRect))
        return;
    UpdateChildRects();
    SendToGameObject(*this, kOnRectTransformDimensionsChange);
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (s_Reapply)
        s_Reapply(*this);
}

void RectTransform::OnTransformChanged(int mask)
{
    // Under a new parent the properties stay and the position follows from them.
    if (mask & kParentChanged)
    {
        UpdateRect();
        return;
    }
    // Goes on only when kPositionChanged is the sole bit set among those 0xC1 selects.
    if ((mask & 0xC1) != kPositionChanged)
        return;
    Rectf anchored;
    Vector3f pivot;
    ComputeAnchoredRect(anchored, pivot);
    const Vector3f& local = GetLocalPosition();
    // Shifts the anchored position by the gap between the actual and the computed position: local
    // x 15 against a computed 10 turns 10 into 15.
    SetAnchoredPosition(
        Vector2f(local.x + m_AnchoredPosition.x - pivot.x, local.y + m_AnchoredPosition.y - pivot.y));
}

void RectTransform::RecordStateBeforeReparent()
{
    m_RectBeforeReparent = GetRect();
    m_WorldPositionBeforeReparent = GetPosition();
}

void RectTransform::RestoreStateAfterReparent()
{
    // Measures the rect under the new parent before correcting it. An object 100 wide that
    // stretches to 400 there gets -300 added to its size delta, and is 100 wide again after the
    // second update.
    UpdateLocalPositionAndRect();
    m_SizeDelta += Vector2f(m_RectBeforeReparent.width - m_Rect.width, m_RectBeforeReparent.height - m_Rect.height);
    UpdateLocalPositionAndRect();
    // Taken after the size is settled, since the size can move the pivot. The world offset is
    // turned into parent space with the matrix rows without their translation, because it is a
    // difference and not a point.
    const Vector3f d = m_WorldPositionBeforeReparent - GetPosition();
    const Matrix4x4f w = GetParent() ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    m_AnchoredPosition.x += Dot(d, Vector3f(w.Get(0, 0), w.Get(0, 1), w.Get(0, 2)));
    m_AnchoredPosition.y += Dot(d, Vector3f(w.Get(1, 0), w.Get(1, 1), w.Get(1, 2)));
    UpdateRect();
}
} // namespace Orvex

static void RectTransformChangedHandler(Object* receiver, int, MessageData& data)
{
    // The cast relies on the handler being registered for RectTransform's class ID; the message
    // data carries the change mask as an int.
    static_cast<RectTransform*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void InitializeClass_RectTransform()
{
    RegisterMessageHandler(ClassID(RectTransform), kTransformChanged, RectTransformChangedHandler, 100000);
}

void CleanupClass_RectTransform() {}
