// Canvas batch building over hand-made elements: depth sorting over the grid, batches and
// draw groups, what produces no geometry, the colour space and the vertex bytes the geometry
// job writes into the canvas's buffers.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/Tests/CanvasTestFixture.h"

namespace
{
using namespace canvastest;

// Makes canvas elements by hand, runs the batch builder over them and compares draw groups,
// property sheets and buffer bytes with worked values. Quad makes a mesh, Image or Placeholder
// appends an element, Build numbers the elements and waits for the jobs, and Groups or VertexBytes
// then reads the result. The batch data lasts for a whole test, so a second Build also exercises
// reuse. A reference from Image or Placeholder may dangle after the next append, since the element
// vector can reallocate; finish changing an element before adding another.
class CanvasBatchTest : public CanvasTest
{
public:
    void TearDown() override
    {
        // The jobs read the elements and write the batch buffers, so they must end before either
        // is released.
        WaitForCanvasBatchJobs(m_Batches);
        ReleaseCanvasBatchData(m_Batches);
        for (CanvasRenderElement& e : m_Elements)
            e.SetMeshData(nullptr);
        // The linear colour test installs a query that outlives its own body; without this reset
        // later tests would convert colours too.
        SetProjectColorSpaceQuery(nullptr);
        CanvasTest::TearDown();
    }

    /// A unit quad (or `vertices` vertices with one triangle over the first, second and last).
    Mesh& Quad(int vertices = 4, const ColorRGBA32* colour = nullptr)
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(&mesh);
        // The first four vertices are set without a check, so `vertices` must be at least 4. Extra
        // ones sit at the centre and leave the bounds at the unit square.
        std::vector<Vector3f> positions(size_t(vertices), Vector3f(0.5f, 0.5f, 0));
        positions[0] = {0, 0, 0};
        positions[1] = {1, 0, 0};
        positions[2] = {1, 1, 0};
        positions[3] = {0, 1, 0};
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        if (colour)
        {
            std::vector<ColorRGBA32> colours(size_t(vertices), *colour);
            mesh.SetColors(colours.data(), uint32_t(vertices));
        }
        mesh.SetSubMeshCount(1, false);
        if (vertices == 4)
        {
            const uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
            mesh.SetTriangles(indices, 6, 0);
        }
        else
        {
            // Using the last vertex stretches the triangle's range over the whole mesh: 0, 1 and
            // 34999 for 35,000 vertices.
            const uint32_t indices[3] = {0, 1, uint32_t(vertices - 1)};
            mesh.SetTriangles(indices, 3, 0);
        }
        // Image copies these bounds into its element, so they must be up to date before the mesh
        // is returned.
        mesh.RecalculateBounds();
        mesh.AwakeAfterLoad(kInstantiateOrCreate);
        return mesh;
    }

    /// An element drawing the mesh scaled to `size` at (x, y) with the material and texture.
    CanvasRenderElement& Image(Mesh& mesh, int material, float x, float y, float size = 100, int texture = 7)
    {
        CanvasRenderElement& e = m_Elements.emplace_back();
        SharedMeshData* data = mesh.AcquireSharedMeshData();
        e.SetMeshData(data);
        // Gives back the reference acquired above once the element has been handed the data. The
        // element lets go through SetMeshData(nullptr).
        data->Release(kMemVertexData);
        e.subMeshes[0] = mesh.GetSubMesh(0);
        e.count = 1;
        e.materials[0] = material;
        e.materialsLive = 1;
        e.texture = texture;
        e.matrix.SetTRS(Vector3f(x, y, 0), Quaternionf::Identity(), Vector3f(size, size, size));
        e.localBounds = MinMaxAABB(mesh.GetLocalAABB());
        // Derived from the matrix and the local bounds, so it comes after both; a test that
        // changes the matrix must call it again.
        e.UpdateCanvasBounds();
        return e;
    }
    CanvasRenderElement& Placeholder()
    {
        CanvasRenderElement& e = m_Elements.emplace_back();
        // Stands where a nested canvas is drawn. It has no mesh and shows up as "nested" in
        // Groups.
        e.placeholder = 1;
        return e;
    }

    void Build(bool screenSpace = true, float alpha = 1)
    {
        m_Elements.reserve(m_Elements.size()); // element addresses are what the jobs read
        // Totals over all elements, including those that will give no geometry. Two quads make 8
        // vertices and 12 indices.
        int vertices = 0, indices = 0;
        for (const CanvasRenderElement& e : m_Elements)
            for (int k = 0; k < e.count; ++k)
            {
                vertices += int(e.subMeshes[k].vertexCount);
                indices += int(e.subMeshes[k].indexCount);
            }
        // Numbered once the list is complete, so that each index equals the element's place in the
        // array passed below.
        for (size_t i = 0; i < m_Elements.size(); ++i)
            m_Elements[i].elementIndex = int32_t(i);
        BuildCanvasBatches(m_Batches, int(m_Elements.size()), m_Elements.data(), vertices, indices, screenSpace, alpha);
        WaitForCanvasBatchJobs(m_Batches);
    }

    /// "m<material>x<batches>" per group ("nested" for a nested canvas's), then the vertex
    /// count of each batch.
    std::string Groups() const
    {
        // For example "m1x1 m2x1 | 8 4": one batch of material 1 with 8 vertices, then one of
        // material 2 with 4.
        std::string out;
        for (const CanvasDrawGroup& g : m_Batches.drawGroups)
        {
            out += out.empty() ? "" : " ";
            out += g.nested ? "nested" : "m" + std::to_string(g.material) + "x" + std::to_string(g.batchCount);
        }
        // The bar is written even without groups, so a build that draws nothing reads " |". The
        // loop stops at the used count, because batch entries are kept for reuse.
        out += " |";
        for (int b = 0; b < m_Batches.usedBatchCount; ++b)
            out += " " + std::to_string(m_Batches.batches[size_t(b)].range.vertexCount);
        return out;
    }

    const uint8_t* VertexBytes() const { return GfxDeviceNull::GetBufferData(m_Batches.vertexBuffer); }

    std::vector<CanvasRenderElement> m_Elements;
    CanvasBatchData m_Batches;
};

TEST_F(CanvasBatchTest, DepthAndBatchesFollowOverlapMaterialsAndNesting)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture; that is why the meshes below
        // are static pointers, set before the cases run.
        void (*make)(CanvasBatchTest&);
        const char* groups;
    };
    static Mesh* s_Quad;
    static Mesh* s_Big;
    const Case cases[] = {
        {"compatible images apart share depth 0 and one batch across a foreign material",
         [](CanvasBatchTest& t) {
             // The squares span 0 to 100, 200 to 300 and 400 to 500 in x. Nothing overlaps, so
             // sorting by material can bring the first and third together as 8 vertices.
             t.Image(*s_Quad, 1, 0, 0);
             t.Image(*s_Quad, 2, 200, 0);
             t.Image(*s_Quad, 1, 400, 0);
         },
         "m1x1 m2x1 | 8 4"},
        {"an image over an incompatible one is drawn after it, the next one after that",
         [](CanvasBatchTest& t) {
             // Each square overlaps the one before by 50 units, giving depths 0, 1 and 2. The
             // third shares material 1 with the first but cannot join it without being drawn under
             // the second.
             t.Image(*s_Quad, 1, 0, 0);
             t.Image(*s_Quad, 2, 50, 50);
             t.Image(*s_Quad, 1, 100, 100);
         },
         "m1x1 m2x1 m1x1 | 4 4 4"},
        {"overlapping only a compatible image keeps its depth and joins its batch",
         [](CanvasBatchTest& t) {
             t.Image(*s_Quad, 1, 0, 0);
             t.Image(*s_Quad, 1, 50, 50);
             t.Image(*s_Quad, 2, 400, 0);
         },
         "m1x1 m2x1 | 8 4"},
        {"another texture is another batch of the same group",
         [](CanvasBatchTest& t) {
             t.Image(*s_Quad, 1, 0, 0, 100, 7);
             t.Image(*s_Quad, 1, 400, 0, 100, 8);
         },
         "m1x2 | 4 4"},
        {"non-flat elements take consecutive depths and the grid restarts above them",
         [](CanvasBatchTest& t) {
             // The last image overlaps nothing, yet must come last. At depth 0 its material 1
             // would sort ahead of the first image's material 2.
             t.Image(*s_Quad, 2, 0, 0);
             t.Image(*s_Quad, 1, 0, 0).flat = 0;
             t.Image(*s_Quad, 2, 0, 0).flat = 0;
             t.Image(*s_Quad, 1, 400, 0);
         },
         "m2x1 m1x1 m2x1 m1x1 | 4 4 4 4"},
        {"over a hundred cells apart, the last image still sees the one it overlaps",
         [](CanvasBatchTest& t) {
             // Fifteen columns by ten rows, 300 apart. The last one covers 4200 to 4300 by 2700 to
             // 2800, so the image at (4250, 2750) overlaps it and is itself overlapped by the one
             // at (4300, 2800).
             for (int k = 0; k < 150; ++k)
                 t.Image(*s_Quad, 1, float(k % 15) * 300, float(k / 15) * 300);
             t.Image(*s_Quad, 2, 4250, 2750);
             t.Image(*s_Quad, 1, 4300, 2800);
         },
         "m1x1 m2x1 m1x1 | 600 4 4"},
        {"an element wider than every cell's list sits above what it covers",
         [](CanvasBatchTest& t) {
             t.Image(*s_Quad, 1, 0, 0);
             t.Image(*s_Quad, 2, -50000, -50000, 100000);
         },
         "m1x1 m2x1 | 4 4"},
        {"materials sort as signed numbers",
         [](CanvasBatchTest& t) {
             // Compared as unsigned numbers, -2 would be larger than 3 and the order would flip.
             t.Image(*s_Quad, 3, 0, 0);
             t.Image(*s_Quad, -2, 400, 0);
         },
         "m-2x1 m3x1 | 4 4"},
        {"keys whose parts span more than one word together sort the same way",
         [](CanvasBatchTest& t) {
             t.Image(*s_Quad, std::numeric_limits<int>::max(), 0, 0, 100, -1);
             t.Image(*s_Quad, 0, 400, 0, 100, 5);
             t.Image(*s_Quad, std::numeric_limits<int>::min(), 800, 0, 100, 0);
             t.Image(*s_Quad, 0, 1200, 0, 100, 4);
         },
         "m-2147483648x1 m0x2 m2147483647x1 | 4 4 4 4"},
        {"hundreds of images apart are grouped by material, then texture",
         [](CanvasBatchTest& t) {
             // The parity of k picks the material and k % 4 the texture, so each of the four pairs
             // gets 150 quads, or 600 vertices.
             for (int k = 0; k < 600; ++k)
                 t.Image(*s_Quad, k % 2 ? 1 : 2, float(k % 30) * 300, float(k / 30) * 300, 100, k % 4 < 2 ? 7 : 8);
         },
         "m1x2 m2x2 | 600 600 600 600"},
        {"70,000 vertices of one state split into two batches",
         [](CanvasBatchTest& t) {
             // The batch indices are 16 bits wide and cannot address 70,000 vertices, so the two
             // meshes cannot share a batch although their state matches.
             t.Image(*s_Big, 1, 0, 0);
             t.Image(*s_Big, 1, 400, 0);
         },
         "m1x2 | 35000 35000"},
        {"a nested canvas between compatible images separates them",
         [](CanvasBatchTest& t) {
             t.Image(*s_Quad, 1, 0, 0);
             t.Placeholder();
             t.Image(*s_Quad, 1, 0, 0);
         },
         "m1x1 nested m1x1 | 4 4"},
        {"invisible, culled, material-less and empty elements give nothing",
         [](CanvasBatchTest& t) {
             // Each line breaks one condition of an otherwise drawable image; the last has size 0
             // and so covers no area.
             t.Image(*s_Quad, 1, 0, 0).color.a = 0;
             t.Image(*s_Quad, 1, 0, 0).groupAlpha = 0;
             t.Image(*s_Quad, 1, 0, 0).cull = 1;
             t.Image(*s_Quad, 1, 0, 0).materialsLive = 0;
             t.Image(*s_Quad, 1, 0, 0, 0);
         },
         " |"},
    };
    s_Quad = &Quad();
    s_Big = &Quad(35000);
    for (const Case& c : cases)
    {
        // The batch data is kept between cases while the elements are replaced, so leftovers from
        // an earlier case would show in the next result.
        for (CanvasRenderElement& e : m_Elements)
            e.SetMeshData(nullptr);
        m_Elements.clear();
        c.make(*this);
        Build();
        EXPECT_EQ(Groups(), c.groups) << c.name;
    }
}

TEST_F(CanvasBatchTest, BatchSheetsCarryTextureAlphaAndClipping)
{
    Mesh& quad = Quad();
    Image(quad, 1, 0, 0).alphaTexture = 1;
    // Clipping is part of what separates batches: with the same mesh, material and texture, these
    // two images still need a sheet each.
    CanvasRenderElement& clipped = Image(quad, 1, 400, 0);
    clipped.clippingEnabled = 1;
    clipped.clipRect = Rectf(10, 20, 30, 40);
    Build();
    ASSERT_EQ(m_Batches.usedBatchCount, 2);
    const ShaderPropertySheet& plain = *m_Batches.batches[0].properties;
    const ShaderPropertySheet& clip = *m_Batches.batches[1].properties;
    const int sampleAdd = FastPropertyName("_TextureSampleAdd").index, clipRect = FastPropertyName("_ClipRect").index;
    const int useClip = FastPropertyName("_UseClipRect").index;
    for (const ShaderPropertySheet* sheet : {&plain, &clip})
    {
        // The finds return a negative number for a missing property, and the reads below use the
        // result as a position, so the test must stop here first.
        ASSERT_GE(sheet->FindVectorProperty(sampleAdd), 0);
        ASSERT_GE(sheet->FindVectorProperty(clipRect), 0);
        ASSERT_GE(sheet->FindFloatProperty(useClip), 0);
    }
    EXPECT_EQ(plain.GetVectorAt(plain.FindVectorProperty(sampleAdd)), Vector4f(1, 1, 1, 0)) << "an Alpha8 texture";
    EXPECT_EQ(plain.GetFloatAt(plain.FindFloatProperty(useClip)), 0.0f);
    // Without clipping the rectangle is unbounded, so its lower x edge is minus infinity.
    EXPECT_EQ(plain.GetVectorAt(plain.FindVectorProperty(clipRect)).x, -std::numeric_limits<float>::infinity());
    // The sheet holds corners, not a size: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(clip.GetVectorAt(clip.FindVectorProperty(clipRect)), Vector4f(10, 20, 40, 60));
    EXPECT_EQ(clip.GetFloatAt(clip.FindFloatProperty(useClip)), 1.0f);
    EXPECT_GE(clip.FindTextureProperty(FastPropertyName("_MainTex").index), 0);

    // A rebuild reuses the entries and their sheets.
    const ShaderPropertySheet* first = m_Batches.batches[0].properties;
    Build();
    EXPECT_EQ(m_Batches.batches[0].properties, first);
}

TEST_F(CanvasBatchTest, TheVertexOfAQuadLiesAtTheOffsetsOfTheCanvasVertex)
{
    const ColorRGBA32 grey(128, 255, 64, 255);
    Mesh& quad = Quad(4, &grey);
    CanvasRenderElement& e = Image(quad, 1, 10, 20, 100);
    e.color = ColorRGBAf(1, 0.5f, 1, 1);
    Build(true, 0.5f);
    ASSERT_NE(VertexBytes(), nullptr);
    const uint8_t* v = VertexBytes() + 2 * kCanvasVertexStride; // the quad's corner (1, 1)
    // Fifteen floats cover bytes 0 to 59. f[6] overlays the four colour bytes at 24, so they are
    // compared as bytes and not as a float.
    float f[15];
    std::memcpy(f, v, sizeof f);
    // The corner (1, 1) scaled by 100 and moved by (10, 20).
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{110, 120, 0})) << "position at 0";
    // The mesh has no normals, tangents or UVs, so this and the checks below also pin the
    // defaults.
    EXPECT_EQ(std::vector<float>(f + 3, f + 6), (std::vector<float>{0, 0, -1})) << "normal at 12, unit";
    // Vertex colour times element colour, with the canvas alpha on top: green 255 * 0.5 and alpha
    // 255 * 0.5 are both 127.5, rounded to 128.
    EXPECT_EQ(std::vector<int>(v + 24, v + 28), (std::vector<int>{128, 128, 64, 128})) << "colour at 24";
    EXPECT_EQ(std::vector<float>(f + 7, f + 11), (std::vector<float>{0, 0, 0, 0})) << "uv0 at 28, uv1 at 36";
    EXPECT_EQ(std::vector<float>(f + 11, f + 15), (std::vector<float>{1, 0, 0, -1})) << "tangent at 44";
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(GfxDeviceNull::GetBufferData(m_Batches.indexBuffer));
    EXPECT_EQ(std::vector<int>(indices, indices + 6), (std::vector<int>{0, 1, 2, 2, 3, 0}));
}

TEST_F(CanvasBatchTest, EveryChannelOfTheMeshIsReadAndARangeOutsideItGivesZeroVertices)
{
    Mesh& quad = Quad();
    // The last vertex differs from the others, and the UVs are non-zero just at vertex 2, so a
    // read from the wrong vertex can be noticed.
    const Vector3f normals[4] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const Vector4f tangents[4] = {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, -1}};
    const Vector2f uv0[4] = {{0, 0}, {0, 0}, {0.25f, 0.75f}, {0, 0}};
    const Vector2f uv1[4] = {{0, 0}, {0, 0}, {0.5f, 0.125f}, {0, 0}};
    quad.SetNormals(normals, 4);
    quad.SetTangents(tangents, 4);
    quad.SetUV(0, uv0, 4);
    quad.SetUV(1, uv1, 4);
    CanvasRenderElement& e = Image(quad, 1, 10, 20, 100);
    // A quarter turn about z takes (100, 100) to (-100, 100); moved by (10, 20) that is (-90,
    // 120). The normal along x turns to y, and the tangent along y to -x.
    e.matrix.SetTRS(Vector3f(10, 20, 0), Quaternionf(0, 0, 0.70710678f, 0.70710678f), Vector3f(100, 100, 1));
    e.UpdateCanvasBounds();
    CanvasRenderElement& outside = Image(quad, 1, 400, 0, 100);
    outside.subMeshes[0].firstVertex = 2; // four vertices from 2: past the mesh's end
    Build();
    ASSERT_NE(VertexBytes(), nullptr);
    float f[15];
    std::memcpy(f, VertexBytes() + 2 * kCanvasVertexStride, sizeof f); // corner (1, 1), rotated a quarter turn
    // The rotation goes through rounded square roots, so the values are compared within a
    // tolerance.
    const auto near = [](const float* got, std::vector<float> want)
    {
        for (size_t k = 0; k < want.size(); ++k)
            if (std::fabs(got[k] - want[k]) > 1e-4f)
                return false;
        return true;
    };
    EXPECT_TRUE(near(f, {-90, 120, 0})) << "position";
    EXPECT_TRUE(near(f + 3, {0, 1, 0})) << "normal, rotated and unscaled";
    EXPECT_TRUE(near(f + 7, {0.25f, 0.75f, 0.5f, 0.125f})) << "uv0 and uv1";
    EXPECT_TRUE(near(f + 11, {-1, 0, 0, 1})) << "tangent, rotated, w kept";
    const std::vector<uint8_t> zero(4 * kCanvasVertexStride, 0);
    // The bad element keeps its four places after the first quad's, filled with zeros, so the
    // offsets of its neighbours do not shift.
    const uint8_t* outsideVertices = VertexBytes() + 4 * kCanvasVertexStride;
    EXPECT_EQ(std::vector<uint8_t>(outsideVertices, outsideVertices + zero.size()), zero);
}

TEST_F(CanvasBatchTest, LinearColourSpaceConvertsOnceAndWhiteStaysWhite)
{
    SetProjectColorSpaceQuery([](int& active, bool& linear) {
        active = kLinearColorSpace;
        linear = true;
        return true;
    });
    const ColorRGBA32 white(255, 255, 255, 255);
    // With white vertices the result depends on the element's colour alone; red and alpha at 1
    // must come through unchanged.
    Image(Quad(4, &white), 1, 0, 0).color = ColorRGBAf(1, 0.5f, 1, 1);
    Build();
    const uint8_t* colour = VertexBytes() + 24;
    EXPECT_EQ(colour[0], 255);
    // 0.5 once through the curve is 0.214 (55); twice it would be 0.038 (10).
    EXPECT_EQ(colour[1], 55);
    EXPECT_EQ(colour[3], 255);
}

TEST_F(CanvasBatchTest, BuffersGrowAndNeverShrink)
{
    Mesh& quad = Quad();
    Image(quad, 1, 0, 0);
    Image(quad, 1, 400, 0);
    Build();
    ASSERT_NE(m_Batches.vertexBuffer, nullptr);
    EXPECT_EQ(m_Batches.vertexBuffer->GetBufferSize(), 8u * kCanvasVertexStride);
    EXPECT_EQ(m_Batches.indexBuffer->GetBufferSize(), 12u * 2);
    // One quad needs half the space, but the buffer keeps its 8 vertices; the shorter draw shows
    // in the batch's vertex count instead.
    m_Elements.pop_back();
    Build();
    EXPECT_EQ(m_Batches.vertexBuffer->GetBufferSize(), 8u * kCanvasVertexStride);
    EXPECT_EQ(Groups(), "m1x1 | 4");
}
} // namespace
