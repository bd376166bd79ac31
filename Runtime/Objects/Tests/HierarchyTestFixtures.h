#pragma once
// A registry with the real GameObject, Component and Transform classes plus recording
// components, a resolved message handler, and helpers to build and free hierarchies.
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/ObjectTestFixtures.h"
#include "Runtime/Objects/Transform.h"

/// What the recording components saw, in order ("awake:<go name>:<mode>", ...).
std::vector<std::string>& RecordedEvents();

/// Records awakes, deactivations and OnTransformChanged; class 33.
class RecordingComponent : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(RecordingComponent, Component, 33, false)
    RecordingComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    void AwakeAfterLoad(int mode) override;
    void Deactivate(int mode) override;
    uint32_t GetSupportedMessages() override { return m_Supported; }

    uint32_t m_Supported = 0;
    int m_TransformChanged = 0;
    int m_LastChangeMask = 0;
    int m_ParentChanged = 0;
    void (*m_OnDeactivate)(RecordingComponent&) = nullptr;
};

/// Class 56 (abstract base with a trigger handler) and class 65 (derived, no handler).
class TestCollider : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestCollider, Component, 56, true)
    TestCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    int m_Triggers = 0;
};

class TestBoxCollider : public TestCollider
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestBoxCollider, TestCollider, 65, false)
    TestBoxCollider(MemLabelIdentifier label, ObjectCreationMode mode) : TestCollider(label, mode) {}
};

/// Class 114: reached through a generic handler whose acceptance is switchable.
class TestScriptComponent : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestScriptComponent, Component, 114, false)
    TestScriptComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    bool m_HasMethod = false;
    std::vector<int> m_Received;
    class UserList* m_ClearOnMessage = nullptr; ///< cleared from inside the handler
};

class HierarchyTest : public FreshObjectRegistryTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A GameObject with a Transform (and the listed extra components), own switch on,
    /// registered and awoken like a created one.
    GameObject& MakeGameObject(const char* name, bool active = true);
    RecordingComponent& AddRecorder(GameObject& gameObject);
    Transform& TransformOf(GameObject& gameObject) { return gameObject.GetTransform(); }

    /// Frees every GameObject made by the test with its components.
    void DestroyAll();

    std::vector<GameObject*> m_Made;
};
