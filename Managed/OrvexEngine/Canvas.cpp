/*
 * Forwards canvas property reads and writes to the native engine, and keeps the static event that
 * is raised before canvases render. A property call gets its native function from an accessor
 * generated by the table below, then passes the object and value on unchanged, so no per-canvas
 * state is held here. The event works differently: its handlers sit in one static field that
 * subscribing, unsubscribing and raising share. DeclareCanvas publishes both groups of functions
 * to the runtime under their managed names.
 */
#include "Managed/OrvexEngine/Canvas.h"

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_CANVAS_INTERNAL_CALLS(X)                                                                       \
    X(GetRenderMode, "OrvexEngine.Canvas::get_renderMode()", int32_t (*)(Canvas*))                           \
    X(GetIsRootCanvas, "OrvexEngine.Canvas::get_isRootCanvas()", bool (*)(Canvas*))                          \
    X(GetWorldCamera, "OrvexEngine.Canvas::get_worldCamera()", Camera* (*)(Canvas*))                         \
    X(GetScaleFactor, "OrvexEngine.Canvas::get_scaleFactor()", float (*)(Canvas*))                           \
    X(SetScaleFactor, "OrvexEngine.Canvas::set_scaleFactor(System.Single)", void (*)(Canvas*, float))        \
    X(GetReferencePixelsPerUnit, "OrvexEngine.Canvas::get_referencePixelsPerUnit()", float (*)(Canvas*))     \
    X(SetReferencePixelsPerUnit, "OrvexEngine.Canvas::set_referencePixelsPerUnit(System.Single)",            \
      void (*)(Canvas*, float))                                                                              \
    X(GetPixelPerfect, "OrvexEngine.Canvas::get_pixelPerfect()", bool (*)(Canvas*))                          \
    X(GetRenderOrder, "OrvexEngine.Canvas::get_renderOrder()", int32_t (*)(Canvas*))                         \
    X(GetOverrideSorting, "OrvexEngine.Canvas::get_overrideSorting()", bool (*)(Canvas*))                    \
    X(SetOverrideSorting, "OrvexEngine.Canvas::set_overrideSorting(System.Boolean)", void (*)(Canvas*, bool)) \
    X(GetSortingOrder, "OrvexEngine.Canvas::get_sortingOrder()", int32_t (*)(Canvas*))                       \
    X(SetSortingOrder, "OrvexEngine.Canvas::set_sortingOrder(System.Int32)", void (*)(Canvas*, int32_t))     \
    X(GetSortingLayerID, "OrvexEngine.Canvas::get_sortingLayerID()", int32_t (*)(Canvas*))                   \
    X(SetSortingLayerID, "OrvexEngine.Canvas::set_sortingLayerID(System.Int32)", void (*)(Canvas*, int32_t)) \
    X(GetDefaultMaterial, "OrvexEngine.Canvas::GetDefaultCanvasMaterial()", Object* (*)())

namespace
{
// Turns each table row into an accessor named after its slot. The accessor returns a function
// pointer of the row's type, which is why the wrappers below have two pairs of parentheses:
// GetScaleFactor() fetches the pointer and (self) calls it. The compiler can't compare the
// signature string with the pointer type, so the two must be changed together.
ORVEX_CANVAS_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void UpdateWillRenderCanvases(WillRenderCanvases* value, bool remove)
{
    // One fetch of the static block serves both the read of the old handlers and the write of the
    // new ones.
    CanvasStatics* statics = Canvas_Statics();
    // The combined handler comes back as the return value, so the event changes only through this
    // assignment. The cast restores the delegate type, which the shared helper does not return.
    statics->willRenderCanvases = static_cast<WillRenderCanvases*>(CombineEventHandler(
        QuarnClassOf<WillRenderCanvases>, statics->willRenderCanvases, value, remove));
}
} // namespace

// Adding, removing and raising all reach the event through this function, so they work on the same
// field.
CanvasStatics* Canvas_Statics()
{
    return ReadyStatics<CanvasStatics, Canvas>();
}

// The flag picks the direction: false joins the handler to the current ones, true in the function
// below takes it out.
void Canvas_add_willRenderCanvases(WillRenderCanvases* value) { UpdateWillRenderCanvases(value, false); }
void Canvas_remove_willRenderCanvases(WillRenderCanvases* value) { UpdateWillRenderCanvases(value, true); }

void Canvas_SendWillRenderCanvases()
{
    // The field is passed as it stands at this moment. No test for an event without subscribers is
    // made here, so that case is left to the helper.
    FireEngineCallback(Canvas_Statics()->willRenderCanvases);
}

// Does no canvas work of its own. It raises the same event as the regular pre-render path, so
// whatever gets updated is updated by the subscribers.
void Canvas_ForceUpdateCanvases()
{
    Canvas_SendWillRenderCanvases();
}

// The managed enum crosses this boundary as its plain 32-bit number.
int32_t Canvas_get_renderMode(Canvas* self) { return GetRenderMode()(self); }
bool Canvas_get_isRootCanvas(Canvas* self) { return GetIsRootCanvas()(self); }
Camera* Canvas_get_worldCamera(Canvas* self) { return GetWorldCamera()(self); }
float Canvas_get_scaleFactor(Canvas* self) { return GetScaleFactor()(self); }
// The value is neither clamped nor checked here, and the same holds for the other setters below.
void Canvas_set_scaleFactor(Canvas* self, float value) { SetScaleFactor()(self, value); }
float Canvas_get_referencePixelsPerUnit(Canvas* self) { return GetReferencePixelsPerUnit()(self); }
void Canvas_set_referencePixelsPerUnit(Canvas* self, float value) { SetReferencePixelsPerUnit()(self, value); }
bool Canvas_get_pixelPerfect(Canvas* self) { return GetPixelPerfect()(self); }
int32_t Canvas_get_renderOrder(Canvas* self) { return GetRenderOrder()(self); }
bool Canvas_get_overrideSorting(Canvas* self) { return GetOverrideSorting()(self); }
void Canvas_set_overrideSorting(Canvas* self, bool value) { SetOverrideSorting()(self, value); }
int32_t Canvas_get_sortingOrder(Canvas* self) { return GetSortingOrder()(self); }
void Canvas_set_sortingOrder(Canvas* self, int32_t value) { SetSortingOrder()(self, value); }
int32_t Canvas_get_sortingLayerID(Canvas* self) { return GetSortingLayerID()(self); }
void Canvas_set_sortingLayerID(Canvas* self, int32_t value) { SetSortingLayerID()(self, value); }
// Belongs to no particular canvas, so its table row has an empty parameter list and the second
// pair of parentheses stays empty.
Object* Canvas_GetDefaultCanvasMaterial() { return GetDefaultMaterial()(); }

void DeclareCanvas(QuarnImage* image)
{
    // The builder is kept in a variable because the callback declaration below needs it as an
    // argument, which breaks the single call chain.
    QuarnClassBuilder canvas = QuarnDeclareClass<Canvas>(image, "OrvexEngine", "Canvas");
    canvas.Parent(QuarnClassOf<Behaviour>).Flags(kQuarnTypePublic | kQuarnTypeSealed);
    // Declares the delegate type with this class as its owner, ahead of the static field that has
    // this type.
    DeclareEngineCallback<WillRenderCanvasesTag>(image, canvas, "OrvexEngine", "WillRenderCanvases");
    // The field is private, so managed code outside the class subscribes through the add and
    // remove methods. The raising method is private too, while ForceUpdateCanvases is the public
    // way to the same event.
    canvas.StaticField("willRenderCanvases", &CanvasStatics::willRenderCanvases, kQuarnFieldPrivate)
        .StaticMethod("add_willRenderCanvases", &Canvas_add_willRenderCanvases)
        .StaticMethod("remove_willRenderCanvases", &Canvas_remove_willRenderCanvases)
        .StaticMethod("SendWillRenderCanvases", &Canvas_SendWillRenderCanvases, kQuarnMethodPrivate)
        .StaticMethod("ForceUpdateCanvases", &Canvas_ForceUpdateCanvases)
        .Method("get_renderMode", &Canvas_get_renderMode)
        .Method("get_isRootCanvas", &Canvas_get_isRootCanvas)
        .Method("get_worldCamera", &Canvas_get_worldCamera)
        .Method("get_scaleFactor", &Canvas_get_scaleFactor)
        .Method("set_scaleFactor", &Canvas_set_scaleFactor)
        .Method("get_referencePixelsPerUnit", &Canvas_get_referencePixelsPerUnit)
        .Method("set_referencePixelsPerUnit", &Canvas_set_referencePixelsPerUnit)
        .Method("get_pixelPerfect", &Canvas_get_pixelPerfect)
        .Method("get_renderOrder", &Canvas_get_renderOrder)
        .Method("get_overrideSorting", &Canvas_get_overrideSorting)
        .Method("set_overrideSorting", &Canvas_set_overrideSorting)
        .Method("get_sortingOrder", &Canvas_get_sortingOrder)
        .Method("set_sortingOrder", &Canvas_set_sortingOrder)
        .Method("get_sortingLayerID", &Canvas_get_sortingLayerID)
        .Method("set_sortingLayerID", &Canvas_set_sortingLayerID)
        .StaticMethod("GetDefaultCanvasMaterial", &Canvas_GetDefaultCanvasMaterial);
}
} // namespace OrvexEngine
