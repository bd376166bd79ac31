/*
 * Keeps a tree of UI canvases and turns the renderers beneath each into batches, drawn as a screen
 * overlay or submitted for cameras. UpdateCanvas fits the root's rect, rebuilds the element list,
 * builds the batches through jobs and descends into the children; DrawOverlay and EmitBatches then
 * walk the resulting draw groups. Dirty bits in m_RenderData decide which steps run, and setters
 * and message handlers set them. A canvas with a parent and no sorting override sits in the
 * parent's m_Children, otherwise in the CanvasManager. The drawing methods and GetBounds wait for
 * the jobs before reading batch data.
 */
#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>

#include <limits>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCallbackLists.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Canvas, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Canvas)

namespace
{
// With both bits set, the next UpdateCanvas collects the elements again and rebuilds the batches
// from them.
constexpr uint16_t kBothDirtyBits = kCanvasBatchesDirty | kCanvasElementListDirty;

Transform* TransformOf(const Component& component)
{
    return component.IsAttached() ? component.GetGameObject().GetTransformPtr() : nullptr;
}

// Flags the renderers from transform downwards as moved, stopping at a nested canvas, whose
// renderers it leaves alone. The owner test lets the walk start on the owner's own object.
void MarkRenderersMoved(Transform& transform, Canvas& owner)
{
    GameObject& gameObject = transform.GetGameObject();
    Component* canvas = gameObject.FindComponentOfExactClass(ClassID(Canvas));
    if (canvas && canvas != &owner)
        return;
    if (auto* renderer = static_cast<CanvasRenderer*>(gameObject.FindComponentOfExactClass(ClassID(CanvasRenderer))))
        renderer->SetCanvasMoved();
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        MarkRenderersMoved(transform.GetChild(i), owner);
}
} // namespace

Canvas* FindCanvasUpwards(GameObject& gameObject)
{
    return static_cast<Canvas*>(FindComponentInParentsExact(gameObject, ClassID(Canvas)));
}

Canvas::Canvas(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_RenderMode(kCanvasWorld), m_PlaneDistance(100.0f), m_PixelPerfect(false),
      m_ReceivesEvents(true), m_OverrideSorting(false), m_OverridePixelPerfect(false), m_SortingLayerID(0),
      m_SortingOrder(0), m_TargetDisplay(0), m_ScaleFactor(1.0f), m_ReferencePixelsPerUnit(100.0f),
      m_ParentCanvas(nullptr), m_RenderOrder(0.0f), m_BoundsDirty(1), m_RectUpdatePending(0), m_SortingLayerValue(0)
{
    // The render data points at a member of this canvas, so the pointer needs no release of its
    // own.
    m_RenderData.batchData = &m_BatchData;
}

Canvas::~Canvas() = default;

// Restores the settings a new canvas starts with. The scale factor, the reference pixels, the
// parent link and the render data stay as they are.
void Canvas::Reset()
{
    Super::Reset();
    m_RenderMode = kCanvasWorld;
    m_Camera = PPtr<Camera>();
    m_PlaneDistance = 100.0f;
    m_PixelPerfect = false;
    m_ReceivesEvents = true;
    m_OverrideSorting = false;
    m_OverridePixelPerfect = false;
    m_SortingLayerID = 0;
    m_SortingOrder = 0;
    m_TargetDisplay = 0;
}

// ---- life cycle ----

void Canvas::CleanupBeforeDestroy()
{
    // The batch jobs read the elements: they finish before the elements go.
    WaitForCanvasBatchJobs(m_BatchData);
    m_RenderData.Reset();
    ReleaseCanvasBatchData(m_BatchData);
    Super::CleanupBeforeDestroy();
}

void Canvas::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    m_RenderData.SetDirty(kBothDirtyBits);
    if ((awakeMode == 0 || awakeMode == kInstantiateOrCreate) && IsAddedToManager())
    {
        // The rect is only flagged here; the next UpdateCanvas does the fitting.
        m_RectUpdatePending = 1;
        BroadcastToHierarchy(kOnRectTransformDimensionsChange);
    }
    if (awakeMode & (1 | 4 | 8))
        UpdateSortingLayerValue();
}

// Brings the lists in line with m_OverrideSorting without relying on the setter having run: an
// overriding canvas belongs to the manager, a nested one without the override to its parent.
// HasChild tells which list holds it now, so a second run moves nothing.
void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // UpdateCanvasRectTransform divides the screen size by this factor, so zero and negative
    // values must not stay.
    if (m_ScaleFactor < 0.001f)
        m_ScaleFactor = 0.001f;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_ParentCanvas && manager)
    {
        const bool inChildList = m_ParentCanvas->HasChild(*this);
        if (m_OverrideSorting && inChildList)
        {
            m_ParentCanvas->RemoveChild(*this);
            manager->AddCanvas(this);
        }
        else if (!m_OverrideSorting && !inChildList)
        {
            manager->RemoveCanvas(this);
            m_ParentCanvas->AppendChild(*this);
        }
    }
    if (manager && GetRenderMode() == kCanvasOverlay)
        manager->SortCanvases();
    if (IsAttached())
    {
        // UpdateCanvasRectTransform sizes only a RectTransform, so one is added before the
        // hierarchy hears of the change.
        if (!GetGameObject().FindComponentDerivedFrom(ClassID(RectTransform)))
        {
            EngineString error;
            AddComponent(GetGameObject(), ClassID(RectTransform), nullptr, nullptr, &error);
        }
        BroadcastToHierarchy(kOnCanvasHierarchyChanged);
    }
    m_RenderData.SetDirty(kBothDirtyBits);
}

// Enters the manager's list first, even when nested. The hierarchy message leads to
// ResolveParentCanvas, which moves the canvas into its parent's list if it finds one.
void Canvas::AddToManager()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddCanvas(this);
    BroadcastToHierarchy(kOnCanvasHierarchyChanged);
    UpdateCanvasMatrix();
    m_RenderData.SetDirty(kBothDirtyBits);
    if (m_ParentCanvas)
        m_ParentCanvas->m_RenderData.SetDirty(kBothDirtyBits);
}

// The list to leave follows from m_ParentCanvas and the override flag, so the link is cleared only
// after the canvas has left that list.
void Canvas::RemoveFromManager()
{
    if (!m_ParentCanvas || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveCanvas(this);
    }
    else
        m_ParentCanvas->RemoveChild(*this);
    BroadcastToHierarchy(kOnCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    m_RenderData.ResetAndFree();
}

void Canvas::ReleaseResources()
{
    ReleaseCanvasBatchData(m_BatchData);
    m_RenderData.SetDirty(kBothDirtyBits);
}

void Canvas::BroadcastToHierarchy(const MessageIdentifier& message)
{
    if (Transform* transform = TransformOf(*this))
    {
        MessageData data;
        transform->BroadcastMessageToHierarchy(message, data);
    }
}

// ---- derived values ----

Canvas& Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

// Climbs to the nearest canvas, itself included, that overrides sorting, or else to the root. That
// canvas supplies the layer, order and bounds of submitted groups.
Canvas& Canvas::GetSortingCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

// The root decides the mode for its whole tree. Camera mode without a live camera counts as
// overlay, so code that needs the effective mode has to ask here and not read m_RenderMode.
int Canvas::GetRenderMode()
{
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kCanvasCamera && !static_cast<Camera*>(root.m_Camera))
        return kCanvasOverlay;
    return root.m_RenderMode;
}

// Takes the value from the nearest canvas that overrides it, or from the root. A nested canvas's
// own m_PixelPerfect has no effect without the override flag.
bool Canvas::GetPixelPerfect()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

Camera* Canvas::GetCamera() { return GetRootCanvas().m_Camera; }

// Caches the tag manager's value for the layer ID, because sorting compares values and not IDs.
// Without a tag manager the value is 0.
void Canvas::UpdateSortingLayerValue()
{
    TagManager* tags = GetTagManager();
    m_SortingLayerValue = int16_t(tags ? tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID)) : 0);
}

// ---- setters ----

void Canvas::SetScaleFactor(float value)
{
    // std::max returns its first argument when the comparison fails, so a NaN passes through the
    // clamp and is rejected by the next test.
    value = std::max(value, 0.0001f);
    if (std::isnan(value) || value == m_ScaleFactor)
        return;
    m_ScaleFactor = value;
    // Only a root's rect is fitted to the screen, so the update starts there and the message
    // reaches the whole tree.
    Canvas& root = GetRootCanvas();
    root.UpdateCanvasRectTransform(true);
    root.BroadcastToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    // NaN is kept: std::max would drop it on the left.
    if (!std::isnan(value))
        value = std::max(value, 0.0001f);
    if (value == m_ReferencePixelsPerUnit)
        return;
    m_ReferencePixelsPerUnit = value;
    GetRootCanvas().BroadcastToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetOverrideSorting(bool value)
{
    // A root canvas ignores the call: it is in the manager's list with or without the override.
    if (!m_ParentCanvas || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (value)
    {
        m_ParentCanvas->RemoveChild(*this);
        if (manager)
            manager->AddCanvas(this);
    }
    else
    {
        m_ParentCanvas->AppendChild(*this);
        if (manager)
            manager->RemoveCanvas(this);
    }
    BroadcastToHierarchy(kOnCanvasHierarchyChanged);
    // Besides refreshing the matrix this dirties the parent, whose child list has just changed.
    UpdateCanvasMatrix();
}

void Canvas::SetSortingOrder(int value)
{
    // Without the override a nested canvas takes no order of its own.
    if (m_ParentCanvas && !m_OverrideSorting)
        return;
    // Kept in 16 bits, the width of the half it fills in the layering key of SubmitDrawGroup.
    m_SortingOrder = int16_t(value);
    CanvasManager* manager = GetCanvasManagerPtr();
    if (manager && GetRenderMode() == kCanvasOverlay)
        manager->SortCanvases();
}

// Overlay canvases take no layer, and ChildComesBefore does not compare layers for them. An ID the
// tag manager does not know falls back to 0, which is accepted even without a tag manager.
void Canvas::SetSortingLayerID(int id)
{
    if (GetRenderMode() == kCanvasOverlay || (m_ParentCanvas && !m_OverrideSorting))
        return;
    TagManager* tags = GetTagManager();
    const bool valid = id == 0 || (tags && tags->IsValidSortingLayerID(uint32_t(id)));
    if (!valid)
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    UpdateSortingLayerValue();
}

// ---- hierarchy ----

void Canvas::RemoveChild(Canvas& child)
{
    auto it = std::find(m_Children.begin(), m_Children.end(), &child);
    if (it != m_Children.end())
        m_Children.erase(it, it + 1);
    m_RenderData.SetDirty(kCanvasElementListDirty);
}

void Canvas::AppendChild(Canvas& child)
{
    m_Children.push_back(&child);
    m_RenderData.SetDirty(kCanvasElementListDirty);
}

bool Canvas::HasChild(const Canvas& child) const
{
    return std::find(m_Children.begin(), m_Children.end(), &child) != m_Children.end();
}

// A parent's bounds include those of its children, so a change here makes the whole chain up to
// the root recompute.
void Canvas::MarkBoundsDirtyUpwards()
{
    for (Canvas* canvas = this; canvas; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = 1;
}

// Finds the nearest added canvas above and moves this one to the matching list. The search starts
// at the parent transform so that the canvas cannot find itself, and it passes over canvases that
// are not added: with A above B above this one and B not added, A becomes the parent.
void Canvas::ResolveParentCanvas()
{
    Canvas* parent = nullptr;
    Transform* transform = TransformOf(*this);
    for (Transform* t = transform ? transform->GetParent() : nullptr; t;)
    {
        Canvas* found = FindCanvasUpwards(t->GetGameObject());
        if (!found)
            break;
        if (found->IsAddedToManager())
        {
            parent = found;
            break;
        }
        Transform* foundTransform = TransformOf(*found);
        t = foundTransform ? foundTransform->GetParent() : nullptr;
    }
    // The same parent means the list membership stands, so repeated messages cost only the search.
    if (parent == m_ParentCanvas)
        return;

    // The old parent loses these bounds and the new one gains them, so both chains are marked.
    m_BoundsDirty = 1;
    if (m_ParentCanvas)
        m_ParentCanvas->MarkBoundsDirtyUpwards();
    if (parent)
        parent->MarkBoundsDirtyUpwards();

    CanvasManager* manager = GetCanvasManagerPtr();
    // The canvas leaves by the old parent and enters by the new one. m_ParentCanvas may change
    // only afterwards, since it tells which list holds the canvas now.
    if (!m_ParentCanvas || m_OverrideSorting)
    {
        if (manager)
            manager->RemoveCanvas(this);
    }
    else
        m_ParentCanvas->RemoveChild(*this);

    if (!parent || m_OverrideSorting)
    {
        if (manager)
            manager->AddCanvas(this);
    }
    else
        parent->AppendChild(*this);

    m_ParentCanvas = parent;
    UpdateCanvasMatrix();
}

// Stores the root's world-to-local matrix, so nested canvases also work in the root's space. The
// parent is dirtied because its placeholder for this canvas was computed from this matrix.
void Canvas::UpdateCanvasMatrix()
{
    if (Transform* rootTransform = TransformOf(GetRootCanvas()))
        m_RenderData.canvasMatrix = rootTransform->GetWorldToLocalMatrix();
    if (m_ParentCanvas)
        m_ParentCanvas->m_RenderData.SetDirty(kBothDirtyBits);
}

// Fits a root canvas to the screen or to its camera's view. World and nested canvases keep their
// rects, and the call just passes down.
void Canvas::UpdateCanvasRectTransform(bool recurse)
{
    Transform* transform = TransformOf(*this);
    RectTransform* rect = transform && transform->IsDerivedFrom<RectTransform>() ? static_cast<RectTransform*>(transform)
                                                                                 : nullptr;
    // The stored mode is tested, not the effective one, so camera mode without a camera still
    // enters and is fitted to the screen.
    if (uint32_t(m_RenderMode) <= kCanvasCamera && !m_ParentCanvas && rect)
    {
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        rect->SetPivot(Vector2f(0.5f, 0.5f));

        const int mode = GetRenderMode();
        float width = 0, height = 0, scale = m_ScaleFactor;
        Camera* camera = mode != kCanvasOverlay ? GetCamera() : nullptr;
        if (camera)
        {
            const Rectf pixels = camera->GetScreenViewportRect();
            width = pixels.width;
            height = pixels.height;
            float unitsPerPixel = 1.0f;
            // Units per pixel is the height of the view at the canvas plane over its height in
            // pixels. Orthographic size 5 and 1080 pixels give 10 / 1080, about 0.00926. A zero or
            // NaN height would spoil the division, so the value stays 1.
            if (height != 0.0f && !std::isnan(height))
            {
                if (camera->GetOrthographic())
                    unitsPerPixel = 2.0f * camera->GetOrthographicSize();
                else
                    unitsPerPixel = 2.0f * m_PlaneDistance * std::tan(camera->GetFov() * float(M_PI / 180.0) * 0.5f);
                // In perspective, a 60 degree field of view at distance 100 sees 2 * 100 *
                // tan(30), about 115.5 units, so one of 1080 pixels spans about 0.107.
                unitsPerPixel /= height;
            }
            scale = unitsPerPixel * m_ScaleFactor;
        }
        else if (ScreenManager* screen = GetScreenManagerPtr())
        {
            width = float(screen->GetWidth());
            height = float(screen->GetHeight());
        }

        uint32_t changed = 0;
        // The factor divides the size and multiplies the scale, so the covered area stays the
        // same. 1920 x 1080 at factor 2 gives a size of 960 x 540, and 540 * 2 * 0.00926 is again
        // the 10 units the orthographic camera sees.
        const Vector2f size(width / m_ScaleFactor, height / m_ScaleFactor);
        if (!(rect->GetSizeDelta() == size))
            rect->SetSizeDelta(size);
        // The scale setter reports its own change.
        rect->SetLocalScale(Vector3f(scale, scale, scale));
        if (!camera)
        {
            // With zero anchors and a centred pivot this puts the middle of the rect at half the
            // screen, so it spans 0 to width and 0 to height, the range GetOverlayProjection maps.
            rect->SetAnchoredPosition(Vector2f(width * 0.5f, height * 0.5f));
            if (!(rect->GetRotation() == Quaternionf::Identity()))
            {
                rect->SetRotationWithoutNotification(Quaternionf::Identity());
                changed |= kRotationChanged;
            }
        }
        else if (recurse)
            changed |= PlaceInFrontOfCamera();
        // The rotation setters used here do not notify, so the collected bits are sent once at the
        // end.
        if (changed)
            rect->SendTransformChanged(changed);
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->UpdateCanvasRectTransform(true);
}

// Puts the canvas m_PlaneDistance along the camera's view axis, with the camera's rotation, and
// returns the change bits for the caller to send. A camera below the canvas is refused: moving the
// canvas would carry the camera along and shift the target again.
uint32_t Canvas::PlaceInFrontOfCamera()
{
    if (m_ParentCanvas || GetRenderMode() != kCanvasCamera)
        return 0;
    Camera* camera = GetCamera();
    Transform* transform = TransformOf(*this);
    Transform* cameraTransform = camera ? TransformOf(*camera) : nullptr;
    if (!transform || !cameraTransform || cameraTransform->IsChildOf(transform))
        return 0;
    const Quaternionf q = cameraTransform->GetRotation();
    // This is the z axis turned by q. The identity (0, 0, 0, 1) gives (0, 0, 1), so a distance of
    // 100 places the canvas 100 units along z from the camera.
    const Vector3f forward(2.0f * (q.x * q.z + q.y * q.w), 2.0f * (q.y * q.z - q.x * q.w),
                           1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    const Vector3f target = cameraTransform->GetPosition() + forward * m_PlaneDistance;
    uint32_t changed = 0;
    // Setting only what differs keeps a still camera from raising transform changes.
    if (!(transform->GetPosition() == target))
    {
        transform->SetPosition(target);
        changed |= kPositionChanged;
    }
    if (!(transform->GetRotation() == q))
    {
        transform->SetRotationWithoutNotification(q);
        changed |= kRotationChanged;
    }
    return changed;
}

// Recurses up to the root, which starts from 1. Each canvas passes its parent's inherited alpha in
// for the stretch of transforms between the two.
float Canvas::GetInheritedAlpha()
{
    Transform* transform = TransformOf(*this);
    if (!m_ParentCanvas)
        return CanvasGroup::GetAlphaBetween(transform, nullptr, 1.0f);
    return CanvasGroup::GetAlphaBetween(transform, TransformOf(*m_ParentCanvas), m_ParentCanvas->GetInheritedAlpha());
}

void Canvas::OnTransformChanged(uint32_t changeBits)
{
    if (!IsAddedToManager())
        return;
    // The parent is resolved before the matrix update below, which reaches the root through that
    // link.
    if (changeBits & kParentChanged)
        ResolveParentCanvas();
    // The parent collects its elements in child order, so a new sibling order needs a new list.
    if ((changeBits & kSiblingOrderChanged) && m_ParentCanvas)
        m_ParentCanvas->m_RenderData.SetDirty(kCanvasElementListDirty);
    if (Transform* transform = TransformOf(*this))
        MarkRenderersMoved(*transform, *this);
    UpdateCanvasMatrix();
}

void Canvas::OnCanvasHierarchyChanged()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->MarkAllCanvasesDirty();
    // A canvas that is not added must not enter a list, so it does not look for a parent.
    if (IsAddedToManager())
        ResolveParentCanvas();
}

// ---- per frame ----

void Canvas::UpdateCanvas(bool parentRectUpdated)
{
    // Handed to the children, so that they refit in the same pass as their parent.
    bool rectUpdated = false;
    if (parentRectUpdated || m_RectUpdatePending)
    {
        UpdateCanvasRectTransform(true);
        m_RectUpdatePending = 0;
        rectUpdated = true;
    }
    const float alpha = GetInheritedAlpha();
    // Last frame's jobs may still read the elements when this canvas was not drawn.
    m_RenderData.WaitForReaders();
    // Collecting comes before the batch test because it sets the batches bit itself; a changed
    // element list therefore rebuilds the batches in this same call.
    if (m_RenderData.IsDirty(kCanvasElementListDirty))
        RebuildRenderElements();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SyncDirtyRenderers(this);
    if (m_RenderData.IsDirty(kCanvasBatchesDirty))
    {
        // At zero alpha the batches are built from no elements, however many were collected.
        const int count = alpha > 0.0f ? int(m_RenderData.elements.size()) : 0;
        BuildCanvasBatches(m_BatchData, count, m_RenderData.elements.data(), m_RenderData.vertexTotal,
                           m_RenderData.indexTotal, GetRenderMode() != kCanvasWorld, alpha);
        m_RenderData.ClearDirty(kCanvasBatchesDirty);
        // New batches bring new bounds, so the cached ones of this canvas and its ancestors no
        // longer hold.
        MarkBoundsDirtyUpwards();
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->UpdateCanvas(rectUpdated);
}

// The steps depend on each other: the walk gives each child canvas its position, the sort uses
// that position, and the draw order follows the sorted children.
void Canvas::RebuildRenderElements()
{
    if (!m_RenderData.IsDirty(kCanvasElementListDirty))
        return;
    m_RenderData.Reset();
    // -1 marks a child canvas the walk has not met yet.
    for (Canvas* child : m_Children)
        child->m_RenderOrder = -1.0f;
    int counter = 0;
    if (Transform* transform = TransformOf(*this))
        CollectRenderElements(*transform, counter);
    if (m_Children.size() > 1)
        std::stable_sort(m_Children.begin(), m_Children.end(), ChildComesBefore);
    int order = 0;
    // Numbering restarts at 0 from the sorting canvas, because a change here shifts the numbers of
    // what is drawn later in that tree.
    GetSortingCanvas().AssignDrawOrder(order);
    m_RenderData.ClearDirty(kCanvasElementListDirty);
    m_RenderData.SetDirty(kCanvasBatchesDirty);
}

// Walks depth first, a renderer before its children and siblings in order, which becomes the order
// of the elements. counter numbers the nested canvases as they are met.
void Canvas::CollectRenderElements(Transform& transform, int& counter)
{
    GameObject& gameObject = transform.GetGameObject();
    auto* renderer = static_cast<CanvasRenderer*>(gameObject.FindComponentOfExactClass(ClassID(CanvasRenderer)));
    bool attachedHere = false;
    if (renderer)
    {
        Canvas* owner = FindCanvasUpwards(gameObject);
        if (owner == this)
        {
            renderer->AttachToCanvas(*this, false);
            attachedHere = true;
        }
        else if (owner)
        {
            // Climbs from the renderer's canvas to the one directly under this canvas. With this
            // above A above B and a renderer in B, that is A.
            Canvas* nested = owner;
            while (nested->m_ParentCanvas && nested->m_ParentCanvas != this)
                nested = nested->m_ParentCanvas;
            // Several renderers of one nested canvas share a single placeholder, added when the
            // first is met.
            if (nested->m_RenderOrder == -1.0f)
            {
                AppendPlaceholder(*nested);
                nested->m_RenderOrder = float(counter);
                ++counter;
            }
            // What lies below belongs to the nested canvas's own walk, so this branch ends here.
            return;
        }
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderElements(transform.GetChild(i), counter);
    // The second attachment waits until the children are collected, so that it comes after theirs.
    if (attachedHere && renderer->GetHasPopInstruction())
        renderer->AttachToCanvas(*this, true);
}

// Holds the place of a nested canvas among this canvas's elements, with the nested rect as its
// bounds. Without a transform the element keeps its default matrix and bounds.
void Canvas::AppendPlaceholder(Canvas& nested)
{
    CanvasRenderElement& element = m_RenderData.elements.push_back();
    element.elementIndex = int32_t(m_RenderData.elements.size() - 1);
    element.placeholder = 1;
    Transform* transform = TransformOf(nested);
    if (!transform)
        return;
    // Takes the nested canvas's local space to world and from there to the root's space.
    MultiplyAffine(nested.m_RenderData.canvasMatrix, transform->GetLocalToWorldMatrix(), element.matrix);
    if (transform->IsDerivedFrom<RectTransform>())
    {
        const Rectf& r = static_cast<RectTransform*>(transform)->GetRect();
        element.localBounds = MinMaxAABB(Vector3f(r.x, r.y, 0), Vector3f(r.x + r.width, r.y + r.height, 0));
    }
    element.UpdateCanvasBounds();
}

// Orders child canvases by layer value, then sorting order, then position in the walk. Asking only
// a for the mode is enough, as siblings share a root and the root decides it.
bool Canvas::ChildComesBefore(Canvas* a, Canvas* b)
{
    if (a->GetRenderMode() != kCanvasOverlay)
    {
        if (a->m_SortingLayerValue != b->m_SortingLayerValue)
            return a->m_SortingLayerValue < b->m_SortingLayerValue;
    }
    const int orderA = a->GetSortingOrder(), orderB = b->GetSortingOrder();
    if (orderA != orderB)
        return orderA < orderB;
    // Children the walk never met go last: 2 comes before -1 although it is larger, and -1 never
    // comes before anything. Two at -1 compare equal, as a strict ordering requires.
    if (a->m_RenderOrder == -1.0f)
        return false;
    return a->m_RenderOrder < b->m_RenderOrder || b->m_RenderOrder == -1.0f;
}

// Numbers the renderer slots, descending into a child where a placeholder sits. Say elements 0 and
// 2 are renderers and 1 is a placeholder: the first slot gets 0, then index 2 exceeds reached,
// which is 1, so the child numbers its slots, and the second slot goes on from there.
void Canvas::AssignDrawOrder(int& counter)
{
    size_t child = 0;
    int32_t reached = 0;
    const dynamic_array<CanvasRendererSlot*>& slots = m_RenderData.slots;
    for (size_t s = 0; s < slots.size();)
    {
        CanvasRendererSlot* slot = slots[s];
        if (slot && slot->elementIndex > reached && child < m_Children.size())
        {
            // A nested canvas's placeholder lies before this slot.
            m_Children[child++]->AssignDrawOrder(counter);
            ++reached;
            continue;
        }
        // An empty slot uses up no number, yet still advances reached below.
        if (slot)
            slot->drawOrder = counter++;
        ++s;
        ++reached;
    }
    // Children whose placeholder lies after the last slot, or that have none, are numbered at the
    // end.
    for (; child < m_Children.size(); ++child)
        m_Children[child]->AssignDrawOrder(counter);
}

// Returns the union of this canvas's batch bounds and its children's, cached until
// MarkBoundsDirtyUpwards. The wait matters because the batch bounds are not final while jobs run.
MinMaxAABB Canvas::GetBounds()
{
    if (!m_BoundsDirty)
        return m_Bounds;
    WaitForCanvasBatchJobs(m_BatchData);
    MinMaxAABB bounds = m_BatchData.bounds;
    for (Canvas* child : m_Children)
    {
        const MinMaxAABB childBounds = child->GetBounds();
        for (int k = 0; k < 3; ++k)
        {
            bounds.m_Min[k] = std::min(bounds.m_Min[k], childBounds.m_Min[k]);
            bounds.m_Max[k] = std::max(bounds.m_Max[k], childBounds.m_Max[k]);
        }
    }
    m_Bounds = bounds;
    m_BoundsDirty = 0;
    return bounds;
}

// Multiplying in the root's matrix takes root space to pixels before the orthographic step, so
// DrawGroup can leave world and view at identity.
Matrix4x4f Canvas::GetOverlayProjection()
{
    ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen ? float(screen->GetWidth()) : 0.0f;
    const float height = screen ? float(screen->GetHeight()) : 0.0f;
    Matrix4x4f projection;
    projection.SetOrtho(0, width, 0, height, -1000.0f, 1000.0f);
    if (Transform* rootTransform = TransformOf(GetRootCanvas()))
        projection *= rootTransform->GetLocalToWorldMatrix();
    return projection;
}

// ---- drawing ----

void Canvas::DrawGroup(const CanvasDrawGroup& group)
{
    // The group holds an instance ID, so a material destroyed since the build resolves to null and
    // the group is skipped.
    Material* material = PPtr<Material>::FromInstanceID(group.material);
    if (!material || !m_BatchData.vertexBuffer || !m_BatchData.indexBuffer)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(GetOverlayProjection());
    device.SetWorldMatrix(Matrix4x4f());
    device.SetViewMatrix(Matrix4x4f());
    ShaderPassContext& context = GetSharedPassContext();
    VertexStreamSource stream;
    stream.buffer = m_BatchData.vertexBuffer;
    stream.stride = kCanvasVertexStride;
    const int passes = material->GetPassCount();
    // The batches of a group share its material, so the pass is set once and the batches are drawn
    // inside it.
    for (int pass = 0; pass < passes; ++pass)
    {
        const ShaderChannelBindings* channels = material->SetPass(pass, context);
        if (!channels)
            continue;
        for (int b = group.firstBatch; b < group.firstBatch + group.batchCount; ++b)
        {
            const CanvasBatch& batch = m_BatchData.batches[size_t(b)];
            device.SetShaderPropertiesShared(*batch.properties);
            device.DrawBuffers(m_BatchData.indexBuffer, &stream, 1, &batch.range, 1, m_BatchData.vertexDeclaration,
                               channels);
        }
    }
}

// A group flagged nested stands for a child canvas and takes the next entry of m_Children, so the
// sorted child order must match the build. Without groups the children are still drawn.
void Canvas::DrawOverlay()
{
    WaitForCanvasBatchJobs(m_BatchData);
    size_t child = 0;
    if (m_BatchData.drawGroups.empty())
    {
        for (Canvas* c : m_Children)
            c->DrawOverlay();
        return;
    }
    for (const CanvasDrawGroup& group : m_BatchData.drawGroups)
    {
        if (group.nested)
        {
            if (child < m_Children.size())
                m_Children[child++]->DrawOverlay();
        }
        else
            DrawGroup(group);
    }
}

// counter passes by reference through the nested canvases, so the groups of the whole tree are
// numbered in one run, in draw order.
void Canvas::EmitBatches(Camera* camera, uint16_t& counter, bool perCamera)
{
    WaitForCanvasBatchJobs(m_BatchData);
    if (camera && !perCamera && !camera->IsAddedToManager())
        return;
    const uint32_t layer = IsAttached() ? GetGameObject().GetLayer() : 0;
    // Nested canvases use the root's matrix too, because their contents are held in the root's
    // space.
    Transform* rootTransform = TransformOf(GetRootCanvas());
    const Matrix4x4f matrix = rootTransform ? rootTransform->GetLocalToWorldMatrix() : Matrix4x4f();
    size_t child = 0;
    for (const CanvasDrawGroup& group : m_BatchData.drawGroups)
    {
        if (group.nested)
        {
            if (child < m_Children.size())
                m_Children[child++]->EmitBatches(camera, counter, perCamera);
            continue;
        }
        ++counter;
        SubmitDrawGroup(group, matrix, layer, camera, counter);
    }
}

void Canvas::SubmitDrawGroup(const CanvasDrawGroup& group, const Matrix4x4f& matrix, uint32_t layer, Camera* camera,
                             uint16_t counter)
{
    Canvas& sorting = GetSortingCanvas();
    const MinMaxAABB bounds = sorting.GetBounds();
    const float inf = std::numeric_limits<float>::infinity();
    // Infinite corners mean nothing was added to the bounds. They have no usable centre, so the
    // group is not submitted.
    if ((bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) ||
        (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf))
        return;
    CanvasBatchIntermediateRenderer* renderer = CreateCanvasBatchIntermediateRenderer(
        m_BatchData.indexBuffer, m_BatchData.vertexDeclaration, kCanvasVertexStride, m_BatchData.vertexBuffer, matrix,
        counter, AABB(bounds.GetCenter(), bounds.GetExtent()), PPtr<Material>::FromInstanceID(group.material), layer,
        1, camera);
    // Upper half: the sorting layer's value, lower half: the sorting order, each offset by 32768.
    const uint32_t layerValue = uint32_t(sorting.m_SortingLayerValue + 0x8000) & 0xFFFFu;
    const uint32_t order = uint32_t(int32_t(sorting.m_SortingOrder) + 0x8000) & 0xFFFFu;
    // The offset makes an unsigned comparison follow the signed order: layer value 1 with order -5
    // gives 0x80017FFB, above layer value 0 with order 32767, which gives 0x8000FFFF.
    renderer->m_GlobalLayeringData = (layerValue << 16) | order;
    for (int b = group.firstBatch; b < group.firstBatch + group.batchCount; ++b)
        renderer->AddBatchEntry(m_BatchData.batches[size_t(b)].range, m_BatchData.batches[size_t(b)].properties);
}

// Created on first use and kept as an object reference, so once the material is destroyed the next
// call makes a new one.
Material* Canvas::GetDefaultCanvasMaterial()
{
    static PPtr<Material> s_Default;
    if (Material* existing = s_Default)
        return existing;
    ScriptMapper* mapper = GetScriptMapper();
    Material* material = Material::CreateMaterial(mapper ? mapper->FindShader("UI/Default") : nullptr, 61);
    if (material)
        material->SetName("Default UI Material");
    s_Default = material;
    return material;
}

// ---- registration ----

namespace
{
// The payload is read as an int, which has to match the kMessageParamInt given at registration.
void CanvasTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Canvas*>(receiver)->OnTransformChanged(uint32_t(data.GetData<int>()));
}
void CanvasHierarchyChanged(Object* receiver, int, MessageData&)
{
    static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

/// The device dropped its buffers: every canvas rebuilds its batches from scratch.
void ReleaseCanvasesOnDeviceRelease()
{
    // Canvases are searched by class because the manager's list leaves out nested ones.
    dynamic_array<Object*> canvases;
    Object::FindObjectsOfType(ClassID(Canvas), canvases, false);
    for (Object* canvas : canvases)
        static_cast<Canvas*>(canvas)->ReleaseResources();
}
} // namespace

void InitializeClass_Canvas()
{
    RegisterMessageHandler(ClassID(Canvas), kTransformChanged, CanvasTransformChanged, kMessageParamInt);
    RegisterMessageHandler(ClassID(Canvas), kOnCanvasHierarchyChanged, CanvasHierarchyChanged, 0);
    InitializeCanvasBatchPropertyNames();
    InitializeCanvasManager();
    GetGfxDeviceCallbackLists().lists[2].Register(&ReleaseCanvasesOnDeviceRelease);
}

// The device callback comes out before the manager goes, the reverse of the start-up order.
void CleanupClass_Canvas()
{
    GetGfxDeviceCallbackLists().lists[2].Unregister(&ReleaseCanvasesOnDeviceRelease);
    CleanupCanvasManager();
}
