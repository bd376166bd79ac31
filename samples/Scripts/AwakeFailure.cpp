#include "samples/Scripts/AwakeFailure.h"

#include "samples/Scripts/SampleScriptLog.h"

namespace
{
void AwakeFailure_Awake(AwakeFailure*)
{
    quarn_raise_exception(quarn_exception_from_name(quarn_corlib_image(), "System", "InvalidOperationException",
                                                    "AwakeFailure: Awake failed"));
}
void AwakeFailure_OnEnable(AwakeFailure*)
{
    LogFromSampleScript("AwakeFailure: OnEnable");
}
void AwakeFailure_Update(AwakeFailure*)
{
    LogFromSampleScript("AwakeFailure: Update");
}
} // namespace

void DeclareAwakeFailure(QuarnImage* image)
{
    QuarnDeclareClass<AwakeFailure>(image, "", "AwakeFailure")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Awake", &AwakeFailure_Awake, kQuarnMethodPrivate)
        .Method("OnEnable", &AwakeFailure_OnEnable, kQuarnMethodPrivate)
        .Method("Update", &AwakeFailure_Update, kQuarnMethodPrivate);
}
