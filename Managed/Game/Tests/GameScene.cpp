/*
 * Builds a scene with physics, input and time on top of the base fixture and feeds it scripted
 * touches. SetUp creates the three managers, puts them in their global slots and points the time
 * and touch code at the fixture's own clock and view. Touch only queues; Frame advances the clock,
 * hands the queue to Deliver in order, then runs the managers and the scripts. m_Down keeps each
 * finger's touch object from its began to its ended phase. TearDown undoes the global hookups,
 * because the clock and the view are members that go with the test.
 */
#include "Managed/Game/Tests/GameScene.h"

#include <algorithm>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Platform/iOS/Tests/NoMouseTouchServices.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
/// Touches alone on the fixture's screen, over the fixture's view.
class SceneTouchServices : public NoMouseTouchServices
{
public:
    explicit SceneTouchServices(HostView* view)
        : NoMouseTouchServices(GameSceneTest::kScreenWidth, GameSceneTest::kScreenHeight), m_View(view)
    {
    }
    HostView* GetMainView() override { return m_View; }

private:
    HostView* m_View;
};
} // namespace

void GameSceneTest::SetUp()
{
    // The base registers the manager classes, so it has to run before Produce is called for them.
    GameWorldTest::SetUp();
    InitializeClass_Collider();
    GetMessageHandler().ResolveCallbacks();
    InitializePhysics();
    m_Physics = static_cast<PhysicsManager*>(
        Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
    m_Physics->Reset();
    m_Physics->AwakeAfterLoad(0);
    SetManagerByIndex(ManagerContext::kPhysicsManager, m_Physics);
    m_Input = static_cast<InputManager*>(
        Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kInputManager, m_Input);
    m_Time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kTimeManager, m_Time);
    // Set before ResetTime and the warm-up updates, so that they read the virtual clock.
    SetTimeManagerClock(&m_Clock);
    m_Time->ResetTime(false);
    // The time manager's first frames are special (no delta, then a fixed one): past them,
    // every Frame moves the scripts' time by its own dt.
    for (int i = 0; i < 2; ++i)
    {
        m_Clock.AdvanceBy(HostSecondsToNanoseconds(1.0 / 32.0));
        m_Time->Update();
    }
    // Static because the touch code keeps the address across calls; reassigned for each test
    // because each fixture object has its own view.
    static SceneTouchServices s_Services(nullptr);
    s_Services = SceneTouchServices(&m_View);
    SetTouchInputServices(&s_Services);
    ResetTouchSlots();
}

void GameSceneTest::TearDown()
{
    ResetTouchSlots();
    SetTouchInputServices(nullptr);
    m_Down.clear();
    // Destroys the test's objects while the physics, input and time managers still exist.
    GameWorldTest::TearDown();
    SetTimeManagerClock(nullptr);
    // The slots are emptied before the deletes, so none of them is left pointing at a deleted
    // manager.
    for (int slot : {ManagerContext::kInputManager, ManagerContext::kTimeManager, ManagerContext::kPhysicsManager})
        SetManagerByIndex(slot, nullptr);
    DeleteObject(m_Input);
    DeleteObject(m_Time);
    DeleteObject(m_Physics);
    CleanupPhysics();
}

void GameSceneTest::Touch(int finger, HostTouchPhase phase, float x, float y)
{
    m_Pending.push_back({finger, phase, {x, y}});
}

void GameSceneTest::Deliver(const Pending& pending)
{
    // Takes the first entry with this number, so a finger has to end before it begins again.
    auto it = std::find_if(m_Down.begin(), m_Down.end(), [&](const auto& t) { return t.first == pending.finger; });
    HostTouchRef touch;
    if (pending.phase == kHostTouchBegan)
    {
        touch = std::make_shared<HostTouch>();
        touch->view = &m_View;
        touch->windowLocation = touch->previousWindowLocation = pending.at;
        m_Down.emplace_back(pending.finger, touch);
    }
    else
    {
        // A failed assertion leaves only Deliver; Frame goes on with the next queued touch.
        ASSERT_NE(it, m_Down.end()) << "no touch began for finger " << pending.finger;
        touch = it->second;
        // The same object lives through all phases: began at (10, 20) and moved to (15, 20), it
        // reports (10, 20) as previous.
        touch->previousWindowLocation = touch->windowLocation;
        touch->windowLocation = pending.at;
    }
    touch->phase = pending.phase;
    touch->timestamp = m_Clock.NowSeconds();
    HostTouchEvent event;
    for (const auto& down : m_Down)
        event.allTouches.push_back(down.second);
    event.timestamp = touch->timestamp;
    const HostTouchSet changed{touch};
    if (pending.phase == kHostTouchBegan)
        OrvexSendTouchesBegin(&changed, &event);
    else if (pending.phase == kHostTouchEnded)
        OrvexSendTouchesEnded(&changed, &event);
    else
        OrvexSendTouchesMoved(&changed, &event);
    // Removed only after sending, so the ended event still lists this touch among allTouches.
    if (pending.phase == kHostTouchEnded)
        m_Down.erase(std::find_if(m_Down.begin(), m_Down.end(), [&](const auto& t) { return t.second == touch; }));
}

void GameSceneTest::Frame(double dt)
{
    // Advanced before delivery, so touches queued for this frame carry its time and share one
    // timestamp.
    m_Clock.AdvanceBy(HostSecondsToNanoseconds(dt));
    for (const Pending& pending : m_Pending)
        Deliver(pending);
    m_Pending.clear();
    ProcessTouchFrame();
    m_Time->Update();
    m_Input->ProcessInput(float(dt));
    GameWorldTest::Frame();
    m_Input->ResetInputFrame();
}

GameObject& GameSceneTest::MakeBox(const char* name, const Vector3f& position, const Vector3f& angles,
                                   const Vector3f& size)
{
    GameObject& box = MakeObject(name, "BoxCollider");
    const float d = 3.14159265f / 180.0f;
    // EulerToQuaternion gets radians: an angle of 90 degrees becomes about 1.5708.
    box.GetTransform().SetPositionAndRotation(position, EulerToQuaternion(angles * d));
    static_cast<BoxCollider*>(box.FindComponentOfExactClass(ClassID(BoxCollider)))->SetSize(size);
    return box;
}
