#pragma once
// The fixed texts of stack-trace text, by role, in one table. They match the frame names our
// runtime writes: "System." for the class library, the engine's logging classes.
namespace OrvexEngine::StackTraceLiterals
{
inline constexpr char kNamespaceSeparator[] = ".";
inline constexpr char kClassMethodSeparator[] = ":"; // also between file and line
inline constexpr char kParamsOpen[] = " (";
inline constexpr char kParamSeparator[] = ", ";
inline constexpr char kParamsClose[] = ")";
inline constexpr char kPositionOpen[] = " (at ";
inline constexpr char kPositionClose[] = ")";
inline constexpr char kLineEnd[] = "\n";
inline constexpr char kRethrowPrefix[] = "Rethrow as ";
inline constexpr char kMessageSeparator[] = ": ";

/// Frames of these classes (name, namespace) never show a position: the engine's logging.
struct ClassName
{
    const char* name;
    const char* nameSpace;
};
inline constexpr ClassName kPositionlessClasses[] = {
    {"Debug", "OrvexEngine"},
    {"Logger", "OrvexEngine"},
    {"DebugLogHandler", "OrvexEngine"},
    {"Assert", "OrvexEngine.Assertions"},
};

// Post-processing of a raw trace.
inline constexpr char kSkipFirst[] = "(Filename: ";
inline constexpr char kSkipSecond[] = "OrvexEngine.Application:CallLogCallback";
inline constexpr char kStop[] = "OrvexEngine.StackTraceUtility:ExtractStackTrace";
inline constexpr char kCut[] = " (at";
inline constexpr const char* kDrop[] = {"OrvexEngine.Debug:", "OrvexEngine.Logger:", "OrvexEngine.DebugLogHandler:"};
inline constexpr char kPrefix[] = "at ";
inline constexpr char kSpanOpen[] = " [0x";
inline constexpr char kSpanClose[] = "]";
inline constexpr char kRemoval[] = "(wrapper managed-to-native) ";
inline constexpr char kPositionMarker[] = " in: "; // five characters, replaced by the position opener
inline constexpr const char* kSystemPrefixes[] = {"System.", "Quarn.", "Mono.", "Microsoft.", "Internal.",
                                                  "SyncContext"};
} // namespace OrvexEngine::StackTraceLiterals
