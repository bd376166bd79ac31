/*
 * Turns a component's colour, rectangle and material into a mesh and settings on its canvas
 * renderer. A change marks the vertices or the material dirty and registers the graphic for a
 * rebuild; Graphic_Rebuild later does the marked work through virtual slots, so a derived graphic
 * can replace single steps. Graphics share one worker mesh and one vertex helper, so one geometry
 * build has to end before the next begins. The hooks for enabling, disabling and reparenting keep
 * the per-canvas registry in step with the cached canvas.
 */
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"

#include <iterator>

#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ObsoleteNote.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/CanvasGroup.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_WorkerMeshName("Shared UI Mesh");
QuarnStringLiteral s_UseMeshEffect("Use BaseMeshEffect instead");
QuarnStringLiteral s_UseModifyMeshes("Use BaseMeshEffect.ModifyMeshes instead");
QuarnStringLiteral s_UseHelperModify("use IMeshModifier.ModifyMesh (VertexHelper verts) instead");
QuarnStringLiteral s_UseHelperPopulate("Use OnPopulateMesh(VertexHelper vh) instead.");
QuarnStringLiteral s_UsePopulate("Use OnPopulateMesh instead.");

/// The older vertex-effect base: nothing derives from it and nothing calls it.
struct BaseVertexEffect : UIComponent
{
};
constexpr int32_t kHiddenNeverSaved = 61;

// Indexed by GraphicSlot, so position and not spelling ties an entry to its name:
// GraphicSlot::OnPopulateMeshLegacy goes with "OnPopulateLegacyMesh". The names must also equal
// those declared in DeclareGraphic, or the lookup has nothing to find.
const char* const kGraphicSlotNames[] = {"MarkAllDirty",       "MarkLayoutDirty",
                                         "MarkVerticesDirty",  "MarkMaterialDirty",
                                         "get_defaultMaterial", "get_material",
                                         "set_material",       "get_materialForRendering",
                                         "get_mainTexture",    "UpdateMaterial",
                                         "UpdateGeometry",     "OnFillVBO",
                                         "OnPopulateLegacyMesh", "OnPopulateMesh",
                                         "SetNativeSize",      "Raycast"};
// Parameter counts in step with the names above. Index 6, set_material, takes 1 and index 15,
// Raycast, takes 2. A new slot needs an entry in both tables.
const int kGraphicSlotParams[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 2};

// The default material and white texture start empty and are filled on first use; only the vertex
// helper is made here, since the geometry code uses it without a check.
void Graphic_cctor()
{
    GraphicStatics* s = QuarnStatics<GraphicStatics>(QuarnClassOf<Graphic>);
    s->s_DefaultUI = nullptr;
    s->s_WhiteTexture = nullptr;
    s->s_VertexHelper = VertexHelper_ctor();
}

// Calls a slot through the object's method table, so an override runs in place of the default
// body. The result and argument types are taken as the caller writes them and must match the
// slot's body.
template <class R = void, class... A> R CallSlot(GraphicSlot slot, Graphic* self, A... args)
{
    return quarn_call_virtual<R>(Graphic_Slot(slot), self, args...);
}

bool IsActive(Graphic* self)
{
    return UIComponent_IsActive(self);
}

// An empty listener list is a null delegate, which must not be invoked.
void RunListeners(GraphicDirtied* listeners)
{
    if (listeners)
        EngineCallback_Invoke(listeners);
}

// One mesh serves the geometry builds of all graphics. It is made on first use, and made again if
// the engine object behind it has gone.
Mesh* WorkerMesh()
{
    GraphicStatics* s = Graphic_Statics();
    if (IsNullObject(s->s_Mesh))
    {
        s->s_Mesh = Mesh_ctor();
        Object_set_name(s->s_Mesh, s_WorkerMeshName.Get());
        Object_set_hideFlags(s->s_Mesh, kHiddenNeverSaved);
    }
    return s->s_Mesh;
}

/// The components on the graphic's object that are of the interface, into a pooled list.
class ComponentsOf
{
public:
    // Borrows a list from the pool, fills it and filters it in place. The list goes back in the
    // destructor, so the object must live as long as its elements are read.
    ComponentsOf(Component* owner, QuarnClass* interfaceClass) : m_List(ListRecycler<Component>::Get())
    {
        Component_GetComponentsForListInternal(owner, Object_TypeOf(interfaceClass), m_List);
        // Matches are moved to the front. The write index never passes the read index, so no
        // unread entry is overwritten. With A, x, B where x does not match, the list becomes A, B,
        // B and the tail loop then drops the last entry.
        int32_t kept = 0;
        for (int32_t i = 0; i < m_List->size; ++i)
        {
            QuarnObject* c = QuarnListGet<QuarnObject*>(m_List, i);
            if (quarn_object_is_instance(c, interfaceClass))
                QuarnListSet<QuarnObject*>(m_List, kept++, c);
        }
        // Removing from the end means no remaining entry has to shift.
        while (m_List->size > kept)
            quarn_list_remove_at(m_List, m_List->size - 1);
    }
    ~ComponentsOf() { ListRecycler<Component>::Release(m_List); }
    // A copy would hand the same list back to the pool twice.
    ComponentsOf(const ComponentsOf&) = delete;
    ComponentsOf& operator=(const ComponentsOf&) = delete;
    int32_t Count() const { return m_List->size; }
    QuarnObject* operator[](int32_t i) const { return QuarnListGet<QuarnObject*>(m_List, i); }

private:
    QuarnList* m_List;
};

// Stores the first active and enabled canvas found on the object or its parents. Without any
// canvas the cache becomes null; if canvases are found but none of them is enabled, the earlier
// value stays.
void CacheCanvas(Graphic* self)
{
    QuarnList* canvases = ListRecycler<Canvas>::Get();
    GameObject_GetComponentsInParent<Canvas>(Component_RequireGameObject(self), false, canvases);
    if (canvases->size == 0)
        self->m_Canvas = nullptr;
    else
        for (int32_t i = 0; i < canvases->size; ++i)
        {
            auto* canvas = QuarnListGet<Canvas*>(canvases, i);
            if (Behaviour_get_isActiveAndEnabled(canvas))
            {
                self->m_Canvas = canvas;
                break;
            }
        }
    ListRecycler<Canvas>::Release(canvases);
}

// The default bodies of the slots.
void MarkAllDirtyBody(Graphic* self)
{
    // Each part goes through its own slot, so a graphic that overrides only one of them still has
    // its version called here.
    CallSlot(GraphicSlot::MarkLayoutDirty, self);
    CallSlot(GraphicSlot::MarkVerticesDirty, self);
    CallSlot(GraphicSlot::MarkMaterialDirty, self);
}
void MarkLayoutDirtyBody(Graphic* self)
{
    // Requests from an inactive graphic are dropped without loss, because OnEnableBody marks
    // everything dirty again.
    if (!IsActive(self))
        return;
    // Layout has no flag of its own as vertices and material do; the request goes straight to the
    // layout system.
    RequestLayoutRebuild(Graphic_get_rectTransform(self));
    RunListeners(self->m_OnDirtyLayoutCallback);
}
void MarkVerticesDirtyBody(Graphic* self)
{
    if (!IsActive(self))
        return;
    // The flag tells Graphic_Rebuild what to do and the registration makes sure it is called;
    // either one alone would have no effect.
    self->m_VertsDirty = true;
    CanvasRebuildRegistry_RegisterForGraphicRebuild(self);
    RunListeners(self->m_OnDirtyVertsCallback);
}
void MarkMaterialDirtyBody(Graphic* self)
{
    if (!IsActive(self))
        return;
    // Kept apart from the vertex flag, so a new material does not cost a new mesh.
    self->m_MaterialDirty = true;
    CanvasRebuildRegistry_RegisterForGraphicRebuild(self);
    RunListeners(self->m_OnDirtyMaterialCallback);
}
// The object is not used, which lets Graphic_defaultGraphicMaterial pass null. The material is
// fetched once and shared by the graphics that keep the default.
Material* DefaultMaterialBody(Graphic*)
{
    GraphicStatics* s = Graphic_Statics();
    if (IsNullObject(s->s_DefaultUI))
        s->s_DefaultUI = static_cast<Material*>(Canvas_GetDefaultCanvasMaterial());
    return s->s_DefaultUI;
}
Material* MaterialBody(Graphic* self)
{
    // The fallback goes through the slot, so a derived graphic can supply its own default
    // material.
    return self->m_Material ? self->m_Material : CallSlot<Material*>(GraphicSlot::get_defaultMaterial, self);
}
void SetMaterialBody(Graphic* self, Material* value)
{
    // Setting the same material again must not trigger a rebuild.
    if (self->m_Material == value)
        return;
    self->m_Material = value;
    CallSlot(GraphicSlot::MarkMaterialDirty, self);
}
// Passes the material through the modifiers on the object, each receiving the previous one's
// result. With modifiers A and B, material M ends as B(A(M)), so component order matters. Without
// modifiers the material is used as it is.
Material* RenderMaterialBody(Graphic* self)
{
    Material* material = CallSlot<Material*>(GraphicSlot::get_material, self);
    ComponentsOf modifiers(self, QuarnClassOf<IRenderMaterialModifier>);
    for (int32_t i = 0; i < modifiers.Count(); ++i)
        material = quarn_call_interface<Material*>(0, QuarnClassOf<IRenderMaterialModifier>, modifiers[i], material);
    return material;
}
Texture* MainTextureBody(Graphic*)
{
    // Only reads the shared texture. OnEnableBody calls Graphic_WhiteTexture beforehand so that it
    // is there.
    return Graphic_Statics()->s_WhiteTexture;
}
void RebuildMaterialBody(Graphic* self)
{
    if (!IsActive(self))
        return;
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    // The count is set first so that index 0 exists when the material is assigned to it.
    CanvasRenderer_set_materialCount(renderer, 1);
    CanvasRenderer_SetMaterial(renderer, CallSlot<Material*>(GraphicSlot::get_materialForRendering, self), 0);
    CanvasRenderer_SetTexture(renderer, CallSlot<Texture*>(GraphicSlot::get_mainTexture, self));
}
// A width or height of zero still counts as drawable, and only a negative one does not: 0 by 10
// passes, -1 by 10 fails. A missing rect transform also fails.
bool HasDrawableRect(Graphic* self)
{
    RectTransform* rect = Graphic_get_rectTransform(self);
    if (IsNullObject(rect))
        return false;
    const Rect r = RectTransform_get_rect(rect);
    return r.m_Width >= 0 && r.m_Height >= 0;
}
// Builds the mesh in one of two ways and hands it to the renderer. The newer way keeps the
// vertices in the shared helper until the modifiers are done; the legacy way fills the mesh first
// and lets the modifiers change it directly.
void RebuildGeometryBody(Graphic* self)
{
    Mesh* mesh = WorkerMesh();
    if (!self->m_UseLegacyMeshGeneration)
    {
        VertexHelper* vh = Graphic_Statics()->s_VertexHelper;
        // The helper still holds the vertices of whichever graphic was built last, so with nothing
        // to draw it has to be emptied, or that shape would appear here.
        if (HasDrawableRect(self))
            CallSlot(GraphicSlot::OnPopulateMesh, self, vh);
        else
            VertexHelper_Clear(vh);
        {
            // Index 1 is ModifyMesh, the second operation declared on IMeshModifier. The modifiers
            // run even on an empty helper, so an effect must cope with having no vertices.
            ComponentsOf modifiers(self, QuarnClassOf<IMeshModifier>);
            for (int32_t i = 0; i < modifiers.Count(); ++i)
                quarn_call_interface<void>(1, QuarnClassOf<IMeshModifier>, modifiers[i], vh);
        }
        // Comes after the modifiers, since what they change in the helper later would not reach
        // the mesh.
        VertexHelper_FillMesh(vh, mesh);
    }
    else
    {
        // The shared mesh also keeps its last content, so it is cleared when this graphic draws
        // nothing.
        if (HasDrawableRect(self))
            CallSlot(GraphicSlot::OnPopulateMeshLegacy, self, mesh);
        else
            Mesh_Clear(mesh, true);
        // Index 0 is ModifyLegacyMesh, which takes the mesh itself.
        ComponentsOf modifiers(self, QuarnClassOf<IMeshModifier>);
        for (int32_t i = 0; i < modifiers.Count(); ++i)
            quarn_call_interface<void>(0, QuarnClassOf<IMeshModifier>, modifiers[i], mesh);
    }
    CanvasRenderer_SetMesh(Graphic_get_canvasRenderer(self), mesh);
}
void FillVertexListBody(Graphic*, QuarnObject*) {}
void PopulateMeshLegacyBody(Graphic* self, Mesh* mesh)
{
    // Bridges the legacy slot to the newer one: it lets OnPopulateMesh fill the helper and copies
    // that into the mesh. Graphic_ctor turns legacy generation on, so a graphic that overrides
    // only OnPopulateMesh depends on this body.
    VertexHelper* vh = Graphic_Statics()->s_VertexHelper;
    CallSlot(GraphicSlot::OnPopulateMesh, self, vh);
    VertexHelper_FillMesh(vh, mesh);
}
// Draws the rectangle as one quad in the graphic's colour, with texture coordinates from 0 to 1. A
// rectangle starting at (-50, -20) that is 100 wide and 40 high gives the corners (-50, -20) and
// (50, 20).
void PopulateMeshBody(Graphic* self, VertexHelper* vh)
{
    const Rect r = Graphic_GetPixelAdjustedRect(self);
    const float x0 = r.m_XMin, y0 = r.m_YMin, x1 = r.m_XMin + r.m_Width, y1 = r.m_YMin + r.m_Height;
    const Color32 c = Color32_op_Implicit(self->m_Color);
    // The helper is shared, so earlier vertices must go before the quad is added.
    VertexHelper_Clear(vh);
    const VertexHelperRectQuad quad{{x0, y0}, {x1, y1}, {0, 0}, {1, 1}};
    VertexHelper_AddRectQuads(vh, &quad, 1, c);
}
void SetNativeSizeBody(Graphic*) {}
// Walks from the graphic's own object up to the root and asks each canvas group and location
// filter on the way. The first refusal ends the walk, and a point that nobody refuses is accepted.
bool RaycastBody(Graphic* self, Vector2 screenPoint, Camera* eventCamera)
{
    if (!Behaviour_get_isActiveAndEnabled(self))
        return false;
    QuarnList* components = ListRecycler<Component>::Get();
    bool ignoreParentGroups = false;
    bool accepted = true;
    for (Transform* t = Component_get_transform(self); accepted && !IsNullObject(t); t = Transform_get_parent(t))
    {
        Component_GetComponents<Component>(t, components);
        for (int32_t i = 0; i < components->size; ++i)
        {
            QuarnObject* c = QuarnListGet<QuarnObject*>(components, i);
            if (quarn_object_is_instance(c, QuarnClassOf<CanvasGroup>))
            {
                auto* group = static_cast<CanvasGroup*>(c);
                // A group that ignores its parents hides the groups above it, not other filters.
                if (ignoreParentGroups)
                    continue;
                // The group that sets this is still asked itself; only the groups that come after
                // it in the walk are skipped. If a parent group would refuse but a group below it
                // ignores parents, the point can still be accepted.
                ignoreParentGroups = CanvasGroup_get_ignoreParentGroups(group);
                accepted = CanvasGroup_IsRaycastLocationAccepted(group, screenPoint, eventCamera);
            }
            else if (quarn_object_is_instance(c, QuarnClassOf<IRaycastLocationFilter>))
                accepted = quarn_call_interface<bool>(0, QuarnClassOf<IRaycastLocationFilter>, c, screenPoint,
                                                      eventCamera);
            // Leaves the loop rather than the function, so that the pooled list is released below;
            // the outer condition then stops the climb.
            if (!accepted)
                break;
        }
    }
    ListRecycler<Component>::Release(components);
    return accepted;
}

// Message hooks of UIComponent.
void OnEnableBody(Graphic* self)
{
    // The canvas is looked up afresh before registering, because the cached one may date from
    // before the graphic was disabled. Marking comes last, when the canvas and the white texture
    // are in place.
    CacheCanvas(self);
    CanvasGraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
    Graphic_WhiteTexture();
    CallSlot(GraphicSlot::MarkAllDirty, self);
}
// Takes the graphic out of its canvas's set and the rebuild queue, and clears what its renderer
// shows. The renderer may already be gone, hence the check.
void OnDisableBody(Graphic* self)
{
    CanvasGraphicRegistry_UnregisterGraphicForCanvas(Graphic_get_canvas(self), self);
    CanvasRebuildRegistry_UnregisterForRebuild(self);
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    if (!IsNullObject(renderer))
        CanvasRenderer_Clear(renderer);
    // Asked for directly, because the MarkLayoutDirty slot ignores a graphic that no longer counts
    // as active.
    RequestLayoutRebuild(Graphic_get_rectTransform(self));
}
void OnRectTransformDimensionsChangeBody(Graphic* self)
{
    if (!GameObject_get_activeInHierarchy(Component_RequireGameObject(self)))
        return;
    CallSlot(GraphicSlot::MarkVerticesDirty, self);
    // During a layout rebuild the new size is the work of the layout itself, so asking for another
    // would start the cycle again. The vertices depend on the size and are marked in either case.
    if (!CanvasRebuildRegistry_InLayoutRebuild())
        CallSlot(GraphicSlot::MarkLayoutDirty, self);
}
// Runs while m_Canvas still names the old canvas, the last moment to leave the right set.
// OnTransformParentChangedBody then registers the graphic under the new parent's canvas.
void OnBeforeTransformParentChangedBody(Graphic* self)
{
    CanvasGraphicRegistry_UnregisterGraphicForCanvas(Graphic_get_canvas(self), self);
    RequestLayoutRebuild(Graphic_get_rectTransform(self));
}
void OnTransformParentChangedBody(Graphic* self)
{
    if (!IsActive(self))
        return;
    CacheCanvas(self);
    CanvasGraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
    CallSlot(GraphicSlot::MarkAllDirty, self);
}
void OnCanvasHierarchyChangedBody(Graphic* self)
{
    // Kept before CacheCanvas overwrites the field, since the graphic has to be removed from the
    // set of the old canvas. Either canvas may be null, which the registry calls ignore.
    Canvas* previous = self->m_Canvas;
    CacheCanvas(self);
    if (Object_op_Inequality(previous, self->m_Canvas))
    {
        CanvasGraphicRegistry_UnregisterGraphicForCanvas(previous, self);
        CanvasGraphicRegistry_RegisterGraphicForCanvas(self->m_Canvas, self);
    }
}
void OnDidApplyAnimationPropertiesBody(Graphic* self)
{
    // Which property the animation wrote is not known here, so layout, vertices and material are
    // all marked.
    CallSlot(GraphicSlot::MarkAllDirty, self);
}

// ICanvasRebuildElement.
Transform* ElementTransform(Graphic* self)
{
    return Component_get_transform(self);
}
// Stands in for both completion callbacks of the rebuild interface, which a graphic has no work
// for.
void NothingDone(Graphic*) {}
bool ElementIsDestroyed(Graphic* self)
{
    return IsNullObject(self);
}

// Combining and removing return the delegate to keep, so callers must store the result back into
// their field.
template <class D> D* Combine(D* current, D* value, bool remove)
{
    return static_cast<D*>(remove ? quarn_delegate_remove(current, value) : quarn_delegate_combine(current, value));
}

bool Graphic_get_raycastTarget(Graphic* self)
{
    return self->m_RaycastTarget;
}
void Graphic_set_raycastTarget(Graphic* self, bool value)
{
    self->m_RaycastTarget = value;
}
bool Graphic_get_useLegacyMeshGeneration(Graphic* self)
{
    return self->m_UseLegacyMeshGeneration;
}
void Graphic_set_useLegacyMeshGeneration(Graphic* self, bool value)
{
    self->m_UseLegacyMeshGeneration = value;
}
// The five-argument overload of CrossFadeColor, which always fades the colour channels. It needs
// its own function because both are declared under one name.
void Graphic_CrossFadeColorRgb(Graphic* self, Color target, float duration, bool ignoreTimeScale, bool useAlpha)
{
    Graphic_CrossFadeColor(self, target, duration, ignoreTimeScale, useAlpha, true);
}

// CanvasGraphicRegistry.
QuarnClass* GraphicSetMapClass()
{
    // Used both to declare the m_Graphics field and to create the dictionary, so the two types
    // cannot drift apart.
    return quarn_dictionary_class(QuarnClassOf<Canvas>, QuarnClassOf<IndexedCollectionBase>);
}
CanvasGraphicRegistryStatics* GraphicRegistryStatics()
{
    return ReadyStatics<CanvasGraphicRegistryStatics, CanvasGraphicRegistry>();
}
void CanvasGraphicRegistry_cctor()
{
    auto* s = QuarnStatics<CanvasGraphicRegistryStatics>(QuarnClassOf<CanvasGraphicRegistry>);
    // The shared answer for a canvas without graphics, made once so that lookups need not
    // allocate.
    s->s_EmptyList = NewIndexedCollectionBase();
}

// BaseMeshEffect.
void MarkEffectGraphic(BaseMeshEffect* self)
{
    Graphic* graphic = BaseMeshEffect_get_graphic(self);
    if (!IsNullObject(graphic))
        Graphic_MarkVerticesDirty(graphic);
}
// Lets an effect that implements only the helper version work on a mesh: the helper is built from
// the mesh, modified, and written back into the same mesh. It is a separate helper, so the shared
// one stays untouched.
void BaseMeshEffect_ModifyMeshLegacy(BaseMeshEffect* self, Mesh* mesh)
{
    VertexHelper* vh = VertexHelper_ctor(mesh);
    struct Disposer
    {
        VertexHelper* vh;
        // As a destructor this also runs when the modifier leaves by a C++ exception.
        ~Disposer() { VertexHelper_Dispose(vh); }
    } disposer{vh};
    quarn_call_interface<void>(1, QuarnClassOf<IMeshModifier>, self, vh);
    VertexHelper_FillMesh(vh, mesh);
}
} // namespace

Material* Graphic_defaultGraphicMaterial()
{
    return DefaultMaterialBody(nullptr);
}

GraphicStatics* Graphic_Statics()
{
    return ReadyStatics<GraphicStatics, Graphic>();
}

int32_t Graphic_Slot(GraphicSlot slot)
{
    // Filled once, on the first call, by the static initializer below; the slot value is used as
    // an index without a range check.
    static int32_t s_Slots[std::size(kGraphicSlotNames)] = {};
    static const bool s_Found = [] {
        for (size_t i = 0; i < std::size(kGraphicSlotNames); ++i)
            s_Slots[i] = quarn_virtual_slot(QuarnClassOf<Graphic>, kGraphicSlotNames[i], kGraphicSlotParams[i]);
        return true;
    }();
    (void)s_Found;
    return s_Slots[static_cast<size_t>(slot)];
}

// A new graphic is opaque white, takes raycasts and uses legacy mesh generation. The tween runner
// is tied to this component as its host, which has to happen before any cross fade runs.
void Graphic_ctor(Graphic* self)
{
    self->m_Color = Color{1, 1, 1, 1};
    self->m_RaycastTarget = true;
    self->m_UseLegacyMeshGeneration = true;
    self->m_ColorTweenRunner = NewTweenDriver<ColorFadeRecord>();
    TweenDriver_AttachHost(self->m_ColorTweenRunner, static_cast<MonoBehaviour*>(self));
}

Color Graphic_get_color(Graphic* self)
{
    return self->m_Color;
}

// The comparison is exact, so setting an equal colour costs nothing. Only the vertices are marked,
// because the default mesh carries the colour in its vertices and the material does not change.
void Graphic_set_color(Graphic* self, Color value)
{
    const Color& c = self->m_Color;
    if (c.r == value.r && c.g == value.g && c.b == value.b && c.a == value.a)
        return;
    self->m_Color = value;
    CallSlot(GraphicSlot::MarkVerticesDirty, self);
}

int32_t Graphic_get_depth(Graphic* self)
{
    return CanvasRenderer_get_absoluteDepth(Graphic_get_canvasRenderer(self));
}

RectTransform* Graphic_get_rectTransform(Graphic* self)
{
    if (!self->m_RectTransform)
        self->m_RectTransform = Component_GetComponent<RectTransform>(self);
    return self->m_RectTransform;
}

// Calls the default body directly and not through the slot. An override of OnPopulateMesh can
// therefore use it without calling itself again.
void Graphic_PopulateDefaultQuad(Graphic* self, VertexHelper* vh)
{
    PopulateMeshBody(self, vh);
}

CanvasRenderer* Graphic_get_canvasRenderer(Graphic* self)
{
    // Looked up again when the cached renderer is gone. The result can still be null if the object
    // has none, which callers such as OnDisableBody check for.
    if (IsNullObject(self->m_CanvasRenderer))
        self->m_CanvasRenderer = Component_GetComponent<CanvasRenderer>(self);
    return self->m_CanvasRenderer;
}

Canvas* Graphic_get_canvas(Graphic* self)
{
    // Only a missing canvas triggers a search here; a change to a different canvas is picked up by
    // the hierarchy hooks.
    if (IsNullObject(self->m_Canvas))
        CacheCanvas(self);
    return self->m_Canvas;
}

// This and the following wrappers are the way in for other code; they go through the slots, so
// overrides take effect.
void Graphic_MarkAllDirty(Graphic* self)
{
    CallSlot(GraphicSlot::MarkAllDirty, self);
}
void Graphic_MarkLayoutDirty(Graphic* self)
{
    CallSlot(GraphicSlot::MarkLayoutDirty, self);
}
void Graphic_MarkVerticesDirty(Graphic* self)
{
    CallSlot(GraphicSlot::MarkVerticesDirty, self);
}
void Graphic_MarkMaterialDirty(Graphic* self)
{
    CallSlot(GraphicSlot::MarkMaterialDirty, self);
}
Material* Graphic_get_material(Graphic* self)
{
    return CallSlot<Material*>(GraphicSlot::get_material, self);
}
void Graphic_set_material(Graphic* self, Material* value)
{
    CallSlot(GraphicSlot::set_material, self, value);
}
Material* Graphic_get_materialForRendering(Graphic* self)
{
    return CallSlot<Material*>(GraphicSlot::get_materialForRendering, self);
}
// Fills the shared field that MainTextureBody hands out, so it has to run before a graphic's
// texture is first asked for.
Texture2D* Graphic_WhiteTexture()
{
    GraphicStatics* s = Graphic_Statics();
    if (IsNullObject(s->s_WhiteTexture))
        s->s_WhiteTexture = Texture2D_get_whiteTexture();
    return s->s_WhiteTexture;
}
Texture* Graphic_get_mainTexture(Graphic* self)
{
    return CallSlot<Texture*>(GraphicSlot::get_mainTexture, self);
}
bool Graphic_Raycast(Graphic* self, Vector2 screenPoint, Camera* eventCamera)
{
    return CallSlot<bool>(GraphicSlot::Raycast, self, screenPoint, eventCamera);
}

namespace
{
using QuadContainsFunction = bool (*)(RectTransform*, Vector2*, Camera*, GraphicQuadRecord*);
// The engine function is found by its full signature text, so that text and the function type
// above have to stay in agreement.
ORVEX_INTERNAL_CALL_ACCESSOR(QuadContainsScreenPointCall,
                             "OrvexEngine.UI.Graphic::INTERNAL_CALL_QuadContainsScreenPoint(OrvexEngine.RectTransform,"
                             "OrvexEngine.Vector2&,OrvexEngine.Camera,OrvexEngine.UI.GraphicQuadRecord&)",
                             QuadContainsFunction)
} // namespace

// Tests the rectangle alone, without the groups and filters that RaycastBody asks. The graphic's
// own quad record goes along by address, so the engine call can read and write it.
bool Graphic_RectContainsScreenPoint(Graphic* self, Vector2 screenPoint, Camera* eventCamera)
{
    return QuadContainsScreenPointCall()(Graphic_get_rectTransform(self), &screenPoint, eventCamera,
                                         &self->m_RaycastQuad);
}

// Does the marked work in the BeforeRender phase and ignores the others. A culled graphic returns
// early with its flags still set, so the pending work is kept and not lost.
void Graphic_Rebuild(Graphic* self, CanvasUpdatePhase phase)
{
    if (CanvasRenderer_get_cull(Graphic_get_canvasRenderer(self)))
        return;
    if (phase != CanvasUpdatePhase::BeforeRender)
        return;
    if (self->m_VertsDirty)
    {
        CallSlot(GraphicSlot::UpdateGeometry, self);
        // Cleared only after the update has returned, so a graphic whose update did not finish
        // stays marked.
        self->m_VertsDirty = false;
    }
    if (self->m_MaterialDirty)
    {
        CallSlot(GraphicSlot::UpdateMaterial, self);
        self->m_MaterialDirty = false;
    }
}

Vector2 Graphic_PixelAdjustPoint(Graphic* self, Vector2 point)
{
    Canvas* canvas = Graphic_get_canvas(self);
    // Points are snapped only on a pixel-perfect canvas; otherwise, or without a canvas, the point
    // comes back unchanged.
    if (IsNullObject(canvas) || !Canvas_get_pixelPerfect(canvas))
        return point;
    return RectTransformUtility_PixelAdjustPoint(point, Component_get_transform(self), canvas);
}

// The rectangle that PopulateMeshBody draws, so pixel snapping reaches the mesh from here. Without
// a pixel-perfect canvas it is the plain rectangle of the transform.
Rect Graphic_GetPixelAdjustedRect(Graphic* self)
{
    Canvas* canvas = Graphic_get_canvas(self);
    if (IsNullObject(canvas) || !Canvas_get_pixelPerfect(canvas))
        return RectTransform_get_rect(Graphic_get_rectTransform(self));
    return RectTransformUtility_PixelAdjustRect(Graphic_get_rectTransform(self), canvas);
}

// Fades the renderer's colour and leaves m_Color as it is. Without a renderer, with no channel
// chosen, or with the target already reached, no tween is started.
void Graphic_CrossFadeColor(Graphic* self, Color target, float duration, bool ignoreTimeScale, bool useAlpha,
                            bool useRgb)
{
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    if (IsNullObject(renderer) || (!useRgb && !useAlpha))
        return;
    const Color current = CanvasRenderer_GetColor(renderer);
    if (current.r == target.r && current.g == target.g && current.b == target.b && current.a == target.a)
        return;
    ColorFadeRecord fade{};
    // Both switches give All, otherwise the single one that is set decides. Neither being set was
    // ruled out above, so Alpha is right for the last case.
    fade.m_TweenMode =
        int32_t(useRgb && useAlpha ? ColorFadeChannels::All : (useRgb ? ColorFadeChannels::RGB : ColorFadeChannels::Alpha));
    fade.duration = duration;
    // Starts from what the renderer shows now, so a fade begun during another one continues
    // without a jump.
    fade.m_StartColor = current;
    fade.m_TargetColor = target;
    // The tween calls SetColor on the renderer directly, so its steps neither mark the graphic
    // dirty nor rebuild its mesh.
    ColorFadeRecord_AddOnChangedCallback(
        &fade, static_cast<ColorFadeChanged*>(quarn_delegate_new(
                   QuarnClassOf<ColorFadeChanged>, renderer,
                   quarn_class_method_from_name(QuarnClassOf<CanvasRenderer>, "SetColor", 1))));
    fade.unscaledTime = ignoreTimeScale;
    TweenDriver_Run(self->m_ColorTweenRunner, fade);
}

void Graphic_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale)
{
    // The zeros for red, green and blue are placeholders: with useRgb false the fade runs in Alpha
    // mode. Fading to 0.5 passes (0, 0, 0, 0.5).
    Graphic_CrossFadeColor(self, Color{0, 0, 0, alpha}, duration, ignoreTimeScale, true, false);
}

// The six functions from here on add or remove a listener of one kind of dirtying. Listeners run
// from the default Mark bodies, and only while the graphic is active.
void Graphic_RegisterDirtyLayoutCallback(Graphic* self, GraphicDirtied* action)
{
    self->m_OnDirtyLayoutCallback = Combine(self->m_OnDirtyLayoutCallback, action, false);
}
void Graphic_UnregisterDirtyLayoutCallback(Graphic* self, GraphicDirtied* action)
{
    self->m_OnDirtyLayoutCallback = Combine(self->m_OnDirtyLayoutCallback, action, true);
}
void Graphic_RegisterDirtyVerticesCallback(Graphic* self, GraphicDirtied* action)
{
    self->m_OnDirtyVertsCallback = Combine(self->m_OnDirtyVertsCallback, action, false);
}
void Graphic_UnregisterDirtyVerticesCallback(Graphic* self, GraphicDirtied* action)
{
    self->m_OnDirtyVertsCallback = Combine(self->m_OnDirtyVertsCallback, action, true);
}
void Graphic_RegisterDirtyMaterialCallback(Graphic* self, GraphicDirtied* action)
{
    self->m_OnDirtyMaterialCallback = Combine(self->m_OnDirtyMaterialCallback, action, false);
}
void Graphic_UnregisterDirtyMaterialCallback(Graphic* self, GraphicDirtied* action)
{
    self->m_OnDirtyMaterialCallback = Combine(self->m_OnDirtyMaterialCallback, action, true);
}

CanvasGraphicRegistry* CanvasGraphicRegistry_get_instance()
{
    CanvasGraphicRegistryStatics* s = GraphicRegistryStatics();
    // Made on first use, and stored only once its dictionary is in place.
    if (!s->s_Instance)
    {
        auto* r = static_cast<CanvasGraphicRegistry*>(quarn_object_new(QuarnClassOf<CanvasGraphicRegistry>));
        r->m_Graphics = quarn_dictionary_new(GraphicSetMapClass(), 0);
        s->s_Instance = r;
    }
    return s->s_Instance;
}

// Adds the graphic to its canvas's set and creates the set for the first graphic of a canvas. A
// null canvas is ignored, so callers can pass an unset one.
void CanvasGraphicRegistry_RegisterGraphicForCanvas(Canvas* canvas, Graphic* graphic)
{
    if (!canvas)
        return;
    QuarnDictionary* map = CanvasGraphicRegistry_get_instance()->m_Graphics;
    IndexedCollectionBase* graphics = nullptr;
    if (quarn_dictionary_try_get_value(map, &canvas, &graphics))
    {
        // Hooks can register the same graphic more than once, for example on enabling and after a
        // parent change, and it must not be listed twice.
        IndexedCollection_AddIfAbsent(graphics, graphic);
        return;
    }
    graphics = NewIndexedCollectionBase();
    IndexedCollection_Add(graphics, graphic);
    QuarnDictionaryAdd(map, canvas, graphics);
}

void CanvasGraphicRegistry_UnregisterGraphicForCanvas(Canvas* canvas, Graphic* graphic)
{
    if (!canvas)
        return;
    IndexedCollectionBase* graphics = nullptr;
    // Only the graphic leaves; the set stays in the dictionary even when empty and is used again
    // by the next registration.
    if (quarn_dictionary_try_get_value(CanvasGraphicRegistry_get_instance()->m_Graphics, &canvas, &graphics))
        IndexedCollection_Remove(graphics, graphic);
}

// Never returns null as long as the shared empty list exists, so callers can loop without a check.
// That list stands for every unknown canvas and must not be changed by a caller.
IndexedCollectionBase* CanvasGraphicRegistry_GetGraphicsForCanvas(Canvas* canvas)
{
    IndexedCollectionBase* graphics = nullptr;
    if (canvas && quarn_dictionary_try_get_value(CanvasGraphicRegistry_get_instance()->m_Graphics, &canvas, &graphics))
        return graphics;
    return GraphicRegistryStatics()->s_EmptyList;
}

Graphic* BaseMeshEffect_get_graphic(BaseMeshEffect* self)
{
    if (IsNullObject(self->m_Graphic))
        self->m_Graphic = Component_GetComponent<Graphic>(self);
    return self->m_Graphic;
}

// Publishes the graphic, its registry, the interfaces and the effect bases to the runtime. The
// string literals come first because the obsolete notes refer to them.
void DeclareGraphic(QuarnImage* image)
{
    s_WorkerMeshName.Declare();
    s_UseMeshEffect.Declare();
    s_UseModifyMeshes.Declare();
    s_UseHelperModify.Declare();
    s_UseHelperPopulate.Declare();
    s_UsePopulate.Declare();
    QuarnClass* obsolete = quarn_corlib().obsoleteAttributeClass;
    const uint32_t hidden = kQuarnFieldPrivate;
    // NewSlot opens a fresh method-table entry. The hooks inherited from UIComponent are declared
    // without it, so that they override the base entries.
    const uint32_t slot = kQuarnMethodPublic | kQuarnMethodNewSlot;
    const uint32_t ctor = kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;
    // The order of these two operations gives them the indices 0 and 1 that the geometry code
    // passes to its interface calls; swapping them would send a mesh to the helper version.
    QuarnDeclareInterface<IMeshModifier>(image, "OrvexEngine.UI", "IMeshModifier")
        .Abstract("ModifyLegacyMesh", QuarnTypeRefOf<void>(), {QuarnTypeRefOf<Mesh*>()})
        .MemberAttribute(obsolete, &ObsoleteNote<s_UseHelperModify>)
        .Abstract("ModifyMesh", QuarnTypeRefOf<void>(), {QuarnTypeRefOf<VertexHelper*>()});
    QuarnDeclareInterface<IRenderMaterialModifier>(image, "OrvexEngine.UI", "IRenderMaterialModifier")
        .Abstract("ModifyRenderMaterial", QuarnTypeRefOf<Material*>(), {QuarnTypeRefOf<Material*>()});
    QuarnDeclareInterface<IRaycastLocationFilter>(image, "OrvexEngine.UI", "IRaycastLocationFilter")
        .Abstract("AcceptsRaycastAt", QuarnTypeRefOf<bool>(), {QuarnTypeRefOf<Vector2>(), QuarnTypeRefOf<Camera*>()});
    DeclareEngineCallback<GraphicDirtiedTag>(image, nullptr, "OrvexEngine.UI", "GraphicDirtied");

    // An attribute applies to the member declared just before it, so each SerializeField has to
    // stay behind its field. The virtual names must match kGraphicSlotNames, through which the
    // slots are found.
    QuarnDeclareClass<Graphic>(image, "OrvexEngine.UI", "Graphic")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .Interface(QuarnClassOf<ICanvasRebuildElement>)
        .Field("m_Material", &Graphic::m_Material, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Color", &Graphic::m_Color, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_RaycastTarget", &Graphic::m_RaycastTarget, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_RectTransform", &Graphic::m_RectTransform, hidden)
        .Field("m_CanvasRenderer", &Graphic::m_CanvasRenderer, hidden)
        .Field("m_Canvas", &Graphic::m_Canvas, hidden)
        .Field("m_VertsDirty", &Graphic::m_VertsDirty, hidden)
        .Field("m_MaterialDirty", &Graphic::m_MaterialDirty, hidden)
        .Field("m_OnDirtyLayoutCallback", &Graphic::m_OnDirtyLayoutCallback, hidden)
        .Field("m_OnDirtyVertsCallback", &Graphic::m_OnDirtyVertsCallback, hidden)
        .Field("m_OnDirtyMaterialCallback", &Graphic::m_OnDirtyMaterialCallback, hidden)
        .Field("m_ColorTweenRunner", QUARN_OFFSETOF(Graphic, m_ColorTweenRunner),
               QuarnTypeRefOfClass(QuarnClassOf<TweenDriver<ColorFadeRecord>>), hidden)
        .Field("m_UseLegacyMeshGeneration", &Graphic::m_UseLegacyMeshGeneration, hidden)
        .StaticField("s_DefaultUI", &GraphicStatics::s_DefaultUI, hidden)
        .StaticField("s_WhiteTexture", &GraphicStatics::s_WhiteTexture, hidden)
        .StaticField("s_Mesh", &GraphicStatics::s_Mesh, hidden)
        .StaticField("s_VertexHelper", &GraphicStatics::s_VertexHelper, hidden)
        .StaticConstructor(&Graphic_cctor)
        .Method(".ctor", &Graphic_ctor, ctor)
        .Virtual("OnEnable", &OnEnableBody, kQuarnMethodFamily)
        .Virtual("OnDisable", &OnDisableBody, kQuarnMethodFamily)
        .Virtual("OnRectTransformDimensionsChange", &OnRectTransformDimensionsChangeBody, kQuarnMethodFamily)
        .Virtual("OnBeforeTransformParentChanged", &OnBeforeTransformParentChangedBody, kQuarnMethodFamily)
        .Virtual("OnTransformParentChanged", &OnTransformParentChangedBody, kQuarnMethodFamily)
        .Virtual("OnDidApplyAnimationProperties", &OnDidApplyAnimationPropertiesBody, kQuarnMethodFamily)
        .Virtual("OnCanvasHierarchyChanged", &OnCanvasHierarchyChangedBody, kQuarnMethodFamily)
        .Virtual("MarkAllDirty", &MarkAllDirtyBody, slot)
        .Virtual("MarkLayoutDirty", &MarkLayoutDirtyBody, slot)
        .Virtual("MarkVerticesDirty", &MarkVerticesDirtyBody, slot)
        .Virtual("MarkMaterialDirty", &MarkMaterialDirtyBody, slot)
        .Virtual("get_defaultMaterial", &DefaultMaterialBody, slot)
        .Virtual("get_material", &MaterialBody, slot)
        .Virtual("set_material", &SetMaterialBody, slot)
        .Virtual("get_materialForRendering", &RenderMaterialBody, slot)
        .Virtual("get_mainTexture", &MainTextureBody, slot)
        .Virtual("UpdateMaterial", &RebuildMaterialBody, kQuarnMethodFamily | kQuarnMethodNewSlot)
        .Virtual("UpdateGeometry", &RebuildGeometryBody, kQuarnMethodFamily | kQuarnMethodNewSlot)
        .Virtual("OnFillVBO", &FillVertexListBody, kQuarnMethodFamily | kQuarnMethodNewSlot)
        .MemberAttribute(obsolete, &ObsoleteNote<s_UsePopulate>)
        .Virtual("OnPopulateLegacyMesh", &PopulateMeshLegacyBody, kQuarnMethodFamily | kQuarnMethodNewSlot)
        .MemberAttribute(obsolete, &ObsoleteNote<s_UseHelperPopulate>)
        .Virtual("OnPopulateMesh", &PopulateMeshBody, kQuarnMethodFamily | kQuarnMethodNewSlot)
        .Virtual("SetNativeSize", &SetNativeSizeBody, slot)
        .Virtual("Raycast", &RaycastBody, slot)
        .Virtual("Rebuild", &Graphic_Rebuild, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_transform", &ElementTransform, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("OnLayoutDone", &NothingDone, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("OnGraphicUpdateDone", &NothingDone, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("IsDestroyed", &ElementIsDestroyed, kQuarnMethodPublic | kQuarnMethodFinal)
        .Method("get_color", &Graphic_get_color)
        .Method("set_color", &Graphic_set_color)
        .Method("get_raycastTarget", &Graphic_get_raycastTarget)
        .Method("set_raycastTarget", &Graphic_set_raycastTarget)
        .Method("get_useLegacyMeshGeneration", &Graphic_get_useLegacyMeshGeneration, kQuarnMethodFamily)
        .Method("set_useLegacyMeshGeneration", &Graphic_set_useLegacyMeshGeneration, kQuarnMethodFamily)
        .Method("get_depth", &Graphic_get_depth)
        .Method("get_rectTransform", &Graphic_get_rectTransform)
        .Method("get_canvasRenderer", &Graphic_get_canvasRenderer)
        .Method("get_canvas", &Graphic_get_canvas)
        .Method("PixelAdjustPoint", &Graphic_PixelAdjustPoint)
        .Method("GetPixelAdjustedRect", &Graphic_GetPixelAdjustedRect)
        .Method("CrossFadeColor", &Graphic_CrossFadeColor)
        .Method("CrossFadeColor", &Graphic_CrossFadeColorRgb)
        .Method("CrossFadeAlpha", &Graphic_CrossFadeAlpha)
        .Method("RegisterDirtyLayoutCallback", &Graphic_RegisterDirtyLayoutCallback)
        .Method("UnregisterDirtyLayoutCallback", &Graphic_UnregisterDirtyLayoutCallback)
        .Method("RegisterDirtyVerticesCallback", &Graphic_RegisterDirtyVerticesCallback)
        .Method("UnregisterDirtyVerticesCallback", &Graphic_UnregisterDirtyVerticesCallback)
        .Method("RegisterDirtyMaterialCallback", &Graphic_RegisterDirtyMaterialCallback)
        .Method("UnregisterDirtyMaterialCallback", &Graphic_UnregisterDirtyMaterialCallback);

    QuarnDeclareClass<CanvasGraphicRegistry>(image, "OrvexEngine.UI", "CanvasGraphicRegistry")
        .Flags(kQuarnTypePublic)
        .Field("m_Graphics", QUARN_OFFSETOF(CanvasGraphicRegistry, m_Graphics),
               QuarnTypeRefOfClass(GraphicSetMapClass()), hidden)
        .StaticField("s_Instance", &CanvasGraphicRegistryStatics::s_Instance, hidden)
        .StaticField("s_EmptyList", &CanvasGraphicRegistryStatics::s_EmptyList, hidden)
        .StaticConstructor(&CanvasGraphicRegistry_cctor)
        .StaticMethod("get_instance", &CanvasGraphicRegistry_get_instance)
        .StaticMethod("RegisterGraphicForCanvas", &CanvasGraphicRegistry_RegisterGraphicForCanvas)
        .StaticMethod("UnregisterGraphicForCanvas", &CanvasGraphicRegistry_UnregisterGraphicForCanvas)
        .StaticMethod("GetGraphicsForCanvas", &CanvasGraphicRegistry_GetGraphicsForCanvas);

    // ModifyMesh is left abstract, so a concrete effect has to supply it, while the mesh version
    // is ready made and calls it. An effect that overrides OnEnable or OnDisable has to call these
    // bodies, or its graphic is not rebuilt.
    QuarnDeclareClass<BaseMeshEffect>(image, "OrvexEngine.UI", "BaseMeshEffect")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .Interface(QuarnClassOf<IMeshModifier>)
        .Field("m_Graphic", &BaseMeshEffect::m_Graphic, kQuarnFieldPrivate)
        .Method("get_graphic", &BaseMeshEffect_get_graphic, kQuarnMethodFamily)
        .Virtual("OnEnable", &MarkEffectGraphic, kQuarnMethodFamily)
        .Virtual("OnDisable", &MarkEffectGraphic, kQuarnMethodFamily)
        .Virtual("OnDidApplyAnimationProperties", &MarkEffectGraphic, kQuarnMethodFamily)
        .Virtual("ModifyLegacyMesh", &BaseMeshEffect_ModifyMeshLegacy, kQuarnMethodPublic)
        .Abstract("ModifyMesh", QuarnTypeRefOf<void>(), {QuarnTypeRefOf<VertexHelper*>()});

    // Obsolete as errors: the vertex effect base and its operation may not be used at all.
    QuarnDeclareClass<BaseVertexEffect>(image, "OrvexEngine.UI", "BaseVertexEffect")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .Attribute(obsolete, &ObsoleteNote<s_UseMeshEffect, true>)
        .Abstract("ModifyVertices", QuarnTypeRefOf<void>(),
                  {QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UIVertex>))}, kQuarnMethodPublic)
        .MemberAttribute(obsolete, &ObsoleteNote<s_UseModifyMeshes, true>);
}
} // namespace OrvexEngine::UI
