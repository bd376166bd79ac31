/*
 * Checks how native code raises managed exceptions, how those become log entries and how managed
 * stack traces are added to log messages. Catch turns a raised exception into a pointer, which the
 * tests inspect directly or pass on to the logging calls, reading the outcome from a
 * ScriptingLogCapture. The managed helper is steered through GetTestStackTraceBehaviour. That
 * setting, the stack trace level and the preprocess hook outlive a single test, so the fixture
 * resets them.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"

namespace
{
class ScriptingExceptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetScriptingTestAssemblies();
        m_SavedLevel = GetStackTraceLogLevel();
        SetStackTraceLogLevel(2);
        GetTestStackTraceBehaviour() = TestStackTraceBehaviour();
    }
    void TearDown() override
    {
        // A hook left in place would go on adding managed traces to the messages logged by later
        // tests.
        SetLogPreprocessHook(nullptr);
        SetStackTraceLogLevel(m_SavedLevel);
        GetTestStackTraceBehaviour() = TestStackTraceBehaviour();
    }

    template <class F> static ScriptingExceptionPtr Catch(F raise)
    {
        // Returns null when nothing was raised, so callers check for that before reading the
        // exception. A C++ exception of another type passes through and fails the test.
        try
        {
            raise();
        }
        catch (const QuarnExceptionWrapper& e)
        {
            return e.GetException();
        }
        return nullptr;
    }
    static std::string Message(ScriptingExceptionPtr e)
    {
        return ScriptingStringToUTF8(quarn_exception_message(e));
    }

    int m_SavedLevel = 1;
};

TEST_F(ScriptingExceptionsTest, RaisedExceptionsCarryClassAndFormattedMessage)
{
    const ScriptingTestAssemblies& t = GetScriptingTestAssemblies();
    struct Case
    {
        ScriptingExceptionPtr exception;
        QuarnClass* klass;
        const char* message;
    };
    // The exceptions are raised while the table is being built, and the loop below then inspects
    // them. A null wrapper gives the null reference class with an empty message.
    const Case cases[] = {
        {Catch([] { RaiseNullReferenceException("The object %s is gone", "m"); }),
         quarn_corlib().nullReferenceExceptionClass, "The object m is gone"},
        {Catch([] { RaiseArgumentException("bad %d", 7); }), quarn_corlib().argumentExceptionClass, "bad 7"},
        {Catch([] { RaiseSecurityException("no"); }), quarn_corlib().securityExceptionClass, "no"},
        {Catch([] { RaiseOrvexException("engine %s", "says"); }), t.engineException, "engine says"},
        {Catch([] { RaiseNullReferenceExceptionForWrapper(nullptr); }),
         quarn_corlib().nullReferenceExceptionClass, ""},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.exception, nullptr) << c.message;
        EXPECT_EQ(GetScriptingObjectClass(c.exception), c.klass) << c.message;
        EXPECT_EQ(Message(c.exception), c.message);
    }

    // Without the engine assembly the text still reaches the script.
    const std::vector<ScriptingImagePtr> saved = GetScriptingAssemblyImages();
    // With no images the engine's exception class can't be found, and the plain corlib exception
    // class takes its place. The list is restored before the first assertion, because a failing
    // ASSERT returns at once and would leave it empty for later tests.
    SetScriptingAssemblyImages({});
    ScriptingExceptionPtr fallback = Catch([] { RaiseOrvexException("kept"); });
    SetScriptingAssemblyImages(saved);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(GetScriptingObjectClass(fallback), quarn_corlib().exceptionClass);
    EXPECT_EQ(Message(fallback), "kept");
}

TEST_F(ScriptingExceptionsTest, RaisedMessageIsCutAt5119Bytes)
{
    const std::string longText(6000, 'x');
    ScriptingExceptionPtr e = Catch([&] { RaiseArgumentException("%s", longText.c_str()); });
    // The 6000 byte text silently loses its last 881 bytes; the part that is kept has no marker at
    // its end.
    EXPECT_EQ(Message(e), std::string(5119, 'x'));
}

TEST_F(ScriptingExceptionsTest, ReportAndLoggedEntry)
{
    ScriptingExceptionPtr e = Catch([] { RaiseArgumentException("M"); });
    ScriptingLogCapture log;
    LogScriptingException(e, 1234, "T: ");
    LogScriptingException(e, 0, "");

    ASSERT_EQ(log.Get().size(), 2u);
    // The prefix goes in front of the message in the log entry. It is not stored in the exception,
    // whose report further down still reads "M".
    EXPECT_EQ(log.Get()[0].message, "T: M");
    EXPECT_EQ(log.Get()[1].message, "M");
    EXPECT_EQ(log.Get()[0].type, kLogTypeException);
    // The helper's trace, post-processed.
    EXPECT_EQ(log.Get()[0].stackTrace.rfind("P:T:", 0), 0u) << log.Get()[0].stackTrace;
    EXPECT_NE(log.ConsoleText().find("(Filename: currently not available on quarn Line: -1)"),
              std::string::npos)
        << log.ConsoleText();

    // The report carries the trace both before and after post-processing. The test helper marks
    // the processed one with "P:", so the two differ by exactly that prefix.
    const ScriptingExceptionReport report = GetExceptionMessageAndStackTrace(e);
    EXPECT_EQ(report.message, "M");
    EXPECT_EQ(report.processedStackTrace, "P:" + report.rawStackTrace);
    EXPECT_EQ(report.errorNum, 0);
    EXPECT_EQ(report.file, "currently not available on quarn");
    EXPECT_EQ(report.line, -1);
}

TEST_F(ScriptingExceptionsTest, FailingExceptionHelperLogsItsClassThenAnEmptyEntry)
{
    ScriptingExceptionPtr e = Catch([] { RaiseArgumentException("lost"); });
    // Switched on after the exception was raised, so the failure hits the helper while the
    // exception is being logged.
    GetTestStackTraceBehaviour().exceptionStringThrows = true;
    ScriptingLogCapture log;
    LogScriptingException(e, 0, "");
    // One call gives two entries: an error naming the class the helper threw, then the entry for
    // the original exception, whose text "lost" could not be obtained.
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0].message,
              "Couldn't extract exception string from exception (another exception of class "
              "'InvalidCastException' was thrown while processing the stack trace)");
    EXPECT_EQ(log.Get()[0].type, kLogTypeError);
    EXPECT_EQ(log.Get()[1].message, "");
    EXPECT_EQ(log.Get()[1].stackTrace, "");
    EXPECT_EQ(log.Get()[1].type, kLogTypeException);
}

TEST_F(ScriptingExceptionsTest, PostprocessFailureKeepsTheOutputAndPrints)
{
    GetTestStackTraceBehaviour().postprocessThrows = true;
    ScriptingLogCapture log;
    std::string out = "unchanged";
    PostprocessManagedStackTrace("raw", out);
    // On failure the output argument keeps its old value, so a caller has to give it a usable one
    // beforehand.
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(log.ConsoleText(), "Failed to postprocess stacktrace\n");

    GetTestStackTraceBehaviour().postprocessThrows = false;
    // The same call works again once the helper stops throwing, so one failure does not switch
    // post-processing off.
    PostprocessManagedStackTrace("raw", out);
    EXPECT_EQ(out, "P:raw");
}

TEST_F(ScriptingExceptionsTest, ProjectFolderIsSetOnce)
{
    std::string out;
    // Two calls, because setting the folder on every call would then bring the count to at least
    // 2.
    PostprocessManagedStackTrace("a", out);
    PostprocessManagedStackTrace("b", out);
    // Once for the process, whichever test post-processed first.
    EXPECT_EQ(GetTestProjectFolderCalls().count, 1);
    EXPECT_EQ(GetTestProjectFolderCalls().folder, "QUARNTOBEIMPLEMENTED");
}

TEST_F(ScriptingExceptionsTest, PreprocessHookAddsTheManagedTrace)
{
    SetLogPreprocessHook(&ExtractManagedStackTrace);
    struct Case
    {
        int mode;
        const char* trace;
    };
    // A plain error gets the managed trace plus the native position on a line of its own. With
    // kDontExtractStacktrace the managed trace is still added but the position is dropped, and
    // kDontPreprocessCondition leaves the trace empty.
    const Case cases[] = {
        {kError, "P:Game.Thing:Update ()\n[Native.cpp line 12]"},
        {kScriptingLog | kDontExtractStacktrace, "P:Game.Thing:Update ()"},
        {kError | kDontPreprocessCondition, ""},
    };
    for (const Case& c : cases)
    {
        ScriptingLogCapture log;
        LogMessage("hello", 0, "Native.cpp", 12, c.mode, 0);
        ASSERT_EQ(log.Get().size(), 1u);
        EXPECT_EQ(log.Get()[0].stackTrace, c.trace) << c.mode;
    }

    // Without a source file there is no position to add: no "[ line 12]".
    {
        ScriptingLogCapture log;
        LogMessage("hello", 0, "", 12, kError, 0);
        ASSERT_EQ(log.Get().size(), 1u);
        EXPECT_EQ(log.Get()[0].stackTrace, "P:Game.Thing:Update ()");
    }

    // An empty managed trace stays empty: no native position is appended.
    GetTestStackTraceBehaviour().extractedTrace = "";
    {
        ScriptingLogCapture log;
        LogMessage("hello", 0, "Native.cpp", 12, kError, 0);
        EXPECT_EQ(log.Get()[0].stackTrace, "");
    }

    // The trace was already empty in the block before, so the console line is what tells a failed
    // extraction from an empty one.
    GetTestStackTraceBehaviour().extractThrows = true;
    {
        ScriptingLogCapture log;
        LogMessage("hello", 0, "Native.cpp", 12, kError, 0);
        EXPECT_EQ(log.Get()[0].stackTrace, "");
        EXPECT_NE(log.ConsoleText().find("Failed to extract quarn stacktrace from Log message\n"),
                  std::string::npos);
    }
}

TEST_F(ScriptingExceptionsTest, PreprocessHookLeavesOtherThreadsAlone)
{
    SetLogPreprocessHook(&ExtractManagedStackTrace);
    ScriptingLogCapture log;
    // Joined before the next thread starts, which fixes the order of the two entries and keeps the
    // capture's unlocked storage from being written by two threads at once.
    std::thread([] { LogMessage("plain worker", 0, "W.cpp", 1, kError, 0); }).join();
    std::thread(
        []
        {
            // Attaching the thread to the scripting domain is not enough to get a managed trace.
            // It is detached again on the same thread before that thread ends.
            ScriptingThreadPtr thread = AttachScriptingThread(GetScriptingDomain());
            LogMessage("attached worker", 0, "W.cpp", 2, kError, 0);
            DetachScriptingThread(thread);
        })
        .join();
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0].stackTrace, "");
    EXPECT_EQ(log.Get()[1].stackTrace, "");
}

TEST_F(ScriptingExceptionsTest, DefaultConstructorFailureIsLoggedAndDropped)
{
    // Created before the capture starts, so the single entry comes from the constructor call. That
    // call also has to return normally, since an exception passed on to the caller would fail the
    // test.
    ScriptingObjectPtr obj = NewScriptingObject(GetScriptingTestAssemblies().throwingCtor);
    ScriptingLogCapture log;
    CallScriptingDefaultConstructor(obj);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].message, "ctor failed");
    EXPECT_EQ(log.Get()[0].type, kLogTypeException);
}
} // namespace
