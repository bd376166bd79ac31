#pragma once
// Canvas: turns a subtree of UI objects into one flat element list, drawn over the screen
// (overlay), in front of a camera, or in the world. Canvases nest; a nested canvas is drawn
// at the place of its first renderer in its parent's list unless it overrides sorting.
//
// Index of this file
//   - serialized fields and their transfer
//   - derived values (root, sorting canvas, effective mode, ...)
//   - hierarchy: parent resolution, child list, rect driving, camera placement
//   - per-frame update, element list, draw order
#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/UI/CanvasBatchData.h"
#include "Runtime/UI/CanvasRenderData.h"

namespace Orvex
{
class Material;
class Transform;
class RectTransform;
}
using Orvex::Material;
using Orvex::Transform;

enum CanvasRenderMode : int32_t
{
    kCanvasOverlay = 0,
    kCanvasCamera = 1,
    kCanvasWorld = 2,
};

class Canvas : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(Canvas, Behaviour)

    Canvas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Canvas() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    /// The device lost its buffers: the batch data goes and everything is rebuilt.
    virtual void ReleaseResources();

    /// Version 2. The remapper visits only "m_Camera".
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- serialized values ----
    int GetStoredRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    PPtr<Camera> GetCameraReference() const { return m_Camera; }
    void SetCameraReference(PPtr<Camera> camera) { m_Camera = camera; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance) { m_PlaneDistance = distance; }
    bool GetStoredPixelPerfect() const { return m_PixelPerfect; }
    void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    int GetStoredSortingLayerID() const { return m_SortingLayerID; }
    int GetStoredSortingOrder() const { return m_SortingOrder; }
    int GetStoredTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int display) { m_TargetDisplay = int8_t(display); }

    // ---- derived values ----
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();
    Canvas& GetSortingCanvas();
    /// The root's mode; camera mode without a live camera is overlay.
    int GetRenderMode();
    bool GetPixelPerfect();
    Camera* GetCamera();
    int GetTargetDisplay() { return GetRootCanvas().m_TargetDisplay; }
    float GetScaleFactor() { return GetRootCanvas().m_ScaleFactor; }
    float GetReferencePixelsPerUnit() { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    int GetSortingOrder() { return GetSortingCanvas().m_SortingOrder; }
    int GetSortingLayerID() { return GetSortingCanvas().m_SortingLayerID; }
    int GetSortingLayerValue() { return GetSortingCanvas().m_SortingLayerValue; }
    float GetRenderOrder() const { return m_RenderOrder; }
    const dynamic_array<Canvas*>& GetChildCanvases() const { return m_Children; }

    // ---- setters behind the internal calls ----
    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetOverrideSorting(bool value);
    void SetSortingOrder(int value);
    void SetSortingLayerID(int id);

    // ---- hierarchy ----
    void ResolveParentCanvas();
    void UpdateCanvasMatrix();
    void UpdateCanvasRectTransform(bool recurse);
    /// Camera-mode placement of a root; the transform change bits it caused.
    uint32_t PlaceInFrontOfCamera();
    float GetInheritedAlpha();
    void OnTransformChanged(uint32_t changeBits);
    void OnCanvasHierarchyChanged();

    // ---- per frame ----
    void UpdateCanvas(bool parentRectUpdated);
    void RebuildRenderElements();
    void CollectRenderElements(Transform& transform, int& counter);
    void AssignDrawOrder(int& counter);
    MinMaxAABB GetBounds();
    Matrix4x4f GetOverlayProjection();
    /// Sets the bounds-dirty byte here and on every canvas above.
    void MarkBoundsDirtyUpwards();

    // ---- drawing ----
    /// Draws the batches straight into the device, nested canvases at their groups.
    void DrawOverlay();
    /// Queues the draw groups as intermediate renderers on the camera (the scene for null).
    /// A camera not active and enabled gets nothing unless perCamera is set.
    void EmitBatches(Camera* camera, uint16_t& counter, bool perCamera);
    /// The shared "Default UI Material", made on first request and kept for the process.
    static Material* GetDefaultCanvasMaterial();

    CanvasRenderData& GetRenderData() { return m_RenderData; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }

private:
    void RemoveChild(Canvas& child);
    void AppendChild(Canvas& child);
    bool HasChild(const Canvas& child) const;
    void UpdateSortingLayerValue();
    void BroadcastToHierarchy(const struct MessageIdentifier& message);
    void AppendPlaceholder(Canvas& nested);
    static bool ChildComesBefore(Canvas* a, Canvas* b);
    void DrawGroup(const CanvasDrawGroup& group);
    void SubmitDrawGroup(const CanvasDrawGroup& group, const Matrix4x4f& matrix, uint32_t layer, Camera* camera,
                         uint16_t counter);

    // serialized
    int32_t m_RenderMode;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance;
    bool m_PixelPerfect;
    bool m_ReceivesEvents;
    bool m_OverrideSorting;
    bool m_OverridePixelPerfect;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;

    // run time
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    Canvas* m_ParentCanvas;
    dynamic_array<Canvas*> m_Children;
    float m_RenderOrder;
    MinMaxAABB m_Bounds;
    uint8_t m_BoundsDirty;
    uint8_t m_RectUpdatePending;
    int16_t m_SortingLayerValue;
    CanvasRenderData m_RenderData;
    CanvasBatchData m_BatchData;
};

/// The nearest Canvas on the object or an ancestor, enabled or not.
Canvas* FindCanvasUpwards(GameObject& gameObject);

template <class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", 2048);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", 1);
}

void RegisterClass_Canvas();
/// Message handlers, the canvas manager and the device-release callback.
void InitializeClass_Canvas();
void CleanupClass_Canvas();
