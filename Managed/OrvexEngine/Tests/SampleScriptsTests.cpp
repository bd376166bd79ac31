/*
 * Runs the sample logger script and the engine's Debug_Log on declared test metadata and checks
 * the text that reaches the log. Each test builds the world, registers the sample assembly, loads
 * the metadata and registers the native log function before it logs. A message then travels
 * through the managed log handler into TestInternalLog and on to LogMessage, where the capture
 * picks it up.
 */
#include <gtest/gtest.h>

#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Managed/OrvexEngine/Debug.h"
#include "samples/Scripts/SampleLogger.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
// The log handler's native side as the engine's log binding has it, enough for the sample.
void TestInternalLog(int32_t, ScriptingStringArg message, ScriptingObjectPtr)
{
    // The first and last arguments are ignored and each message goes out as kLog, so these tests
    // can check text but not severity.
    LogMessage(message.ToUTF8().c_str(), 0, "", 0, kLog, 0);
}

TEST(SampleScriptsTest, SampleLoggerLogsOneLinePerCall)
{
    GetManagedTestWorld();
    RegisterSampleScriptsAssembly();
    ASSERT_TRUE(LoadDeclaredMetadata());
    RegisterInternalCall("OrvexEngine.DebugLogHandler::Internal_Log",
                         reinterpret_cast<const void*>(&TestInternalLog));
    ScriptingClassPtr logger = GetScriptingClassFromImage(GetSampleScriptsImage(), "", "SampleLogger");
    ASSERT_EQ(logger, QuarnClassOf<SampleLogger>);

    ScriptingLogCapture log;
    ScriptingObjectPtr instance = NewScriptingObject(logger);
    for (const char* method : {"Start", "Update", "Update"})
    {
        ScriptingInvocation invocation(logger, method);
        invocation.object = instance;
        invocation.InvokeIgnoringException();
        // A script exception doesn't escape the invocation but is left in this field, so only this
        // check turns a throw into a test failure.
        EXPECT_EQ(invocation.exception, nullptr) << method;
    }
    ASSERT_EQ(log.Get().size(), 3u);
    EXPECT_EQ(log.Get()[0].message, "SampleLogger: Start");
    EXPECT_EQ(log.Get()[2].message, "SampleLogger: Update");
}

struct Named
{
    int32_t value;
};
QuarnString* Named_ToString(Named* self)
{
    return quarn_string_new(self->value == 7 ? "seven" : "other");
}

TEST(SampleScriptsTest, DebugLogTakesTheMessagesOwnToString)
{
    GetManagedTestWorld();
    RegisterSampleScriptsAssembly();
    // Declared ahead of LoadDeclaredMetadata, and static so that repeating the test in one process
    // doesn't declare the class twice.
    static QuarnClass* s_Named =
        QuarnDeclareValueType<Named>(GetSampleScriptsImage(), "Tests", "Named").Virtual("ToString", &Named_ToString).Get();
    ASSERT_TRUE(LoadDeclaredMetadata());
    RegisterInternalCall("OrvexEngine.DebugLogHandler::Internal_Log",
                         reinterpret_cast<const void*>(&TestInternalLog));

    ScriptingLogCapture log;
    const Named seven{7};
    OrvexEngine::Debug_Log(quarn_value_box(s_Named, &seven)); // the override runs on the boxed value
    // The same 7 boxed as Int32 is expected to log its type name, not "7".
    OrvexEngine::Debug_Log(quarn_value_box(quarn_corlib().int32Class, &seven.value));
    OrvexEngine::Debug_Log(nullptr);
    ASSERT_EQ(log.Get().size(), 3u);
    EXPECT_EQ(log.Get()[0].message, "seven");
    EXPECT_EQ(log.Get()[1].message, "System.Int32");
    EXPECT_EQ(log.Get()[2].message, "Null");
}
} // namespace
