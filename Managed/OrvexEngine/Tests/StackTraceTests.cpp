// Stack-trace text: the current stack with source positions, exception texts with their
// rethrow lines, and the post-processing of raw traces.
#include <gtest/gtest.h>

#include <string>

#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/SceneManagement/Scene.h"
#include "Managed/OrvexEngine/StackTraceUtility.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnStackFrames.h"

namespace M = OrvexEngine;

namespace StackTraceTests
{
// Compares the text that the stack-trace utility makes with expected strings written out in full.
// QuarnStackFrame locals build a pretend call stack, and Invoke then calls a utility method by
// name through the runtime and folds its result or exception into one string. The project folder
// set by a test is static state of the utility, so the fixture puts it back to the empty string
// after each test.
const QuarnMethod* MethodOf(QuarnClass* klass, const char* name, int count)
{
    const QuarnMethod* m = quarn_class_method_from_name(klass, name, count);
    // Not fatal: a failed lookup is reported by name, and the null method is still returned to the
    // caller.
    EXPECT_NE(m, nullptr) << name;
    return m;
}

/// Runs the utility's method as the native log does: through the runtime, with its own frame.
std::string Invoke(const char* name, int count, void** args = nullptr)
{
    QuarnException* thrown = nullptr;
    QuarnObject* result =
        quarn_invoke(MethodOf(QuarnClassOf<M::StackTraceUtility>, name, count), nullptr, args, &thrown);
    // An exception becomes ordinary text, such as "raised ArgumentException", so one comparison
    // covers both outcomes. A null result reads as "", the same as an empty string.
    if (thrown)
        return "raised " + std::string(quarn_class_name(quarn_object_class(thrown)));
    return result ? ManagedText(reinterpret_cast<QuarnString*>(result)) : "";
}

class StackTraceTest : public ::testing::Test
{
protected:
    void SetUp() override { GetManagedTestWorld(); }
    void TearDown() override { M::StackTraceUtility_SetProjectFolder(quarn_string_empty()); }
};

TEST_F(StackTraceTest, FramesShowTheirPositionOnlyWithAFileOutsideTheLoggingClasses)
{
    M::StackTraceUtility_SetProjectFolder(quarn_string_new("/proj/"));
    // Frames stack up in construction order and print newest first. A position goes to the frame
    // on top at that moment, so each quarn_frame_set_position must follow its own frame directly.
    QuarnStackFrame outer(MethodOf(QuarnClassOf<M::Resources>, "Load", 2));
    quarn_frame_set_position("/proj/Assets/Parts.cs", 12);
    QuarnStackFrame logging(MethodOf(QuarnClassOf<M::Debug>, "Log", 1));
    quarn_frame_set_position("/proj/Assets/Log.cs", 3);
    // This path contains "/proj/" but does not start with it, so it is printed whole, while
    // "/proj/Assets/Parts.cs" is cut to "Assets/Parts.cs".
    QuarnStackFrame elsewhere(MethodOf(QuarnClassOf<M::Application>, "OpenURL", 1));
    quarn_frame_set_position("/elsewhere/proj/Url.cs", 7);
    QuarnStackFrame noFile(MethodOf(QuarnClassOf<M::SceneManagement::Scene>, "get_name", 0));
    EXPECT_EQ(Invoke("ExtractStackTrace", 0), "OrvexEngine.SceneManagement.Scene:get_name ()\n"
                                              "OrvexEngine.Application:OpenURL (String) (at /elsewhere/proj/Url.cs:7)\n"
                                              "OrvexEngine.Debug:Log (Object)\n"
                                              "OrvexEngine.Resources:Load (String, Object) (at Assets/Parts.cs:12)\n");
    // A position belongs to the method it was given for: another method at that depth has none.
    noFile.SetMethod(MethodOf(QuarnClassOf<M::Application>, "get_isPlaying", 0));
    elsewhere.SetMethod(MethodOf(QuarnClassOf<M::Application>, "get_platform", 0));
    // With a start position of 0, rfind can match only at the very beginning, so this checks the
    // two newest lines and ignores the older frames below.
    EXPECT_EQ(Invoke("ExtractStackTrace", 0).rfind("OrvexEngine.Application:get_isPlaying ()\n"
                                                   "OrvexEngine.Application:get_platform ()\n",
                                                   0),
              0u);
}

TEST_F(StackTraceTest, AnExceptionWithAnInnerOneDescribesTheInnerAndRethrowsTheOuter)
{
    // The trace is written straight into the object, so its text is known without the exception
    // being thrown.
    auto make = [](const char* name, const char* message, const char* trace) {
        QuarnException* e = quarn_exception_from_name(quarn_corlib_image(), "System", name, message);
        e->stackTrace = quarn_string_new(trace);
        return e;
    };
    QuarnException* outer = make("ArgumentException", "outer", "Game:Outer ()");
    outer->innerException = make("InvalidOperationException", "inner", "Game:Inner ()");
    QuarnString* message = nullptr;
    QuarnString* trace = nullptr;
    // The exception is passed as the object itself, while the two outputs are passed as addresses
    // that the method fills in.
    void* args[] = {outer, &message, &trace};
    EXPECT_EQ(Invoke("ExtractStringFromExceptionInternal", 3, args), "");
    EXPECT_EQ(ManagedText(message), "InvalidOperationException: inner");
    // Innermost first: the inner trace, a "Rethrow as" line naming the outer exception, then the
    // outer trace, each ended by a newline.
    EXPECT_EQ(ManagedText(trace), "Game:Inner ()\nRethrow as ArgumentException: outer\nGame:Outer ()\n");

    QuarnException* blank = make("InvalidOperationException", "  ", "Game:Blank ()");
    void* blankArgs[] = {blank, &message, &trace};
    Invoke("ExtractStringFromExceptionInternal", 3, blankArgs);
    EXPECT_EQ(ManagedText(message), "InvalidOperationException") << "a blank message is left out";

    void* none[] = {nullptr, &message, &trace};
    EXPECT_EQ(Invoke("ExtractStringFromExceptionInternal", 3, none), "raised ArgumentException");
    void* notAnException[] = {quarn_string_new("text"), &message, &trace};
    EXPECT_EQ(Invoke("ExtractStringFromExceptionInternal", 3, notAnException), "raised ArgumentException");
}

TEST_F(StackTraceTest, PostProcessingCleansEachLine)
{
    struct Case
    {
        // In the first row stripping drops System.A:B but keeps System.C:D, the System line next
        // to the game's own, without its position. Unstripped, the same input keeps all three
        // lines.
        const char* raw;
        bool strip;
        const char* expected;
    } cases[] = {
        {"System.A:B ()\nSystem.C:D () (at x.cs:1)\nGame:Run ()", true, "System.C:D ()\nGame:Run ()\n"},
        {"System.A:B ()\nSystem.C:D () (at x.cs:1)\nGame:Run ()", false,
         "System.A:B ()\nSystem.C:D () (at x.cs:1)\nGame:Run ()\n"},
        {"Game:Run () (at C:\\x\\A.cs:3)", false, "Game:Run () (at C:/x/A.cs:3)\n"},
        {"  at Game:Run () [0x0001c] in: A.cs:4  \n\n(Filename: A.cs Line: 4)", false, "Game:Run () (at A.cs:4)\n"},
        {"OrvexEngine.Debug:Log (Object)\nGame:Run ()", false, "Game:Run ()\n"},
        {"Game:Run ()\nOrvexEngine.StackTraceUtility:ExtractStackTrace ()\nGame:Later ()", true, "Game:Run ()\n"},
        {"", true, ""},
    };
    for (const Case& c : cases)
    {
        // Value arguments reach the runtime by address, and the row is const, so the flag needs a
        // local copy.
        bool strip = c.strip;
        void* args[] = {quarn_string_new(c.raw), &strip};
        EXPECT_EQ(Invoke("PostprocessStacktrace", 2, args), c.expected) << c.raw;
    }
    // A null trace gives empty text instead of raising.
    EXPECT_EQ(ManagedText(M::StackTraceUtility_PostprocessStacktrace(nullptr, true)), "");
    M::StackTraceUtility_SetProjectFolder(quarn_string_new("/proj/"));
    EXPECT_EQ(ManagedText(M::StackTraceUtility_PostprocessStacktrace(quarn_string_new("Game:Run () (at /proj/A.cs:1)"),
                                                                     false)),
              "Game:Run () (at A.cs:1)\n");
}
} // namespace StackTraceTests
