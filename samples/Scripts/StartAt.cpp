/*
 * Polls the game time in Update and starts the sound once it reaches startTime, with m_Started
 * making this a single attempt.
 */
#include "samples/Scripts/StartAt.h"

#include "Managed/OrvexEngine/AudioSource.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Time.h"

namespace M = OrvexEngine;

namespace
{
void StartAt_Update(StartAt* self)
{
    if (self->m_Started || M::Time_get_time() < self->startTime)
        return;
    // Set before the lookup, so an object without an AudioSource is not searched again every
    // frame.
    self->m_Started = true;
    if (M::AudioSource* source = M::Component_GetComponent<M::AudioSource>(self))
        M::AudioSource_Play(source);
}
} // namespace

void DeclareStartAt(QuarnImage* image)
{
    QuarnDeclareClass<StartAt>(image, "", "StartAt")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("startTime", &StartAt::startTime)
        .Field("m_Started", &StartAt::m_Started, kQuarnFieldPrivate | kQuarnFieldNotSerialized)
        .Method("Update", &StartAt_Update, kQuarnMethodPrivate);
}
