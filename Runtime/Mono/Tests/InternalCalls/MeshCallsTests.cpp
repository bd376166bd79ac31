// OrvexEngine.Mesh and OrvexEngine.MeshFilter through the engine API's members: meshes made by
// scripts, the refusals of a mesh without CPU data, lists read by their count, channels read
// back as floats, and the filter's own mesh.
#include <cstring>

#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Renderers/MeshFilter.h"

namespace M = OrvexEngine;

namespace
{
// Fixture for tests that drive the managed Mesh members on a wrapper and then check the result
// twice over: through the managed getters, copied out by Elements(), and on the engine object
// behind the wrapper, reached by Native(). Input lists are built as real managed lists by
// Vectors(), Ints() and List(). Refusals show up as lines in Logged(), which keeps earlier lines,
// so expected logs grow over a test.
class MeshCallsTest : public InternalCallTest
{
protected:
    // A wrapper whose native mesh a test has already deleted gives a null pointer here and is
    // skipped, so a test may delete a mesh itself. The base TearDown comes last, after the meshes
    // are gone.
    void TearDown() override
    {
        for (M::Mesh* wrapper : m_Meshes)
            if (Object* object = GetCachedPtrFromScriptingObject(wrapper))
                DeleteObject(object);
        InternalCallTest::TearDown();
    }
    // The managed constructor creates the native mesh too, and recording the wrapper is what gets
    // that mesh deleted in TearDown. A mesh that comes from elsewhere, such as the filter's copy,
    // has to be pushed into m_Meshes by the test.
    M::Mesh* NewMesh()
    {
        M::Mesh* wrapper = M::Mesh_ctor();
        m_Meshes.push_back(wrapper);
        return wrapper;
    }
    // There is no null check, so call it while the native mesh is alive. The cast relies on the
    // wrapper belonging to a mesh.
    static Mesh& Native(M::Mesh* wrapper) { return *static_cast<Mesh*>(GetCachedPtrFromScriptingObject(wrapper)); }

    // The element class and T are given separately and nothing here compares them, so the caller
    // must pair a managed class with the C++ type of the same layout, as Vectors() and Ints() do.
    template <class T> static QuarnList* List(QuarnClass* element, std::initializer_list<T> values)
    {
        QuarnList* list = quarn_list_new(quarn_list_class(element), int32_t(values.size()));
        for (const T& v : values)
            QuarnListAdd(list, v);
        return list;
    }
    static QuarnList* Vectors(std::initializer_list<M::Vector3> values)
    {
        return List(QuarnClassOf<M::Vector3>, values);
    }
    static QuarnList* Ints(std::initializer_list<int32_t> values)
    {
        return List(FindScriptingClass("mscorlib.dll", "System", "Int32"), values);
    }
    // Copies the raw elements out, so T must have the size and layout of the array's element type.
    // An empty array is returned early as an empty vector, because it has no element 0 whose
    // address could be taken.
    template <class T> static std::vector<T> Elements(QuarnArray* array)
    {
        std::vector<T> out(size_t(quarn_array_length(array)));
        if (!out.empty())
            std::memcpy(out.data(), quarn_array_element_address(array, sizeof(T), 0), out.size() * sizeof(T));
        return out;
    }

    // Wrappers whose native meshes TearDown deletes.
    std::vector<M::Mesh*> m_Meshes;
};

TEST_F(MeshCallsTest, AScriptMeshTakesVerticesTrianglesAndBounds)
{
    M::Mesh* mesh = NewMesh();
    Mesh& native = Native(mesh);
    EXPECT_LT(native.GetInstanceID(), 0) << "a run-time object";
    EXPECT_EQ(quarn_array_length(M::Mesh_get_vertices(mesh)), 0);
    EXPECT_EQ(quarn_array_length(M::Mesh_get_normals(mesh)), 0) << "empty, not null";

    M::Mesh_SetVertices(mesh, Vectors({{0, 0, 0}, {2, 0, 0}, {2, 4, 0}}));
    M::Mesh_SetTriangles(mesh, Ints({0, 1, 2}), 0);
    M::Mesh_RecalculateBounds(mesh);
    const std::vector<M::Vector3> vertices = Elements<M::Vector3>(M::Mesh_get_vertices(mesh));
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[2].y, 4.0f);
    EXPECT_EQ(Elements<int32_t>(M::Mesh_GetIndices(mesh, 0)), (std::vector<int32_t>{0, 1, 2}));
    // The corners span x 0 to 2 and y 0 to 4, so the centre is at x = 1 and the half-size in y is
    // 2. Extents are half the size, not the full 4.
    const M::Bounds bounds = M::Mesh_get_bounds(mesh);
    EXPECT_EQ(bounds.m_Center.x, 1.0f);
    EXPECT_EQ(bounds.m_Extents.y, 2.0f);

    // Four is not a multiple of three, so the call is refused as a whole and the triangle set
    // before stays.
    M::Mesh_SetTriangles(mesh, Ints({0, 1, 2, 0}), 0);
    EXPECT_EQ(Elements<int32_t>(M::Mesh_GetIndices(mesh, 0)).size(), 3u) << "four indices are refused";
    // The mesh has submesh 0 alone. An index past the end gives an empty array and a log line, not
    // null and not an exception.
    EXPECT_EQ(quarn_array_length(M::Mesh_GetIndices(mesh, 1)), 0);
    EXPECT_EQ(Logged(), (std::vector<std::string>{
                            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                            "Failed getting indices. Submesh index is out of bounds."}));

    M::Mesh_SetNormals(mesh, Vectors({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    EXPECT_EQ(quarn_array_length(M::Mesh_get_normals(mesh)), 3);
    M::Mesh_SetNormals(mesh, nullptr);
    EXPECT_EQ(quarn_array_length(M::Mesh_get_normals(mesh)), 0) << "a null list removes the normals";
    // Null counts as an array of no vertices. The stored triangle refers to vertex 2, so at least
    // three vertices are required and the old three are kept.
    M::Mesh_set_vertices(mesh, nullptr);
    EXPECT_EQ(native.GetVertexCount(), 3u) << "zero vertices are fewer than the triangles need";
}

// A managed list has a count and a backing array that may be longer or, if corrupted, shorter than
// the count. The setter has to take the smaller of the two.
TEST_F(MeshCallsTest, AListIsReadByItsCountNeverPastItsArray)
{
    M::Mesh* mesh = NewMesh();
    QuarnList* list = Vectors({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    // Four items are in the array, but the count says two, so the last two must not become
    // vertices.
    list->size = 2;
    M::Mesh_SetVertices(mesh, list);
    EXPECT_EQ(Native(mesh).GetVertexCount(), 2u);
    // A count beyond the item array (a list corrupted by unsafe code) reads the array only.
    list->size = 1000;
    M::Mesh_SetVertices(mesh, list);
    // Compared with the array's real length and not with 4, since a list's backing array may have
    // spare room beyond the items added.
    EXPECT_EQ(Native(mesh).GetVertexCount(), uint32_t(quarn_array_length(list->items)));
}

TEST_F(MeshCallsTest, TextureCoordinatesAreCheckedAgainstTheirArray)
{
    M::Mesh* mesh = NewMesh();
    M::Mesh_SetVertices(mesh, Vectors({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    QuarnList* uvs = List<M::Vector2>(QuarnClassOf<M::Vector2>, {{0, 0}, {1, 0}, {1, 1}});
    // Channel numbers start at 0 while the property names start at uv, so channel 1 is what
    // get_uv2 reads back.
    M::Mesh_SetUVs(mesh, 1, uvs);
    const std::vector<M::Vector2> read = Elements<M::Vector2>(M::Mesh_get_uv2(mesh));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[2].y, 1.0f);
    EXPECT_TRUE(Logged().empty());

    // The count comes apart from the array: one above its length is refused, not read.
    static InternalCallSlot<void (*)(M::Mesh*, QuarnArray*, int32_t, int32_t, int32_t)> s_SetUVs;
    // Fetching the internal call by name lets the test choose the array, channel, dimension and
    // count independently, in that order after the mesh.
    auto setUVs = s_SetUVs.Get("OrvexEngine.Mesh::SetUVsInternal");
    setUVs(mesh, uvs->items, 0, 2, quarn_array_length(uvs->items) + 1);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"Mesh.uv is out of bounds. The supplied array needs to be the same "
                                                  "size as the Mesh.vertices array."}));
    // The refused call was aimed at channel 0, which must not have been created. The coordinates
    // set earlier live in channel 1.
    EXPECT_FALSE(Native(mesh).GetVertexData().HasChannel(kShaderChannelTexCoord0));
    // The count of 3 matches the vertices, so the dimension is the one thing wrong here. The log
    // still holds the single line from the refused count.
    setUVs(mesh, uvs->items, 0, 1, 3);
    EXPECT_EQ(Logged().size(), 1u) << "dimension 1 does nothing and says nothing";
    // Channel 1 still held the three coordinates from the start of the test, so the empty result
    // shows a real removal.
    setUVs(mesh, nullptr, 1, 2, 0);
    EXPECT_EQ(quarn_array_length(M::Mesh_get_uv2(mesh)), 0) << "a null array removes the channel";
}

TEST_F(MeshCallsTest, AHalfFloatPositionChannelIsReadAsFloats)
{
    M::Mesh* mesh = NewMesh();
    Mesh& native = Native(mesh);
    VertexChannelFormats formats;
    // The format array covers all channels, so it starts as a copy of the defaults and just the
    // position entry is changed.
    std::memcpy(formats, kDefaultVertexChannelFormats, sizeof(formats));
    formats[kShaderChannelVertex] = ChannelFormatDimension{kChannelFormatFloat16, 4};
    // The position data is written by hand afterwards, so the storage has to be laid out first:
    // pointer and stride both follow from this call.
    native.ResizeVertices(2, kShaderChannelVertexMask, kShaderChannelVertexMask, formats, native.GetStreamsLayout());
    const VertexData& data = native.GetVertexData();
    // A half has one sign bit, five exponent bits with a bias of 15 and ten fraction bits. 0x4200
    // has exponent 16 and fraction 512/1024, which is 2 * 1.5 = 3; 0xB800 has the sign set and
    // exponent 14, which is -0.5. The fourth component has no place in a Vector3 and must be
    // dropped.
    const uint16_t halves[2][4] = {{0x3C00, 0x4000, 0xB800, 0x3C00}, {0, 0x4200, 0x3800, 0x3C00}}; // 1 2 -.5, 0 3 .5
    // Vertices are stepped by the channel's stride and not by the 8 bytes copied, because the
    // stride is decided by the stream layout.
    for (int v = 0; v < 2; ++v)
        std::memcpy(data.GetChannelDataPtr(kShaderChannelVertex) + v * data.GetChannelStride(kShaderChannelVertex),
                    halves[v], sizeof(halves[v]));
    const std::vector<M::Vector3> read = Elements<M::Vector3>(M::Mesh_get_vertices(mesh));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].x, 1.0f);
    EXPECT_EQ(read[0].y, 2.0f);
    EXPECT_EQ(read[0].z, -0.5f);
    EXPECT_EQ(read[1].y, 3.0f);
    EXPECT_EQ(read[1].z, 0.5f);
}

TEST_F(MeshCallsTest, AMeshWithoutCPUDataRefusesEveryDataCallByName)
{
    M::Mesh* mesh = NewMesh();
    // The vertices go in while the mesh is still readable. Their count of three is what the
    // refused setters must leave alone.
    M::Mesh_SetVertices(mesh, Vectors({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    Mesh& native = Native(mesh);
    native.SetName("Locked");
    native.SetIsReadable(false);
    // One refused call and the line it must log. The getter cases also check inside the call that
    // an empty array comes back.
    struct Case
    {
        std::function<void()> call;
        const char* logged;
    };
    const Case cases[] = {
        {[&] { EXPECT_EQ(quarn_array_length(M::Mesh_get_vertices(mesh)), 0); },
         "Not allowed to access vertices on mesh 'Locked'"},
        {[&] { M::Mesh_SetVertices(mesh, Vectors({{0, 0, 0}})); }, "Not allowed to access vertices on mesh 'Locked'"},
        {[&] { EXPECT_EQ(quarn_array_length(M::Mesh_get_normals(mesh)), 0); },
         "Not allowed to access normals on mesh 'Locked'"},
        {[&] { M::Mesh_SetNormals(mesh, nullptr); }, "Not allowed to access normals on mesh 'Locked'"},
        {[&] { EXPECT_EQ(quarn_array_length(M::Mesh_get_tangents(mesh)), 0); },
         "Not allowed to access tangents on mesh 'Locked'"},
        {[&] { M::Mesh_SetTangents(mesh, nullptr); }, "Not allowed to access tangents on mesh 'Locked'"},
        {[&] { EXPECT_EQ(quarn_array_length(M::Mesh_get_uv(mesh)), 0); }, "Not allowed to access uv on mesh 'Locked'"},
        {[&] { M::Mesh_SetUVs(mesh, 0, List(QuarnClassOf<M::Vector2>, std::initializer_list<M::Vector2>{})); },
         "Not allowed to access uv on mesh 'Locked'"},
        {[&] { EXPECT_EQ(quarn_array_length(M::Mesh_get_colors32(mesh)), 0); },
         "Not allowed to access colors on mesh 'Locked'"},
        {[&] { M::Mesh_SetColors(mesh, nullptr); }, "Not allowed to access colors on mesh 'Locked'"},
        {[&] { M::Mesh_RecalculateBounds(mesh); }, "Not allowed to call RecalculateBounds() on mesh 'Locked'"},
        {[&] { M::Mesh_SetTriangles(mesh, Ints({0, 1, 2}), 0); }, "Not allowed to call SetTriangles() on mesh 'Locked'"},
        {[&] { EXPECT_EQ(quarn_array_length(M::Mesh_GetIndices(mesh, 0)), 0); },
         "Not allowed to call GetIndices() on mesh 'Locked'"},
    };
    size_t expected = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(RaisedBy(c.call), "");
        const std::vector<std::string> logged = Logged();
        // Logged() returns the whole log, so its size must rise by exactly one per case. A call
        // that logs nothing or logs twice stops the test here, before back() is read.
        ASSERT_EQ(logged.size(), ++expected);
        EXPECT_EQ(logged.back(), c.logged);
    }
    EXPECT_EQ(native.GetVertexCount(), 3u) << "nothing changed";
    // Reading the bounds and clearing are allowed without CPU data. The unchanged log size below
    // shows that neither complains.
    EXPECT_EQ(RaisedBy([&] { M::Mesh_get_bounds(mesh); }), "");
    EXPECT_EQ(RaisedBy([&] { M::Mesh_Clear(mesh); }), "");
    EXPECT_EQ(native.GetVertexCount(), 0u) << "Clear needs no CPU data";
    EXPECT_EQ(Logged().size(), expected);

    // The wrapper outlives its native mesh, and a call through it then raises an exception with an
    // empty message instead of logging. TearDown skips this wrapper.
    DeleteObject(&native);
    EXPECT_EQ(RaisedBy([&] { M::Mesh_get_uv(mesh); }), "NullReferenceException: ");
}

TEST_F(MeshCallsTest, TheFilterHandsOutItsOwnCopyOfASharedMesh)
{
    // The component names form a variable argument list, and the closing nullptr marks its end.
    GameObject& g = CreateGameObjectWithHideFlags("Holder", true, 0, "Transform", "MeshFilter", nullptr);
    auto& filter = *static_cast<MeshFilter*>(g.FindComponentOfExactClass(ClassID(MeshFilter)));
    M::Mesh* shared = NewMesh();
    Native(shared).SetName("Quad");
    M::Mesh_SetVertices(shared, Vectors({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    filter.SetMesh(&Native(shared));

    auto* filterWrapper = Wrap<M::MeshFilter>(filter);
    // The first read through the managed property makes the copy and puts it in the filter, which
    // is why the later native GetMesh() returns the copy and not the shared mesh.
    M::Mesh* own = M::MeshFilter_get_mesh(filterWrapper);
    ASSERT_NE(own, shared);
    // The copy did not come from NewMesh(), so it is recorded by hand for TearDown.
    m_Meshes.push_back(own);
    EXPECT_STREQ(Native(own).GetName(), "Quad Instance");
    EXPECT_EQ(Native(own).GetVertexCount(), 3u);
    EXPECT_EQ(M::MeshFilter_get_mesh(filterWrapper), own) << "the second call gives the same mesh";
    EXPECT_EQ(static_cast<Mesh*>(filter.GetMesh()), &Native(own));
    DestroyObjectImmediate(&g);
}

TEST_F(MeshCallsTest, TheVertexLimitAndTheTrianglesMinimumReachTheScriptInTheirOwnWords)
{
    M::Mesh* mesh = NewMesh();
    M::Mesh_SetVertices(mesh, Vectors({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    M::Mesh_SetTriangles(mesh, Ints({0, 1, 2}), 0);
    // 65536 is one above the largest accepted count, 65535, and 2 is one below the three vertices
    // that the triangle 0, 1, 2 needs. Both refusals are logged without an exception, in the order
    // of the calls.
    QuarnArray* tooMany = quarn_array_new(QuarnClassOf<M::Vector3>, 65536);
    QuarnArray* tooFew = quarn_array_new(QuarnClassOf<M::Vector3>, 2);
    QuarnArray* atLimit = quarn_array_new(QuarnClassOf<M::Vector3>, 65535);
    EXPECT_EQ(RaisedBy([&] { M::Mesh_set_vertices(mesh, tooMany); }), "");
    EXPECT_EQ(RaisedBy([&] { M::Mesh_set_vertices(mesh, tooFew); }), "");
    EXPECT_EQ(Logged(), (std::vector<std::string>{
                            "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.",
                            "Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                            "referenced by the triangles array."}));
    EXPECT_EQ(quarn_array_length(M::Mesh_get_vertices(mesh)), 3) << "the mesh keeps its vertices";
    // This count lies above the 65000 named in the log message and is still accepted, so the text
    // and the enforced limit differ and both are pinned here.
    M::Mesh_set_vertices(mesh, atLimit);
    EXPECT_EQ(quarn_array_length(M::Mesh_get_vertices(mesh)), 65535) << "65535 is the limit, not 65000";
}
} // namespace
