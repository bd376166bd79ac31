/*
 * Prepares the process and the scene for the curve-binding tests. The probe classes are registered
 * once per process, while the binding registry is rebuilt before each test, so what one test
 * caches there can't reach the next.
 */
#include "Runtime/Animation/Tests/BindingTestWorld.h"

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(AnimatedProbe, Component)
ORVEX_IMPLEMENT_SERIALIZE_WITH(AnimatedProbe)
ORVEX_IMPLEMENT_OBJECT_CLASS(ValueBase, Component)
ORVEX_IMPLEMENT_OBJECT_CLASS(NearValue, ValueBase)
ORVEX_IMPLEMENT_SERIALIZE_WITH(NearValue)
ORVEX_IMPLEMENT_OBJECT_CLASS(FarValue, ValueBase)
ORVEX_IMPLEMENT_SERIALIZE_WITH(FarValue)

namespace bindingtest
{
void BindingTest::SetUpTestSuite()
{
    RendererTest::SetUpTestSuite();
    // One probe class stands for all of them: they are registered together, and later suites in
    // the same process must not repeat it.
    if (Object::GetClassRTTI(AnimatedProbe::kClassIDStatic))
        return;
    RegisterClass_AnimatedProbe();
    RegisterClass_NearValue();
    RegisterClass_FarValue();
    RegisterClass_Light();
    // Has to follow the registrations so that the table includes the new classes.
    Object::BuildDerivationTable();
}

void BindingTest::SetUp()
{
    RendererTest::SetUp();
    // Each test starts from the registry the process made at start-up, without tables.
    AnimationBindingRegistry::Destroy();
    AnimationBindingRegistry::Create();
}

GameObject& BindingTest::MakeChild(GameObject& parent, const char* name)
{
    GameObject& child = MakeGameObject(name);
    // Removes the last entry, so it must directly follow MakeGameObject.
    m_Made.pop_back(); // destroyed with its parent
    child.GetTransform().SetParent(&parent.GetTransform());
    return child;
}
} // namespace bindingtest
