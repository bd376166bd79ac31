// Camera, CanvasGroup and CanvasRenderer bindings over recording fakes registered under
// the internal calls' full names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/CanvasGroup.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"

namespace M = OrvexEngine;

namespace
{
// Cleared before each test. The variables below are not, so a test that depends on the material
// count or the slots sets them itself.
std::vector<std::string> g_Calls;
M::Color g_Background{};
int32_t g_MaterialCount = 0;
std::vector<const void*> g_Slots;
const void* g_Texture = nullptr;

// The colour crosses by address in both directions; the setter's copy is what the getter hands
// back.
void SetBackground(M::Camera*, M::Color* c) { g_Background = *c; }
void GetBackground(M::Camera*, M::Color* c) { *c = g_Background; }
// Copies the screen point into the origin and uses a fixed direction, so the test can tell that
// both the input and the output pointer arrived.
void ScreenRay(M::Camera*, M::Vector3* p, M::Ray* out)
{
    out->m_Origin = *p;
    out->m_Direction = M::Vector3{0, 0, 1};
}
M::GameObject* Raycast(M::Camera*, M::Ray* ray, float distance, int32_t mask, int32_t triggers)
{
    // One line holds origin x, distance, mask and trigger option. The floats are cut to int to
    // keep the text short, and the mask appears in decimal.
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
    // Resizing keeps the slots that remain and fills new ones with null, so a needless reset of
    // the materials would be visible.
    g_Slots.resize(size_t(n));
}
void SetMaterialSlot(M::CanvasRenderer*, M::Object* m, int32_t i)
{
    g_Calls.push_back("material " + std::to_string(i));
    // at() throws when the slot does not exist, so setting a material before raising the count
    // fails the test.
    g_Slots.at(size_t(i)) = m;
}
void SetTexture(M::CanvasRenderer*, M::Texture* t)
{
    g_Calls.push_back("texture");
    g_Texture = t;
}

// Pairs an internal call's full managed signature with the function that answers it. A name that
// differs in one character is a different call.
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
        // Registered once per process; the tests share these functions and vary the globals behind
        // them.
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
    // Allocates the managed object without running a constructor, so no native creation call is
    // needed for it.
    template <class T> static T* New() { return static_cast<T*>(quarn_object_new(QuarnClassOf<T>)); }
};

TEST_F(CameraAndCanvasApiTest, CameraHandsValuesOverByAddressAndRaycastsWithoutTriggerOption)
{
    M::Camera* camera = New<M::Camera>();
    M::Camera_set_backgroundColor(camera, M::Color{0.1f, 0.2f, 0.3f, 0.4f});
    const M::Color back = M::Camera_get_backgroundColor(camera);
    // The floats are copied and never computed with, so exact equality holds.
    EXPECT_EQ(std::vector<float>({back.r, back.g, back.b, back.a}), std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));

    const M::Ray ray = M::Camera_ScreenPointToRay(camera, M::Vector3{3, 4, 0});
    EXPECT_EQ(std::vector<float>({ray.m_Origin.x, ray.m_Origin.y, ray.m_Direction.z}), std::vector<float>({3, 4, 1}));

    EXPECT_EQ(M::Camera_RaycastTry(camera, ray, 50, 0x21), nullptr);
    // Origin x 3, distance 50, mask 0x21 = 33. The last 0 is the trigger option, which the caller
    // did not give and the binding filled in.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"3 50 33 0"}));
}

TEST_F(CameraAndCanvasApiTest, CanvasGroupAcceptsRaycastsWhereItBlocksThem)
{
    // Neither the point nor the null camera matters: the single recorded call shows that the
    // answer is just blocksRaycasts.
    EXPECT_TRUE(M::CanvasGroup_IsRaycastLocationAccepted(New<M::CanvasGroup>(), M::Vector2{1, 2}, nullptr));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"blocksRaycasts"}));
}

TEST_F(CameraAndCanvasApiTest, SetMaterialWithTextureUsesSlotZeroOfAtLeastOne)
{
    M::CanvasRenderer* renderer = New<M::CanvasRenderer>();
    M::Object* material = New<M::Object>();
    // A plain object cast to a texture pointer is enough, because the fake compares the pointer
    // and does not look inside.
    auto* texture = reinterpret_cast<M::Texture*>(New<M::Object>());

    // From a count of 0 the binding raises it to 1, the larger of the two, so that slot 0 exists
    // before the material is stored.
    g_MaterialCount = 0;
    g_Slots.clear();
    M::CanvasRenderer_SetMaterial(renderer, material, texture);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"get count", "set count 1", "material 0", "texture"}));
    EXPECT_EQ(g_Slots, (std::vector<const void*>{material}));
    EXPECT_EQ(g_Texture, texture);

    g_Calls.clear();
    // With 3 slots the larger of 3 and 1 is 3. The count is still written, but unchanged, so the
    // second and third slots survive.
    g_MaterialCount = 3;
    int a = 0, b = 0, c = 0;
    // Addresses of locals serve as three distinct markers; they are compared, not read through.
    g_Slots = {&a, &b, &c};
    M::CanvasRenderer_SetMaterial(renderer, material, texture);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"get count", "set count 3", "material 0", "texture"}));
    EXPECT_EQ(g_Slots, (std::vector<const void*>{material, &b, &c}));
}
} // namespace
