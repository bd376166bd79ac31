/*
 * Builds and tears down the small world in which the loading tests run. SetUp registers the
 * classes, builds the tables that depend on them, clears the static records and creates a new
 * scene manager; TearDown undoes this roughly in reverse. In between, RunFramesUntilDone plays the
 * part of the player loop.
 */
#include "Runtime/Resources/Tests/LoadingTestSupport.h"

#include <thread>

#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Resources/LoadOperation.h"
#include "Runtime/Resources/PreloadData.h"
#include "Runtime/Resources/PreloadManager.h"
#include "Runtime/Resources/ResourceManager.h"

namespace loadtest
{
// The components use the macro below instead. It transfers the Component part first and then the
// one field, in the same order for reading and writing, so both sides agree on the layout; the
// member's own name becomes the serialized name.
ORVEX_IMPLEMENT_SERIALIZE_WITH(TestMaterial)

#define LOADTEST_COMPONENT_SERIALIZE_WITH(klass, field)                                                     \
    void klass::SerializeWith(StreamedBinaryWriter& t) { Component::SerializeWith(t); t.Transfer(field, #field); } \
    void klass::SerializeWith(StreamedBinaryReader& t) { Component::SerializeWith(t); t.Transfer(field, #field); } \
    void klass::SerializeWith(PPtrRemapper& t) { Component::SerializeWith(t); t.Transfer(field, #field); }         \
    void klass::SerializeWith(TypeTreeGenerator& t) { Component::SerializeWith(t); t.Transfer(field, #field); }    \
    void klass::SerializeWith(SwappingStreamedBinaryReader& t)                                               \
    {                                                                                                        \
        Component::SerializeWith(t);                                                                         \
        t.Transfer(field, #field);                                                                           \
    }                                                                                                        \
    void klass::SerializeWith(SafeBinaryReader& t) { Component::SerializeWith(t); t.Transfer(field, #field); }

LOADTEST_COMPONENT_SERIALIZE_WITH(LevelListener, m_Material)
LOADTEST_COMPONENT_SERIALIZE_WITH(TestBehaviour, m_Reference)

namespace
{
// The message data carries the build index. The receiver is ignored, so two listeners in one load
// leave two equal entries.
void OnLevelWasLoaded(Object*, int, MessageData& data) { LevelListener::s_LevelsLoaded.push_back(data.GetData<int>()); }

template <class T>
void RegisterStandIn(ClassIDType baseID, const char* name)
{
    Object::RegisterClass(T::kClassIDStatic, baseID, name, int(sizeof(T)), &ProduceObjectOfClass<T>, false);
}
} // namespace

void LoadingWorldTest::SetUp()
{
    PersistentFolderTest::SetUp();
    RegisterClass_GameObject();
    RegisterClass_Transform();
    RegisterClass_TagManager();
    RegisterClass_PreloadData();
    RegisterClass_ResourceManager();
    // Texture has no class of its own here: it is registered as abstract with a null factory and
    // merely serves as the base of Texture2D. Behaviour below is handled the same way.
    Object::RegisterClass(ClassID(Texture), ClassID(NamedObject), "Texture", int(sizeof(NamedObject)), nullptr, true);
    RegisterStandIn<TestTexture>(ClassID(Texture), "Texture2D");
    RegisterStandIn<TestMaterial>(ClassID(NamedObject), "Material");
    RegisterStandIn<TestScript>(ClassID(NamedObject), "MonoScript");
    RegisterStandIn<TestFont>(ClassID(NamedObject), "Font");
    Object::RegisterClass(ClassID(Behaviour), ClassID(Component), "Behaviour", int(sizeof(Component)), nullptr, true);
    RegisterStandIn<TestBehaviour>(ClassID(Behaviour), "MonoBehaviour");
    RegisterStandIn<LevelListener>(ClassID(Component), "LevelListener");
    // Comes after the last RegisterClass call, so that the table covers the whole hierarchy.
    Object::BuildDerivationTable();
    MessageHandler::Initialize();
    // The handler is added between Initialize and ResolveCallbacks, so that it is known when the
    // callbacks are resolved.
    RegisterMessageHandler(LevelListener::kClassIDStatic, kLevelWasLoaded, &OnLevelWasLoaded, 100000);
    GetMessageHandler().ResolveCallbacks();
    InitializeClass_GameObject();
    GetManagerContext().InitializeClassIDs();
    // These records are static and outlive a test, so entries from an earlier one must be dropped.
    LevelListener::s_LevelsLoaded.clear();
    TestTexture::s_Destroyed = 0;
    AwokenNames().clear();

    DestroySceneManager();
    CreateSceneManager();
    RegisterSceneLoadOperations();
}

void LoadingWorldTest::DestroyEverything()
{
    // Collects IDs and not pointers, because destroying one GameObject also removes its children
    // and components. An ID whose object is already gone gives null and is skipped.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(GameObject), ids, false);
    for (int id : ids)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectImmediate(object);
    ids.clear();
    // The second pass takes what no GameObject owned, such as assets and managers.
    Object::FindInstanceIDsOfType(ClassID(Object), ids, false);
    for (int id : ids)
        if (Object* object = Object::IDToPointer(id))
            DeleteObject(object);
}

void LoadingWorldTest::TearDown()
{
    // The preload manager goes first, while the scenes and objects its operations may use still
    // exist.
    ReleasePreloadManager();
    SetSceneLoadHooks(nullptr);
    // The slots are cleared before the objects are deleted, so none is left pointing to a deleted
    // manager.
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        SetManagerByIndex(i, nullptr);
    DestroySceneManager();
    DestroyEverything();
    CleanupClass_GameObject();
    PersistentFolderTest::TearDown();
}

// Gives 0 for an operation that is already done. After 60 seconds it returns the count so far, so
// a caller must still check the outcome.
int LoadingWorldTest::RunFramesUntilDone(PreloadManagerOperation& operation)
{
    const double deadline = GetSecondsSinceStartup() + 60.0;
    int frames = 0;
    while (!operation.IsDone() && GetSecondsSinceStartup() < deadline)
    {
        GetPreloadManager().UpdatePreloading();
        ++frames;
        // Gives the loading thread a chance to run between two frames.
        std::this_thread::yield();
    }
    return frames;
}
} // namespace loadtest
