// Script components hand their fields to the type-tree generator and the safe reader:
// a component's stored layout names its script fields, and a field stored under a former
// name registered for the script's class is read into the field of its new name.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Mono/Tests/SerializationTestAssembly.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The native layout behind the declared script class. The two members follow the wrapper part of
// the instance, and their real offsets are what the offset test compares with.
struct Skin : sertest::Wrapper
{
    int32_t m_CustomStyles;
    int32_t other;
};

// Provides one script class with two integer fields, plus helpers that make a script asset for it
// and components bound to that asset. Tests reach the fields by casting the component's instance
// to Skin.
class MonoBehaviourFieldKindsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const sertest::Classes& s = sertest::GetClasses();
        // Static, so the class is declared once per process and later tests reuse it. The names
        // matter: the former field name is registered for the class GUISkin and its field
        // m_CustomStyles.
        static QuarnClass* s_Skin = QuarnDeclareClass<Skin>(s.scripts, "", "GUISkin")
                                        .Parent(s.monoBehaviour)
                                        .Field("m_CustomStyles", &Skin::m_CustomStyles)
                                        .Field("other", &Skin::other)
                                        .Get();
        skin = s_Skin;
        m_DelayedCalls = StartScriptComponentClasses([] { RegisterClass_MonoScript(); });
    }
    void TearDown() override
    {
        // Runs backwards, so that components, which are made after their script asset, are
        // destroyed before it.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectImmediate(object);
        StopScriptComponentClasses(m_DelayedCalls);
    }
    // SetScript creates the instance at once, so callers can take GetInstance straight away. The
    // component has no game object and is therefore noted for TearDown itself.
    MonoBehaviour& MakeBehaviour(MonoScript& script)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(behaviour->GetInstanceID());
        behaviour->SetScript(script.GetInstanceID());
        return *behaviour;
    }
    // Needs the class that SetUp stored in skin. The cache is rebuilt here so that the asset is
    // ready for SetScript.
    MonoScript& MakeScript()
    {
        auto* script = static_cast<MonoScript*>(
            Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(script->GetInstanceID());
        script->InitFromClass(skin);
        script->RebuildCache();
        return *script;
    }

    QuarnClass* skin = nullptr;
    Object* m_DelayedCalls = nullptr;
    std::vector<int> m_Made;
};

TEST_F(MonoBehaviourFieldKindsTest, FormerFieldNamesOfTheScriptClassAreReadUnderTheirNewNames)
{
    MonoScript& script = MakeScript();
    MonoBehaviour& source = MakeBehaviour(script);
    auto* fields = static_cast<Skin*>(source.GetInstance());
    ASSERT_NE(fields, nullptr);
    // Two different values, so that a field filled from its neighbour's bytes would show.
    fields->m_CustomStyles = 5;
    fields->other = 6;
    const scripttest::Bytes bytes = scripttest::Write(source);
    TypeTree tree = scripttest::TreeOf(source);
    TypeTreeIterator stored = FindChildByPath(tree.Root(), "m_CustomStyles");
    ASSERT_FALSE(stored.IsNull()) << "the component's layout holds its script fields";
    ASSERT_FALSE(FindChildByPath(tree.Root(), "other").IsNull());
    // Renames the node in the layout only; the bytes stay as written. Together they look like data
    // saved when the field was still called customStyles.
    tree.SetFieldName(stored, "customStyles");

    MonoBehaviour& copy = MakeBehaviour(script);
    // The reader matches stored names against the current fields. Here customStyles has to lead to
    // m_CustomStyles and give 5, while other, stored right behind it under an unchanged name, must
    // still give 6.
    ASSERT_TRUE(scripttest::ReadWithTree(copy, tree, bytes));
    auto* read = static_cast<Skin*>(copy.GetInstance());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_CustomStyles, 5) << "\"customStyles\" is a former name of GUISkin's field";
    EXPECT_EQ(read->other, 6);
}

TEST_F(MonoBehaviourFieldKindsTest, ScriptFieldsRecordTheirOffsetInTheScriptInstance)
{
    MonoBehaviour& behaviour = MakeBehaviour(MakeScript());
    auto* fields = static_cast<Skin*>(behaviour.GetInstance());
    ASSERT_NE(fields, nullptr);
    const TypeTree tree = scripttest::TreeOf(behaviour);
    // Addresses taken from the live instance, so the expected offsets follow the compiler's layout
    // instead of fixed numbers.
    const std::pair<const char*, const void*> cases[] = {{"m_CustomStyles", &fields->m_CustomStyles},
                                                         {"other", &fields->other}};
    for (const auto& [field, address] : cases)
    {
        const TypeTreeIterator node = FindChildByPath(tree.Root(), field);
        ASSERT_FALSE(node.IsNull()) << field;
        // Distance in bytes from the start of the instance. If m_CustomStyles lay at 16, its node
        // would have to hold 0x80000010, and other, four bytes further on, 0x80000014.
        const uint32_t offset = uint32_t(static_cast<const char*>(address) - reinterpret_cast<const char*>(fields));
        EXPECT_EQ(uint32_t(node.ByteOffset()), offset | 0x80000000u) << field << ": bit 31 marks the script instance";
    }
}

TEST_F(MonoBehaviourFieldKindsTest, SizeMismatchNamesTheScriptOnceItIsInMemory)
{
    MonoBehaviour& behaviour = MakeBehaviour(MakeScript());
    SerializedFile* file = SerializedFile::Create();
    {
        LogCapture log;
        // The expected size comes first and the size read second: 20 and 24 turn into "Read 24
        // bytes but expected 20 bytes".
        file->ReportSizeMismatch(ClassID(MonoBehaviour), 20, 24, behaviour);
        EXPECT_TRUE(log.Contains("A script behaviour (probably GUISkin?) has a different serialization layout when "
                                 "loading. (Read 24 bytes but expected 20 bytes)"));
    }
    {
        // A capture of its own, so the message of the first block cannot satisfy this check.
        LogCapture log;
        // Clearing the script reference takes away the source of the name, and the report falls
        // back to its wording for an unknown script.
        behaviour.SetScriptInstanceID(0);
        file->ReportSizeMismatch(ClassID(MonoBehaviour), 20, 24, behaviour);
        EXPECT_TRUE(log.Contains("A script behaviour (script unknown or not yet loaded) has"));
    }
    // The file came from Create and is given back through Release, after the last report that uses
    // it.
    file->Release();
}
} // namespace
