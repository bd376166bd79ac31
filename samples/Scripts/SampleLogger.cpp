/*
 * Writes one fixed line from Start and one from each Update, which makes the order and number of
 * the engine's calls visible in the log.
 */
#include "samples/Scripts/SampleLogger.h"

#include "samples/Scripts/SampleScriptLog.h"

namespace
{
QuarnStringLiteral s_Start("SampleLogger: Start");
QuarnStringLiteral s_Update("SampleLogger: Update");

void SampleLogger_Start(SampleLogger*)
{
    LogFromSampleScript(s_Start.Get());
}
void SampleLogger_Update(SampleLogger*)
{
    LogFromSampleScript(s_Update.Get());
}
} // namespace

// Both literals are declared here, before an instance can ask for them in Start or Update.
void DeclareSampleLogger(QuarnImage* image)
{
    s_Start.Declare();
    s_Update.Declare();
    QuarnDeclareClass<SampleLogger>(image, "", "SampleLogger")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Start", &SampleLogger_Start, kQuarnMethodPrivate)
        .Method("Update", &SampleLogger_Update, kQuarnMethodPrivate);
}
