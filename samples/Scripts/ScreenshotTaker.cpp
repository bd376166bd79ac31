/*
 * Makes two capture requests at Start, one with a path that leaves the folder and one ordinary.
 */
#include "samples/Scripts/ScreenshotTaker.h"

#include "Managed/OrvexEngine/Application.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace
{
QuarnStringLiteral s_Shot("shot.png");
QuarnStringLiteral s_Outside("../x.png");
QuarnStringLiteral s_Asked("ScreenshotTaker: asked");

void ScreenshotTaker_Start(ScreenshotTaker*)
{
    // The outside path goes first, so the ordinary request also shows that a refusal does not stop
    // the next one.
    OrvexEngine::Application_CaptureScreenshot(s_Outside.Get(), 1);
    OrvexEngine::Application_CaptureScreenshot(s_Shot.Get(), 2);
    // Tells that both requests were made, not that a file exists yet.
    LogFromSampleScript(s_Asked.Get());
}
} // namespace

void DeclareScreenshotTaker(QuarnImage* image)
{
    s_Shot.Declare();
    s_Outside.Declare();
    s_Asked.Declare();
    QuarnDeclareClass<ScreenshotTaker>(image, "", "ScreenshotTaker")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Start", &ScreenshotTaker_Start, kQuarnMethodPrivate);
}
