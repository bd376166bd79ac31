#include "samples/Scripts/SampleLogger.h"

#include "Managed/OrvexEngine/Debug.h"

namespace
{
const QuarnMethod* DebugLog()
{
    static const QuarnMethod* s_Log =
        quarn_class_method_from_name(QuarnClassOf<OrvexEngine::Debug>, "Log", 1);
    return s_Log;
}

void Say(const char* text)
{
    void* args[1] = {quarn_string_new(text)};
    quarn_invoke(DebugLog(), nullptr, args, nullptr);
}

void SampleLogger_Start(SampleLogger*)
{
    Say("SampleLogger: Start");
}
void SampleLogger_Update(SampleLogger*)
{
    Say("SampleLogger: Update");
}
} // namespace

void DeclareSampleLogger(QuarnImage* image)
{
    QuarnDeclareClass<SampleLogger>(image, "", "SampleLogger")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Start", &SampleLogger_Start, kQuarnMethodPrivate)
        .Method("Update", &SampleLogger_Update, kQuarnMethodPrivate);
}
