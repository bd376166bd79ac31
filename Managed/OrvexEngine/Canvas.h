/*
 * Declares the canvas type, its event storage and the free functions that stand in for its managed
 * methods. Instance methods take the canvas as an explicit first argument, while the event
 * functions and the default material getter take none because they are static.
 */
#pragma once
// OrvexEngine.Canvas: bindings over the native canvas, and the pre-render event the canvas
// manager raises through SendWillRenderCanvases before it batches.
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
// Forward declarations are enough here, as both types appear only as pointers.
struct Camera;
struct Object;

// Adds no fields to its base: the property functions below ask the native side for each value.
struct Canvas : Behaviour
{
};

// Needs no definition. It only makes this callback a type distinct from callbacks with other tags.
struct WillRenderCanvasesTag;
/// Canvas.WillRenderCanvases (no arguments).
using WillRenderCanvases = EngineCallback<WillRenderCanvasesTag>;

struct CanvasStatics
{
    // Shared by all canvases, not held per instance.
    WillRenderCanvases* willRenderCanvases;
};
CanvasStatics* Canvas_Statics();

void Canvas_add_willRenderCanvases(WillRenderCanvases* value);
void Canvas_remove_willRenderCanvases(WillRenderCanvases* value);
void Canvas_SendWillRenderCanvases();
void Canvas_ForceUpdateCanvases();

int32_t Canvas_get_renderMode(Canvas* self);
bool Canvas_get_isRootCanvas(Canvas* self);
Camera* Canvas_get_worldCamera(Canvas* self);
float Canvas_get_scaleFactor(Canvas* self);
void Canvas_set_scaleFactor(Canvas* self, float value);
float Canvas_get_referencePixelsPerUnit(Canvas* self);
void Canvas_set_referencePixelsPerUnit(Canvas* self, float value);
bool Canvas_get_pixelPerfect(Canvas* self);
int32_t Canvas_get_renderOrder(Canvas* self);
bool Canvas_get_overrideSorting(Canvas* self);
void Canvas_set_overrideSorting(Canvas* self, bool value);
int32_t Canvas_get_sortingOrder(Canvas* self);
void Canvas_set_sortingOrder(Canvas* self, int32_t value);
int32_t Canvas_get_sortingLayerID(Canvas* self);
void Canvas_set_sortingLayerID(Canvas* self, int32_t value);
Object* Canvas_GetDefaultCanvasMaterial();

void DeclareCanvas(QuarnImage* image);
} // namespace OrvexEngine
