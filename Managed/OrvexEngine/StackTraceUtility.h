#pragma once
// OrvexEngine.StackTraceUtility: the stack-trace texts of the log, which native code asks for
// by name: the current stack, an exception's message and trace, and a cleaned raw trace.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct StackTraceUtility : QuarnObject
{
};

struct StackTraceUtilityStatics
{
    QuarnString* projectFolder; ///< stripped from the start of file names; empty at first
};
StackTraceUtilityStatics* StackTraceUtility_Statics();

/// The current managed stack, innermost first, without the frame that called this.
QuarnString* StackTraceUtility_ExtractStackTrace();
/// The innermost exception's description, and the traces innermost first with a rethrow line
/// for each outer exception, then the current stack. Null or a non-exception raises.
void StackTraceUtility_ExtractStringFromExceptionInternal(QuarnObject* exception, QuarnString** message,
                                                          QuarnString** stackTrace);
/// One line per frame with blanks, logging frames and (when stripping) runs of class-library
/// frames dropped; slashes for backslashes.
QuarnString* StackTraceUtility_PostprocessStacktrace(QuarnString* oldString, bool stripEngineInternalInformation);
void StackTraceUtility_SetProjectFolder(QuarnString* folder);

void DeclareStackTraceUtility(QuarnImage* image);
} // namespace OrvexEngine
