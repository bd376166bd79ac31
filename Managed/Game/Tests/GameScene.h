#pragma once
// The game world with what the camera rig and the timed scripts read: the time manager on a
// virtual clock, the input manager with touches entering through the shell's touch entry
// points, and a physics scene over real Bullet. Frame runs as the player runs one: touch
// pump, time, input, the script passes, end-of-frame reset.
#include <map>
#include <vector>

#include "Managed/Game/Tests/GameWorld.h"
#include "Platform/Host/HostClock.h"
#include "Platform/Host/HostTouch.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Math/Vector3.h"

class InputManager;
class PhysicsManager;
class TimeManager;

class GameSceneTest : public GameWorldTest
{
public:
    static constexpr float kScreenWidth = 640;
    static constexpr float kScreenHeight = 480;

protected:
    void SetUp() override;
    void TearDown() override;

    /// Finger's touch enters in phase at window point (x, y), delivered at the next Frame.
    void Touch(int finger, HostTouchPhase phase, float x, float y);
    /// One frame dt seconds after the previous one.
    void Frame(double dt = 1.0 / 30.0);
    /// A static unit box at the position, turned by the Euler angles in degrees.
    GameObject& MakeBox(const char* name, const Vector3f& position, const Vector3f& angles = Vector3f(0, 0, 0),
                        const Vector3f& size = Vector3f(1, 1, 1));

    InputManager* m_Input = nullptr;
    TimeManager* m_Time = nullptr;
    HostVirtualClock m_Clock;

private:
    struct Pending
    {
        int finger;
        HostTouchPhase phase;
        HostPoint at;
    };
    void Deliver(const Pending& touch);

    PhysicsManager* m_Physics = nullptr;
    HostView m_View{MakeHostRect(0, 0, kScreenWidth, kScreenHeight)};
    std::vector<Pending> m_Pending;
    std::vector<std::pair<int, HostTouchRef>> m_Down; ///< in began order
};
