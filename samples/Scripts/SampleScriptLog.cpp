#include "samples/Scripts/SampleScriptLog.h"

#include "Managed/OrvexEngine/Debug.h"

void LogFromSampleScript(const char* text)
{
    static const QuarnMethod* s_Log = quarn_class_method_from_name(QuarnClassOf<OrvexEngine::Debug>, "Log", 1);
    void* args[1] = {quarn_string_new(text)};
    quarn_invoke(s_Log, nullptr, args, nullptr);
}
