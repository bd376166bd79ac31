// The reachability walk over the managed heap: a precise walk along each class's
// reference offsets, reporting reachable objects of a filter class in batches.
#include <unordered_set>
#include <vector>

#include <gc/gc.h>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"

// Walks the managed heap from given roots and hands reachable objects that pass a class filter to
// a callback in batches. A walk is one state object: begin creates it and disables collection, the
// two from_ functions may then be called repeatedly, and end flushes, deletes it and enables
// collection again. Because the visited set lasts for the whole walk, an object reached from
// several roots is reported once. Push queues unseen objects, Drain empties the queue and adds
// what each object refers to, and Flush delivers a batch.
struct QuarnLivenessState
{
    QuarnClass* filter;
    int capacity;
    QuarnLivenessReport report;
    void* userData;
    QuarnLivenessWorldCallback onWorldRestarted;
    std::unordered_set<QuarnObject*> visited;
    std::vector<QuarnObject*> batch;
    std::vector<QuarnObject*> pending;
};

namespace
{
void Flush(QuarnLivenessState* s)
{
    if (!s->batch.empty() && s->report)
        s->report(s->batch.data(), static_cast<int>(s->batch.size()), s->userData);
    s->batch.clear();
}

void Push(QuarnLivenessState* s, QuarnObject* obj)
{
    if (obj && !s->visited.count(obj))
        s->pending.push_back(obj);
}

// The offsets count from the start of a boxed object. For a value stored without its 16-byte
// header, adjust is -16, so offset 24 is read at byte 8 of the value.
void PushReferences(QuarnLivenessState* s, const char* base, const std::vector<int32_t>& offsets, int32_t adjust)
{
    for (int32_t off : offsets)
        Push(s, *reinterpret_cast<QuarnObject* const*>(base + off + adjust));
}

void Drain(QuarnLivenessState* s)
{
    // An explicit stack instead of recursion, so a long chain of references cannot exhaust the
    // call stack.
    while (!s->pending.empty())
    {
        QuarnObject* obj = s->pending.back();
        s->pending.pop_back();
        // Push tests only visited, so an object referenced twice may be pending twice; the second
        // copy is dropped here.
        if (!s->visited.insert(obj).second)
            continue;
        QuarnClass* k = obj->klass;
        // The filter decides only what is reported; references of objects that fail it are still
        // followed.
        if (!s->filter || quarn_class_is_subclass_of(k, s->filter, true))
        {
            s->batch.push_back(obj);
            if (static_cast<int>(s->batch.size()) >= s->capacity)
                Flush(s);
        }
        quarn::EnsureSetup(k);
        if (!k->hasReferences)
            continue;
        const char* base = reinterpret_cast<const char*>(obj);
        if (k->rank > 0)
        {
            auto* a = static_cast<QuarnArray*>(obj);
            QuarnClass* e = k->elementClass;
            for (int32_t i = 0; i < a->length; ++i)
            {
                // Elements start 32 bytes into the array: with 24-byte elements, index 2 lies at
                // 32 + 48 = 80.
                const char* element = base + 32 + static_cast<intptr_t>(i) * k->elementSize;
                if (!e->valueType)
                    Push(s, *reinterpret_cast<QuarnObject* const*>(element));
                else
                    PushReferences(s, element, e->referenceOffsets, -16);
            }
        }
        else
            PushReferences(s, base, k->referenceOffsets, 0);
    }
}
} // namespace

QuarnLivenessState* quarn_liveness_begin(QuarnClass* filter, int capacity, QuarnLivenessReport report,
                                         void* userData, QuarnLivenessWorldCallback onWorldStopped,
                                         QuarnLivenessWorldCallback onWorldRestarted)
{
    // Collections wait until the walk ends, so every object seen stays where it is.
    GC_disable();
    if (onWorldStopped)
        onWorldStopped();
    auto* s = new QuarnLivenessState();
    s->filter = filter;
    // At least 1. With capacity 2, five matches from one root arrive as 2, 2 and 1.
    s->capacity = capacity > 0 ? capacity : 1;
    s->report = report;
    s->userData = userData;
    s->onWorldRestarted = onWorldRestarted;
    s->batch.reserve(s->capacity);
    return s;
}

void quarn_liveness_from_root(QuarnObject* root, QuarnLivenessState* s)
{
    if (!s)
        return;
    Push(s, root);
    Drain(s);
    Flush(s);
}

void quarn_liveness_from_statics(QuarnLivenessState* s)
{
    if (!s)
        return;
    // A copy, so that the walk and the report callback run without the registry lock.
    std::vector<QuarnClass*> classes;
    {
        AutoLock lock(quarn::RegistryMutex());
        classes = quarn::AllClasses();
    }
    for (QuarnClass* k : classes)
    {
        if (!k->setupDone.load(std::memory_order_acquire) || !k->staticData)
            continue;
        const char* base = static_cast<const char*>(k->staticData);
        for (QuarnField* f : k->fields)
        {
            if (!(f->flags & kQuarnFieldStatic))
                continue;
            QuarnClass* fc = f->type.Resolve();
            if (!fc)
                continue;
            if (!fc->valueType)
                Push(s, *reinterpret_cast<QuarnObject* const*>(base + f->offset));
            else
            {
                quarn::EnsureSetup(fc);
                PushReferences(s, base + f->offset, fc->referenceOffsets, -16);
            }
        }
        Drain(s);
    }
    Flush(s);
}

void quarn_liveness_end(QuarnLivenessState* s)
{
    if (!s)
        return;
    Flush(s);
    // Saved because s is deleted before the callback runs.
    QuarnLivenessWorldCallback restarted = s->onWorldRestarted;
    delete s;
    if (restarted)
        restarted();
    GC_enable();
}
