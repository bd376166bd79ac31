#pragma once
// Game objects carrying the game's scripts, made in code over the real engine API assembly:
// the object model with a TagManager (the game's tags registered), a MonoManager, meshes,
// renderers, materials and textures, and a small test assembly:
//   "Tests"."PartTypeRecorder": SelectPartType(int) records "SelectPartType <n>", the skip
//   message records "SkipIntro";
//   "Tests"."CommandRecorder": the relays, the eight commands with their flag, OnRunStart and
//   SetTarget (with the target's name) each record their name;
//   "Tests"."JumpRecorder": the walker's apex and landing and the motor's jump and landing
//   messages each record their name.
//   "Tests"."HitRecorder": the enemy handlers, Touched, Shrink (with its argument's name) and
//   ApplyDamage (with the amount) each record "<object> <message>".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

class MonoManager;
class TagManager;

/// The runtime with the game's and the test assembly, started once per process.
void StartGameRuntimeOnce();
/// The test assembly's class of that name.
struct QuarnClass* GameTestClass(const char* name);
/// Starts and stops taking the log for TakeGameLog.
void ListenToGameLog();
void StopListeningToGameLog();

/// A message the log took while a test ran, with its log type.
struct GameLoggedMessage
{
    std::string message;
    int type;
};

/// The messages logged since listening began or the last call.
std::vector<GameLoggedMessage> TakeGameLog();

/// What the test receivers saw, one line per call.
std::vector<std::string>& ReceiverCalls();

class GameWorldTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A new active game object with a transform and the component of the class when given,
    /// destroyed after the test.
    GameObject& MakeObject(const char* name, const char* componentClass = nullptr);
    /// A script component of the game's class (or, with test, the test assembly's) added and
    /// awoken.
    MonoBehaviour& AddScript(GameObject& gameObject, const char* className, bool test = false);
    /// The script's managed object as its managed type.
    template <class T> static T* Script(MonoBehaviour& behaviour)
    {
        return reinterpret_cast<T*>(behaviour.GetInstance());
    }
    /// The wrapper script code sees for a native object.
    template <class T> static T* Wrapper(Object& object)
    {
        return reinterpret_cast<T*>(ManagedWrapperOf(object));
    }
    static void* ManagedWrapperOf(Object& object);
    /// Sets the object's tag by name.
    static void Tag(GameObject& gameObject, const char* tag);
    /// One frame's script passes: the Update behaviours (and the Start of each), then the
    /// delayed calls (where scripts without an Update start).
    static void Frame();
    /// The messages logged since the test began or the last call.
    using Logged = GameLoggedMessage;
    static std::vector<Logged> TakeLog();

private:
    Object* m_DelayedCalls = nullptr;
    MonoManager* m_Mono = nullptr;
    TagManager* m_Tags = nullptr;
    std::vector<int> m_Made;
};
