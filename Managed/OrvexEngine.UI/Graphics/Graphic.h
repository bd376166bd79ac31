#pragma once
// OrvexEngine.UI.Graphic: the base of every visual UI element. It keeps a colour, a material
// and two dirty flags, queues itself in the canvas rebuild registry when something changes,
// rebuilds its mesh through the shared VertexHelper just before the canvases render and
// hands mesh, material and texture to its CanvasRenderer. CanvasGraphicRegistry holds the
// graphics under each canvas for the raycasters.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Utility/FadeRecords.h"
#include "Managed/OrvexEngine.UI/Utility/IndexedCollection.h"
#include "Managed/OrvexEngine.UI/Utility/TweenDriver.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Platform/Quarn/QuarnDictionary.h"

namespace OrvexEngine::UI
{
/// Slots: ModifyLegacyMesh(Mesh) (obsolete), ModifyMesh(VertexHelper). The runtime tells
/// overloads apart by name and parameter count only, so the two mesh forms (here and
/// Graphic's OnPopulateLegacyMesh) carry names of their own.
struct IMeshModifier;
/// Slot: ModifyRenderMaterial(Material) returning the material to use.
struct IRenderMaterialModifier;
/// Slot: AcceptsRaycastAt(screen point, event camera). The engine's CanvasGroup answers the
/// same question through its own IsRaycastLocationAccepted.
struct IRaycastLocationFilter;

struct GraphicDirtiedTag;
/// The listeners of one dirty marking: no arguments.
using GraphicDirtied = EngineCallback<GraphicDirtiedTag>;

/// The engine's record of a graphic's rect in world space for its raycasts, in the engine's
/// layout and only read there; all zero: nothing recorded.
struct GraphicQuadRecord
{
    uint32_t words[18];
};

struct Graphic : UIComponent
{
    Material* m_Material; ///< the assigned material; null: the default one
    Color m_Color;
    bool m_RaycastTarget;
    RectTransform* m_RectTransform;
    CanvasRenderer* m_CanvasRenderer;
    Canvas* m_Canvas;
    bool m_VertsDirty;
    bool m_MaterialDirty;
    GraphicDirtied* m_OnDirtyLayoutCallback;
    GraphicDirtied* m_OnDirtyVertsCallback;
    GraphicDirtied* m_OnDirtyMaterialCallback;
    TweenDriver<ColorFadeRecord>* m_ColorTweenRunner;
    bool m_UseLegacyMeshGeneration;
    GraphicQuadRecord m_RaycastQuad;
};

struct GraphicStatics
{
    Material* s_DefaultUI;
    Texture2D* s_WhiteTexture;
    Mesh* s_Mesh;
    VertexHelper* s_VertexHelper;
};
GraphicStatics* Graphic_Statics();

/// The overridable operations Graphic adds, in slot order.
enum class GraphicSlot
{
    MarkAllDirty,
    MarkLayoutDirty,
    MarkVerticesDirty,
    MarkMaterialDirty,
    get_defaultMaterial,
    get_material,
    set_material,
    get_materialForRendering,
    get_mainTexture,
    UpdateMaterial,
    UpdateGeometry,
    OnFillVBO,
    OnPopulateMeshLegacy,
    OnPopulateMesh,
    SetNativeSize,
    Raycast,
};
int32_t Graphic_Slot(GraphicSlot slot);

/// The base constructor derived graphics run: white, raycast target, fade driver bound.
void Graphic_ctor(Graphic* self);

Color Graphic_get_color(Graphic* self);
/// Marks vertices dirty when any component differs exactly.
void Graphic_set_color(Graphic* self, Color value);
int32_t Graphic_get_depth(Graphic* self);
RectTransform* Graphic_get_rectTransform(Graphic* self);
CanvasRenderer* Graphic_get_canvasRenderer(Graphic* self);
Canvas* Graphic_get_canvas(Graphic* self);
// The slot calls.
void Graphic_MarkAllDirty(Graphic* self);
void Graphic_MarkLayoutDirty(Graphic* self);
void Graphic_MarkVerticesDirty(Graphic* self);
void Graphic_MarkMaterialDirty(Graphic* self);
Material* Graphic_get_material(Graphic* self);
void Graphic_set_material(Graphic* self, Material* value);
Material* Graphic_get_materialForRendering(Graphic* self);
Texture* Graphic_get_mainTexture(Graphic* self);
/// The engine's white texture, cached for every graphic.
Texture2D* Graphic_WhiteTexture();
/// The canvas's default material, cached for every graphic.
Material* Graphic_defaultGraphicMaterial();
bool Graphic_Raycast(Graphic* self, Vector2 screenPoint, Camera* eventCamera);
/// RectTransformUtility.RectangleContainsScreenPoint of the graphic's rect transform, over its
/// world corners kept while the transform and those above it stay as they were.
bool Graphic_RectContainsScreenPoint(Graphic* self, Vector2 screenPoint, Camera* eventCamera);

/// The base mesh: one quad over the pixel-adjusted rect in the graphic's colour.
void Graphic_PopulateDefaultQuad(Graphic* self, VertexHelper* vh);
void Graphic_Rebuild(Graphic* self, CanvasUpdatePhase phase);
Vector2 Graphic_PixelAdjustPoint(Graphic* self, Vector2 point);
Rect Graphic_GetPixelAdjustedRect(Graphic* self);
void Graphic_CrossFadeColor(Graphic* self, Color target, float duration, bool ignoreTimeScale, bool useAlpha,
                            bool useRgb);
void Graphic_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale);
void Graphic_RegisterDirtyVerticesCallback(Graphic* self, GraphicDirtied* action);
void Graphic_UnregisterDirtyVerticesCallback(Graphic* self, GraphicDirtied* action);
void Graphic_RegisterDirtyLayoutCallback(Graphic* self, GraphicDirtied* action);
void Graphic_UnregisterDirtyLayoutCallback(Graphic* self, GraphicDirtied* action);
void Graphic_RegisterDirtyMaterialCallback(Graphic* self, GraphicDirtied* action);
void Graphic_UnregisterDirtyMaterialCallback(Graphic* self, GraphicDirtied* action);

struct CanvasGraphicRegistry : QuarnObject
{
    QuarnDictionary* m_Graphics; ///< Canvas -> IndexedCollection of Graphic
};
struct CanvasGraphicRegistryStatics
{
    CanvasGraphicRegistry* s_Instance;
    IndexedCollectionBase* s_EmptyList;
};
CanvasGraphicRegistry* CanvasGraphicRegistry_get_instance();
void CanvasGraphicRegistry_RegisterGraphicForCanvas(Canvas* canvas, Graphic* graphic);
void CanvasGraphicRegistry_UnregisterGraphicForCanvas(Canvas* canvas, Graphic* graphic);
/// The canvas's graphics, or the one shared empty collection.
IndexedCollectionBase* CanvasGraphicRegistry_GetGraphicsForCanvas(Canvas* canvas);

/// BaseMeshEffect: marks its graphic's vertices dirty when enabled, disabled or animated.
struct BaseMeshEffect : UIComponent
{
    Graphic* m_Graphic;
};
Graphic* BaseMeshEffect_get_graphic(BaseMeshEffect* self);

void DeclareGraphic(QuarnImage* image);
} // namespace OrvexEngine::UI
