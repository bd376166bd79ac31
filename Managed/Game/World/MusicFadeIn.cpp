/*
 * Fades music in with a coroutine: Start finds the audio source on its own object and starts a
 * FadeInRoutine, whose steps FadeIn_MoveNext carries out. The routine's step counts the raises
 * done so far and turns to -1 once it has ended.
 */
#include "Managed/Game/World/MusicFadeIn.h"

#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/OrvexEngine/Component.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

struct FadeInRoutine : ScriptRoutine
{
    MusicFadeIn* owner;
};

bool FadeIn_MoveNext(FadeInRoutine* self)
{
    if (self->step < 0 || self->step >= kMusicFadeSteps)
    {
        self->step = -1;
        return false;
    }
    M::AudioSource* music = self->owner->music;
    // The step is set to -1 before the error is raised, so a later call returns false instead of
    // failing again.
    if (!music)
    {
        self->step = -1;
        quarn_throw_null_reference();
    }
    // From volume 0 the twentieth raise reaches about 1, 19 waits after the first.
    M::AudioSource_set_volume(music, M::AudioSource_get_volume(music) + kMusicFadeStep);
    ++self->step;
    self->current = WaitSeconds(kMusicFadeInterval);
    return true;
}

void MusicFadeIn_Start(MusicFadeIn* self)
{
    self->music = M::Component_GetComponent<M::AudioSource>(self);
    auto* routine = static_cast<FadeInRoutine*>(quarn_object_new(QuarnClassOf<FadeInRoutine>));
    routine->owner = self;
    M::MonoBehaviour_StartCoroutine(self, routine);
}
} // namespace

void DeclareMusicFadeIn(QuarnImage* image)
{
    QuarnClass* fade = QuarnDeclareClass<MusicFadeIn>(image, "", "MusicFadeIn")
                           .Parent(QuarnClassOf<M::MonoBehaviour>)
                           .Field("music", &MusicFadeIn::music)
                           .Method("Start", &MusicFadeIn_Start, kQuarnMethodPrivate);
    DeclareScriptRoutine<FadeInRoutine>(image, "<FadeIn>c__Iterator0", fade, &FadeIn_MoveNext)
        .Field("<>f__this", &FadeInRoutine::owner, kQuarnFieldPrivate);
}
} // namespace Game
