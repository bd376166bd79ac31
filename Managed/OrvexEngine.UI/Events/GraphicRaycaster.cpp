/*
 * Finds which graphics of one canvas lie under a pointer and appends a hit record for each to the
 * caller's results. Cast picks the camera, rejects pointers outside the view, asks HitLimit how
 * far a blocking collider lets the ray reach, then has GraphicRaycaster_CollectGraphicHits gather
 * the graphics deepest first before filtering them by facing and distance. Collection works in
 * static scratch storage common to all raycasters, which HitScratch shares out between nested
 * calls, so none of this may run on two threads at once.
 */
#include "Managed/OrvexEngine.UI/Events/GraphicRaycaster.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <utility>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/Screen.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr int32_t kScreenSpaceOverlay = 0;
constexpr int32_t kScreenSpaceCamera = 1;
constexpr char kGraphicRaycasterMenu[] = "Event/Graphic Raycaster";

/// The graphics hit while sorting, shared by every graphic raycaster.
QuarnList* SortScratch()
{
    // Built on first use, once the Graphic class handle exists. The handle keeps the list alive,
    // since the only lasting pointer to it is a C++ static.
    static QuarnList* s_List = []
    {
        QuarnList* list = quarn_list_new(quarn_list_class(QuarnClassOf<Graphic>), 0);
        quarn_gc_handle_new(list, false);
        return list;
    }();
    return s_List;
}

bool IsOverlay(Canvas* canvas)
{
    return Canvas_get_renderMode(canvas) == kScreenSpaceOverlay;
}

Vector3 Facing(Transform* t)
{
    // The world direction of the transform's local z axis; Cast compares two of these by their dot
    // product.
    return Quaternion_op_Multiply(Transform_get_rotation(t), Vector3{0, 0, 1});
}

void GraphicRaycaster_ctor(GraphicRaycaster* self)
{
    self->m_IgnoreReversedGraphics = true;
    self->m_BlockingObjects = int32_t(BlockingKind::None);
    // All 32 bits set, so no layer is left out of the blocking ray cast.
    self->m_BlockerMask = -1;
    self->m_GraphicHits = quarn_list_new(quarn_list_class(QuarnClassOf<Graphic>), 0);
}

bool GetIgnoreReversed(GraphicRaycaster* self)
{
    return self->m_IgnoreReversedGraphics;
}
void SetIgnoreReversed(GraphicRaycaster* self, bool value)
{
    self->m_IgnoreReversedGraphics = value;
}
int32_t GetBlockingObjects(GraphicRaycaster* self)
{
    return self->m_BlockingObjects;
}
void SetBlockingObjects(GraphicRaycaster* self, int32_t value)
{
    self->m_BlockingObjects = value;
}

/// The nearest distance a blocking collider allows, or the largest float.
float HitLimit(GraphicRaycaster* self, Camera* camera, const Ray& ray)
{
    // Stays at the largest float when nothing blocks, so the distance test in Cast then lets every
    // finite smaller distance through.
    float limit = FLT_MAX;
    const auto kind = BlockingKind(self->m_BlockingObjects);
    if (IsOverlay(GraphicRaycaster_get_canvas(self)) || kind == BlockingKind::None)
        return limit;
    // The ray covers the camera's clip range: near 0.5 and far 1000 give a length of 999.5.
    // Without a camera a fixed 100 is used.
    const float length =
        IsNullObject(camera) ? 100.0f : Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera);
    if (kind == BlockingKind::Colliders3D || kind == BlockingKind::All)
    {
        RaycastHit hit{};
        if (Physics_Raycast(ray, &hit, length, self->m_BlockerMask))
            limit = hit.m_Distance;
    }
    // This runtime has no 2-D physics scene, so no 2-D collider can stand in front.
    return limit;
}
} // namespace

Canvas* GraphicRaycaster_get_canvas(GraphicRaycaster* self)
{
    // Looked up again whenever the cached canvas is null or destroyed. The result can still be
    // null if the object has no canvas, which Cast checks for.
    if (IsNullObject(self->m_Canvas))
        self->m_Canvas = Component_GetComponent<Canvas>(self);
    return self->m_Canvas;
}

int32_t GraphicRaycaster_get_sortOrderPriority(GraphicRaycaster* self)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    // Only overlay canvases carry a real priority; the others get the smallest integer, so none of
    // them can rank above an overlay one.
    return IsOverlay(canvas) ? Canvas_get_sortingOrder(canvas) : INT32_MIN;
}

int32_t GraphicRaycaster_get_renderOrderPriority(GraphicRaycaster* self)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    return IsOverlay(canvas) ? Canvas_get_renderOrder(canvas) : INT32_MIN;
}

Camera* GraphicRaycaster_get_rayCamera(GraphicRaycaster* self)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    const int32_t mode = Canvas_get_renderMode(canvas);
    Camera* world = Canvas_get_worldCamera(canvas);
    // Null means that screen coordinates are used directly: Cast then divides by the screen size
    // and gives each hit a distance of 0.
    if (mode == kScreenSpaceOverlay || (mode == kScreenSpaceCamera && IsNullObject(world)))
        return nullptr;
    // Reached with no camera of its own only by a canvas that is neither overlay nor screen-space
    // camera; it falls back to the main camera.
    return IsNullObject(world) ? Camera_get_main() : world;
}

namespace
{
/// One collection's hits in the shared scratch lists: each hit's depth beside its place in the
/// sorted list, read once (the sort's comparisons would ask the engine again for every pair).
/// The hits are kept past what the lists held when the collection began, and only they are
/// removed at its end: a filter that casts again from inside the loop leaves the outer
/// collection's hits as they were.
class HitScratch
{
public:
    // The base is read through m_Sorted, so m_Sorted must stay declared before m_Base: members are
    // initialized in declaration order.
    HitScratch() : m_Sorted(SortScratch()), m_Base(m_Sorted->size), m_DepthBase(Depths().size()) {}
    // Trims both stores back to their starting sizes. If an outer collection holds 2 hits and an
    // inner one adds 3, the list shrinks from 5 to 2. Scopes must therefore end in the reverse
    // order of their creation.
    ~HitScratch()
    {
        Depths().resize(m_DepthBase);
        if (m_Base == 0)
            quarn_list_clear(m_Sorted);
        else
            while (m_Sorted->size > m_Base)
                quarn_list_remove_at(m_Sorted, m_Sorted->size - 1);
    }
    // A copy would trim the shared stores a second time when destroyed.
    HitScratch(const HitScratch&) = delete;
    HitScratch& operator=(const HitScratch&) = delete;

    void Add(Graphic* graphic, int32_t depth)
    {
        // The size is taken before the append, so it is the index the graphic is about to get;
        // swapping the two lines would put every index one too high.
        Depths().emplace_back(depth, m_Sorted->size);
        ListAppend(m_Sorted, graphic);
    }
    /// Deepest first.
    void AppendSortedTo(QuarnList* graphics)
    {
        auto& depths = Depths();
        // Only the pairs are sorted, and only this collection's; the graphics stay put and are
        // reached by index. Depths 4, 9, 7 at places 0, 1, 2 sort to 9, 7, 4 and are appended from
        // places 1, 2, 0.
        std::sort(depths.begin() + std::ptrdiff_t(m_DepthBase), depths.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = m_DepthBase; i < depths.size(); ++i)
            ListAppend(graphics, QuarnListGet<Graphic*>(m_Sorted, depths[i].second));
    }

private:
    static std::vector<std::pair<int32_t, int32_t>>& Depths()
    {
        static std::vector<std::pair<int32_t, int32_t>> s_Depths;
        return s_Depths;
    }
    QuarnList* m_Sorted;
    int32_t m_Base;
    size_t m_DepthBase;
};
} // namespace

void GraphicRaycaster_CollectGraphicHits(Canvas* canvas, Camera* camera, Vector2 point, QuarnList* graphics)
{
    IndexedCollectionBase* candidates = CanvasGraphicRegistry_GetGraphicsForCanvas(canvas);
    // Lives until the function returns, so the scratch entries are dropped only after they have
    // been copied out below.
    HitScratch hits;
    const int32_t count = IndexedCollection_get_Count(candidates);
    for (int32_t i = 0; i < count; ++i)
    {
        // get_Item's read, in place: it runs for every graphic of the canvas.
        auto* graphic = QuarnListGet<Graphic*>(candidates->m_List, i);
        if (!graphic->m_RaycastTarget)
            continue;
        // The point test first: most graphics miss it, and then their depth is never needed.
        if (!Graphic_RectContainsScreenPoint(graphic, point, camera))
            continue;
        const int32_t depth = Graphic_get_depth(graphic);
        // Graphics with depth -1 are left out before the costlier Graphic_Raycast call.
        if (depth == -1)
            continue;
        if (Graphic_Raycast(graphic, point, camera))
            hits.Add(graphic, depth);
    }
    // Appends without clearing, so the caller has to empty the list first, as Cast does.
    hits.AppendSortedTo(graphics);
}

void GraphicRaycaster_Cast(GraphicRaycaster* self, PointerEventRecord* record, QuarnList* results)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    if (IsNullObject(canvas))
        return;
    Camera* camera = GraphicRaycaster_get_rayCamera(self);
    const Vector2 position = record->position;
    Vector2 viewport;
    // Brings the pointer into the 0 to 1 range: x = 960 on a screen 1920 wide gives 0.5. Both
    // edges count as inside.
    if (IsNullObject(camera))
        viewport = Vector2{position.x / float(Screen_get_width()), position.y / float(Screen_get_height())};
    else
    {
        const Vector3 v = Camera_ScreenToViewportPoint(camera, Vector3{position.x, position.y, 0});
        viewport = Vector2{v.x, v.y};
    }
    // Written so that a NaN from an empty screen lies outside too.
    if (!(viewport.x >= 0 && viewport.x <= 1 && viewport.y >= 0 && viewport.y <= 1))
        return;

    // The empty ray is a filler for the case without a camera, where the distance code below never
    // reads it.
    const Ray ray =
        IsNullObject(camera) ? Ray{} : Camera_ScreenPointToRay(camera, Vector3{position.x, position.y, 0});
    const float hitLimit = HitLimit(self, camera, ray);

    // The list belongs to the raycaster and is reused between casts, so it must be emptied or the
    // last cast's graphics would be reported again.
    QuarnList* graphics = self->m_GraphicHits;
    quarn_list_clear(graphics);
    GraphicRaycaster_CollectGraphicHits(canvas, camera, position, graphics);

    // In the flat case there is no depth along a ray to measure, so distances stay 0.
    const bool flat = IsNullObject(camera) || IsOverlay(canvas);
    const Vector3 cameraFacing =
        IsNullObject(camera) ? Vector3{0, 0, 1} : Facing(Component_get_transform(camera));
    for (int32_t i = 0; i < graphics->size; ++i)
    {
        Graphic* graphic = QuarnListGet<Graphic*>(graphics, i);
        Transform* t = Component_get_transform(graphic);
        // A graphic turned half round about its y axis faces (0, 0, -1), giving -1 against a
        // camera facing (0, 0, 1), and is skipped. One seen exactly edge-on gives 0 and is skipped
        // too.
        if (self->m_IgnoreReversedGraphics && Vector3_Dot(cameraFacing, Facing(t)) <= 0)
            continue;
        float distance = 0;
        if (!flat)
        {
            const Vector3 forward = Transform_get_forward(t);
            // Where the ray meets the graphic's plane, measured along the ray. With the origin at
            // 0, the plane at z = 10 facing z and a direction of (0.6, 0, 0.8), this is 10 / 0.8 =
            // 12.5.
            distance = Vector3_Dot(forward, Vector3_op_Subtraction(Transform_get_position(t), ray.m_Origin)) /
                       Vector3_Dot(forward, ray.m_Direction);
            // A negative distance puts the plane behind the ray's origin.
            if (distance < 0)
                continue;
        }
        // A graphic level with the collider counts as blocked: with a limit of 8, distances of 8
        // and 10 are dropped and 7.5 is kept.
        if (distance >= hitLimit)
            continue;
        UIRaycastHit hit{};
        hit.m_GameObject = Component_get_gameObject(graphic);
        hit.raycaster = self;
        hit.distance = distance;
        // The place this hit takes in the shared results, counting hits already there from other
        // raycasters: with three present, the next gets 3. It has to be read before the append.
        hit.index = float(results->size);
        hit.depth = Graphic_get_depth(graphic);
        hit.sortingLayer = Canvas_get_sortingLayerID(canvas);
        hit.sortingOrder = Canvas_get_sortingOrder(canvas);
        hit.screenPoint = position;
        ListAppend(results, hit);
    }
}

void DeclareGraphicRaycaster(QuarnImage* image)
{
    QuarnDeclareEnum<BlockingKind>(image, "OrvexEngine.UI", "GraphicRaycaster/BlockingKind");
    const uint32_t hidden = kQuarnFieldPrivate;
    // Lists are registered with an explicit closed list class, because the C++ type QuarnList*
    // doesn't tell the runtime the element type. That is why m_GraphicHits is given by offset, and
    // Cast and CollectGraphicHits by a spelled-out signature, whose flag is false for the static
    // method.
    QuarnDeclareClass<GraphicRaycaster>(image, "OrvexEngine.UI", "GraphicRaycaster")
        .Parent(QuarnClassOf<UIRaycaster>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kGraphicRaycasterMenu>)
        .Field("m_IgnoreReversedGraphics", &GraphicRaycaster::m_IgnoreReversedGraphics, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_BlockingObjects", &GraphicRaycaster::m_BlockingObjects, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_BlockingMask", &GraphicRaycaster::m_BlockerMask, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Canvas", &GraphicRaycaster::m_Canvas, hidden)
        .Field("m_GraphicHits", QUARN_OFFSETOF(GraphicRaycaster, m_GraphicHits),
               QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<Graphic>)), hidden)
        .Method(".ctor", &GraphicRaycaster_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_canvas", &GraphicRaycaster_get_canvas)
        .Method("get_ignoreReversedGraphics", &GetIgnoreReversed)
        .Method("set_ignoreReversedGraphics", &SetIgnoreReversed)
        .Method("get_blockingObjects", &GetBlockingObjects)
        .Method("set_blockingObjects", &SetBlockingObjects)
        .AddMethod("Cast",
                   ClosedTypeSignature(&GraphicRaycaster_Cast, true, QuarnTypeRef{},
                                       {QuarnTypeRefOf<PointerEventRecord*>(),
                                        QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UIRaycastHit>))}),
                   kQuarnMethodPublic | kQuarnMethodVirtual)
        .Virtual("get_rayCamera", &GraphicRaycaster_get_rayCamera)
        .Virtual("get_sortOrderPriority", &GraphicRaycaster_get_sortOrderPriority)
        .Virtual("get_renderOrderPriority", &GraphicRaycaster_get_renderOrderPriority)
        .AddMethod("CollectGraphicHits",
                   ClosedTypeSignature(&GraphicRaycaster_CollectGraphicHits, false, QuarnTypeRef{},
                                       {QuarnTypeRefOf<Canvas*>(), QuarnTypeRefOf<Camera*>(),
                                        QuarnTypeRefOf<Vector2>(),
                                        QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<Graphic>))}),
                   kQuarnMethodPrivate | kQuarnMethodStatic);
}
} // namespace OrvexEngine::UI
