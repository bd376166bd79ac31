// RectTransform's layout arithmetic and RectTransformUtility over fake natives that keep
// each rectangle's state and record the order of the accessor calls.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"

namespace M = OrvexEngine;

namespace
{
// Fake native state of one rectangle. The zero anchors and the centred pivot are what a rectangle
// has until a test writes the fields directly, which leaves no trace in g_Order.
struct RectState
{
    M::Vector2 anchorMin{0, 0}, anchorMax{0, 0}, anchoredPosition{0, 0}, sizeDelta{0, 0}, pivot{0.5f, 0.5f};
    M::Rect rect{0, 0, 0, 0};
    M::Transform* parent = nullptr;
    std::vector<M::Transform*> children;
};
// Keyed by the address of the managed object. The accessors use operator[], so asking about an
// object that was not set up, such as a plain Transform, quietly creates a default entry rather
// than failing.
std::map<const void*, RectState> g_State;
// Holds the reads and writes of the five Vector2 properties only. The rect, parent and child fakes
// add nothing, so the expected order lists leave them out.
std::vector<std::string> g_Order;

// Turns the member pointer into the short word used in g_Order. The last return falls through to
// "pivot", so another Vector2 field added to RectState would be logged under that name until it
// gets its own branch.
template <M::Vector2 RectState::*F> std::string NameOf()
{
    using R = RectState;
    if (F == &R::anchorMin)
        return "anchorMin";
    if (F == &R::anchorMax)
        return "anchorMax";
    if (F == &R::anchoredPosition)
        return "position";
    return F == &R::sizeDelta ? "size" : "pivot";
}
// One instantiation per property stands in for a native getter. The managed side passes the result
// by reference, hence the out pointer instead of a return value.
template <M::Vector2 RectState::*F> void Get(M::RectTransform* self, M::Vector2* out)
{
    *out = g_State[self].*F;
    g_Order.push_back("get " + NameOf<F>());
}
template <M::Vector2 RectState::*F> void Set(M::RectTransform* self, M::Vector2* value)
{
    g_State[self].*F = *value;
    g_Order.push_back("set " + NameOf<F>());
}
void GetRect(M::RectTransform* self, M::Rect* out) { *out = g_State[self].rect; }
M::Transform* GetParent(M::Transform* self) { return g_State[self].parent; }
int32_t ChildCount(M::Transform* self) { return int32_t(g_State[self].children.size()); }
M::Transform* Child(M::Transform* self, int32_t i) { return g_State[self].children[size_t(i)]; }

struct Accessor
{
    const char* name;
    const void* fn;
};

// Each test starts with empty state, while the fakes themselves are registered once for the
// process and reach the state through the globals.
class RectTransformApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        // A function-local static runs the lambda on the first SetUp only, so later tests reuse
        // the same registrations.
        static const bool s_Registered = [] {
            using R = RectState;
            const Accessor fakes[] = {
                {"OrvexEngine.RectTransform::INTERNAL_get_anchorMin(OrvexEngine.Vector2&)", (const void*)&Get<&R::anchorMin>},
                {"OrvexEngine.RectTransform::INTERNAL_set_anchorMin(OrvexEngine.Vector2&)", (const void*)&Set<&R::anchorMin>},
                {"OrvexEngine.RectTransform::INTERNAL_get_anchorMax(OrvexEngine.Vector2&)", (const void*)&Get<&R::anchorMax>},
                {"OrvexEngine.RectTransform::INTERNAL_set_anchorMax(OrvexEngine.Vector2&)", (const void*)&Set<&R::anchorMax>},
                {"OrvexEngine.RectTransform::INTERNAL_get_anchoredPosition(OrvexEngine.Vector2&)",
                 (const void*)&Get<&R::anchoredPosition>},
                {"OrvexEngine.RectTransform::INTERNAL_set_anchoredPosition(OrvexEngine.Vector2&)",
                 (const void*)&Set<&R::anchoredPosition>},
                {"OrvexEngine.RectTransform::INTERNAL_get_sizeDelta(OrvexEngine.Vector2&)", (const void*)&Get<&R::sizeDelta>},
                {"OrvexEngine.RectTransform::INTERNAL_set_sizeDelta(OrvexEngine.Vector2&)", (const void*)&Set<&R::sizeDelta>},
                {"OrvexEngine.RectTransform::INTERNAL_get_pivot(OrvexEngine.Vector2&)", (const void*)&Get<&R::pivot>},
                {"OrvexEngine.RectTransform::INTERNAL_set_pivot(OrvexEngine.Vector2&)", (const void*)&Set<&R::pivot>},
                {"OrvexEngine.RectTransform::INTERNAL_get_rect(OrvexEngine.Rect&)", (const void*)&GetRect},
                {"OrvexEngine.Transform::get_parentInternal()", (const void*)&GetParent},
                {"OrvexEngine.Transform::get_childCount()", (const void*)&ChildCount},
                {"OrvexEngine.Transform::GetChild(System.Int32)", (const void*)&Child},
                // The bridge's own log binding: corner errors reach the native log.
                {"OrvexEngine.DebugLogHandler::Internal_Log", (const void*)&DebugLogHandler_CUSTOM_Internal_Log},
            };
            for (const Accessor& fake : fakes)
                quarn_register_internal_call(fake.name, fake.fn);
            EXPECT_TRUE(LoadDeclaredMetadata()); // the error texts are literals
            return true;
        }();
        (void)s_Registered;
        // Entries are keyed by address, so an object allocated later at a reused address would
        // otherwise start with the values of an earlier test.
        g_State.clear();
        g_Order.clear();
    }

    // Makes a rect transform whose wrapper either has a native object or, with exists false, looks
    // like one whose native object is gone.
    static M::RectTransform* NewRect(bool exists = true)
    {
        auto* r = static_cast<M::RectTransform*>(quarn_object_new(QuarnClassOf<M::RectTransform>));
        static int s_Native = 0;
        // Only null or not null matters here. The address of a static int serves as a handle that
        // the fakes do not look at, since they go by the wrapper's own address.
        r->m_CachedPtr.value = exists ? &s_Native : nullptr;
        // The bare index expression inserts the default RectState.
        g_State[r];
        return r;
    }
};

void ExpectVector(M::Vector2 v, float x, float y)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
}

// With inset 10, size 100 and pivot 0.5, the pivot lies 10 + 100 * 0.5 = 60 from the chosen edge.
// The sign is positive from Left and Bottom, whose anchor is 0, and negative from Right and Top,
// whose anchor is 1.
TEST_F(RectTransformApiTest, SetInsetAndSizeFromParentEdge)
{
    struct Case
    {
        int32_t edge;
        float anchor, sizeX, sizeY, positionX, positionY;
    } const cases[] = {
        {M::kEdgeLeft, 0, 100, 0, 60, 0},
        {M::kEdgeRight, 1, 100, 0, -60, 0},
        {M::kEdgeTop, 1, 0, 100, 0, -60},
        {M::kEdgeBottom, 0, 0, 100, 0, 60},
        {7, 0, 100, 0, 60, 0}, // any other edge behaves as Left
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.edge);
        M::RectTransform* r = NewRect();
        // Starting both anchors at 0.5 makes the untouched axis visible: it must still read 0.5
        // afterwards, while the edge's axis moves to 0 or 1.
        g_State[r].anchorMin = g_State[r].anchorMax = M::Vector2{0.5f, 0.5f};
        M::RectTransform_SetInsetAndSizeFromParentEdge(r, c.edge, 10, 100);
        // Edge 7 gives false here, so it is checked on the x axis like Left and Right.
        const bool vertical = c.edge == M::kEdgeTop || c.edge == M::kEdgeBottom;
        ExpectVector(g_State[r].anchorMin, vertical ? 0.5f : c.anchor, vertical ? c.anchor : 0.5f);
        ExpectVector(g_State[r].anchorMax, vertical ? 0.5f : c.anchor, vertical ? c.anchor : 0.5f);
        ExpectVector(g_State[r].sizeDelta, c.sizeX, c.sizeY);
        ExpectVector(g_State[r].anchoredPosition, c.positionX, c.positionY);
    }
}

// The size delta is the wanted size less the part of the parent that the anchors span.
// Horizontally that is 200 - 400 * (0.75 - 0.25) = 0, and vertically 200 - 300 * (1 - 0) = -100.
TEST_F(RectTransformApiTest, SetSizeWithCurrentAnchorsUsesTheRectTransformParentOnly)
{
    M::RectTransform* parent = NewRect();
    g_State[parent].rect = M::Rect{0, 0, 400, 300};
    M::RectTransform* r = NewRect();
    g_State[r].parent = parent;
    g_State[r].anchorMin = M::Vector2{0.25f, 0};
    g_State[r].anchorMax = M::Vector2{0.75f, 1};
    M::RectTransform_SetSizeWithCurrentAnchors(r, M::kAxisHorizontal, 200);
    ExpectVector(g_State[r].sizeDelta, 0, 0);
    M::RectTransform_SetSizeWithCurrentAnchors(r, M::kAxisVertical, 200);
    ExpectVector(g_State[r].sizeDelta, 0, -100);

    // A parent that is a plain Transform, or a rect transform without its native object.
    g_State[r].parent = static_cast<M::Transform*>(quarn_object_new(QuarnClassOf<M::Transform>));
    // Without a usable rect transform as parent the parent size counts as zero, so the anchors
    // subtract nothing and the delta is the full 200.
    M::RectTransform_SetSizeWithCurrentAnchors(r, M::kAxisHorizontal, 200);
    EXPECT_FLOAT_EQ(g_State[r].sizeDelta.x, 200);
    g_State[r].parent = NewRect(false);
    ExpectVector(M::RectTransform_GetParentSize(r), 0, 0);
}

// Moving a corner changes the size by the whole shift and the position by the share of it that the
// pivot gives. offsetMin goes from (-40, -5) to (0, 0), a shift of (40, 5), so the size becomes
// (100 - 40, 50 - 5) = (60, 45) and the position (10 + 40 * 0.5, 20 + 5 * 0.5) = (30, 22.5).
TEST_F(RectTransformApiTest, OffsetsReadAndWriteInTheirOrder)
{
    M::RectTransform* r = NewRect();
    g_State[r].anchoredPosition = M::Vector2{10, 20};
    g_State[r].sizeDelta = M::Vector2{100, 50};
    g_State[r].pivot = M::Vector2{0.5f, 0.5f};
    // Lower-left corner now at (-40, -5) from the anchor: move it to (0, 0).
    M::RectTransform_set_offsetMin(r, M::Vector2{0, 0});
    // The first three reads work out where the corner is now. Then the size is read and written,
    // and last the position is read and written with the pivot read in between. Both setters must
    // follow this sequence.
    const std::vector<std::string> order = {"get position", "get size",     "get pivot", "get size",
                                            "set size",     "get position", "get pivot", "set position"};
    EXPECT_EQ(g_Order, order);
    ExpectVector(g_State[r].sizeDelta, 60, 45);
    ExpectVector(g_State[r].anchoredPosition, 30, 22.5f);

    g_Order.clear();
    // Upper-right corner at (60, 45): move it to (70, 45).
    M::RectTransform_set_offsetMax(r, M::Vector2{70, 45});
    EXPECT_EQ(g_Order, order);
    // The shift is (10, 0). For the upper-right corner it is added to the size, 60 + 10 = 70, and
    // the position gains the pivot's share, 30 + 10 * 0.5 = 35.
    ExpectVector(g_State[r].sizeDelta, 70, 45);
    ExpectVector(g_State[r].anchoredPosition, 35, 22.5f);
}

// The corners run lower-left, upper-left, upper-right, lower-right. The rectangle at (-5, -10)
// with size 20 by 30 ends at x 15 and y 20.
TEST_F(RectTransformApiTest, LocalCornersAndShortArrays)
{
    M::RectTransform* r = NewRect();
    g_State[r].rect = M::Rect{-5, -10, 20, 30};
    QuarnArray* corners = quarn_array_new(QuarnClassOf<M::Vector3>, 5);
    // A marker in the fifth element shows that a longer array is accepted and that writing stops
    // after four.
    corners->Data<M::Vector3>()[4] = M::Vector3{9, 9, 9};
    M::RectTransform_GetLocalCorners(r, corners);
    const M::Vector3* c = corners->Data<M::Vector3>();
    EXPECT_EQ(std::vector<float>({c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y, c[4].x}),
              std::vector<float>({-5, -10, -5, 20, 15, 20, 15, -10, 9}));

    QuarnArray* shortArray = quarn_array_new(QuarnClassOf<M::Vector3>, 3);
    ScriptingLogCapture log;
    M::RectTransform_GetLocalCorners(r, shortArray);
    M::RectTransform_GetLocalCorners(r, nullptr);
    M::RectTransform_GetWorldCorners(r, shortArray);
    // One message for each of the three calls: the short array, the null array and the world
    // variant. They log and return instead of raising.
    ASSERT_EQ(log.Get().size(), 3u);
    EXPECT_EQ(log.Get()[0].message, "Calling GetLocalCorners with an array that is null or has less than 4 elements.");
    EXPECT_EQ(log.Get()[2].message, "Calling GetWorldCorners with an array that is null or has less than 4 elements.");
    // The element still has its initial zero; writing the first corner would have made it -5.
    EXPECT_EQ(shortArray->Data<M::Vector3>()[0].x, 0);
}

// Flipping an axis mirrors it: the pivot becomes 1 - 0.25 = 0.75, and the anchors swap roles as
// they mirror, so the new minimum is 1 - 0.3 = 0.7 and the new maximum 1 - 0.1 = 0.9. The position
// changes sign. Keeping the positioning limits the change to the pivot and applies to the root
// alone.
TEST_F(RectTransformApiTest, FlipLayoutOnAxisFlipsTheTreeChildrenFirst)
{
    M::RectTransform* root = NewRect();
    M::RectTransform* child = NewRect();
    M::RectTransform* missing = NewRect(false);
    g_State[root].children = {child, missing};
    for (M::RectTransform* r : {root, child, missing})
    {
        g_State[r].anchorMin = M::Vector2{0.1f, 0.2f};
        g_State[r].anchorMax = M::Vector2{0.3f, 0.4f};
        g_State[r].pivot = M::Vector2{0.25f, 0.5f};
        g_State[r].anchoredPosition = M::Vector2{5, 6};
    }
    M::RectTransformUtility_FlipLayoutOnAxis(root, 0, true, true);
    // The root keeps its positioning; its child does not; the destroyed child is left alone.
    ExpectVector(g_State[root].pivot, 0.75f, 0.5f);
    ExpectVector(g_State[root].anchoredPosition, 5, 6);
    ExpectVector(g_State[child].anchorMin, 0.7f, 0.2f);
    ExpectVector(g_State[child].anchorMax, 0.9f, 0.4f);
    ExpectVector(g_State[child].pivot, 0.75f, 0.5f);
    ExpectVector(g_State[child].anchoredPosition, -5, 6);
    ExpectVector(g_State[missing].pivot, 0.25f, 0.5f);

    // An axis other than 0 or 1 raises before any rectangle of the tree changes.
    g_Order.clear();
    bool raised = false;
    try
    {
        M::RectTransformUtility_FlipLayoutOnAxis(root, 2, false, true);
    }
    catch (const QuarnExceptionWrapper& e)
    {
        // The managed exception arrives inside a C++ wrapper, so its type has to be read from the
        // wrapped object's class name.
        raised = std::string(quarn_class_name(quarn_object_class(e.GetException()))) == "IndexOutOfRangeException";
    }
    EXPECT_TRUE(raised);
    // Empty means that not even a getter ran, which is stricter than unchanged values.
    EXPECT_TRUE(g_Order.empty());

    // A null rectangle is accepted and does nothing; an exception here would fail the test.
    M::RectTransformUtility_FlipLayoutOnAxis(nullptr, 0, false, true);
    // Swapping the axes exchanges x and y of what the earlier flip left in the child: pivot (0.75,
    // 0.5), position (-5, 6) and minimum anchor (0.7, 0.2).
    M::RectTransformUtility_FlipLayoutAxes(child, false, false);
    ExpectVector(g_State[child].pivot, 0.5f, 0.75f);
    ExpectVector(g_State[child].anchoredPosition, 6, -5);
    ExpectVector(g_State[child].anchorMin, 0.2f, 0.7f);
}

// With no camera the screen point itself becomes the origin's x and y, the origin is set back to z
// = -100 and the ray points along positive z.
TEST_F(RectTransformApiTest, ScreenPointToRayWithoutACamera)
{
    const M::Ray ray = M::RectTransformUtility_ScreenPointToRay(nullptr, M::Vector2{10, 20});
    EXPECT_EQ(std::vector<float>({ray.m_Origin.x, ray.m_Origin.y, ray.m_Origin.z, ray.m_Direction.x,
                                  ray.m_Direction.y, ray.m_Direction.z}),
              std::vector<float>({10, 20, -100, 0, 0, 1}));
    // A camera wrapper without its native object counts as none.
    auto* cam = static_cast<M::Camera*>(quarn_object_new(QuarnClassOf<M::Camera>));
    EXPECT_FLOAT_EQ(M::RectTransformUtility_ScreenPointToRay(cam, M::Vector2{1, 2}).m_Origin.z, -100);
}
} // namespace
