/*
 * Runs two loads of the same scene one after the other as a small state machine. Start begins the
 * additive load, and Update polls the operation, waits for the set frame and begins the single
 * load. StartLoad and FinishWhenDone make the stage changes, so the pending operation and its
 * stage change together. A load that cannot start ends the sequence.
 */
#include "samples/Scripts/SceneLoader.h"

#include <cstdio>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/SceneManagement/SceneManager.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;
namespace SM = OrvexEngine::SceneManagement;

namespace
{
QuarnStringLiteral s_SceneName("Level1");
QuarnStringLiteral s_AdditiveFailed("SceneLoader: Level1 could not be loaded additively");
QuarnStringLiteral s_SingleFailed("SceneLoader: Level1 could not be loaded single");
QuarnStringLiteral s_LoadingAdditive("SceneLoader: loading Level1 additively");
QuarnStringLiteral s_LoadingSingle("SceneLoader: loading Level1 single");
// The single load tears down the first level: it starts only after the frames the sample
// runs of the other level-0 scripts look at.
constexpr int32_t kSingleLoadFrame = 25;

// Kept in m_Stage as a plain integer. Update has no case for kIdle or kDone: both fall to its
// default branch and do nothing.
enum Stage : int32_t
{
    kIdle = 0,
    kLoadingAdditive = 1,
    kWaitingForSingle = 2,
    kLoadingSingle = 3,
    kDone = 4,
};

// The name is a separate buffer that is freed only once the text has been composed from it. A null
// name shows as "(none)", and a line over 199 characters is cut.
void SayWithActiveScene(const char* what, int32_t frames)
{
    SM::Scene active = SM::SceneManager_GetActiveScene();
    char* name = quarn_string_to_utf8(SM::Scene_get_name(&active));
    char text[200];
    std::snprintf(text, sizeof text, "SceneLoader: %s after %d frames, active scene %s", what, int(frames),
                  name ? name : "(none)");
    quarn_free(name);
    LogFromSampleScript(text);
}

// Moves to the given stage only when the load really began. If the additive load fails to start,
// the stage is kDone, so the single load is not tried either.
void StartLoad(SceneLoader* self, SM::LoadSceneMode mode, Stage stage)
{
    const bool additive = mode == SM::LoadSceneMode::Additive;
    self->m_Loading = SM::SceneManager_LoadSceneAsync(s_SceneName.Get(), mode);
    if (!self->m_Loading)
    {
        LogFromSampleScript(additive ? s_AdditiveFailed.Get() : s_SingleFailed.Get());
        self->m_Stage = kDone;
        return;
    }
    LogFromSampleScript(additive ? s_LoadingAdditive.Get() : s_LoadingSingle.Get());
    // The base for the frame count in the closing line: a load begun at count 25 and found done at
    // 28 is reported as 3 frames.
    self->m_LoadStarted = self->m_Frames;
    self->m_Stage = stage;
}

// Called once per Update while a load runs, and returns without a trace until the operation is
// done. The stage is set last, so the next step begins in the following Update at the earliest.
void FinishWhenDone(SceneLoader* self, const char* what, Stage next)
{
    if (!M::AsyncOperation_get_isDone(self->m_Loading))
        return;
    SayWithActiveScene(what, self->m_Frames - self->m_LoadStarted);
    self->m_Loading = nullptr;
    self->m_Stage = next;
}

void SceneLoader_Start(SceneLoader* self)
{
    // Has to come before the loads: the single load destroys the objects of the open scenes, and
    // without this the loader would go with them and never report the end.
    M::Object_DontDestroyOnLoad(M::Component_get_gameObject(self));
    SayWithActiveScene("started", 0);
    StartLoad(self, SM::LoadSceneMode::Additive, kLoadingAdditive);
}

void SceneLoader_Update(SceneLoader* self)
{
    // Raised before the stage is looked at, so the first Update counts as 1.
    ++self->m_Frames;
    switch (self->m_Stage)
    {
    case kLoadingAdditive:
        FinishWhenDone(self, "Level1 loaded additively", kWaitingForSingle);
        break;
    case kWaitingForSingle:
        // At least, not exactly, frame 25, since the additive load may take longer. Done at count
        // 4, the single load starts at 25; done at 30, it starts at 31.
        if (self->m_Frames >= kSingleLoadFrame)
            StartLoad(self, SM::LoadSceneMode::Single, kLoadingSingle);
        break;
    case kLoadingSingle:
        FinishWhenDone(self, "Level1 loaded single", kDone);
        break;
    default:
        break;
    }
}

// Called by the engine, outside the stages, so its line shows when the callback comes relative to
// the polled end of a load.
void SceneLoader_OnLevelWasLoaded(SceneLoader*, int32_t level)
{
    char text[80];
    std::snprintf(text, sizeof text, "SceneLoader: OnLevelWasLoaded(%d)", int(level));
    LogFromSampleScript(text);
}
} // namespace

// Start uses the literals straight away, so they are declared together with the class.
void DeclareSceneLoader(QuarnImage* image)
{
    for (QuarnStringLiteral* literal :
         {&s_SceneName, &s_AdditiveFailed, &s_SingleFailed, &s_LoadingAdditive, &s_LoadingSingle})
        literal->Declare();
    QuarnDeclareClass<SceneLoader>(image, "", "SceneLoader")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Loading", &SceneLoader::m_Loading, kQuarnFieldPrivate)
        .Field("m_Stage", &SceneLoader::m_Stage, kQuarnFieldPrivate)
        .Field("m_Frames", &SceneLoader::m_Frames, kQuarnFieldPrivate)
        .Field("m_LoadStarted", &SceneLoader::m_LoadStarted, kQuarnFieldPrivate)
        .Method("Start", &SceneLoader_Start, kQuarnMethodPrivate)
        .Method("Update", &SceneLoader_Update, kQuarnMethodPrivate)
        .Method("OnLevelWasLoaded", &SceneLoader_OnLevelWasLoaded, kQuarnMethodPrivate);
}
