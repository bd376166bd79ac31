#pragma once
// The game's coroutines: an enumerator object per started routine, its step function as
// MoveNext. Each routine yields at most one wait and keeps its own position in `step`.
#include <cstdint>

#include "Managed/OrvexEngine/WaitForSeconds.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace Game
{
/// The base of a routine's record: what it yielded last and where it stands (-1 ended).
struct ScriptRoutine : QuarnObject
{
    QuarnObject* current;
    int32_t step;
};

/// A wait of the given seconds, to yield.
inline QuarnObject* WaitSeconds(float seconds)
{
    auto* wait = static_cast<OrvexEngine::WaitForSeconds*>(quarn_object_new(QuarnClassOf<OrvexEngine::WaitForSeconds>));
    wait->m_Seconds = seconds;
    return wait;
}

namespace detail
{
template <class R> QuarnObject* ScriptRoutine_get_Current(R* self)
{
    return self->current;
}
template <class R> void ScriptRoutine_Dispose(R* self)
{
    self->step = -1;
}
template <class R> void ScriptRoutine_Reset(R*)
{
    quarn_raise_exception(quarn_not_supported_exception(nullptr));
}
} // namespace detail

/// Declares the routine class R (derived from ScriptRoutine) inside owner with moveNext as
/// its MoveNext; further fields may follow on the builder.
template <class R>
QuarnClassBuilder DeclareScriptRoutine(QuarnImage* image, const char* name, QuarnClass* owner, bool (*moveNext)(R*))
{
    const QuarnCorlib& c = quarn_corlib();
    const uint32_t hidden = kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot;
    QuarnClassBuilder builder = QuarnDeclareClass<R>(image, "", name);
    builder.DeclaringClass(owner)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &R::current, kQuarnFieldPrivate)
        .Field("$PC", &R::step, kQuarnFieldPrivate)
        .Virtual("MoveNext", moveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &detail::ScriptRoutine_get_Current<R>, hidden)
        .Virtual("Dispose", &detail::ScriptRoutine_Dispose<R>, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &detail::ScriptRoutine_Reset<R>, kQuarnMethodPublic | kQuarnMethodFinal);
    return builder;
}

/// A routine R (with an `owner` field) made for the owner, as its starter method returns it.
template <class R, class Owner> QuarnObject* NewScriptRoutine(Owner* owner)
{
    auto* routine = static_cast<R*>(quarn_object_new(QuarnClassOf<R>));
    routine->owner = owner;
    return routine;
}

/// Declares owner's method `method` returning IEnumerator, which StartCoroutine finds by name,
/// and its routine class R (named iterator) stepped by moveNext.
template <class R, class Owner>
QuarnClassBuilder DeclareNamedRoutine(QuarnImage* image, QuarnClass* owner, const char* method, const char* iterator,
                                      bool (*moveNext)(R*))
{
    quarn_detail::MethodSignature starter = quarn_detail::InstanceSignature(&NewScriptRoutine<R, Owner>);
    starter.returnType = QuarnTypeRefOfClass(quarn_corlib().enumeratorInterface);
    QuarnClassBuilder(owner).AddMethod(method, starter, kQuarnMethodPublic);
    return DeclareScriptRoutine<R>(image, iterator, owner, moveNext)
        .Field("<>f__this", &R::owner, kQuarnFieldPrivate);
}

/// Ends the routine: MoveNext's return for "no more steps".
template <class R> bool EndRoutine(R* routine)
{
    routine->step = -1;
    return false;
}

/// Yields a wait of the seconds and goes on at next.
template <class R> bool YieldWait(R* routine, float seconds, int32_t next)
{
    routine->current = WaitSeconds(seconds);
    routine->step = next;
    return true;
}
} // namespace Game
