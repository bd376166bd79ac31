/*
 * Builds stack-trace texts from three sources: the live stack, a managed exception and a raw trace
 * string. FormattedStack turns runtime frames into lines and serves both extraction functions; the
 * exception one first walks the chain of inner exceptions. Postprocessing works on text alone,
 * line by line, with a strip mode that also shortens class-library runs. The shared state is the
 * managed projectFolder string, which SetProjectFolder replaces and the other paths read to
 * shorten file names.
 */
#include "Managed/OrvexEngine/StackTraceUtility.h"

#include <string>
#include <vector>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/StackTraceLiterals.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnStackFrames.h"

namespace OrvexEngine
{
namespace L = StackTraceLiterals;

namespace
{
std::string Utf8(QuarnString* s)
{
    if (!s)
        return {};
    // The converted buffer is ours to release, so it is copied before quarn_free.
    char* text = quarn_string_to_utf8(s);
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is never scanned.
    return s.rfind(prefix, 0) == 0;
}

bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    // The length test comes first because s.size() - n would wrap around for a string shorter than
    // the suffix.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // An empty pattern matches everywhere and the loop would never end with an empty replacement.
    // This matters because the project folder may be empty.
    if (from.empty())
        return;
    // The search resumes after the inserted text, so a replacement is never itself replaced.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string Trim(const std::string& s)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = s.find_first_not_of(blanks);
    // An all-blank string has no first character to keep and gives an empty result. For "  ab "
    // first is 2 and last is 3, so 3 - 2 + 1 = 2 characters remain.
    return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool IsSystemLine(const std::string& line)
{
    for (const char* prefix : L::kSystemPrefixes)
        if (StartsWith(line, prefix))
            return true;
    return false;
}

// Name and namespace must both match, so a class called Debug in another namespace keeps its
// position.
bool ShowsPosition(QuarnClass* klass)
{
    const std::string name = quarn_class_name(klass), nameSpace = quarn_class_namespace(klass);
    for (const L::ClassName& c : L::kPositionlessClasses)
        if (name == c.name && nameSpace == c.nameSpace)
            return false;
    return true;
}

/// The formatted trace of the current stack after leaving out skip frames.
std::string FormattedStack(int32_t skip)
{
    std::vector<QuarnFrameInfo> frames(quarn_detail::kMaxNamedFrames);
    // The buffer starts at full capacity for the runtime to fill, then shrinks to the number of
    // frames returned.
    frames.resize(size_t(quarn_stack_frames(frames.data(), int32_t(frames.size()), skip)));
    const std::string folder = Utf8(StackTraceUtility_Statics()->projectFolder);
    std::string text;
    text.reserve(255);
    for (const QuarnFrameInfo& frame : frames)
    {
        // Frames without a method or a class can't be named and are left out.
        QuarnClass* klass = frame.method ? quarn_method_class(frame.method) : nullptr;
        if (!klass)
            continue;
        const std::string nameSpace = quarn_class_namespace(klass);
        if (!nameSpace.empty())
            text += nameSpace + L::kNamespaceSeparator;
        // A finished line reads like "Game.Player:Move (Vector2) (at Player.cs:12)"; a parameter
        // whose class can't be resolved shows as "?".
        text += std::string(quarn_class_name(klass)) + L::kClassMethodSeparator + quarn_method_name(frame.method) +
                L::kParamsOpen;
        for (uint32_t i = 0, n = quarn_method_param_count(frame.method); i < n; ++i)
        {
            QuarnClass* param = quarn_class_from_type(quarn_method_param_type(frame.method, i));
            text += std::string(i ? L::kParamSeparator : "") + (param ? quarn_class_name(param) : "?");
        }
        text += L::kParamsClose;
        if (frame.file && ShowsPosition(klass))
        {
            std::string file = frame.file;
            // Only a leading match is removed, by the folder's exact length: "/proj/" turns
            // "/proj/a.cs" into "a.cs", while "/proj" would leave "/a.cs".
            if (!folder.empty() && StartsWith(file, folder.c_str()))
                file.erase(0, folder.size());
            text += L::kPositionOpen + file + L::kClassMethodSeparator + std::to_string(frame.line) + L::kPositionClose;
        }
        text += L::kLineEnd;
    }
    return text;
}

void StackTraceUtility_cctor()
{
    QuarnStatics<StackTraceUtilityStatics>(QuarnClassOf<StackTraceUtility>)->projectFolder = quarn_string_empty();
}

// The message and the trace are out parameters: strings passed by reference.
quarn_detail::MethodSignature ExtractStringSignature()
{
    // The two true flags mark the strings as passed by reference. The table is static because the
    // returned signature refers to it after this function ends.
    static const QuarnTypeRef kParams[] = {
        QuarnTypeRefOf<QuarnObject*>(), QuarnTypeRef{&QuarnClassOf<QuarnString>, nullptr, true},
        QuarnTypeRef{&QuarnClassOf<QuarnString>, nullptr, true}, QuarnTypeRef{}};
    quarn_detail::MethodSignature signature =
        quarn_detail::StaticSignature(&StackTraceUtility_ExtractStringFromExceptionInternal);
    signature.params = kParams;
    return signature;
}
} // namespace

StackTraceUtilityStatics* StackTraceUtility_Statics()
{
    return ReadyStatics<StackTraceUtilityStatics, StackTraceUtility>();
}

QuarnString* StackTraceUtility_ExtractStackTrace()
{
    return quarn_string_new(FormattedStack(1).c_str());
}

void StackTraceUtility_ExtractStringFromExceptionInternal(QuarnObject* exceptionObject, QuarnString** message,
                                                          QuarnString** stackTrace)
{
    if (!exceptionObject)
        quarn_raise_exception(quarn_argument_exception("exception", "The exception is null."));
    // The cast below is unchecked, so the type has to be proven first.
    if (!quarn_class_is_assignable_from(quarn_corlib().exceptionClass, quarn_object_class(exceptionObject)))
        quarn_raise_exception(quarn_argument_exception("exception", "The object is not an exception."));
    auto* e = static_cast<QuarnException*>(exceptionObject);
    std::string builder;
    builder.reserve(e->stackTrace ? size_t(quarn_string_length(e->stackTrace)) * 2 : 512);
    std::string trace, description;
    for (;;)
    {
        const std::string own = Utf8(e->stackTrace);
        // Each inner trace goes in front of what is gathered so far. For A wrapping B the result
        // is B's trace, "Rethrow as A: message", then A's trace.
        trace = trace.empty() ? own : own + L::kLineEnd + trace;
        // Overwritten on every pass, so after the loop it describes the innermost exception, which
        // becomes the message.
        description = quarn_class_name(quarn_object_class(e));
        const std::string text = Utf8(e->message);
        if (!Trim(text).empty())
            description += L::kMessageSeparator + text;
        if (!e->innerException)
            break;
        trace = L::kRethrowPrefix + description + L::kLineEnd + trace;
        e = e->innerException;
    }
    builder += trace + L::kLineEnd + FormattedStack(1);
    *message = quarn_string_new(description.c_str());
    *stackTrace = quarn_string_new(builder.c_str());
}

QuarnString* StackTraceUtility_PostprocessStacktrace(QuarnString* oldString, bool strip)
{
    if (!oldString)
        return quarn_string_empty();
    const std::string raw = Utf8(oldString);
    std::vector<std::string> lines;
    for (size_t start = 0;;)
    {
        const size_t end = raw.find('\n', start);
        // Trimming also removes the carriage return of a CRLF ending. A final newline yields one
        // last empty line, which the loop below skips.
        lines.push_back(Trim(raw.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const std::string folder = Utf8(StackTraceUtility_Statics()->projectFolder);
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string line = lines[i];
        if (line.empty() || line[0] == '\n' || StartsWith(line, L::kSkipFirst))
            continue;
        if (strip)
        {
            // Everything from this frame down is discarded, not just the one line.
            if (StartsWith(line, L::kStop))
                break;
            if (i + 1 < lines.size() && IsSystemLine(line))
            {
                // Of a run of class-library lines only the last survives, without its position:
                // "System.A", "System.B (at b.cs:1)", "Game.C" becomes "System.B", "Game.C". A
                // line with nothing after it is left whole.
                if (IsSystemLine(lines[i + 1]))
                    continue;
                if (const size_t cut = line.find(L::kCut); cut != std::string::npos)
                    line.erase(cut);
            }
        }
        bool dropped = false;
        // Logging frames are dropped with or without stripping, wherever the name occurs in the
        // line.
        for (const char* drop : L::kDrop)
            dropped = dropped || line.find(drop) != std::string::npos;
        if (dropped || (strip && StartsWith(line, L::kSkipSecond) && EndsWith(line, L::kSpanClose)))
            continue;
        if (StartsWith(line, L::kPrefix))
            line.erase(0, 3);
        // Removes the offset block, so "Foo () [0x0001a] in: a.cs:12" becomes "Foo () in:
        // a.cs:12".
        if (const size_t open = line.find(L::kSpanOpen); open != std::string::npos)
            if (const size_t close = line.find(L::kSpanClose, open); close != std::string::npos)
                line.erase(open, close + std::char_traits<char>::length(L::kSpanClose) - open);
        ReplaceAll(line, L::kRemoval, "");
        // Runs before backslashes are converted, so the folder must use the same separators as the
        // raw trace.
        ReplaceAll(line, folder, "");
        ReplaceAll(line, "\\", "/");
        if (const size_t at = line.rfind(L::kPositionMarker); at != std::string::npos)
        {
            // The count must equal the marker's length. "Foo () in: a.cs:12" ends up as "Foo ()
            // (at a.cs:12)".
            line.erase(at, 5);
            line.insert(at, L::kPositionOpen);
            line += L::kPositionClose;
        }
        out += line + L::kLineEnd;
    }
    return quarn_string_new(out.c_str());
}

void StackTraceUtility_SetProjectFolder(QuarnString* folder)
{
    // Null is stored as the empty string, which turns folder stripping off.
    StackTraceUtility_Statics()->projectFolder = folder ? folder : quarn_string_empty();
}

void DeclareStackTraceUtility(QuarnImage* image)
{
    // Sealed and abstract together make a static class. The exception method goes through
    // AddMethod because its by-reference strings need the handwritten signature.
    QuarnDeclareClass<StackTraceUtility>(image, "OrvexEngine", "StackTraceUtility")
        .Flags(kQuarnTypeSealed | kQuarnTypeAbstract)
        .StaticField("projectFolder", &StackTraceUtilityStatics::projectFolder, kQuarnFieldPrivate)
        .StaticConstructor(&StackTraceUtility_cctor)
        .StaticMethod("ExtractStackTrace", &StackTraceUtility_ExtractStackTrace)
        .StaticMethod("PostprocessStacktrace", &StackTraceUtility_PostprocessStacktrace)
        .AddMethod("ExtractStringFromExceptionInternal", ExtractStringSignature(),
                   kQuarnMethodPublic | kQuarnMethodStatic)
        .StaticMethod("SetProjectFolder", &StackTraceUtility_SetProjectFolder);
}
} // namespace OrvexEngine
