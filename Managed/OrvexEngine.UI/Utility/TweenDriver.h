#pragma once
// TweenDriver`1: runs one value tween at a time as a coroutine on a host component. T is a
// tween record (a value type declared to the runtime) with IsTargetValid(), duration,
// unscaledTime and Apply(fraction). Header-only: converted code has one instance per T,
// declared with DeclareTweenDriver<T>.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
template <class T> struct TweenDriver : QuarnObject
{
    MonoBehaviour* m_Host;
    QuarnObject* m_Tween; ///< the running tween's enumerator, or null
};

/// The tween's coroutine: the record copied in, the elapsed time and the last fraction.
template <class T> struct TweenRoutine : QuarnObject
{
    QuarnObject* current;
    T tween;
    float elapsed;
    float fraction;
    int32_t state; ///< 0 before the first step, 1 running, -1 ended
};

namespace detail
{
/// The warning of Run before AttachHost.
void WarnTweenWithoutHost();
QuarnClass*& TweenDriverDefinition();
QuarnClass*& TweenRoutineDefinition();

template <class T> bool TweenRoutine_MoveNext(TweenRoutine<T>* self)
{
    if (self->state == 0)
    {
        if (!self->tween.IsTargetValid())
        {
            self->state = -1;
            return false;
        }
        self->elapsed = 0.0f;
        self->state = 1;
    }
    if (self->state != 1)
        return false;
    if (!(self->elapsed < self->tween.duration))
    {
        self->tween.Apply(1.0f);
        self->state = -1;
        return false;
    }
    self->elapsed += self->tween.unscaledTime ? Time_get_unscaledDeltaTime() : Time_get_deltaTime();
    const float f = self->elapsed / self->tween.duration;
    self->fraction = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    self->tween.Apply(self->fraction);
    self->current = nullptr;
    return true;
}
template <class T> QuarnObject* TweenRoutine_get_Current(TweenRoutine<T>* self)
{
    return self->current;
}
template <class T> void TweenRoutine_Dispose(TweenRoutine<T>* self)
{
    self->state = -1;
}
template <class T> void TweenRoutine_Reset(TweenRoutine<T>*)
{
    quarn_raise_exception(quarn_not_supported_exception(nullptr));
}
} // namespace detail

template <class T> TweenDriver<T>* NewTweenDriver()
{
    return static_cast<TweenDriver<T>*>(quarn_object_new(QuarnClassOf<TweenDriver<T>>));
}

template <class T> void TweenDriver_AttachHost(TweenDriver<T>* self, MonoBehaviour* host)
{
    self->m_Host = host;
}

template <class T> void TweenDriver_Run(TweenDriver<T>* self, T tween)
{
    MonoBehaviour* host = self->m_Host;
    if (IsNullObject(host))
    {
        detail::WarnTweenWithoutHost();
        return;
    }
    if (self->m_Tween)
    {
        MonoBehaviour_StopCoroutine(host, self->m_Tween);
        self->m_Tween = nullptr;
    }
    if (!GameObject_get_activeInHierarchy(Component_get_gameObject(host)))
    {
        tween.Apply(1.0f);
        return;
    }
    auto* routine = static_cast<TweenRoutine<T>*>(quarn_object_new(QuarnClassOf<TweenRoutine<T>>));
    routine->tween = tween;
    self->m_Tween = routine;
    MonoBehaviour_StartCoroutine(host, routine);
}

/// Declares TweenDriver`1 and its coroutine class closed over T (a declared value type).
template <class T> void DeclareTweenDriver(QuarnImage* image)
{
    using namespace detail;
    const QuarnCorlib& c = quarn_corlib();
    const uint32_t hidden = kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot;
    QuarnClass* driver = QuarnDeclareClass<TweenDriver<T>>(image, "OrvexEngine.UI", "TweenDriver`1")
                             .Inflated(TweenDriverDefinition(), {QuarnClassOf<T>})
                             .Field("m_CoroutineContainer", &TweenDriver<T>::m_Host, kQuarnFieldPrivate)
                             .Field("m_Tween", &TweenDriver<T>::m_Tween, kQuarnFieldPrivate)
                             .Method("AttachHost", &TweenDriver_AttachHost<T>)
                             .Method("Run", &TweenDriver_Run<T>);
    QuarnDeclareClass<TweenRoutine<T>>(image, "OrvexEngine.UI", "<Start>c__Iterator0")
        .DeclaringClass(driver)
        .Inflated(TweenRoutineDefinition(), {QuarnClassOf<T>})
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &TweenRoutine<T>::current, kQuarnFieldPrivate)
        .Field("tweenInfo", &TweenRoutine<T>::tween, kQuarnFieldPrivate)
        .Field("<elapsedTime>__0", &TweenRoutine<T>::elapsed, kQuarnFieldPrivate)
        .Field("<percentage>__1", &TweenRoutine<T>::fraction, kQuarnFieldPrivate)
        .Field("$PC", &TweenRoutine<T>::state, kQuarnFieldPrivate)
        .Virtual("MoveNext", &TweenRoutine_MoveNext<T>, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &TweenRoutine_get_Current<T>, hidden)
        .Virtual("Dispose", &TweenRoutine_Dispose<T>, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &TweenRoutine_Reset<T>, kQuarnMethodPublic | kQuarnMethodFinal);
}

/// The generic definitions, once per assembly, before any DeclareTweenDriver.
void DeclareTweenDriverDefinitions(QuarnImage* image);
} // namespace OrvexEngine::UI
