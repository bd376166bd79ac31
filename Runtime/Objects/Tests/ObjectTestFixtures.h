#pragma once
// Test classes with the IDs of a small hierarchy, and a fixture that gives each test a
// registry of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"

//   EditorExtension (18)
//     TestGameObject (1)
//     TestComponent (2)
//       TestTransform (4)
//       TestBehaviour (8, abstract)
//         TestScript (114)
class TestGameObject : public EditorExtension
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestGameObject, EditorExtension, 1, false)
    TestGameObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

class TestComponent : public EditorExtension
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestComponent, EditorExtension, 2, false)
    TestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

class TestTransform : public TestComponent
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestTransform, TestComponent, 4, false)
    TestTransform(MemLabelIdentifier label, ObjectCreationMode mode) : TestComponent(label, mode) {}
};

class TestBehaviour : public TestComponent
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestBehaviour, TestComponent, 8, true)
    TestBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : TestComponent(label, mode) {}
};

/// Records what it sees when it is cleaned up.
class TestScript : public TestBehaviour
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestScript, TestBehaviour, 114, false)
    TestScript(MemLabelIdentifier label, ObjectCreationMode mode) : TestBehaviour(label, mode) {}
    ~TestScript() override { ++s_Destructed; }

    void CleanupBeforeDestroy() override
    {
        s_CleanupSawID = GetInstanceID();
        s_CleanupFoundInTable = Object::IDToPointer(GetInstanceID()) != nullptr;
        ++s_Cleanups;
    }

    static inline int s_CleanupSawID = 0;
    static inline bool s_CleanupFoundInTable = false;
    static inline int s_Cleanups = 0;
    static inline int s_Destructed = 0;
};

void RegisterClass_TestGameObject();
void RegisterClass_TestComponent();
void RegisterClass_TestTransform();
void RegisterClass_TestBehaviour();
void RegisterClass_TestScript();

/// Replaces the object model's statics with empty ones for the test, and puts empty ones
/// back afterwards (with the real class list registered again when it was before).
class FreshObjectRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_HadClasses = Object::GetClassRTTI(ClassID(EditorExtension)) != nullptr;
        CleanupObjectStatics();
        InitializeObjectStatics();
    }
    void TearDown() override;

    /// Registers the test hierarchy and builds the derivation table.
    static void RegisterTestHierarchy()
    {
        RegisterClass_TestGameObject();
        RegisterClass_TestTransform();
        RegisterClass_TestScript();
        Object::BuildDerivationTable();
    }

private:
    bool m_HadClasses = false;
};

/// Collects the messages of the central log while it is alive.
class LogRecorder
{
public:
    LogRecorder()
    {
        Messages().clear();
        RegisterLogListener(&Listener);
    }
    ~LogRecorder() { UnregisterLogListener(&Listener); }
    const std::vector<std::string>& Get() const { return Messages(); }

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> s_Messages;
        return s_Messages;
    }
    static void Listener(const char* message, const char*, LogType, bool) { Messages().push_back(message); }
};
