#include "samples/Scripts/SampleScriptLog.h"

#include "Managed/OrvexEngine/Debug.h"

void LogFromSampleScript(QuarnString* text)
{
    OrvexEngine::Debug_Log(text);
}

void LogFromSampleScript(const char* composedText)
{
    OrvexEngine::Debug_Log(quarn_string_new(composedText));
}
