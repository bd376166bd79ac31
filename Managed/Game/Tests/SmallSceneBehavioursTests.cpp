// The game's small scene behaviours on game objects over the real engine API: the sun by the
// local clock, the texture stepper, the value sender and the press flag.
#include <cmath>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/GameWorld.h"
#include "Managed/Game/World/ClockSun.h"
#include "Managed/Game/World/PressFlag.h"
#include "Managed/Game/World/TaggedValueSender.h"
#include "Managed/Game/World/TextureStepper.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnLibrary.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/OrvexPropertySheet.h"

namespace
{
namespace M = OrvexEngine;

int64_t s_Elapsed = 0;
int64_t Elapsed(void*)
{
    return s_Elapsed;
}

class SmallSceneBehaviours : public GameWorldTest
{
protected:
    void TearDown() override
    {
        quarn_set_local_clock(QuarnDateTime{0}, nullptr, nullptr);
        GameWorldTest::TearDown();
    }
    static Object& Make(const char* className)
    {
        Object* object = Object::Produce(Object::StringToClassID(className), 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        return *object;
    }
};

// The yaw of |h − 12| × 30 + m × 0.5 at each time of day, read from the local clock as it
// moves; pitch 19, the stored roll kept, angles past 360 as they are.
TEST_F(SmallSceneBehaviours, ClockSunTurnsByTheLocalTime)
{
    GameObject& sun = MakeObject("Sun");
    MonoBehaviour& behaviour = AddScript(sun, "ClockSun");
    Game::ClockSun* script = Script<Game::ClockSun>(behaviour);
    script->sunAngles = {50, 7, 33};
    struct Case
    {
        int hour, minute;
        float yaw;
    } cases[] = {{12, 0, 0}, {6, 0, 180}, {18, 0, 180}, {0, 30, 375}, {9, 30, 105}, {23, 59, 359.5f}};
    const QuarnDateTime midnight = quarn_date_time_make(2016, 6, 21, 0, 0, 0, 0);
    quarn_set_local_clock(midnight, &Elapsed, nullptr);
    for (const Case& c : cases)
    {
        s_Elapsed = (int64_t(c.hour) * 3600 + c.minute * 60) * 1000000000LL + 999999999;
        Frame();
        EXPECT_EQ(script->sunAngles.x, 19.0f) << c.hour << ":" << c.minute;
        EXPECT_EQ(script->sunAngles.y, c.yaw) << c.hour << ":" << c.minute;
        EXPECT_EQ(script->sunAngles.z, 33.0f) << c.hour << ":" << c.minute;
        const float d = 3.14159265f / 180.0f;
        const Quaternionf want = EulerToQuaternion(Vector3f(19 * d, c.yaw * d, 33 * d));
        const Quaternionf got = sun.GetTransform().GetRotation();
        EXPECT_NEAR(std::fabs(want.x * got.x + want.y * got.y + want.z * got.z + want.w * got.w), 1.0f, 1e-5f)
            << c.hour << ":" << c.minute;
    }
    EXPECT_EQ(Game::ClockSunYaw(0, 30), 375.0f);
}

// Each call shows the next texture on the renderer's own material; past the end the last
// stays, and the shared material never changes.
TEST_F(SmallSceneBehaviours, TextureStepperStopsAtTheLastTexture)
{
    GameObject& board = MakeObject("Board", "MeshRenderer");
    auto& renderer = *static_cast<MeshRenderer*>(board.FindComponentOfExactClass(ClassID(MeshRenderer)));
    // A material saved with a main texture slot, as one read from data is.
    Material& shared = static_cast<Material&>(Make("Material"));
    shared.GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex").index] = OrvexTexEnv();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, &shared);
    Object& first = Make("Texture2D");
    Object& second = Make("Texture2D");
    MonoBehaviour& behaviour = AddScript(board, "TextureStepper");
    auto* script = Script<Game::TextureStepper>(behaviour);
    script->textures = quarn_array_new(QuarnClassOf<M::Texture>, 2);
    quarn_array_set_ref_checked(script->textures, 0, Wrapper<QuarnObject>(first));
    quarn_array_set_ref_checked(script->textures, 1, Wrapper<QuarnObject>(second));
    Frame();
    ASSERT_EQ(script->targetRenderer, Wrapper<M::Renderer>(renderer));

    M::Texture* shown[3];
    for (M::Texture*& texture : shown)
    {
        EXPECT_TRUE(Scripting::SendMessage(board, "ShowNextTexture", nullptr));
        texture = M::Material_get_mainTexture(M::Renderer_get_material(script->targetRenderer));
    }
    EXPECT_EQ(shown[0], Wrapper<M::Texture>(first));
    EXPECT_EQ(shown[1], Wrapper<M::Texture>(second));
    EXPECT_EQ(shown[2], Wrapper<M::Texture>(second)) << "no wrap-around";
    EXPECT_EQ(script->nextIndex, 2);
    EXPECT_NE(renderer.GetMaterial(0).GetInstanceID(), shared.GetInstanceID()) << "an instance of its own";
    EXPECT_EQ(M::Material_get_mainTexture(Wrapper<M::Material>(shared)), nullptr) << "the shared material untouched";
    for (const Logged& entry : TakeLog())
        EXPECT_NE(entry.type, int(kLogTypeException)) << entry.message;
    // The renderer's own instance goes with the renderer; the assets are the test's.
    for (Object* asset : {&first, &second, static_cast<Object*>(&shared)})
        DestroyObjectImmediate(asset);
}

// The value goes to the controller-tagged object once Start found it; a receiver without
// the handler is no error; before Start the call fails with the engine's null-reference
// error and the next message runs again.
TEST_F(SmallSceneBehaviours, TaggedValueSenderSendsItsValueToTheController)
{
    GameObject& button = MakeObject("Button");
    MonoBehaviour& behaviour = AddScript(button, "TaggedValueSender");
    auto* script = Script<Game::TaggedValueSender>(behaviour);

    EXPECT_TRUE(Scripting::SendMessage(button, "SendValue", nullptr));
    std::vector<Logged> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, int(kLogTypeException));
    EXPECT_NE(log[0].message.find("Object reference not set to an instance of an object."), std::string::npos) << log[0].message;

    GameObject& controller = MakeObject("Controller");
    Tag(controller, GameLiterals::kTagController);
    AddScript(controller, "PartTypeRecorder", true);
    Frame();
    ASSERT_EQ(script->receiver, Wrapper<M::GameObject>(controller));
    int32_t index = 6;
    ScriptingObjectPtr boxed = quarn_value_box(quarn_corlib().int32Class, &index);
    EXPECT_TRUE(Scripting::SendMessage(button, "SetValue", boxed));
    EXPECT_TRUE(Scripting::SendMessage(button, "SendValue", nullptr));
    EXPECT_EQ(ReceiverCalls(), (std::vector<std::string>{"SelectPartType 6"}));

    GameObject& bare = MakeObject("Bare");
    script->receiver = Wrapper<M::GameObject>(bare);
    EXPECT_TRUE(Scripting::SendMessage(button, "SendValue", nullptr));
    EXPECT_TRUE(TakeLog().empty()) << "no receiver required";
}

// Only Press and Release change the flag; frames leave it alone.
TEST_F(SmallSceneBehaviours, PressFlagChangesOnlyThroughPressAndRelease)
{
    GameObject& panel = MakeObject("Panel");
    auto* flag = Script<Game::PressFlag>(AddScript(panel, "PressFlag"));
    struct Step
    {
        const char* message; ///< null: a frame
        bool pressed;
    } steps[] = {{nullptr, false}, {"Press", true}, {nullptr, true}, {"Press", true},
                 {"Release", false}, {nullptr, false}, {"Release", false}};
    for (const Step& step : steps)
    {
        if (step.message)
            EXPECT_TRUE(Scripting::SendMessage(panel, step.message, nullptr));
        else
            Frame();
        EXPECT_EQ(flag->pressed, step.pressed) << (step.message ? step.message : "frame");
    }
}
} // namespace
