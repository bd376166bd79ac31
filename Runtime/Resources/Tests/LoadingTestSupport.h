#pragma once
// A world for the loading tests: a fresh registry with the real GameObject, Transform,
// TagManager, PreloadData and ResourceManager classes, stand-ins under the texture, material
// and script IDs, a component that records "OnLevelWasLoaded", a temporary folder with a
// persistent manager, the scene manager and the scene loads routed through the preload
// manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"

class PreloadManagerOperation;

namespace loadtest
{
/// Names of the stand-in assets in the order they were awoken after loading.
inline std::vector<std::string>& AwokenNames()
{
    static std::vector<std::string> s_Names;
    return s_Names;
}

/// Texture2D (28) under an abstract Texture (27).
class TestTexture : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestTexture, NamedObject, ClassID(Texture2D), false)
    TestTexture(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~TestTexture() override { ++s_Destroyed; }
    void AwakeAfterLoad(int) override { AwokenNames().push_back(GetName()); }
    static inline int s_Destroyed = 0;
};

/// Material (21): one texture.
class TestMaterial : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestMaterial, NamedObject, ClassID(Material), false)
    TestMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    template <class T>
    void Transfer(T& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Texture, "m_Texture");
    }
    ORVEX_DECLARE_SERIALIZE_WITH()
    PPtr<Object> m_Texture;
};

/// A scene component holding a material; records the build index of every
/// "OnLevelWasLoaded" it receives.
class LevelListener : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(LevelListener, Component, 310, false)
    LevelListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_SERIALIZE_WITH()
    PPtr<Object> m_Material;
    static inline std::vector<int> s_LevelsLoaded;
};

/// Font (128).
class TestFont : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestFont, NamedObject, ClassID(Font), false)
    TestFont(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

/// MonoScript (115) and a script component (114) with one reference.
class TestScript : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestScript, NamedObject, ClassID(MonoScript), false)
    TestScript(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeAfterLoad(int) override { AwokenNames().push_back(GetName()); }
};

class TestBehaviour : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestBehaviour, Component, ClassID(MonoBehaviour), false)
    TestBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_SERIALIZE_WITH()
    PPtr<Object> m_Reference;
};

class LoadingWorldTest : public persisttest::PersistentFolderTest<persisttest::Probe<ClassID(TextAsset)>>
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T>
    T* Make(const char* name = "")
    {
        auto* object = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        object->SetName(name);
        return object;
    }
    /// Runs player-loop preload steps until the operation is done; the number of frames.
    int RunFramesUntilDone(PreloadManagerOperation& operation);
    /// Every object the test can still see, for the tear-down.
    void DestroyEverything();
};
} // namespace loadtest
