/*
 * Raises an exception out of Awake and logs from OnEnable and Update, so the log shows which
 * callbacks the runtime still makes after the failure.
 */
#include "samples/Scripts/AwakeFailure.h"

#include "samples/Scripts/SampleScriptLog.h"

namespace
{
QuarnStringLiteral s_OnEnable("AwakeFailure: OnEnable");
QuarnStringLiteral s_Update("AwakeFailure: Update");

void AwakeFailure_Awake(AwakeFailure*)
{
    // The exception class is looked up by name in the core library, and nothing here catches it,
    // so it leaves through Awake's caller.
    quarn_raise_exception(quarn_exception_from_name(quarn_corlib_image(), "System", "InvalidOperationException",
                                                    "AwakeFailure: Awake failed"));
}
void AwakeFailure_OnEnable(AwakeFailure*)
{
    LogFromSampleScript(s_OnEnable.Get());
}
void AwakeFailure_Update(AwakeFailure*)
{
    LogFromSampleScript(s_Update.Get());
}
} // namespace

void DeclareAwakeFailure(QuarnImage* image)
{
    // Both texts are declared before the class whose callbacks read them.
    s_OnEnable.Declare();
    s_Update.Declare();
    QuarnDeclareClass<AwakeFailure>(image, "", "AwakeFailure")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Awake", &AwakeFailure_Awake, kQuarnMethodPrivate)
        .Method("OnEnable", &AwakeFailure_OnEnable, kQuarnMethodPrivate)
        .Method("Update", &AwakeFailure_Update, kQuarnMethodPrivate);
}
