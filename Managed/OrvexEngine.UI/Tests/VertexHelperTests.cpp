// The vertex helper: appends, quads, vertex access, fills into engine meshes and back, the
// vertex limit, and use after Dispose.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/DestroyObject.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

/// "<exception class>: <message>" of what call raised; empty when nothing.
std::string RaisedBy(const std::function<void()>& call)
{
    // Only the runtime's own exception wrapper is turned into text; any other C++ exception passes
    // through and fails the test.
    try
    {
        call();
    }
    catch (const QuarnExceptionWrapper& e)
    {
        char* text = quarn_string_to_utf8(quarn_exception_message(e.GetException()));
        // The message is copied into the result before its buffer is freed, and a null message
        // leaves nothing after the colon.
        std::string out = std::string(quarn_class_name(quarn_object_class(e.GetException()))) + ": " + (text ? text : "");
        quarn_free(text);
        return out;
    }
    return std::string();
}

// Copies raw bytes, so T must have exactly the layout of the array's elements; nothing checks
// this. An empty array skips the copy, since an empty vector's data pointer may be null.
template <class T> std::vector<T> Elements(QuarnArray* array)
{
    std::vector<T> out(size_t(quarn_array_length(array)));
    if (!out.empty())
        std::memcpy(out.data(), array->GetData(), out.size() * sizeof(T));
    return out;
}
// Takes the length from the list's size and not from its backing array, which can be longer than
// the content. For an empty list the backing array is not touched.
template <class T> std::vector<T> Elements(QuarnList* list)
{
    std::vector<T> out(size_t(list->size));
    if (!out.empty())
        std::memcpy(out.data(), list->items->GetData(), out.size() * sizeof(T));
    return out;
}

// Exact comparison is enough in these tests: expected and actual values are the same floats
// carried through the helper, or small whole numbers that floats hold exactly.
bool Same(const M::Vector3& a, const M::Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool Same(const M::Vector4& a, const M::Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
bool Same(const M::Vector2& a, const M::Vector2& b)
{
    return a.x == b.x && a.y == b.y;
}
bool Same(const M::Color32& a, const M::Color32& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
// Compares all six channels, so a value that lands in the wrong channel or is dropped shows as a
// difference.
bool Same(const M::UIVertex& a, const M::UIVertex& b)
{
    return Same(a.position, b.position) && Same(a.normal, b.normal) && Same(a.color, b.color) && Same(a.uv0, b.uv0) &&
           Same(a.uv1, b.uv1) && Same(a.tangent, b.tangent);
}

/// A vertex whose every channel tells k apart.
M::UIVertex Vertex(float k)
{
    // Vertex(2) has position (2, 3, 4), normal (0, 1, -2), red 2, uv0 (0.2, 1), uv1 (2, 0.2) and
    // tangent (1, 0, 2, -1). The value k sits at a different place in uv0 and uv1, so swapping
    // them is noticed. The red channel is a byte, so k has to stay within 0 to 255.
    return {M::Vector3{k, k + 1, k + 2}, M::Vector3{0, 1, -k},    M::Color32{uint8_t(k), 2, 3, 255},
            M::Vector2{k / 10, 1},       M::Vector2{2, k / 10},   M::Vector4{1, 0, k, -1}};
}

// Holds Vertex(first) to Vertex(first + 3). Adding Quad(0) and then Quad(4) to an empty helper
// therefore gives vertices whose k equals their index.
QuarnArray* Quad(float first)
{
    QuarnArray* quad = quarn_array_new(QuarnClassOf<M::UIVertex>, 4);
    for (int i = 0; i < 4; ++i)
        quad->Data<M::UIVertex>()[i] = Vertex(first + float(i));
    return quad;
}

class VertexHelperTest : public UIWorldTest
{
protected:
    // The meshes go before the base TearDown, which removes the manager and the native classes
    // they depend on. A wrapper without a native object is skipped.
    void TearDown() override
    {
        for (M::Mesh* wrapper : m_Meshes)
            if (Object* object = GetCachedPtrFromScriptingObject(wrapper))
                DestroyObjectImmediate(object);
        m_Meshes.clear();
        UIWorldTest::TearDown();
    }
    // Tests take their meshes from here so that TearDown destroys the native objects; disposing a
    // helper does not take care of a mesh it filled.
    M::Mesh* NewMesh()
    {
        m_Meshes.push_back(M::Mesh_ctor());
        return m_Meshes.back();
    }

private:
    std::vector<M::Mesh*> m_Meshes;
};

TEST_F(VertexHelperTest, ANewHelperFillsAnEmptyMeshWithZeroBounds)
{
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(vh), 0);
    EXPECT_EQ(UI::VertexHelper_get_currentIndexCount(vh), 0);
    M::Mesh* mesh = NewMesh();
    // An empty helper is still a valid source: the fill gives a mesh whose submesh 0 can be asked
    // for its indices and has none.
    UI::VertexHelper_FillMesh(vh, mesh);
    EXPECT_EQ(quarn_array_length(M::Mesh_get_vertices(mesh)), 0);
    EXPECT_EQ(quarn_array_length(M::Mesh_GetIndices(mesh, 0)), 0);
    const M::Bounds bounds = M::Mesh_get_bounds(mesh);
    EXPECT_TRUE(Same(bounds.m_Center, M::Vector3{0, 0, 0}));
    EXPECT_TRUE(Same(bounds.m_Extents, M::Vector3{0, 0, 0}));
    UI::VertexHelper_Dispose(vh);
}

TEST_F(VertexHelperTest, AppendsKeepTheChannelsInStepAndQuadsIndexFromTheCurrentCount)
{
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    // This overload takes position, colour and uv0 only. The checks below fix what it supplies for
    // the rest: uv1 zero, normal (0, 0, -1) and tangent (1, 0, 0, -1).
    UI::VertexHelper_AddVert(vh, M::Vector3{1, 2, 3}, M::Color32{9, 8, 7, 6}, M::Vector2{0.5f, 0.25f});
    M::UIVertex got{};
    UI::VertexHelper_PopulateUIVertex(vh, &got, 0);
    EXPECT_TRUE(Same(got.uv1, M::Vector2{0, 0}));
    EXPECT_TRUE(Same(got.normal, M::Vector3{0, 0, -1}));
    EXPECT_TRUE(Same(got.tangent, M::Vector4{1, 0, 0, -1}));
    EXPECT_TRUE(Same(got.uv0, M::Vector2{0.5f, 0.25f}));
    EXPECT_TRUE(Same(got.color, M::Color32{9, 8, 7, 6}));

    // Removes the single vertex, so the quads start at index 0 and vertex i can be compared with
    // Vertex(i).
    UI::VertexHelper_Clear(vh);
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(vh), 0);
    UI::VertexHelper_AddUIVertexQuad(vh, Quad(0));
    UI::VertexHelper_AddUIVertexQuad(vh, Quad(4));
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(vh), 8);
    // A quad is two triangles, (s, s+1, s+2) and (s+2, s+3, s), where s is the vertex count before
    // it. The second quad has s = 4, hence 4, 5, 6 and 6, 7, 4.
    EXPECT_EQ(Elements<int32_t>(vh->indices), (std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    for (int32_t i = 0; i < 8; ++i)
    {
        UI::VertexHelper_PopulateUIVertex(vh, &got, i);
        EXPECT_TRUE(Same(got, Vertex(float(i)))) << i;
    }
    // The lists run in parallel, one element per vertex. If one fell behind, later vertices would
    // read another vertex's value from it.
    for (QuarnList* channel : {vh->colors, vh->uv0s, vh->uv1s, vh->normals, vh->tangents})
        EXPECT_EQ(channel->size, 8);
    // A triangle may name vertices in any order and adds no vertex: 12 indices become 15.
    UI::VertexHelper_AddTriangle(vh, 7, 0, 3);
    EXPECT_EQ(UI::VertexHelper_get_currentIndexCount(vh), 15);
    UI::VertexHelper_Dispose(vh);
}

// The single appends serve as the reference, and the batched calls must give the same vertices,
// indices and list versions. Both helpers go through the same preparation, so a difference can
// come only from the way the quads were added.
TEST_F(VertexHelperTest, QuadAppendsMatchSingleAppendsWhetherTheListsGrowOrNot)
{
    // The fields are min, max, uvMin and uvMax. The two rectangles differ in all of them, and the
    // second has a negative corner, so a batch that reused the first one's values would be caught.
    const UI::VertexHelperRectQuad rects[2] = {{{1, 2}, {3, 4}, {0.1f, 0.2f}, {0.3f, 0.4f}},
                                               {{-5, -6}, {7, 8}, {0, 0}, {1, 1}}};
    const M::Vector3 corners[4] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    const M::Vector2 uvs[4] = {{0.5f, 0}, {0, 0.5f}, {1, 0.5f}, {0.5f, 1}};
    const M::Color32 colour{10, 20, 30, 40};
    auto singly = [&](UI::VertexHelper* vh)
    {
        for (const UI::VertexHelperRectQuad& r : rects)
        {
            // Read before the four appends, because the triangles index from the quad's first
            // vertex. Reading it afterwards would shift the indices by 4.
            const int32_t s = UI::VertexHelper_get_currentVertCount(vh);
            // The corners go min-min, min-max, max-max, max-min, with the uv following the same
            // pattern. The first rectangle gives (1, 2), (1, 4), (3, 4), (3, 2), all with z = 0.
            UI::VertexHelper_AddVert(vh, M::Vector3{r.min.x, r.min.y, 0}, colour, M::Vector2{r.uvMin.x, r.uvMin.y});
            UI::VertexHelper_AddVert(vh, M::Vector3{r.min.x, r.max.y, 0}, colour, M::Vector2{r.uvMin.x, r.uvMax.y});
            UI::VertexHelper_AddVert(vh, M::Vector3{r.max.x, r.max.y, 0}, colour, M::Vector2{r.uvMax.x, r.uvMax.y});
            UI::VertexHelper_AddVert(vh, M::Vector3{r.max.x, r.min.y, 0}, colour, M::Vector2{r.uvMax.x, r.uvMin.y});
            UI::VertexHelper_AddTriangle(vh, s, s + 1, s + 2);
            UI::VertexHelper_AddTriangle(vh, s + 2, s + 3, s);
        }
        const int32_t s = UI::VertexHelper_get_currentVertCount(vh);
        for (int i = 0; i < 4; ++i)
            UI::VertexHelper_AddVert(vh, corners[i], colour, uvs[i]);
        UI::VertexHelper_AddTriangle(vh, s, s + 1, s + 2);
        UI::VertexHelper_AddTriangle(vh, s + 2, s + 3, s);
    };
    auto batched = [&](UI::VertexHelper* vh)
    {
        UI::VertexHelper_AddRectQuads(vh, rects, 2, colour);
        UI::VertexHelper_AddQuads(vh, corners, colour, uvs, 1);
        // A count of zero must add nothing; otherwise the vertex count, the indices or the
        // versions checked below would be off.
        UI::VertexHelper_AddQuads(vh, corners, colour, uvs, 0);
    };
    // The indices must stay last: the version check below treats the final list as the one that
    // grows by six per quad and the others as growing by four.
    auto lists = [](UI::VertexHelper* vh)
    { return std::vector<QuarnList*>{vh->positions, vh->colors, vh->uv0s, vh->uv1s, vh->normals, vh->tangents, vh->indices}; };
    // A vertex first, so the quads start past 0; then once on grown lists and once with room.
    for (bool roomy : {false, true})
    {
        UI::VertexHelper* expected = UI::VertexHelper_ctor();
        UI::VertexHelper* got = UI::VertexHelper_ctor();
        for (UI::VertexHelper* vh : {expected, got})
        {
            if (roomy)
            {
                // Adds 160 vertices and 240 indices and clears them again, far more than the 13
                // vertices and 18 indices that follow, so the second pass does not need to grow
                // the lists.
                for (int i = 0; i < 40; ++i)
                    UI::VertexHelper_AddUIVertexQuad(vh, Quad(0));
                UI::VertexHelper_Clear(vh);
            }
            UI::VertexHelper_AddVert(vh, Vertex(9));
        }
        // Taken after the preparation, so the differences below count only what the batched calls
        // did, whatever the versions were before.
        std::vector<int32_t> versionsBefore;
        for (QuarnList* list : lists(got))
            versionsBefore.push_back(list->version);
        singly(expected);
        batched(got);
        // One leading vertex, two rectangles of 4 and one quad of 4 make 1 + 8 + 4 = 13. This is
        // an assertion that stops the test, as the loop below reads that many vertices from both
        // helpers.
        ASSERT_EQ(UI::VertexHelper_get_currentVertCount(got), 13) << roomy;
        EXPECT_EQ(Elements<int32_t>(got->indices), Elements<int32_t>(expected->indices)) << roomy;
        for (int32_t i = 0; i < 13; ++i)
        {
            M::UIVertex a{}, b{};
            UI::VertexHelper_PopulateUIVertex(expected, &a, i);
            UI::VertexHelper_PopulateUIVertex(got, &b, i);
            EXPECT_TRUE(Same(a, b)) << roomy << " vertex " << i;
        }
        // Each batched element moves a list's version as one append would.
        const std::vector<QuarnList*> after = lists(got);
        // Three quads add 12 elements to each vertex channel and 3 * 6 = 18 to the indices, the
        // last list. The zero-count call must not move the version either.
        for (size_t k = 0; k < after.size(); ++k)
            EXPECT_EQ(after[k]->version - versionsBefore[k], k + 1 < after.size() ? 12 : 18) << roomy << " list " << k;
        UI::VertexHelper_Dispose(expected);
        UI::VertexHelper_Dispose(got);
    }
}

// With two vertices, 2 is the first index past the end and -1 the first below the start, so both
// limits are tested at their edge.
TEST_F(VertexHelperTest, VertexAccessOutOfRangeRaisesAndWritesNothing)
{
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    UI::VertexHelper_AddVert(vh, Vertex(1));
    UI::VertexHelper_AddVert(vh, Vertex(2));
    const int32_t version = vh->positions->version;
    for (int32_t i : {2, -1})
    {
        EXPECT_NE(RaisedBy([&] { UI::VertexHelper_SetUIVertex(vh, Vertex(9), i); }).find("ArgumentOutOfRange"),
                  std::string::npos);
        // Filled with a known vertex beforehand, so a partial read that overwrote some channels
        // before raising would show.
        M::UIVertex out = Vertex(5);
        EXPECT_NE(RaisedBy([&] { UI::VertexHelper_PopulateUIVertex(vh, &out, i); }).find("ArgumentOutOfRange"),
                  std::string::npos);
        EXPECT_TRUE(Same(out, Vertex(5))) << "nothing read into the vertex";
    }
    // An unchanged version shows the refused writes never reached the positions list; the loop
    // after it confirms that the stored vertices still have their other channels as well.
    EXPECT_EQ(vh->positions->version, version);
    M::UIVertex got{};
    for (int32_t i : {0, 1})
    {
        UI::VertexHelper_PopulateUIVertex(vh, &got, i);
        EXPECT_TRUE(Same(got, Vertex(float(i + 1)))) << i;
    }
    UI::VertexHelper_SetUIVertex(vh, Vertex(7), 1);
    UI::VertexHelper_PopulateUIVertex(vh, &got, 1);
    EXPECT_TRUE(Same(got, Vertex(7)));
    UI::VertexHelper_Dispose(vh);
}

// The quad is not checked as a whole before it is added. A caller that catches the exception is
// left with the vertices read so far and must clear the helper to get rid of them.
TEST_F(VertexHelperTest, AShortQuadRaisesAfterTheVerticesItHas)
{
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    QuarnArray* three = quarn_array_new(QuarnClassOf<M::UIVertex>, 3);
    EXPECT_NE(RaisedBy([&] { UI::VertexHelper_AddUIVertexQuad(vh, three); }).find("IndexOutOfRangeException"),
              std::string::npos);
    // The three elements present were appended before the read of the fourth raised. The triangles
    // come after the vertices, so no index was added.
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(vh), 3);
    EXPECT_EQ(UI::VertexHelper_get_currentIndexCount(vh), 0);
    EXPECT_NE(RaisedBy([&] { UI::VertexHelper_AddUIVertexQuad(vh, nullptr); }).find("NullReferenceException"),
              std::string::npos);
    UI::VertexHelper_Dispose(vh);
}

// Sends the data from helper to mesh, to a second helper and to a second mesh. Checking both
// meshes separates the causes: a fault in the first points to the fill, one in the second alone to
// the constructor that reads a mesh.
TEST_F(VertexHelperTest, AHelperFromAMeshFillsAnotherWithEveryChannel)
{
    UI::VertexHelper* source = UI::VertexHelper_ctor();
    UI::VertexHelper_AddUIVertexQuad(source, Quad(1));
    UI::VertexHelper_AddVert(source, Vertex(5));
    // Reuses vertices 0 and 2 of the quad together with the single vertex 4, so the indices are
    // not a plain run and their order has to survive both copies.
    UI::VertexHelper_AddTriangle(source, 4, 0, 2);
    M::Mesh* first = NewMesh();
    UI::VertexHelper_FillMesh(source, first);

    UI::VertexHelper* copy = UI::VertexHelper_ctor(first);
    M::Mesh* second = NewMesh();
    UI::VertexHelper_FillMesh(copy, second);
    for (M::Mesh* mesh : {first, second})
    {
        EXPECT_EQ(Elements<int32_t>(M::Mesh_GetIndices(mesh, 0)),
                  (std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 0, 2}));
        const auto positions = Elements<M::Vector3>(M::Mesh_get_vertices(mesh));
        const auto colors = Elements<M::Color32>(M::Mesh_get_colors32(mesh));
        const auto uv0 = Elements<M::Vector2>(M::Mesh_get_uv(mesh));
        const auto uv1 = Elements<M::Vector2>(M::Mesh_get_uv2(mesh));
        const auto normals = Elements<M::Vector3>(M::Mesh_get_normals(mesh));
        const auto tangents = Elements<M::Vector4>(M::Mesh_get_tangents(mesh));
        ASSERT_EQ(positions.size(), 5u);
        // Positions are indexed directly because their count was asserted above. The other
        // channels use at(), so one that came back shorter throws instead of being read past its
        // end.
        for (size_t i : {0u, 1u, 2u, 3u, 4u})
        {
            // The initialiser follows the member order of UIVertex: position, normal, color, uv0,
            // uv1, tangent. Vertex in this file relies on the same order.
            const M::UIVertex v{positions[i], normals.at(i), colors.at(i), uv0.at(i), uv1.at(i), tangents.at(i)};
            EXPECT_TRUE(Same(v, Vertex(float(i + 1)))) << i;
        }
    }
    // The positions are (k, k+1, k+2) for k from 1 to 5. So x runs from 1 to 5, y from 2 to 6 and
    // z from 3 to 7, which gives the centre (3, 4, 5) and half sizes of 2.
    const M::Bounds bounds = M::Mesh_get_bounds(second);
    EXPECT_TRUE(Same(bounds.m_Center, M::Vector3{3, 4, 5})) << "recalculated from positions 1 to 5";
    EXPECT_TRUE(Same(bounds.m_Extents, M::Vector3{2, 2, 2}));
    // A result of 0 from rfind with start 0 means the text begins with the class name; the message
    // after it is left open. The constructor raises, so there is no helper to dispose.
    EXPECT_EQ(RaisedBy([] { UI::VertexHelper_ctor(nullptr); }).rfind("NullReferenceException", 0), 0u);
    UI::VertexHelper_Dispose(source);
    UI::VertexHelper_Dispose(copy);
}

// Tests both sides of the limit on one mesh. The first fill leaves content in it, without which
// the later check that a refused fill clears the mesh would prove nothing.
TEST_F(VertexHelperTest, AMeshTakesFewerThan65000VerticesAndIsLeftClearedOtherwise)
{
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    for (int32_t i = 0; i < 64999; ++i)
        UI::VertexHelper_AddVert(vh, M::Vector3{float(i), 0, 0}, M::Color32{1, 2, 3, 4}, M::Vector2{0, 0});
    // Index 64998 is the last of the 64999 vertices, so the largest permitted mesh is also used up
    // to its highest index.
    UI::VertexHelper_AddTriangle(vh, 0, 1, 64998);
    M::Mesh* mesh = NewMesh();
    EXPECT_EQ(RaisedBy([&] { UI::VertexHelper_FillMesh(vh, mesh); }), "");
    EXPECT_EQ(quarn_array_length(M::Mesh_get_vertices(mesh)), 64999);
    EXPECT_EQ(quarn_array_length(M::Mesh_GetIndices(mesh, 0)), 3);

    // This is vertex number 65000, which is already refused although the message speaks of more
    // than 65000.
    UI::VertexHelper_AddVert(vh, M::Vector3{1, 1, 1}, M::Color32{1, 2, 3, 4}, M::Vector2{0, 0});
    EXPECT_EQ(RaisedBy([&] { UI::VertexHelper_FillMesh(vh, mesh); }),
              "ArgumentException: Mesh can not have more than 65000 vertices");
    // The fill clears the mesh before it raises, so the 64999 vertices and 3 indices of the
    // earlier fill are gone. Code that catches the exception cannot count on the old content.
    EXPECT_EQ(quarn_array_length(M::Mesh_get_vertices(mesh)), 0) << "the mesh stays cleared";
    EXPECT_EQ(quarn_array_length(M::Mesh_GetIndices(mesh, 0)), 0);
    EXPECT_EQ(RaisedBy([&] { UI::VertexHelper_FillMesh(vh, nullptr); }).rfind("NullReferenceException", 0), 0u);
    UI::VertexHelper_Dispose(vh);
}

// Starts at capacity 0 and grows by appends, so the backing array may be longer than the content,
// and code that reads the list has to go by its size.
QuarnList* VertexList(std::initializer_list<float> ks)
{
    QuarnList* list = quarn_list_new(quarn_list_class(QuarnClassOf<M::UIVertex>), 0);
    for (float k : ks)
        QuarnListAdd(list, Vertex(k));
    return list;
}

// Reads through PopulateUIVertex, so the result covers all channels. It is a copy: later changes
// to the helper do not alter it.
std::vector<M::UIVertex> VerticesOf(UI::VertexHelper* vh)
{
    std::vector<M::UIVertex> out(size_t(UI::VertexHelper_get_currentVertCount(vh)));
    for (size_t i = 0; i < out.size(); ++i)
        UI::VertexHelper_PopulateUIVertex(vh, &out[i], int32_t(i));
    return out;
}

// The two stream calls treat indices differently: the triangle stream replaces them with 0, 1, 2
// and so on, while the plain stream adds the given ones to those already there. Both replace the
// vertices.
TEST_F(VertexHelperTest, StreamsReplaceTheChannelsAndTheTriangleStreamTheIndices)
{
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    // Ten vertices, more than either stream holds, so the lists have to shrink. Their k values
    // start at 100 and cannot be mistaken for the stream's.
    for (float k = 0; k < 10; ++k)
        UI::VertexHelper_AddVert(vh, Vertex(100 + k));
    UI::VertexHelper_AddTriangle(vh, 9, 8, 7);
    const int32_t version = vh->positions->version;
    UI::VertexHelper_AddUIVertexTriangleStream(vh, VertexList({1, 2, 3, 4, 5, 6}));
    // The earlier triangle 9, 8, 7 is gone, and the six vertices are numbered in order, three per
    // triangle.
    EXPECT_EQ(Elements<int32_t>(vh->indices), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    std::vector<M::UIVertex> got = VerticesOf(vh);
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(Same(got[i], Vertex(float(i + 1)))) << i;
    for (QuarnList* channel : {vh->colors, vh->uv0s, vh->uv1s, vh->normals, vh->tangents})
        EXPECT_EQ(channel->size, 6);
    EXPECT_NE(vh->positions->version, version) << "the list was rewritten";

    QuarnList* more = quarn_list_new(quarn_list_class(quarn_corlib().int32Class), 0);
    for (int32_t i : {2, 1, 0})
        QuarnListAdd(more, i);
    // The vertices drop from six to three while the indices go from six to nine. Indices 3, 4 and
    // 5 from the first stream remain, so a caller that wants a fresh set has to clear the helper
    // first.
    UI::VertexHelper_AddUIVertexStream(vh, VertexList({7, 8, 9}), more);
    got = VerticesOf(vh);
    ASSERT_EQ(got.size(), 3u) << "the vertices are replaced";
    EXPECT_TRUE(Same(got[2], Vertex(9)));
    EXPECT_EQ(Elements<int32_t>(vh->indices), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 2, 1, 0})) << "appended";
    // Here a null list is accepted and means that this part is left alone, unlike in the two calls
    // below, where the list is required.
    UI::VertexHelper_AddUIVertexStream(vh, nullptr, nullptr);
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(vh), 3) << "nothing to take, nothing changes";
    EXPECT_EQ(UI::VertexHelper_get_currentIndexCount(vh), 9);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { UI::VertexHelper_AddUIVertexTriangleStream(vh, nullptr); },
             [&] { UI::VertexHelper_GetUIVertexStream(vh, nullptr); }})
        EXPECT_EQ(RaisedBy(call).rfind("NullReferenceException", 0), 0u) << "a missing list is refused";
    // The refused calls raised before changing the vertices.
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(vh), 3);
    UI::VertexHelper_Dispose(vh);
}

TEST_F(VertexHelperTest, GetUIVertexStreamGivesOneVertexPerIndex)
{
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    UI::VertexHelper_AddUIVertexQuad(vh, Quad(0));
    UI::VertexHelper_AddUIVertexQuad(vh, Quad(4));
    // Fifteen entries, more than the twelve to be written, with k values outside 0 to 7. Old
    // entries left at the end or in between would show in the size or in the comparison.
    QuarnList* stream = VertexList({50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64});
    UI::VertexHelper_GetUIVertexStream(vh, stream);
    ASSERT_EQ(stream->size, 12) << "the stream's content is replaced";
    // These are the helper's indices, and element i of the stream is a copy of the vertex that
    // index i names. Vertices 0, 2, 4 and 6 appear twice because the two triangles of a quad share
    // them.
    const int expected[] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_TRUE(Same(QuarnListGet<M::UIVertex>(stream, i), Vertex(float(expected[i])))) << i;

    // And back: the stream as a triangle list gives the same triangles over 12 vertices.
    UI::VertexHelper* back = UI::VertexHelper_ctor();
    // Shared vertices are not merged again: the 8 original vertices come back as 12, one per
    // index, and the new indices simply count from 0 to 11.
    UI::VertexHelper_AddUIVertexTriangleStream(back, stream);
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(back), 12);
    EXPECT_EQ(UI::VertexHelper_get_currentIndexCount(back), 12);
    UI::VertexHelper_Dispose(back);
    UI::VertexHelper_Dispose(vh);
}

TEST_F(VertexHelperTest, EveryOperationAfterDisposeRaisesNullReference)
{
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    UI::VertexHelper_AddUIVertexQuad(vh, Quad(0));
    // Dispose sets the helper's fields to null, so the list is held here to see what became of it.
    QuarnList* positions = vh->positions;
    UI::VertexHelper_Dispose(vh);
    EXPECT_EQ(positions->size, 0) << "released lists are emptied";
    for (QuarnList* field : {vh->positions, vh->colors, vh->uv0s, vh->uv1s, vh->normals, vh->tangents, vh->indices})
        EXPECT_EQ(field, nullptr);
    M::Mesh* mesh = NewMesh();
    QuarnList* stream = quarn_list_new(quarn_list_class(QuarnClassOf<M::UIVertex>), 0);
    // The calls are stored, not run, and capture by reference, so vh, mesh and stream have to stay
    // in scope until the loop is done. The arguments are otherwise valid, which leaves the
    // disposed helper as the reason for raising. Dispose itself is in the table: a second call is
    // refused like the others.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"Clear", [&] { UI::VertexHelper_Clear(vh); }},
        {"currentVertCount", [&] { UI::VertexHelper_get_currentVertCount(vh); }},
        {"currentIndexCount", [&] { UI::VertexHelper_get_currentIndexCount(vh); }},
        {"PopulateUIVertex", [&] { M::UIVertex v; UI::VertexHelper_PopulateUIVertex(vh, &v, 0); }},
        {"SetUIVertex", [&] { UI::VertexHelper_SetUIVertex(vh, Vertex(1), 0); }},
        {"FillMesh", [&] { UI::VertexHelper_FillMesh(vh, mesh); }},
        {"Dispose", [&] { UI::VertexHelper_Dispose(vh); }},
        {"AddVert", [&] { UI::VertexHelper_AddVert(vh, Vertex(1)); }},
        {"AddVert 3", [&] { UI::VertexHelper_AddVert(vh, M::Vector3{}, M::Color32{}, M::Vector2{}); }},
        {"AddTriangle", [&] { UI::VertexHelper_AddTriangle(vh, 0, 1, 2); }},
        {"AddUIVertexQuad", [&] { UI::VertexHelper_AddUIVertexQuad(vh, Quad(0)); }},
        {"AddQuads", [&] { M::Vector3 p[4]{}; M::Vector2 t[4]{}; UI::VertexHelper_AddQuads(vh, p, M::Color32{}, t, 1); }},
        {"AddRectQuads", [&] { UI::VertexHelperRectQuad q{}; UI::VertexHelper_AddRectQuads(vh, &q, 1, M::Color32{}); }},
        {"AddUIVertexStream", [&] { UI::VertexHelper_AddUIVertexStream(vh, stream, nullptr); }},
        {"AddUIVertexTriangleStream", [&] { UI::VertexHelper_AddUIVertexTriangleStream(vh, stream); }},
        {"GetUIVertexStream", [&] { UI::VertexHelper_GetUIVertexStream(vh, stream); }},
    };
    // Dispose leaves all lists null and no call here sets them again, so the operations do not
    // depend on their order. The name in the failure text tells which one did not raise.
    for (const auto& [name, operation] : operations)
        EXPECT_EQ(RaisedBy(operation).rfind("NullReferenceException", 0), 0u) << name;
}
} // namespace
