/*
 * Builds the small world that the character tests share and drives it one step at a time. SetUp
 * prepares messages, input, the fixed time step and a ground box whose top is at y = 0, and the
 * Make functions add characters and a camera to it. Key only changes a key's state; the next Step
 * turns it into axis values before any script runs.
 */
#include "Managed/Game/Tests/CharacterScene.h"

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"
#include "Runtime/Player/TimeManager.h"

void CharacterSceneTest::SetUp()
{
    GameSceneTest::SetUp();
    // Starting the physics drops the handlers registered before it: the scripts hear the hits a
    // move meets, and controllers their Transform's moves, only when registered again.
    InitializeClass_MonoBehaviour();
    InitializeClass_Collider();
    GetMessageHandler().ResolveCallbacks();
    m_Input->Reset();
    InputAxis snap("Snap");
    snap.positiveButton = StringToKeyCode("left ctrl");
    // At 1000 a second the axis covers its whole range within one step, so it has no visible
    // smoothing.
    snap.gravity = snap.sensitivity = 1000;
    m_Input->GetAxes().push_back(snap);
    m_Time->SetFixedDeltaTime(float(kStep));
    m_Ground = &MakeBox("Ground", Vector3f(0, -0.5f, 0), Vector3f(0, 0, 0), Vector3f(200, 1, 200));
}

GameObject& CharacterSceneTest::MakeCharacter(const Vector3f& feet)
{
    GameObject& character = MakeObject("Character", "CharacterController");
    auto* controller =
        static_cast<CharacterController*>(character.FindComponentOfExactClass(ClassID(CharacterController)));
    controller->SetRadius(0.5f);
    controller->SetHeight(2);
    // Half the height above the Transform, which puts the capsule's bottom at the object's
    // position.
    controller->SetCenter(Vector3f(0, 1, 0));
    character.GetTransform().SetPosition(feet + Vector3f(0, 0.01f, 0));
    return character;
}

GameObject& CharacterSceneTest::MakeMainCamera(const Vector3f& position, const Vector3f& angles)
{
    GameObject& camera = MakeObject("Main Camera", "Camera");
    Tag(camera, "MainCamera");
    const float d = 3.14159265f / 180.0f;
    camera.GetTransform().SetPositionAndRotation(position, EulerToQuaternion(angles * d));
    return camera;
}

void CharacterSceneTest::Key(const char* name, bool down)
{
    const int code = StringToKeyCode(name);
    // The assertion returns from this function on an unknown name, so code 0 is never set as a
    // key.
    ASSERT_NE(code, 0) << name;
    m_Input->SetKeyState(code, down);
}

void CharacterSceneTest::Step()
{
    m_Clock.AdvanceBy(HostSecondsToNanoseconds(kStep));
    m_Time->Update();
    m_Input->ProcessInput(float(kStep));
    // Runs as many fixed updates as the advanced time holds, which may be none.
    while (m_Time->StepFixedTime())
    {
        GetFixedBehaviourManager().Update();
        GetDelayedCallManager()->Update(kRunFixedFrameRate);
    }
    GameWorldTest::Frame();
    GetLateBehaviourManager().Update();
    // Comes last, so the fixed, normal and late updates all see the same frame's input.
    m_Input->ResetInputFrame();
}
