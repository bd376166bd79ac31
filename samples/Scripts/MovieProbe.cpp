/*
 * Counts updates silently and logs the total when the application quits, while pauses and resumes
 * are logged as they happen.
 */
#include "samples/Scripts/MovieProbe.h"

#include <string>

#include "samples/Scripts/SampleScriptLog.h"

namespace
{
void MovieProbe_Update(MovieProbe* self)
{
    ++self->m_Updates;
}

// The engine passes true on pausing and false on resuming, so one method serves both and the log
// tells them apart by the value.
void MovieProbe_OnApplicationPause(MovieProbe*, bool paused)
{
    LogFromSampleScript((std::string("MovieProbe: pause ") + (paused ? "True" : "False")).c_str());
}

void MovieProbe_OnApplicationQuit(MovieProbe* self)
{
    LogFromSampleScript(("MovieProbe: updates " + std::to_string(self->m_Updates)).c_str());
}
} // namespace

void DeclareMovieProbe(QuarnImage* image)
{
    QuarnDeclareClass<MovieProbe>(image, "", "MovieProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Updates", &MovieProbe::m_Updates, kQuarnFieldPrivate)
        .Method("Update", &MovieProbe_Update, kQuarnMethodPrivate)
        .Method("OnApplicationPause", &MovieProbe_OnApplicationPause, kQuarnMethodPrivate)
        .Method("OnApplicationQuit", &MovieProbe_OnApplicationQuit, kQuarnMethodPrivate);
}
