/*
 * Measures one object's motion once per LateUpdate and writes the result as a single log line. The
 * frame counter drives everything: it fixes when the reference position is stored, from when
 * displacement is reported and when the closing message appears. A missing root stops the update
 * with a null reference exception, while a missing body, nozzle, emitter or camera only yields
 * zeros or a shorter line.
 */
#include "samples/Scripts/AfloatProbe.h"

#include <cstdio>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "samples/Scripts/ProbeScreen.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_AfloatDone("AfloatProbe: done");

// An emitter that fails ProbeAlive is reported as 0 and is not queried.
int AfloatEmitting(M::ParticleEmitter* emitter)
{
    return ProbeAlive(emitter) && M::ParticleEmitter_get_emit(emitter) ? 1 : 0;
}

void AfloatProbe_LateUpdate(AfloatProbe* self)
{
    // The post-increment makes the first update frame 0, so pressFrame and lastFrame count from 0
    // as well.
    const int32_t frame = self->m_Frames++;
    if (!ProbeAlive(self->root))
        quarn_throw_null_reference();
    const M::Vector3 at = M::Transform_get_position(self->root);
    M::Rigidbody* body = M::Component_GetComponent<M::Rigidbody>(self->root);
    const float vy = ProbeAlive(body) ? M::Rigidbody_get_velocity(body).y : 0.0f;
    // Stored before the displacement is computed, so along comes out as 0 on the press frame
    // itself.
    if (frame == self->pressFrame)
        self->m_PressPosition = at;
    // The dot product keeps only the signed movement along the nozzle's right: a move of (3, 0, 4)
    // with right (1, 0, 0) gives 3. Before pressFrame it stays 0.
    float along = 0;
    if (frame >= self->pressFrame && ProbeAlive(self->nozzle))
        along = M::Vector3_Dot(M::Vector3_op_Subtraction(at, self->m_PressPosition), M::Transform_get_right(self->nozzle));
    char text[320];
    int length = std::snprintf(text, sizeof text, "AfloatProbe: frame %d y %.3f vy %.3f along %.3f splash %d jet %d",
                               frame, double(at.y), double(vy), double(along), AfloatEmitting(self->splash),
                               AfloatEmitting(self->jet));
    if (M::Camera* camera = M::Camera_get_main())
    {
        const M::Vector3 s = ProbeScreenPoint(camera, at);
        const M::Vector3 w = ProbeScreenPoint(camera, M::Vector3{at.x, self->level, at.z});
        // Writing starts on the first part's terminating null, so both parts form one line.
        std::snprintf(text + length, sizeof text - size_t(length), " screen %.1f %.1f water %.1f %.1f", double(s.x),
                      double(s.y), double(w.x), double(w.y));
    }
    LogFromSampleScript(text);
    // The equality test logs this once, after the last frame's own line; later updates still log
    // theirs.
    if (frame == self->lastFrame)
        LogFromSampleScript(s_AfloatDone.Get());
}
} // namespace

void DeclareAfloatProbe(QuarnImage* image)
{
    s_AfloatDone.Declare();
    QuarnDeclareClass<AfloatProbe>(image, "", "AfloatProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("root", &AfloatProbe::root)
        .Field("splash", &AfloatProbe::splash)
        .Field("jet", &AfloatProbe::jet)
        .Field("nozzle", &AfloatProbe::nozzle)
        .Field("level", &AfloatProbe::level)
        .Field("pressFrame", &AfloatProbe::pressFrame)
        .Field("lastFrame", &AfloatProbe::lastFrame)
        .Field("m_Frames", &AfloatProbe::m_Frames, kQuarnFieldPrivate)
        .Field("m_PressPosition", &AfloatProbe::m_PressPosition, kQuarnFieldPrivate)
        .Method("LateUpdate", &AfloatProbe_LateUpdate, kQuarnMethodPrivate);
}
