// Asset loading, requests, scenes, the display list and the async operation's finaliser over
// recording stand-ins of their native calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/AssetBundle.h"
#include "Managed/OrvexEngine/AssetBundleRequest.h"
#include "Managed/OrvexEngine/Display.h"
#include "Managed/OrvexEngine/ResourceRequest.h"
#include "Managed/OrvexEngine/SceneManagement/SceneManager.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace M = OrvexEngine;
namespace SM = OrvexEngine::SceneManagement;

namespace LoadingAndSceneApiTests
{
std::vector<std::string> g_Calls;
// Makes InternalDestroy raise once it has logged its call. SetUp clears it, so a test that sets it
// does not affect the next one.
bool g_DestroyFails = false;

// Goes from the reflection object to its type, then to the class, and returns the class name
// without a namespace: the string class gives "String". A null type becomes "<null>", so a fake
// can log it without failing.
std::string TypeName(QuarnObject* type)
{
    return type ? quarn_class_name(quarn_class_from_type(static_cast<QuarnReflectionType*>(type)->type)) : "<null>";
}
// Like the other loading fakes, it returns null, so the callers under test have to pass a null
// result through. What a test can check is the log line, for example "bundle load hull String".
M::Object* LoadAssetInternal(M::AssetBundle*, QuarnString* name, QuarnObject* type)
{
    g_Calls.push_back("bundle load " + ManagedText(name) + " " + TypeName(type));
    return nullptr;
}
QuarnArray* LoadWithSubAssets(M::AssetBundle*, QuarnString* name, QuarnObject* type)
{
    g_Calls.push_back("bundle load all " + ManagedText(name) + " " + TypeName(type));
    return nullptr;
}
M::Object* ResourcesLoad(QuarnString* path, QuarnObject* type)
{
    g_Calls.push_back("resources load " + ManagedText(path) + " " + TypeName(type));
    return nullptr;
}
// Both flags are written out as words, so one string compare covers all four arguments: name
// "Garage", index -1, additive false and mustCompleteNextFrame true give "scene Garage -1 single
// next frame".
M::AsyncOperation* LoadScene(QuarnString* name, int32_t index, bool additive, bool mustCompleteNextFrame)
{
    g_Calls.push_back("scene " + ManagedText(name) + " " + std::to_string(index) + (additive ? " additive" : " single") +
                      (mustCompleteNextFrame ? " next frame" : " async"));
    return nullptr;
}
void InternalDestroy(M::AsyncOperation*)
{
    // Logged before the raise, so a release that fails still counts as a call.
    g_Calls.push_back("destroy");
    if (g_DestroyFails)
        quarn_raise_exception(quarn_argument_exception(nullptr, "destroy failed"));
}
void DisplaysUpdated() { g_Calls.push_back("displays updated"); }

class LoadingAndSceneApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        // The function-local static runs the registration once per process, at the first test of
        // this fixture. The two records below it are cleared before every test, because the fakes
        // write to globals that outlive a test.
        static const bool s_Registered = [] {
            RegisterFakeInternalCalls(
                {{"OrvexEngine.AssetBundle::LoadAsset_Internal(System.String,System.Type)",
                  (const void*)&LoadAssetInternal},
                 {"OrvexEngine.AssetBundle::LoadAssetWithSubAssets_Internal(System.String,System.Type)",
                  (const void*)&LoadWithSubAssets},
                 {"OrvexEngine.Resources::Load(System.String,System.Type)", (const void*)&ResourcesLoad},
                 {"OrvexEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal", (const void*)&LoadScene},
                 {"OrvexEngine.AsyncOperation::InternalDestroy", (const void*)&InternalDestroy}});
            return true;
        }();
        (void)s_Registered;
        g_Calls.clear();
        g_DestroyFails = false;
    }
    static QuarnObject* TypeOf(QuarnClass* klass) { return M::Object_TypeOf(klass); }
};

TEST_F(LoadingAndSceneApiTest, LoadAssetTestsItsArgumentsBeforeAnyNativeCall)
{
    auto* bundle = reinterpret_cast<M::AssetBundle*>(quarn_object_new(QuarnClassOf<M::AssetBundle>));
    QuarnObject* textType = TypeOf(quarn_corlib().stringClass);
    // An empty name and a null name raise different classes. The last row has both arguments null
    // and expects the same class as either one alone, so it does not tell which argument is tested
    // first.
    struct Case
    {
        QuarnString* name;
        QuarnObject* type;
        const char* raised;
    } cases[] = {
        {quarn_string_new(""), textType, "ArgumentException"},
        {quarn_string_new("a"), nullptr, "ArgumentNullException"},
        {nullptr, textType, "ArgumentNullException"},
        {nullptr, nullptr, "ArgumentNullException"},
    };
    for (const Case& c : cases)
    {
        const std::string raised = RaisedBy([&] { M::AssetBundle_LoadAsset(bundle, c.name, c.type); });
        // RaisedBy returns "Class: message", and the cut at the first colon leaves the class. If
        // nothing was raised the string is empty, find gives npos, and the empty result fails the
        // compare.
        EXPECT_EQ(raised.substr(0, raised.find(':')), c.raised) << ManagedText(c.name);
    }
    // None of the four refused calls may have reached the fake. The valid call comes after this
    // check, so its single entry proves that the fake was registered and would have logged the
    // others.
    EXPECT_TRUE(g_Calls.empty());
    M::AssetBundle_LoadAsset(bundle, quarn_string_new("hull"), textType);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"bundle load hull String"}));
}

TEST_F(LoadingAndSceneApiTest, RequestsLoadWhatTheNativeSideStoredInThem)
{
    auto* request = reinterpret_cast<M::AssetBundleRequest*>(quarn_object_new(QuarnClassOf<M::AssetBundleRequest>));
    request->m_AssetName = quarn_string_new("wheel");
    request->m_Type = static_cast<QuarnReflectionType*>(TypeOf(QuarnClassOf<M::Object>));
    // No bundle has been assigned to the request yet, so both getters have to raise. rfind with
    // position 0 can match only at the start of the text, which makes it a prefix test on the
    // class name.
    EXPECT_EQ(RaisedBy([&] { M::AssetBundleRequest_get_asset(request); }).rfind("NullReferenceException", 0), 0u);
    EXPECT_EQ(RaisedBy([&] { M::AssetBundleRequest_get_allAssets(request); }).rfind("NullReferenceException", 0), 0u);
    request->m_AssetBundle = reinterpret_cast<M::AssetBundle*>(quarn_object_new(QuarnClassOf<M::AssetBundle>));
    M::AssetBundleRequest_get_asset(request);
    M::AssetBundleRequest_get_allAssets(request);
    // The bundle is set by now, so the error comes from the empty name. It is raised before the
    // native call and adds nothing to the log.
    request->m_AssetName = quarn_string_new("");
    EXPECT_EQ(RaisedBy([&] { M::AssetBundleRequest_get_asset(request); }).rfind("ArgumentException", 0), 0u)
        << "the bundle's own tests";

    auto* resource = reinterpret_cast<M::ResourceRequest*>(quarn_object_new(QuarnClassOf<M::ResourceRequest>));
    resource->m_Path = quarn_string_new("Parts/Wheel");
    resource->m_Type = static_cast<QuarnReflectionType*>(TypeOf(QuarnClassOf<M::Object>));
    M::ResourceRequest_get_asset(resource);
    // Six getter calls leave three entries: the two without a bundle and the one with the empty
    // name stopped before the native side. The order also shows that the single and the full load
    // go to different internal calls.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"bundle load wheel Object", "bundle load all wheel Object",
                                                 "resources load Parts/Wheel Object"}));
}

TEST_F(LoadingAndSceneApiTest, ASceneEqualsOnlyABoxedSceneOfItsHandle)
{
    SM::Scene scene{42};
    const SM::Scene same{42}, other{43};
    const int32_t handle = 42;
    EXPECT_TRUE(SM::Scene_Equals(&scene, quarn_value_box(QuarnClassOf<SM::Scene>, &same)));
    EXPECT_FALSE(SM::Scene_Equals(&scene, quarn_value_box(QuarnClassOf<SM::Scene>, &other)));
    // The boxed integer holds the same number, 42, as the scene's handle, so comparing the values
    // alone would wrongly give true. Equality has to test the class of the box first.
    EXPECT_FALSE(SM::Scene_Equals(&scene, quarn_value_box(quarn_corlib().int32Class, &handle)));
    EXPECT_FALSE(SM::Scene_Equals(&scene, nullptr));
    EXPECT_EQ(SM::Scene_GetHashCode(&scene), 42);
}

TEST_F(LoadingAndSceneApiTest, LoadSceneByNameAlonePassesModeSingle)
{
    QuarnString* name = quarn_string_new("Garage");
    // All three calls go through the same native entry, with index -1 because the scene is given
    // by name. LoadScene asks for completion in the next frame and LoadSceneAsync does not, which
    // is the last word of each entry.
    SM::SceneManager_LoadScene(name);
    SM::SceneManager_LoadScene(name, SM::LoadSceneMode::Additive);
    SM::SceneManager_LoadSceneAsync(name, SM::LoadSceneMode::Single);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"scene Garage -1 single next frame", "scene Garage -1 additive next frame",
                                                 "scene Garage -1 single async"}));
}

TEST_F(LoadingAndSceneApiTest, TheDisplayListStartsWithOneDisplayAndIsRecreatedFromPointers)
{
    // These statics belong to the process, not to the fixture, and SetUp does not reset them. The
    // first checks need the list as the static constructor left it, so the test has to restore one
    // display and no callback at its end.
    M::DisplayStatics* statics = M::Display_Statics();
    ASSERT_EQ(statics->displays->length, 1);
    // Compares pointers: the main display has to be the very object in element 0, not a second one
    // with the same contents.
    EXPECT_EQ(statics->_mainDisplay, statics->displays->Data<M::Display*>()[0]);
    EXPECT_EQ(statics->_mainDisplay->nativeDisplay.value, nullptr);
    M::Display_FireDisplaysUpdated(); // no callback: nothing

    // Only the addresses are used, as two distinct native display pointers. The integers need no
    // values.
    int screens[2];
    QuarnArray* pointers = quarn_array_new(quarn_corlib().intPtrClass, 2);
    pointers->Data<void*>()[0] = &screens[0];
    pointers->Data<void*>()[1] = &screens[1];
    M::Display_RecreateDisplayList(pointers);
    ASSERT_EQ(statics->displays->length, 2);
    EXPECT_EQ(statics->displays->Data<M::Display*>()[1]->nativeDisplay.value, &screens[1]);
    EXPECT_EQ(statics->_mainDisplay->nativeDisplay.value, &screens[0]);

    // Kept as it behaves: the empty list replaces the array, then element 0 is out of range.
    M::Display* main = statics->_mainDisplay;
    EXPECT_EQ(RaisedBy([] { M::Display_RecreateDisplayList(quarn_array_new(quarn_corlib().intPtrClass, 0)); })
                  .rfind("IndexOutOfRangeException", 0),
              0u);
    EXPECT_EQ(statics->displays->length, 0);
    // The failed read of element 0 comes before the main display is assigned, so the display from
    // the two-screen list stays in place although the new list is empty.
    EXPECT_EQ(statics->_mainDisplay, main);

    // The delegate wraps a plain native function, whose signature has to match the delegate's: no
    // arguments and no result.
    statics->onDisplaysUpdated = static_cast<M::DisplaysUpdatedDelegate*>(quarn_delegate_new_native(
        QuarnClassOf<M::DisplaysUpdatedDelegate>, reinterpret_cast<QuarnMethodPointer>(&DisplaysUpdated)));
    M::Display_FireDisplaysUpdated();
    // One entry for two firings: the earlier one, made before a callback was set, logged nothing.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"displays updated"}));
    // Left set, the callback would still be there in a repeated run, and the firing that expects
    // no callback would log an entry.
    statics->onDisplaysUpdated = nullptr;
    // Back to the state of the static constructor, for a repeated run.
    M::Display_RecreateDisplayList(quarn_array_new(quarn_corlib().intPtrClass, 1));
}

TEST_F(LoadingAndSceneApiTest, TheOperationsFinaliserRunsTheBaseAndRaisesAFailedReleaseAgain)
{
    auto* operation = reinterpret_cast<M::AsyncOperation*>(quarn_object_new(QuarnClassOf<M::AsyncOperation>));
    // Looked up by name with zero parameters and run through quarn_invoke, so an exception raised
    // in the finaliser comes back in thrown instead of unwinding through the test.
    const QuarnMethod* finalize = quarn_class_method_from_name(QuarnClassOf<M::AsyncOperation>, "Finalize", 0);
    ASSERT_NE(finalize, nullptr);
    QuarnException* thrown = nullptr;
    quarn_invoke(finalize, operation, nullptr, &thrown);
    EXPECT_EQ(thrown, nullptr);
    g_DestroyFails = true;
    // The same object is finalised a second time, now with a release that fails. thrown is still
    // null from the first run, so a value in it can only come from this one.
    quarn_invoke(finalize, operation, nullptr, &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(ManagedText(quarn_exception_message(thrown)), "destroy failed");
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"destroy", "destroy"}));
}
} // namespace LoadingAndSceneApiTests
