/*
 * Implements a coroutine by hand as an enumerator object. Tick only creates the iterator; the work
 * happens in MoveNext, which reads the start value from the owning script, counts its steps there
 * and publishes each value through Current. Several iterators may run on one script, each with its
 * own remaining count but all adding to the same ticks.
 */
#include "samples/Scripts/Countdown.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
using samples::Countdown;
using samples::CountdownIterator;

// Sets only the owner and relies on the new object's other fields being zero, since state 0 is
// what makes the first MoveNext start the count.
QuarnObject* Countdown_Tick(Countdown* self)
{
    auto* it = static_cast<CountdownIterator*>(quarn_object_new(QuarnClassOf<CountdownIterator>));
    it->owner = self;
    return it;
}

// With from = 3, three calls yield 3, 2 and 1 and raise ticks by 3; the fourth counts down to 0,
// sets state to -1 and returns false, as does every later call.
bool Iterator_MoveNext(CountdownIterator* self)
{
    switch (self->state)
    {
    case 0:
        // Read at the first MoveNext, not in Tick, so a change to from in between still counts.
        // Without an owner the count is 0 and ends at once.
        self->remaining = self->owner ? self->owner->from : 0;
        self->state = 1;
        break;
    case 1:
        --self->remaining;
        break;
    default:
        return false;
    }
    // Catches both the end of the countdown and a start value of zero or less, which yields
    // nothing.
    if (self->remaining <= 0)
    {
        self->state = -1;
        self->current = nullptr;
        return false;
    }
    if (self->owner)
        ++self->owner->ticks;
    self->current = quarn_value_box(quarn_corlib().int32Class, &self->remaining);
    return true;
}

QuarnObject* Iterator_get_Current(CountdownIterator* self) { return self->current; }
// Setting the finished state makes any later MoveNext return false.
void Iterator_Dispose(CountdownIterator* self) { self->state = -1; }
void Iterator_Reset(CountdownIterator*) { quarn_raise_exception(quarn_not_supported_exception(nullptr)); }
void Iterator_ctor(CountdownIterator*) {}
} // namespace

void DeclareCountdown(QuarnImage* image)
{
    const QuarnCorlib& c = quarn_corlib();
    // Private, final and in a new slot is how an explicit interface implementation is marked.
    const uint32_t hidden = kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot;
    // Declared first because the iterator class below names it as its declaring class.
    QuarnClass* countdown = QuarnDeclareClass<Countdown>(image, "", "Countdown")
                                .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
                                .Field("from", &Countdown::from)
                                .Field("ticks", &Countdown::ticks, kQuarnFieldPrivate)
                                .Method("Tick", &Countdown_Tick, kQuarnMethodPrivate);
    QuarnDeclareClass<CountdownIterator>(image, "", "<Tick>c__Iterator0")
        .DeclaringClass(countdown)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &CountdownIterator::current, kQuarnFieldPrivate)
        .Field("<>f__this", &CountdownIterator::owner, kQuarnFieldPrivate)
        .Field("$PC", &CountdownIterator::state, kQuarnFieldPrivate)
        .Field("<remaining>__0", &CountdownIterator::remaining, kQuarnFieldPrivate)
        .Method(".ctor", &Iterator_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("MoveNext", &Iterator_MoveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &Iterator_get_Current, hidden)
        .Virtual("Dispose", &Iterator_Dispose, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &Iterator_Reset, kQuarnMethodPublic | kQuarnMethodFinal);
}
