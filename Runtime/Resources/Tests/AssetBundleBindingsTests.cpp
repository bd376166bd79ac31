/*
 * Checks the managed asset bundle calls against a real load operation. The fixture binds an
 * operation to a zeroed request object, frames are run until it is integrated, and the bundle's
 * wrapper is then used to load assets. Order matters throughout: the request answers null before
 * integration, and disabling the compatibility checks has an effect only before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Resources/AssetBundles/AssetBundleBindings.h"
#include "Runtime/Resources/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Resources/AsyncOperationBindings.h"
#include "Runtime/Resources/Tests/AssetBundleTestSupport.h"
#include "Runtime/Testing/ManagedExceptionText.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace bundletest;
using namespace loadtest;

namespace
{

ScriptingStringArg String(const char* text)
{
    return ScriptingStringArg{reinterpret_cast<ScriptingStringPtr>(quarn_string_new(text))};
}

ScriptingObjectPtr TypeOf(const char* engineClass)
{
    return GetScriptingSystemTypeOfClass(EngineClass(engineClass));
}

std::vector<std::string> ElementNames(ScriptingArrayPtr array)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < GetScriptingArrayLength(array); ++i)
    {
        // An element without a native object becomes a visible "<null>", so a comparison fails on
        // it instead of crashing.
        Object* object = GetCachedPtrFromScriptingObject(GetScriptingArrayObjectElement(array, i));
        names.push_back(object ? object->GetName() : "<null>");
    }
    return names;
}

class AssetBundleBindingsTest : public AssetBundleWorldTest
{
protected:
    void SetUp() override
    {
        AssetBundleWorldTest::SetUp();
        // Zeroed memory stands for a request without a native operation, the state the first test
        // begins with.
        std::memset(&m_Request, 0, sizeof(m_Request));
    }
    void TearDown() override
    {
        if (m_Operation)
        {
            // The bundle is found through the operation's result ID, so it is unloaded before the
            // references are given up. Where a test has already unloaded it, the ID no longer
            // resolves and this step is skipped.
            if (Object* bundle = Object::IDToPointer(m_Operation->GetResultBundleID()))
                UnloadAssetBundle(*static_cast<AssetBundle*>(bundle), true);
            m_Operation->Release();
            m_Operation->Release();
        }
        AssetBundleWorldTest::TearDown();
    }
    /// The request over an operation whose archive is open, not yet integrated.
    void Request(const char* path)
    {
        // Stored before the assertion below, so that TearDown releases the operation even if the
        // archive fails to open. A failed ASSERT leaves only this helper, not the test that called
        // it.
        m_Operation = new AssetBundleLoadFromAsyncOperation(path);
        SetNativeAsyncOperation(&m_Request, m_Operation);
        ASSERT_TRUE(m_Operation->OpenArchive(path, false));
    }

    OrvexEngine::AsyncOperation m_Request;
    AssetBundleLoadFromAsyncOperation* m_Operation = nullptr;
};
} // namespace

TEST_F(AssetBundleBindingsTest, TheRequestAnswersTheBundleOnceIntegrated)
{
    EXPECT_EQ(AssetBundleCreateRequest_Get_Custom_PropAssetBundle(&m_Request), nullptr) << "no operation";
    // Nothing to compare here: the call merely has to return when the request has no operation.
    AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(&m_Request);
    EXPECT_EQ(AssetBundleCreateRequest_Get_Custom_PropAssetBundle(nullptr), nullptr);

    Request(ORVEX_ROCK_BUNDLE);
    EXPECT_EQ(AssetBundleCreateRequest_Get_Custom_PropAssetBundle(&m_Request), nullptr)
        << "before integration";
    // Integration happens in the frames run here; opening the archive alone did not make the
    // bundle available.
    RunFramesUntilDone(*m_Operation);
    ScriptingObjectPtr wrapper = AssetBundleCreateRequest_Get_Custom_PropAssetBundle(&m_Request);
    ASSERT_NE(wrapper, nullptr);
    Object* bundle = GetCachedPtrFromScriptingObject(wrapper);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetInstanceID(), m_Operation->GetResultBundleID());
    EXPECT_EQ(GetScriptingObjectClass(wrapper), EngineClass("AssetBundle"));

    // Too late to change anything.
    AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(&m_Request);
    // Comparing with the earlier wrapper shows both that the late call changed nothing and that a
    // second query hands out the same managed object.
    EXPECT_EQ(AssetBundleCreateRequest_Get_Custom_PropAssetBundle(&m_Request), wrapper);
}

TEST_F(AssetBundleBindingsTest, DisablingChecksBeforeIntegrationLoadsAnIncompatibleBundle)
{
    // An archive whose file has no bundle object: the load makes one with compatibility 0.
    const std::string path = Path("plain.archive");
    std::vector<uint8_t> bytes;
    {
        persisttest::KeepPersistentHooks keep;
        SerializedFileWriter writer;
        auto* material = Make<TestMaterial>("m");
        // The file's sole object is a material, so the loader finds no bundle object to take a
        // compatibility value from.
        writer.AddObject(*material, 3);
        bytes = writer.Build();
        DeleteObject(material);
    }
    WriteBundleArchive(path, {{"CAB-plain", bytes}}, true);
    Request(path.c_str());
    // Has to sit between opening the archive and running the frames, since the checks belong to
    // integration.
    AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(&m_Request);
    RunFramesUntilDone(*m_Operation);
    EXPECT_EQ(m_Operation->GetErrorCode(), 0);
    ScriptingObjectPtr wrapper = AssetBundleCreateRequest_Get_Custom_PropAssetBundle(&m_Request);
    ASSERT_NE(wrapper, nullptr);
    // The value 0 shows that the bundle really was one without a matching compatibility and that
    // it loaded because the checks were off.
    EXPECT_EQ(static_cast<AssetBundle*>(GetCachedPtrFromScriptingObject(wrapper))->m_RuntimeCompatibility,
              0u);
}

TEST_F(AssetBundleBindingsTest, LoadsAnswerWrappersAndArraysInContainerOrder)
{
    Request(ORVEX_ROCK_BUNDLE);
    RunFramesUntilDone(*m_Operation);
    ScriptingObjectPtr self = AssetBundleCreateRequest_Get_Custom_PropAssetBundle(&m_Request);
    ASSERT_NE(self, nullptr);

    ScriptingObjectPtr prefab =
        AssetBundle_CUSTOM_LoadAsset_Internal(self, String("Rock"), TypeOf("GameObject"));
    ASSERT_NE(prefab, nullptr);
    EXPECT_EQ(GetScriptingObjectClass(prefab), EngineClass("GameObject"));
    EXPECT_STREQ(GetCachedPtrFromScriptingObject(prefab)->GetName(), "Rock");
    // The name exists but belongs to a GameObject, and a type that does not fit gives null, not an
    // exception.
    EXPECT_EQ(AssetBundle_CUSTOM_LoadAsset_Internal(self, String("Rock"), TypeOf("Material")), nullptr);

    ScriptingArrayPtr all =
        AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal(self, String(""), TypeOf("Object"));
    ASSERT_NE(all, nullptr);
    // The array is typed by the requested class, Object, even though its single element is a
    // GameObject.
    EXPECT_EQ(quarn_class_element_class(GetScriptingObjectClass(reinterpret_cast<ScriptingObjectPtr>(all))),
              EngineClass("Object"));
    EXPECT_EQ(ElementNames(all), (std::vector<std::string>{"Rock"}));
    EXPECT_EQ(GetScriptingArrayObjectElement(all, 0), prefab) << "one wrapper per object";
    // An unknown name gives an empty array here, where the single-asset call answers null.
    ScriptingArrayPtr none =
        AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal(self, String("nothing"), TypeOf("Object"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(none), 0);

    // A bundle that is gone.
    UnloadAssetBundle(*static_cast<AssetBundle*>(GetCachedPtrFromScriptingObject(self)), true);
    // The wrapper in self outlives its native bundle. Using it must raise the same exception as
    // passing null, the last case below; the text ends after the colon because the message is
    // empty.
    EXPECT_EQ(ManagedExceptionRaisedBy(
                  [&] { AssetBundle_CUSTOM_LoadAsset_Internal(self, String("Rock"), TypeOf("Object")); }),
              "NullReferenceException: ");
    EXPECT_EQ(
        ManagedExceptionRaisedBy(
            [&] { AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal(self, String(""), TypeOf("Object")); }),
        "NullReferenceException: ");
    EXPECT_EQ(ManagedExceptionRaisedBy(
                  [&] { AssetBundle_CUSTOM_LoadAsset_Internal(nullptr, String("Rock"), TypeOf("Object")); }),
              "NullReferenceException: ");
}
