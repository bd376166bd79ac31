// Camera, CanvasGroup and CanvasRenderer bindings over recording fakes registered under
// the internal calls' full names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/CanvasGroup.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace M = OrvexEngine;

namespace
{
std::vector<std::string> g_Calls;
M::Color g_Background{};
int32_t g_MaterialCount = 0;
std::vector<const void*> g_Slots;
const void* g_Texture = nullptr;

void SetBackground(M::Camera*, M::Color* c) { g_Background = *c; }
void GetBackground(M::Camera*, M::Color* c) { *c = g_Background; }
void ScreenRay(M::Camera*, M::Vector3* p, M::Ray* out)
{
    out->m_Origin = *p;
    out->m_Direction = M::Vector3{0, 0, 1};
}
M::GameObject* Raycast(M::Camera*, M::Ray* ray, float distance, int32_t mask, int32_t triggers)
{
    g_Calls.push_back(std::to_string(int(ray->m_Origin.x)) + " " + std::to_string(int(distance)) + " " +
                      std::to_string(mask) + " " + std::to_string(triggers));
    return nullptr;
}
bool Blocks(M::CanvasGroup*)
{
    g_Calls.push_back("blocksRaycasts");
    return true;
}
int32_t GetCount(M::CanvasRenderer*)
{
    g_Calls.push_back("get count");
    return g_MaterialCount;
}
void SetCount(M::CanvasRenderer*, int32_t n)
{
    g_Calls.push_back("set count " + std::to_string(n));
    g_MaterialCount = n;
    g_Slots.resize(size_t(n));
}
void SetMaterialSlot(M::CanvasRenderer*, M::Object* m, int32_t i)
{
    g_Calls.push_back("material " + std::to_string(i));
    g_Slots.at(size_t(i)) = m;
}
void SetTexture(M::CanvasRenderer*, M::Texture* t)
{
    g_Calls.push_back("texture");
    g_Texture = t;
}

struct Fake
{
    const char* name;
    const void* fn;
};

class CameraAndCanvasApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        static const bool s_Registered = [] {
            const Fake fakes[] = {
                {"OrvexEngine.Camera::INTERNAL_set_backgroundColor(OrvexEngine.Color&)", (const void*)&SetBackground},
                {"OrvexEngine.Camera::INTERNAL_get_backgroundColor(OrvexEngine.Color&)", (const void*)&GetBackground},
                {"OrvexEngine.Camera::INTERNAL_CALL_ScreenPointToRay(OrvexEngine.Camera,OrvexEngine.Vector3&,"
                 "OrvexEngine.Ray&)",
                 (const void*)&ScreenRay},
                {"OrvexEngine.Camera::INTERNAL_CALL_RaycastTry(OrvexEngine.Camera,OrvexEngine.Ray&,System.Single,"
                 "System.Int32,OrvexEngine.QueryTriggerInteraction)",
                 (const void*)&Raycast},
                {"OrvexEngine.CanvasGroup::get_blocksRaycasts()", (const void*)&Blocks},
                {"OrvexEngine.CanvasRenderer::get_materialCount()", (const void*)&GetCount},
                {"OrvexEngine.CanvasRenderer::set_materialCount(System.Int32)", (const void*)&SetCount},
                {"OrvexEngine.CanvasRenderer::SetMaterial(OrvexEngine.Material,System.Int32)",
                 (const void*)&SetMaterialSlot},
                {"OrvexEngine.CanvasRenderer::SetTexture(OrvexEngine.Texture)", (const void*)&SetTexture},
            };
            for (const Fake& fake : fakes)
                quarn_register_internal_call(fake.name, fake.fn);
            return true;
        }();
        (void)s_Registered;
        g_Calls.clear();
    }
    template <class T> static T* New() { return static_cast<T*>(quarn_object_new(QuarnClassOf<T>)); }
};

TEST_F(CameraAndCanvasApiTest, CameraHandsValuesOverByAddressAndRaycastsWithoutTriggerOption)
{
    M::Camera* camera = New<M::Camera>();
    M::Camera_set_backgroundColor(camera, M::Color{0.1f, 0.2f, 0.3f, 0.4f});
    const M::Color back = M::Camera_get_backgroundColor(camera);
    EXPECT_EQ(std::vector<float>({back.r, back.g, back.b, back.a}), std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));

    const M::Ray ray = M::Camera_ScreenPointToRay(camera, M::Vector3{3, 4, 0});
    EXPECT_EQ(std::vector<float>({ray.m_Origin.x, ray.m_Origin.y, ray.m_Direction.z}), std::vector<float>({3, 4, 1}));

    EXPECT_EQ(M::Camera_RaycastTry(camera, ray, 50, 0x21), nullptr);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"3 50 33 0"}));
}

TEST_F(CameraAndCanvasApiTest, CanvasGroupAcceptsRaycastsWhereItBlocksThem)
{
    EXPECT_TRUE(M::CanvasGroup_IsRaycastLocationAccepted(New<M::CanvasGroup>(), M::Vector2{1, 2}, nullptr));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"blocksRaycasts"}));
}

TEST_F(CameraAndCanvasApiTest, SetMaterialWithTextureUsesSlotZeroOfAtLeastOne)
{
    M::CanvasRenderer* renderer = New<M::CanvasRenderer>();
    M::Object* material = New<M::Object>();
    auto* texture = reinterpret_cast<M::Texture*>(New<M::Object>());

    g_MaterialCount = 0;
    g_Slots.clear();
    M::CanvasRenderer_SetMaterial(renderer, material, texture);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"get count", "set count 1", "material 0", "texture"}));
    EXPECT_EQ(g_Slots, (std::vector<const void*>{material}));
    EXPECT_EQ(g_Texture, texture);

    g_Calls.clear();
    g_MaterialCount = 3;
    int a = 0, b = 0, c = 0;
    g_Slots = {&a, &b, &c};
    M::CanvasRenderer_SetMaterial(renderer, material, texture);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"get count", "set count 3", "material 0", "texture"}));
    EXPECT_EQ(g_Slots, (std::vector<const void*>{material, &b, &c}));
}

// The canvas renderer's stream natives as the canvas module answers them, over the real
// lists: each list written gets its count and one version step.
template <class T> std::vector<T> Items(QuarnObject* list)
{
    auto* l = static_cast<QuarnList*>(list);
    std::vector<T> out;
    for (int32_t i = 0; i < quarn_list_count(l); ++i)
        out.push_back(QuarnListGet<T>(l, i));
    return out;
}
template <class T> void Assign(QuarnObject* list, const std::vector<T>& values)
{
    auto* l = static_cast<QuarnList*>(list);
    const int32_t version = l->version;
    quarn_list_clear(l);
    for (const T& v : values)
        QuarnListAdd(l, v);
    l->version = version + 1;
}
template <class T, class F> std::vector<T> Each(const std::vector<M::UIVertex>& verts, F part)
{
    std::vector<T> out;
    for (const M::UIVertex& v : verts)
        out.push_back(part(v));
    return out;
}
void SplitStreams(QuarnObject* verts, QuarnObject* positions, QuarnObject* colors, QuarnObject* uv0S,
                  QuarnObject* uv1S, QuarnObject* normals, QuarnObject* tangents)
{
    const std::vector<M::UIVertex> v = Items<M::UIVertex>(verts);
    Assign(positions, Each<M::Vector3>(v, [](const M::UIVertex& x) { return x.position; }));
    Assign(normals, Each<M::Vector3>(v, [](const M::UIVertex& x) { return x.normal; }));
    Assign(colors, Each<M::Color32>(v, [](const M::UIVertex& x) { return x.color; }));
    Assign(uv0S, Each<M::Vector2>(v, [](const M::UIVertex& x) { return x.uv0; }));
    Assign(uv1S, Each<M::Vector2>(v, [](const M::UIVertex& x) { return x.uv1; }));
    Assign(tangents, Each<M::Vector4>(v, [](const M::UIVertex& x) { return x.tangent; }));
}
void SplitIndices(QuarnObject* verts, QuarnObject* indices)
{
    std::vector<int32_t> sequence(size_t(quarn_list_count(static_cast<QuarnList*>(verts))));
    for (size_t i = 0; i < sequence.size(); ++i)
        sequence[i] = int32_t(i);
    Assign(indices, sequence);
}
void CreateStream(QuarnObject* verts, QuarnObject* positions, QuarnObject* colors, QuarnObject* uv0S,
                  QuarnObject* uv1S, QuarnObject* normals, QuarnObject* tangents, QuarnObject* indices)
{
    std::vector<M::UIVertex> out;
    for (int32_t d : Items<int32_t>(indices))
        out.push_back({Items<M::Vector3>(positions).at(size_t(d)), Items<M::Vector3>(normals).at(size_t(d)),
                       Items<M::Color32>(colors).at(size_t(d)), Items<M::Vector2>(uv0S).at(size_t(d)),
                       Items<M::Vector2>(uv1S).at(size_t(d)), Items<M::Vector4>(tangents).at(size_t(d))});
    Assign(verts, out);
}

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
};

class CanvasRendererStreamTest : public CameraAndCanvasApiTest
{
protected:
    void SetUp() override
    {
        CameraAndCanvasApiTest::SetUp();
        static const bool s_Registered = [] {
            quarn_register_internal_call("OrvexEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,"
                                         "System.Object,System.Object,System.Object,System.Object,System.Object,"
                                         "System.Object)",
                                         (const void*)&SplitStreams);
            quarn_register_internal_call(
                "OrvexEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)",
                (const void*)&SplitIndices);
            quarn_register_internal_call("OrvexEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,"
                                         "System.Object,System.Object,System.Object,System.Object,System.Object,"
                                         "System.Object,System.Object)",
                                         (const void*)&CreateStream);
            return true;
        }();
        (void)s_Registered;
    }
    static QuarnObject* List(QuarnClass* element) { return quarn_list_new(quarn_list_class(element), 0); }
    static StreamLists NewLists()
    {
        return {List(QuarnClassOf<M::UIVertex>), List(QuarnClassOf<M::Vector3>), List(QuarnClassOf<M::Color32>),
                List(QuarnClassOf<M::Vector2>),  List(QuarnClassOf<M::Vector2>), List(QuarnClassOf<M::Vector3>),
                List(QuarnClassOf<M::Vector4>),  List(quarn_corlib().int32Class)};
    }
    static M::UIVertex Vertex(float k)
    {
        return {M::Vector3{k, k + 1, k + 2}, M::Vector3{0, 0, -k}, M::Color32{uint8_t(k), 2, 3, 255},
                M::Vector2{k / 10, 1}, M::Vector2{2, k / 10}, M::Vector4{1, 0, 0, -k}};
    }
    static int32_t Version(QuarnObject* list) { return static_cast<QuarnList*>(list)->version; }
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
    static bool Same(const M::UIVertex& a, const M::UIVertex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(CanvasRendererStreamTest, SplitFillsEveryChannelListInItsSlotAndTheIndicesInOrder)
{
    const StreamLists l = NewLists();
    Assign(l.verts, std::vector<M::UIVertex>{Vertex(1), Vertex(2), Vertex(3)});
    Split(l);
    const std::vector<M::Vector3> positions = Items<M::Vector3>(l.positions);
    const std::vector<M::Vector3> normals = Items<M::Vector3>(l.normals);
    const std::vector<M::Color32> colors = Items<M::Color32>(l.colors);
    const std::vector<M::Vector2> uv0 = Items<M::Vector2>(l.uv0S), uv1 = Items<M::Vector2>(l.uv1S);
    const std::vector<M::Vector4> tangents = Items<M::Vector4>(l.tangents);
    ASSERT_EQ(positions.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const M::UIVertex rebuilt{positions[i], normals.at(i), colors.at(i), uv0.at(i), uv1.at(i), tangents.at(i)};
        EXPECT_TRUE(Same(rebuilt, Vertex(float(i + 1)))) << i;
    }
    EXPECT_EQ(Items<int32_t>(l.indices), (std::vector<int32_t>{0, 1, 2}));
    for (QuarnObject* list : {l.positions, l.colors, l.uv0S, l.uv1S, l.normals, l.tangents, l.indices})
        EXPECT_EQ(Version(list), 1);
}

TEST_F(CanvasRendererStreamTest, AnEmptyVertexListEmptiesEveryChannelAndTheIndices)
{
    const StreamLists l = NewLists();
    Assign(l.verts, std::vector<M::UIVertex>{Vertex(1), Vertex(2)});
    Split(l);
    Assign(l.verts, std::vector<M::UIVertex>{});
    Split(l);
    for (QuarnObject* list : {l.positions, l.colors, l.uv0S, l.uv1S, l.normals, l.tangents, l.indices})
    {
        EXPECT_EQ(quarn_list_count(static_cast<QuarnList*>(list)), 0);
        EXPECT_EQ(Version(list), 2);
    }
    // Creating from empty lists gives an empty vertex list.
    Create(l);
    EXPECT_TRUE(Items<M::UIVertex>(l.verts).empty());
}

TEST_F(CanvasRendererStreamTest, CreateMakesOneVertexPerIndexAndRepeatsARepeatedIndex)
{
    const StreamLists l = NewLists();
    const std::vector<M::UIVertex> quad{Vertex(1), Vertex(2), Vertex(3), Vertex(4)};
    Assign(l.verts, quad);
    Split(l);
    Assign(l.indices, std::vector<int32_t>{0, 1, 2, 2, 3, 0});
    const int32_t before = Version(l.verts);
    Create(l);
    const std::vector<M::UIVertex> triangles = Items<M::UIVertex>(l.verts);
    ASSERT_EQ(triangles.size(), 6u);
    for (size_t k = 0; k < triangles.size(); ++k)
        EXPECT_TRUE(Same(triangles[k], quad[size_t(std::vector<int>{0, 1, 2, 2, 3, 0}[k])])) << k;
    EXPECT_EQ(Version(l.verts), before + 1);

    // Split, then create with the produced indices: the same vertex list.
    Split(l);
    Create(l);
    const std::vector<M::UIVertex> again = Items<M::UIVertex>(l.verts);
    ASSERT_EQ(again.size(), triangles.size());
    for (size_t k = 0; k < again.size(); ++k)
        EXPECT_TRUE(Same(again[k], triangles[k])) << k;
}

TEST_F(CanvasRendererStreamTest, SplitWithoutIndicesLeavesTheIndexList)
{
    const StreamLists l = NewLists();
    Assign(l.verts, std::vector<M::UIVertex>{Vertex(5)});
    Assign(l.indices, std::vector<int32_t>{7, 7});
    M::CanvasRenderer_SplitUIVertexStreamsWithoutIndices(l.verts, l.positions, l.colors, l.uv0S, l.uv1S, l.normals,
                                                         l.tangents);
    EXPECT_EQ(Items<M::Vector3>(l.positions).size(), 1u);
    EXPECT_EQ(Items<int32_t>(l.indices), (std::vector<int32_t>{7, 7}));
    EXPECT_EQ(Version(l.indices), 1);
}
} // namespace
