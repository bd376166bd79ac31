#pragma once
// Builds made in code over real Bullet with the game's part scripts: the physics test scene
// plus script components, the game's tags, a MonoManager, and frames that run the scripts,
// the delayed calls and the fixed steps as the player does.
#include <string>
#include <vector>

#include "Managed/Game/Tests/GameWorld.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"

class MonoManager;
class TagManager;
class HingeJoint;

class PartsWorldTest : public physicstest::PhysicsSceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    ClassRegistration MoreClasses() const override;
    ClassRegistration MoreInitialization() const override;

    /// The build root: tagged, named "Root", a kinematic body and a box collider.
    GameObject& MakeRoot(const Vector3f& position = Vector3f(0, 0, 0));
    /// A part object under parent turned by yaw and pitch (degrees), with the game's script
    /// and the named children (each with a box collider).
    GameObject& MakePart(const char* name, Transform& parent, const char* script, float yaw, float pitch,
                         std::initializer_list<const char*> children, const Vector3f& local = Vector3f(0, 0, 0));
    /// The game's script (or, with test, the test assembly's) added and awoken.
    MonoBehaviour& AddScript(GameObject& gameObject, const char* className, bool test = false);
    template <class T> static T* Script(MonoBehaviour& behaviour)
    {
        return reinterpret_cast<T*>(behaviour.GetInstance());
    }
    template <class T> T* ScriptOf(GameObject& gameObject, const char* className)
    {
        return reinterpret_cast<T*>(FindScript(gameObject, className)->GetInstance());
    }
    /// The child of the object's transform with the name.
    static Transform& Child(GameObject& gameObject, const char* name);
    MonoBehaviour* FindScript(GameObject& gameObject, const char* className);
    static void* Wrap(Object* object);
    /// The root's body made dynamic (unless kept kinematic) and OnRunStart broadcast from the root, as a run starts.
    void StartRun(GameObject& root, bool dynamic = true);
    /// The object with the water tag at the level.
    GameObject& MakeWater(float level);
    /// One player frame with the scripts' fixed steps: each fixed step runs the FixedUpdate
    /// behaviours before the physics step, as the player loop does; then Update and the
    /// delayed calls.
    void FixedFrame(double dt = 1.0 / 60.0);
    /// The message broadcast from the object with the pressed flag.
    static void Broadcast(GameObject& from, const char* message, bool pressed);
    /// One player frame of dt seconds: fixed steps, the scripts' Update (and Start), the
    /// delayed calls (coroutine waits, destroys).
    void Frame(double dt = 1.0 / 60.0);
    static std::vector<GameLoggedMessage> TakeLog();

private:
    Object* m_DelayedCalls = nullptr;
    MonoManager* m_Mono = nullptr;
    TagManager* m_Tags = nullptr;
};
