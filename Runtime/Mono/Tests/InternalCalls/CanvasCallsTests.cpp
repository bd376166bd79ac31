// The canvas internal calls through the engine API's members: the UI vertex streams split
// into channel lists and built back, list filling in place, and the refusal of an index
// outside the channel lists; the canvas's sorting order and render order, the rect
// transforms' hit test and pixel snapping, and calls on a destroyed renderer.
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace M = OrvexEngine;

namespace
{
// Copies a managed list into a vector, so that tests can compare whole contents. T has to match
// the element class the list was made with.
template <class T> std::vector<T> Items(QuarnObject* list)
{
    auto* l = static_cast<QuarnList*>(list);
    std::vector<T> out;
    for (int32_t i = 0; i < quarn_list_count(l); ++i)
        out.push_back(QuarnListGet<T>(l, i));
    return out;
}
// Replaces a list's contents and makes that count as a single change: the version ends one above
// its starting value, however many elements are added. Tests that compare versions can then tell a
// native write from their own preparation.
template <class T> void Assign(QuarnObject* list, const std::vector<T>& values)
{
    auto* l = static_cast<QuarnList*>(list);
    // Read before the clear and the adds, so that whatever these do to the counter is overwritten
    // below.
    const int32_t version = l->version;
    quarn_list_clear(l);
    for (const T& v : values)
        QuarnListAdd(l, v);
    l->version = version + 1;
}

// The eight managed lists that Split and Create take. verts holds whole vertices, the next six
// hold one channel each, and indices names the channel entries that make up each vertex. All have
// the same pointer type, so the compiler does not notice two that are swapped.
struct StreamLists
{
    QuarnObject* verts;
    QuarnObject* positions;
    QuarnObject* colors;
    QuarnObject* uv0S;
    QuarnObject* uv1S;
    QuarnObject* normals;
    QuarnObject* tangents;
    QuarnObject* indices;

    // The six channels without verts and indices. Tests that also check the indices append that
    // list last, and rely on this order staying the same between calls.
    std::vector<QuarnObject*> Channels() const { return {positions, colors, uv0S, uv1S, normals, tangents}; }
};

class UIVertexStreamCallsTest : public InternalCallTest
{
protected:
    static QuarnObject* List(QuarnClass* element) { return quarn_list_new(quarn_list_class(element), 0); }
    static StreamLists NewLists()
    {
        // Aggregate initialisation: the order has to follow the members of StreamLists. Every list
        // starts with capacity 0, so the first Split with vertices has to grow it.
        return {List(QuarnClassOf<M::UIVertex>), List(QuarnClassOf<M::Vector3>), List(QuarnClassOf<M::Color32>),
                List(QuarnClassOf<M::Vector2>),  List(QuarnClassOf<M::Vector2>), List(QuarnClassOf<M::Vector3>),
                List(QuarnClassOf<M::Vector4>),  List(quarn_corlib().int32Class)};
    }
    // Makes a vertex whose channels can be told apart. Vertex(2) has position (2, 3, 4), normal
    // (0, 0, -2), red 2, uv0 (0.2, 1), uv1 (2, 0.2) and tangent w -2. The changing part sits in a
    // different component of uv0 and uv1, so exchanging the two would show.
    static M::UIVertex Vertex(float k)
    {
        return {M::Vector3{k, k + 1, k + 2}, M::Vector3{0, 0, -k}, M::Color32{uint8_t(k), 2, 3, 255},
                M::Vector2{k / 10, 1}, M::Vector2{2, k / 10}, M::Vector4{1, 0, 0, -k}};
    }
    static int32_t Version(QuarnObject* list) { return static_cast<QuarnList*>(list)->version; }
    // The array behind the list. Comparing this pointer before and after a call shows whether the
    // list was given a new one.
    static QuarnArray* Backing(QuarnObject* list) { return static_cast<QuarnList*>(list)->items; }
    static void Split(const StreamLists& l)
    {
        M::CanvasRenderer_SplitUIVertexStreams(l.verts, l.positions, l.colors, l.uv0S, l.uv1S, l.normals, l.tangents,
                                               l.indices);
    }
    static void Create(const StreamLists& l)
    {
        M::CanvasRenderer_CreateUIVertexStream(l.verts, l.positions, l.colors, l.uv0S, l.uv1S, l.normals, l.tangents,
                                               l.indices);
    }
    // Compares sizes first and then raw bytes, so even 0 and -0 count as different. Empty vectors
    // skip memcmp, since their data pointer may be null.
    static bool Same(const std::vector<M::UIVertex>& a, const std::vector<M::UIVertex>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    }
};

TEST_F(UIVertexStreamCallsTest, SplitFillsEveryChannelListInItsSlotAndTheIndicesInOrder)
{
    const StreamLists l = NewLists();
    Assign(l.verts, std::vector<M::UIVertex>{Vertex(1), Vertex(2), Vertex(3)});
    Split(l);
    const std::vector<M::Vector3> positions = Items<M::Vector3>(l.positions);
    const std::vector<M::Vector3> normals = Items<M::Vector3>(l.normals);
    const std::vector<M::Color32> colors = Items<M::Color32>(l.colors);
    const std::vector<M::Vector2> uv0 = Items<M::Vector2>(l.uv0S), uv1 = Items<M::Vector2>(l.uv1S);
    const std::vector<M::Vector4> tangents = Items<M::Vector4>(l.tangents);
    // Stops the test if positions is short, because the loop indexes it unchecked. The other
    // channels use at(), which throws instead.
    ASSERT_EQ(positions.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // Puts the channels back in the vertex's own member order, so data that landed in the
        // wrong list makes the comparison fail.
        const M::UIVertex rebuilt{positions[i], normals.at(i), colors.at(i), uv0.at(i), uv1.at(i), tangents.at(i)};
        EXPECT_TRUE(Same({rebuilt}, {Vertex(float(i + 1))})) << i;
    }
    // Split numbers the vertices from 0 in order and does not look for equal ones to share.
    EXPECT_EQ(Items<int32_t>(l.indices), (std::vector<int32_t>{0, 1, 2}));
    // One Split counts as one change to a list, not one per element: three vertices still leave
    // the version at 1.
    for (QuarnObject* list : l.Channels())
        EXPECT_EQ(Version(list), 1);
    EXPECT_EQ(Version(l.indices), 1);
}

TEST_F(UIVertexStreamCallsTest, ListsLargeEnoughKeepTheirArraysAndAnEmptyVertexListEmptiesThem)
{
    const StreamLists l = NewLists();
    // Four vertices give each array room for at least four entries, more than the two that follow
    // need.
    Assign(l.verts, std::vector<M::UIVertex>{Vertex(1), Vertex(2), Vertex(3), Vertex(4)});
    Split(l);
    std::vector<QuarnArray*> arrays;
    // Recorded in the same order as written below, six channels and then the indices, so arrays[i]
    // belongs to written[i].
    for (QuarnObject* list : l.Channels())
        arrays.push_back(Backing(list));
    arrays.push_back(Backing(l.indices));

    Assign(l.verts, std::vector<M::UIVertex>{Vertex(5), Vertex(6)});
    Split(l);
    std::vector<QuarnObject*> written = l.Channels();
    written.push_back(l.indices);
    for (size_t i = 0; i < written.size(); ++i)
    {
        EXPECT_EQ(Backing(written[i]), arrays[i]) << "list " << i << " had room";
        EXPECT_EQ(quarn_list_count(static_cast<QuarnList*>(written[i])), 2);
        EXPECT_EQ(Version(written[i]), 2);
    }
    // The second vertex is now Vertex(6). A stale entry from the first Split would read 2.
    EXPECT_EQ(Items<M::Vector3>(l.positions)[1].x, 6.0f);

    Assign(l.verts, std::vector<M::UIVertex>{});
    Split(l);
    for (QuarnObject* list : written)
        EXPECT_EQ(quarn_list_count(static_cast<QuarnList*>(list)), 0);
    // With every list empty, Create has to finish without raising.
    Create(l);
    EXPECT_TRUE(Items<M::UIVertex>(l.verts).empty()) << "no indices, no vertices";
}

TEST_F(UIVertexStreamCallsTest, CreateMakesOneVertexPerIndexAndSplitThenCreateGivesTheSameVertices)
{
    const StreamLists l = NewLists();
    const std::vector<M::UIVertex> quad{Vertex(1), Vertex(2), Vertex(3), Vertex(4)};
    Assign(l.verts, quad);
    Split(l);
    // Two triangles over four corners: corners 0 and 2 are used twice, so six vertices come out of
    // four channel entries.
    Assign(l.indices, std::vector<int32_t>{0, 1, 2, 2, 3, 0});
    // Read after Assign, which changes the version itself.
    const int32_t before = Version(l.verts);
    Create(l);
    const std::vector<M::UIVertex> triangles = Items<M::UIVertex>(l.verts);
    EXPECT_TRUE(Same(triangles, {quad[0], quad[1], quad[2], quad[2], quad[3], quad[0]}));
    // Six vertices written, one version step.
    EXPECT_EQ(Version(l.verts), before + 1);

    // The channels now hold six entries each and the indices run from 0 to 5, so Create copies
    // them one to one. The sharing between the triangles is lost, but the vertices are the same.
    Split(l);
    Create(l);
    EXPECT_TRUE(Same(Items<M::UIVertex>(l.verts), triangles));
}

TEST_F(UIVertexStreamCallsTest, AnIndexOutsideAChannelListRaisesNamingItAndWritesNothing)
{
    const StreamLists l = NewLists();
    const std::vector<M::UIVertex> quad{Vertex(1), Vertex(2), Vertex(3), Vertex(4)};
    Assign(l.verts, quad);
    Split(l);
    // The baseline for "writes nothing": both the contents and the version of verts have to
    // survive every failed Create.
    const int32_t version = Version(l.verts);
    struct Case
    {
        std::vector<int32_t> indices;
        // The trailing space in these texts ends the number, so "Index 7 " does not match a
        // message about index 70.
        const char* named;
    };
    // With four entries per channel, 0 to 3 are valid. The cases cover an index far outside, a
    // negative one and the first past the end. In the first case valid indices come before the bad
    // one, so a call that wrote while it checked would damage verts.
    for (const Case& c : {Case{{0, 1, 7}, "Index 7 "}, Case{{-1, 0, 1}, "Index -1 "}, Case{{4}, "Index 4 "}})
    {
        Assign(l.indices, c.indices);
        const std::string raised = RaisedBy([&] { Create(l); });
        // rfind with position 0 matches at the start alone, so this is a prefix test.
        EXPECT_EQ(raised.rfind("ArgumentException: ", 0), 0u) << raised;
        EXPECT_NE(raised.find(c.named), std::string::npos) << raised;
        EXPECT_TRUE(Same(Items<M::UIVertex>(l.verts), quad));
        EXPECT_EQ(Version(l.verts), version);
    }
    // One channel shorter than the rest bounds the indices.
    Assign(l.uv1S, std::vector<M::Vector2>{{0, 0}, {1, 1}});
    // Index 2 exists in five channels but not in uv1, which has two entries. Checking against the
    // positions alone would let it through.
    Assign(l.indices, std::vector<int32_t>{0, 1, 2});
    EXPECT_NE(RaisedBy([&] { Create(l); }).find("Index 2 "), std::string::npos);
    EXPECT_TRUE(Same(Items<M::UIVertex>(l.verts), quad));
}

TEST_F(UIVertexStreamCallsTest, ANullListRaisesNullReference)
{
    const StreamLists l = NewLists();
    // A single null channel among valid lists is enough to raise; the call below does the same
    // with the vertex list of Split.
    EXPECT_EQ(RaisedBy([&] { M::CanvasRenderer_CreateUIVertexStream(l.verts, l.positions, nullptr, l.uv0S, l.uv1S,
                                                                     l.normals, l.tangents, l.indices); }),
              "NullReferenceException: (null)");
    EXPECT_EQ(RaisedBy([&] { M::CanvasRenderer_SplitUIVertexStreams(nullptr, l.positions, l.colors, l.uv0S, l.uv1S,
                                                                     l.normals, l.tangents, l.indices); }),
              "NullReferenceException: (null)");
}
} // namespace

namespace
{
// Canvases, renderers and rect transforms on real GameObjects, the canvas module started as
// its class starts it.
class CanvasCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        // The three classes are initialised before the message handler resolves its callbacks, and
        // both happen before a test makes its first object. TearDown cleans the classes up in
        // reverse.
        InitializeClass_Canvas();
        InitializeClass_CanvasRenderer();
        InitializeClass_CanvasGroup();
        GetMessageHandler().ResolveCallbacks();
    }
    void TearDown() override
    {
        // MakeUI takes a parent that already exists, so walking backwards destroys each child
        // before its parent.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectImmediate(*it);
        InternalCallTest::TearDown();
        CleanupClass_CanvasGroup();
        CleanupClass_CanvasRenderer();
        CleanupClass_Canvas();
    }
    // Makes an active object with a RectTransform and one named component, and registers it for
    // TearDown. The parent is set before Activate, so the component becomes active in its final
    // place in the hierarchy.
    GameObject& MakeUI(const char* component, GameObject* parent = nullptr)
    {
        GameObject& g = CreateGameObjectWithHideFlags("ui", false, 0, "RectTransform", component, nullptr);
        if (parent)
            g.GetTransform().SetParent(&parent->GetTransform(), 0);
        g.Activate();
        m_Objects.push_back(&g);
        return g;
    }
    // Finds the component by its class or a base class. The result is dereferenced unchecked, so
    // the object must have been made with such a component.
    template <class T> static T& Get(GameObject& g)
    {
        return *static_cast<T*>(g.FindComponentDerivedFrom(T::GetClassIDStatic()));
    }
    // The cast holds because MakeUI creates its objects with a RectTransform as their transform.
    static Orvex::RectTransform& Rect(GameObject& g) { return static_cast<Orvex::RectTransform&>(g.GetTransform()); }

    std::vector<GameObject*> m_Objects;
};

TEST_F(CanvasCallsTest, SortingOrderIsStoredInSixteenBitsAndANestedCanvasRendersAfterEveryRoot)
{
    GameObject& root = MakeUI("Canvas");
    // A second root that is not used again. It raises the number of roots to 2, which is the
    // render order the nested canvas is expected to report.
    MakeUI("Canvas");
    GameObject& nested = MakeUI("Canvas", &root);
    auto* canvas = Wrap<M::Canvas>(Get<Canvas>(root));
    // Values outside the signed 16-bit range wrap: 70000 - 65536 = 4464. The other two fit and
    // come back unchanged, 32767 being the largest that does.
    for (const auto& [set, stored] : {std::pair{70000, 4464}, std::pair{-5, -5}, std::pair{32767, 32767}})
    {
        M::Canvas_set_sortingOrder(canvas, set);
        EXPECT_EQ(M::Canvas_get_sortingOrder(canvas), stored) << set;
    }
    auto* inner = Wrap<M::Canvas>(Get<Canvas>(nested));
    EXPECT_FALSE(M::Canvas_get_isRootCanvas(inner));
    EXPECT_EQ(M::Canvas_get_renderOrder(inner), 2) << "the number of roots";
    EXPECT_TRUE(M::Canvas_get_isRootCanvas(canvas));
}

TEST_F(CanvasCallsTest, AnOverlayRectHoldsItsEdgesAndPixelAdjustingSnapsOnlyOffWorldCanvases)
{
    GameObject& root = MakeUI("Canvas");
    GameObject& child = MakeUI("CanvasRenderer", &root);
    Rect(child).SetSizeDelta(Vector2f(100, 100));
    auto* rect = Wrap<M::RectTransform>(Rect(child));
    // Centred on the canvas's origin: the rect spans -50 .. 50 in x and y.
    const Vector3f origin = Rect(child).GetPosition();
    // Both the upper edge at 50 and the lower edge at -50 count as inside; half a unit further is
    // outside. The offsets are added to the rect's position, and the call gets no camera.
    for (const auto& [x, y, inside] : {std::tuple{50.0f, 50.0f, true}, std::tuple{-50.0f, 0.0f, true},
                                       std::tuple{0.0f, 0.0f, true}, std::tuple{50.5f, 0.0f, false}})
        EXPECT_EQ(M::RectTransformUtility_RectangleContainsScreenPoint(
                      rect, M::Vector2{origin.x + x, origin.y + y}, nullptr),
                  inside)
            << x << ", " << y;

    Canvas& canvas = Get<Canvas>(root);
    canvas.SetRenderMode(kCanvasOverlay);
    canvas.SetScaleFactor(2);
    auto* canvasWrapper = Wrap<M::Canvas>(canvas);
    auto* transform = Wrap<M::Transform>(child.GetTransform());
    // At scale factor 2 one unit is two pixels: 10.3 becomes 20.6, snaps to 21 and comes back as
    // 10.5. Without the scale it would snap to 10.
    EXPECT_FLOAT_EQ(M::RectTransformUtility_PixelAdjustPoint(M::Vector2{10.3f, 0}, transform, canvasWrapper).x, 10.5f);
    // A pivot that puts the rect's left edge at x = 10.3.
    Rect(child).SetPivot(Vector2f(-0.103f, 0.5f));
    // The left edge is minus the pivot times the width, 0.103 * 100 = 10.3, and snaps to 10.5 as
    // the point did. The tolerance allows for rounding in that product.
    EXPECT_NEAR(M::RectTransformUtility_PixelAdjustRect(rect, canvasWrapper).m_XMin, 10.5f, 1e-4f);

    // On a world canvas nothing is snapped, so the rect and the point must come back exactly as
    // they went in.
    canvas.SetRenderMode(kCanvasWorld);
    const Rectf plain = Rect(child).GetRect();
    const M::Rect world = M::RectTransformUtility_PixelAdjustRect(rect, canvasWrapper);
    EXPECT_EQ(world.m_XMin, plain.x);
    EXPECT_EQ(world.m_Width, plain.width);
    EXPECT_EQ(M::RectTransformUtility_PixelAdjustPoint(M::Vector2{10.3f, 0}, transform, canvasWrapper).x, 10.3f);
}

TEST_F(CanvasCallsTest, ADestroyedRenderersWrapperRaisesNullReference)
{
    GameObject& root = MakeUI("Canvas");
    GameObject& child = MakeUI("CanvasRenderer", &root);
    auto* renderer = Wrap<M::CanvasRenderer>(Get<CanvasRenderer>(child));
    // Setting and reading a value first proves that the wrapper works, so the failures below come
    // from the destruction.
    M::CanvasRenderer_set_materialCount(renderer, 2);
    EXPECT_EQ(M::CanvasRenderer_get_materialCount(renderer), 2);
    // Destroys the component alone. Its GameObject stays alive and is left to TearDown.
    DestroyObjectImmediate(&Get<CanvasRenderer>(child));
    // A getter, a call without arguments and a call with a struct all have to notice the lost
    // renderer. The prefix test leaves the rest of the message open.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { M::CanvasRenderer_get_materialCount(renderer); }, [&] { M::CanvasRenderer_Clear(renderer); },
             [&] { M::CanvasRenderer_SetColor(renderer, M::Color{1, 1, 1, 1}); }})
        EXPECT_EQ(RaisedBy(call).rfind("NullReferenceException", 0), 0u);
}
} // namespace
