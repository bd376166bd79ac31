#include <gtest/gtest.h>

#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "samples/Scripts/SampleLogger.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
// The log handler's native side as the engine's log binding has it, enough for the sample.
void TestInternalLog(int32_t, ScriptingStringArg message, ScriptingObjectPtr)
{
    LogMessage(message.ToUTF8().c_str(), 0, "", 0, kLog, 0);
}

TEST(SampleScriptsTest, SampleLoggerLogsOneLinePerCall)
{
    GetManagedTestWorld();
    RegisterSampleScriptsAssembly();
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
        EXPECT_EQ(invocation.exception, nullptr) << method;
    }
    ASSERT_EQ(log.Get().size(), 3u);
    EXPECT_EQ(log.Get()[0].message, "SampleLogger: Start");
    EXPECT_EQ(log.Get()[2].message, "SampleLogger: Update");
}
} // namespace
