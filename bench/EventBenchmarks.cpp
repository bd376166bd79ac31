// A one-argument serializable event with two persistent and two runtime listeners, against
// the same four methods called through their delegates directly. Both report the sum the
// listeners accumulated per invocation (3), which agrees for the pair.
#include <benchmark/benchmark.h>

#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;
namespace E = OrvexEngine::Events;

namespace
{
// Derives from M::Object because persistent listeners hold their target as an engine object, with
// an instance ID and a native pointer.
struct Listener : M::Object
{
    double sum;
};
// With the benchmark's 0.5 this adds 0.5, and Listener_AddTwice adds 1. Two listeners of each kind
// give 0.5 + 1 + 0.5 + 1 = 3 per invocation.
void Listener_Add(Listener* self, float value)
{
    self->sum += value;
}
void Listener_AddTwice(Listener* self, float value)
{
    self->sum += 2.0 * value;
}

struct World
{
    Listener* targets[4];
    E::EventAction<float>* actions[4];
    E::SerializableEvent<float>* event;
};

// Creates four listeners once and shares them between both benchmarks. Targets 0 and 1 become
// persistent listeners and 2 and 3 runtime ones, while all four also get a delegate for the
// reference to call.
World& GetWorld()
{
    static World w = [] {
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        QuarnImage* image = quarn_assembly_image(quarn_register_assembly("EventBench.dll"));
        QuarnClass* k = QuarnDeclareClass<Listener>(image, "Bench", "Listener")
                            .Parent(QuarnClassOf<M::Object>)
                            .Field("sum", &Listener::sum)
                            .Method("Add", &Listener_Add)
                            .Method("AddTwice", &Listener_AddTwice);
        // Follows the declaration of Listener and precedes the first object created from it.
        LoadDeclaredMetadata();
        World r{};
        r.event = E::NewSerializableEvent<float>();
        // Indexed by listener number, so the persistent half and the runtime half each get one Add
        // and one AddTwice.
        const char* const methods[] = {"Add", "AddTwice", "Add", "AddTwice"};
        for (int i = 0; i < 4; ++i)
        {
            auto* t = static_cast<Listener*>(quarn_object_new(k));
            // Gives the targets the distinct IDs 10 to 13.
            t->m_InstanceID = 10 + i;
            t->m_CachedPtr.value = reinterpret_cast<void*>(0x1000); // alive
            quarn_gc_handle_new(t, false);
            r.targets[i] = t;
            r.actions[i] = static_cast<E::EventAction<float>*>(quarn_delegate_new(
                E::EventActionClass<float>(), t, quarn_class_method_from_name(k, methods[i], 1)));
            quarn_gc_handle_new(r.actions[i], false);
        }
        quarn_gc_handle_new(r.event, false);
        for (int i = 0; i < 2; ++i)
        {
            // A persistent listener records a target and a method name instead of a delegate, so
            // the event has to resolve the method itself. The EventDefined mode goes with handing
            // on the value given to Invoke, which the expected sum depends on.
            E::PersistentListener* l = E::NewPersistentListener();
            l->m_Target = r.targets[i];
            l->m_MethodName = quarn_string_new(methods[i]);
            l->m_Mode = E::PersistentListenerMode::EventDefined;
            QuarnListAdd(r.event->m_PersistentCalls->m_Calls, l);
        }
        for (int i = 2; i < 4; ++i)
            E::SerializableEvent_AddListener(r.event, r.actions[i]);
        return r;
    }();
    return w;
}

// Reads and clears in one pass. The benchmarks call it before the loop to discard what an earlier
// run left, and after it to collect their own total.
double Reset(World& w)
{
    double total = 0;
    for (Listener* t : w.targets)
    {
        total += t->sum;
        t->sum = 0;
    }
    return total;
}

void BM_SerializableEventInvoke(benchmark::State& state)
{
    World& w = GetWorld();
    Reset(w);
    for (auto _ : state)
        E::SerializableEvent_Invoke(w.event, 0.5f);
    // For 1000 iterations the four sums total 3000, which reports 3. A listener that was skipped
    // or called twice would shift the figure.
    state.counters["sum"] = Reset(w) / double(state.iterations());
}
BENCHMARK(BM_SerializableEventInvoke);

void BM_SerializableEventInvoke_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    Reset(w);
    // Calls the delegates in the order the listeners were set up, with the same argument, so what
    // differs is the event's own dispatch.
    for (auto _ : state)
        for (E::EventAction<float>* a : w.actions)
            QuarnDelegateInvoke<void, float>(a, 0.5f);
    state.counters["sum"] = Reset(w) / double(state.iterations());
}
// reference: the four listener methods called through their delegates
BENCHMARK(BM_SerializableEventInvoke_Reference);
} // namespace
