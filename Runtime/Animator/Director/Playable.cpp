/*
 * Implements the nodes of a playable tree, the pooled records that hold their links, and the
 * counter that tells cached walks when links changed. A node takes a class-0 record when it is
 * made, trades it for larger ones as inputs are added and hands it back when destroyed. Changes to
 * inputs go through a thread's batch, if one is open, to the shared connection version. For script
 * playables, time, play state and frame calls are first offered to the hooks of the class's
 * callback set; time and play state may then travel on to the inputs.
 */
#include "Runtime/Animator/Director/Playable.h"

#include <cstring>
#include <iterator>

#include "Managed/OrvexEngine/Experimental/Director/Playable.h"
#include "Runtime/Animator/Director/DirectorGraph.h"
#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"

using FrameData = OrvexEngine::Experimental::Director::FrameData;
// The script hooks read the frame's values through the managed value type's fields.
static_assert(offsetof(FrameData, m_FrameID) == 0 && offsetof(FrameData, m_Time) == 8 &&
                  offsetof(FrameData, m_LastTime) == 16 && offsetof(FrameData, m_TimeScale) == 24 &&
                  sizeof(FrameData) == 32,
              "FrameData layout");

namespace
{
FrameData ToFrameData(const DirectorFrameInfo& info)
{
    FrameData frame{};
    frame.m_FrameID = info.frameCounter;
    frame.m_Time = info.time;
    frame.m_LastTime = info.previousTime;
    frame.m_TimeScale = info.timeScale;
    return frame;
}
} // namespace

// ---- PlayableConnectionPool ---------------------------------------------------------------

namespace
{
// Entries per array: 4, 8, 16, 32 and 64 for classes 0 to 4.
size_t ClassCapacity(int sizeClass)
{
    return size_t(4) << sizeClass;
}

/// Appended one by one, so that the record's own storage is used (assign would replace it).
template <class T> void AppendEntries(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    for (const T& entry : from)
        to.push_back(entry);
}

// The record was built by placement new in a labelled block, so its destructor is run by hand
// before the block is freed under the same label.
void DestroyRecord(PlayableConnections* record)
{
    record->~PlayableConnections();
    FreeWithLabel(record, kMemDirector);
}
} // namespace

PlayableConnectionPool::~PlayableConnectionPool()
{
    for (LockFreeStack& list : m_Free)
        while (LockFreeNode* node = list.Pop())
            DestroyRecord(reinterpret_cast<PlayableConnections*>(node));
    for (MainThreadFree& list : m_MainFree)
        while (LockFreeNode* node = list.top)
        {
            // The next link lies inside the record, so it is read before the record is destroyed.
            list.top = node->next;
            DestroyRecord(reinterpret_cast<PlayableConnections*>(node));
        }
}

PlayableConnections* PlayableConnectionPool::Create(int sizeClass)
{
    // The entries live right behind the record, in the same block: a walk reaches a node's
    // inputs without another hop through memory. Beyond class 4 the arrays move out.
    const size_t capacity = ClassCapacity(sizeClass);
    const size_t header = kPlayableEntriesOffset;
    // One block holds the header, then the inputs, then the outputs. For class 0 that is 2 * 4 *
    // 16 = 128 bytes of entries behind the header.
    char* memory = static_cast<char*>(MallocWithLabel(header + 2 * capacity * sizeof(PlayableInput), 16,
                                                      kMemDirector, 0, __FILE__, __LINE__));
    PlayableConnections* record = new (memory) PlayableConnections();
    record->link.next = nullptr;
    record->sizeClass = sizeClass;
    PlayableInput* inputs = reinterpret_cast<PlayableInput*>(memory + header);
    PlayableOutput* outputs = reinterpret_cast<PlayableOutput*>(inputs + capacity);
    record->inputs.assign_external(inputs, inputs + capacity);
    record->outputs.assign_external(outputs, outputs + capacity);
    // Both arrays start out covering their whole lent range; clearing them leaves no entries but
    // keeps that range as storage to append into.
    record->inputs.clear();
    record->outputs.clear();
    m_Created[sizeClass].fetch_add(1);
    // A new record counts as in use at once, so Acquire does not count it again and Refill has to
    // take the count back. The shared and main-thread parts mean something only as a sum: a record
    // made and then released by the main thread leaves 1 and -1, which is 0.
    m_InUse[sizeClass].fetch_add(1);
    return record;
}

// The main thread tries its private list first and then the shared one; other threads use only the
// shared list. A miss creates a record on the spot and raises the flag that makes the next Refill
// look for empty classes.
PlayableConnections* PlayableConnectionPool::Acquire(int sizeClass)
{
    PlayableConnections* record = nullptr;
    if (CurrentThreadIsMainThread())
    {
        MainThreadFree& own = m_MainFree[sizeClass];
        if (LockFreeNode* node = own.top)
        {
            own.top = node->next;
            --own.count;
            record = reinterpret_cast<PlayableConnections*>(node);
        }
        else
            record = reinterpret_cast<PlayableConnections*>(m_Free[sizeClass].Pop());
        if (record)
            AddMainInUse(sizeClass, 1);
    }
    else if ((record = reinterpret_cast<PlayableConnections*>(m_Free[sizeClass].Pop())))
        m_InUse[sizeClass].fetch_add(1);
    if (!record)
    {
        record = Create(sizeClass);
        m_RanDry.store(1);
    }
    // Release leaves the old entries in place, so a reused record is emptied here.
    record->inputs.clear();
    record->outputs.clear();
    return record;
}

// The main thread keeps up to 64 free records per class; with 64 already kept, the next one goes
// to the shared list. The record must not be touched after this call, since another thread may
// take it at once.
void PlayableConnectionPool::Release(PlayableConnections* record)
{
    const int sizeClass = record->sizeClass;
    if (CurrentThreadIsMainThread())
    {
        AddMainInUse(sizeClass, -1);
        MainThreadFree& own = m_MainFree[sizeClass];
        if (own.count < kMainThreadKeep)
        {
            record->link.next = own.top;
            own.top = &record->link;
            ++own.count;
            return;
        }
    }
    else
        m_InUse[sizeClass].fetch_sub(1);
    m_Free[sizeClass].Push(&record->link);
}

// The caller must store the returned pointer and drop references into the old arrays: below class
// 4 the old record goes back to the pool. At class 4 the record stays the same, but its arrays
// move, for example from 64 to 128 entries.
PlayableConnections* PlayableConnectionPool::Grow(PlayableConnections* record)
{
    if (record->sizeClass >= kSizeClassCount - 1)
    {
        record->inputs.reserve(record->inputs.capacity() * 2);
        record->outputs.reserve(record->outputs.capacity() * 2);
        return record;
    }
    PlayableConnections* bigger = Acquire(record->sizeClass + 1);
    AppendEntries(bigger->inputs, record->inputs);
    AppendEntries(bigger->outputs, record->outputs);
    Release(record);
    return bigger;
}

void PlayableConnectionPool::Refill()
{
    if (!m_RanDry.load())
        return;
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        const int created = m_Created[c].load();
        // A class with a free record in either list, or one never used, gets nothing. Reading the
        // private list without synchronisation requires that this runs on the main thread.
        if (!m_Free[c].IsEmpty() || m_MainFree[c].top || created == 0)
            continue;
        // Taken before the loop, because Create raises the created count. With 10 records created
        // and a factor of 1, 10 more are added.
        const int n = int(float(created) * m_GrowthFactor);
        for (int i = 0; i < n; ++i)
        {
            PlayableConnections* record = Create(c);
            m_InUse[c].fetch_sub(1);
            m_Free[c].Push(&record->link);
        }
    }
    m_RanDry.store(0);
}

// ---- PlayableChangeCounter, PlayableChangeBatch ---------------------------------------------

void PlayableChangeCounter::Bump()
{
    // The main thread is the sole writer of its part, so a load and a store cannot lose a count.
    // The other threads share theirs and need the atomic add.
    if (CurrentThreadIsMainThread())
        m_Main.store(m_Main.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    else
        m_Others.fetch_add(1, std::memory_order_acq_rel);
}

namespace
{
/// This thread's open batches and the counters they owe a bump (there are two such counters;
/// room for a few more before a bump is no longer held back).
struct OpenBatch
{
    int32_t depth;
    uint32_t owedCount;
    PlayableChangeCounter* owed[4];
};
// Thread-local storage starts zeroed, so every thread begins with no open batch and nothing owed.
thread_local OpenBatch t_Batch;
} // namespace

PlayableChangeBatch::PlayableChangeBatch()
{
    ++t_Batch.depth;
}

PlayableChangeBatch::~PlayableChangeBatch()
{
    OpenBatch& batch = t_Batch;
    // Closing an inner batch only lowers the depth; the owed bumps wait for the outermost one.
    if (--batch.depth != 0)
        return;
    for (uint32_t i = 0; i < batch.owedCount; ++i)
        batch.owed[i]->Bump();
    batch.owedCount = 0;
}

void PlayableChangeBatch::Bump(PlayableChangeCounter& counter)
{
    OpenBatch& batch = t_Batch;
    if (batch.depth != 0)
    {
        for (uint32_t i = 0; i < batch.owedCount; ++i)
            if (batch.owed[i] == &counter)
                return;
        // A counter already owed returned above, so repeated changes cost one bump. When all four
        // slots are taken, a fifth counter falls through and is bumped right away.
        if (batch.owedCount < std::size(batch.owed))
        {
            batch.owed[batch.owedCount++] = &counter;
            return;
        }
    }
    counter.Bump();
}

// ---- Playable -----------------------------------------------------------------------------

namespace
{
/// Written field by field: a whole entry copied from a temporary is stored in two halves and
/// read back at once, which waits on both stores.
void AppendEmptyOutput(dynamic_array<PlayableOutput>& outputs)
{
    PlayableOutput& output = outputs.push_back();
    output.reserved = 0;
    output.destination = nullptr;
}
} // namespace

Playable::Playable(ScriptingClassPtr scriptClass)
{
    // Every node starts with a class-0 record and one empty output, which is port 0, so it can be
    // connected as a source straight away.
    m_Connections = GetPlayableConnectionPool().Acquire(0);
    AppendEmptyOutput(m_Connections->outputs);
    if (scriptClass)
        AttachScriptObject(NewScriptingObject(scriptClass), scriptClass);
}

Playable::Playable(ScriptingObjectPtr managedObject)
{
    m_Connections = GetPlayableConnectionPool().Acquire(0);
    AppendEmptyOutput(m_Connections->outputs);
    if (managedObject)
        AttachScriptObject(managedObject, GetScriptingObjectClass(managedObject));
}

void Playable::AttachScriptObject(ScriptingObjectPtr managedObject, ScriptingClassPtr klass)
{
    if (!managedObject)
        return;
    m_ManagedObject = managedObject;
    m_GCHandle = NewScriptingGCHandle(managedObject);
    DirectorManager& director = GetDirectorManager();
    m_CallbackSetIndex = director.GetCallbackSetIndex(klass);
    director.QueuePlayableAdd(this);
}

PlayableChangeCounter Playable::s_ConnectionVersion;

// Moving the version makes walks drop what they resolved through this node. Links that neighbours
// hold to it are not cleared here, and the GC handle is freed by ReleaseScriptObject, not by the
// destructor.
Playable::~Playable()
{
    BumpConnectionVersion();
    GetPlayableConnectionPool().Release(m_Connections);
}

ScriptingMethodPtr Playable::GetScriptHook(int hook) const
{
    // Set indices start at 1, so -1 means that the class has no hooks or that the node is native.
    if (m_CallbackSetIndex < 1)
        return ScriptingMethodPtr();
    return GetDirectorManager().GetCallbackSet(m_CallbackSetIndex).hooks[hook].method;
}

// There are three outcomes. Without a callback set nothing is called and the result is true; with
// a set that lacks this hook the result is false, so the inputs are not told; with the hook, it is
// invoked and the result is true.
bool Playable::CallScriptSetter(int hook, void* argument, int argumentKind)
{
    if (m_CallbackSetIndex < 1)
        return true;
    const ScriptingMethodPtr method = GetScriptHook(hook);
    if (method.IsNull())
        return false;
    ScriptingInvocation invocation(method);
    invocation.object = m_ManagedObject;
    if (argumentKind == 0)
        invocation.arguments.AddFloat(*static_cast<float*>(argument));
    else
        invocation.arguments.AddEnum(*static_cast<int32_t*>(argument));
    invocation.Invoke(nullptr);
    return true;
}

void Playable::CallScriptFrameHook(int hook, const DirectorFrameInfo& info)
{
    const ScriptingMethodPtr method = GetScriptHook(hook);
    if (method.IsNull())
        return;
    FrameData frame = ToFrameData(info);
    ScriptingInvocation invocation(method);
    invocation.object = m_ManagedObject;
    invocation.arguments.AddStruct(&frame);
    // Only the process hook takes a second argument, the user object given when the root was
    // bound.
    if (hook == PlayableCallbackSet::kProcessFrame)
        invocation.arguments.AddObject(info.userObject);
    invocation.Invoke(nullptr);
}

void Playable::PrepareFrame(const DirectorFrameInfo& info)
{
    CallScriptFrameHook(PlayableCallbackSet::kPrepareFrame, info);
}

// The hook receives the time narrowed to float, while the inputs get the full double. The
// recursion keeps no record of visited nodes, so the links must not form a cycle.
void Playable::SetTime(double time)
{
    float scriptTime = float(time);
    if (!CallScriptSetter(PlayableCallbackSet::kOnSetTime, &scriptTime, 0))
        return;
    for (const PlayableInput& input : m_Connections->inputs)
        if (IsRealPlayable(input.source))
            input.source->SetTime(time);
}

void Playable::TellPlayState(int32_t state)
{
    if (!CallScriptSetter(PlayableCallbackSet::kOnSetPlayState, &state, 1))
        return;
    for (const PlayableInput& input : m_Connections->inputs)
        if (IsRealPlayable(input.source))
            input.source->SetPlayState(state);
}

void Playable::VisitInputs(void* a, void* b)
{
    for (const PlayableInput& input : m_Connections->inputs)
        if (IsRealPlayable(input.source))
            input.source->VisitInputs(a, b);
}

void Playable::ProcessFrame(int32_t, const DirectorFrameInfo& info, DirectorPlayer*, void*)
{
    CallScriptFrameHook(PlayableCallbackSet::kProcessFrame, info);
}

void Playable::ReleaseScriptObject()
{
    if (m_GCHandle)
        FreeScriptingGCHandle(ScriptingGCHandle(m_GCHandle));
    // Zeroing the handle makes a second call do nothing.
    m_GCHandle = 0;
}

bool Playable::SetInputConnection(Playable* source, int32_t port)
{
    // The version moves even when the connection is then refused; readers merely resolve their
    // tree again.
    BumpConnectionVersion();
    dynamic_array<PlayableInput>& inputs = m_Connections->inputs;
    if (port == -1)
    {
        // Growth comes one entry early: with a capacity of 4, adding the fourth input already
        // moves the node to class 1. Grow may release the old record, so the inputs reference
        // above is stale afterwards and the push goes through m_Connections.
        if (inputs.size() + 1 >= inputs.capacity())
            m_Connections = GetPlayableConnectionPool().Grow(m_Connections);
        PlayableInput& input = m_Connections->inputs.push_back();
        input.weight = 1.0f;
        input.source = source;
        return true;
    }
    if (port < 0 || size_t(port) >= inputs.size())
        return false;
    if (inputs[size_t(port)].source == kBoundToPlayer)
        return false;
    inputs[size_t(port)].source = source;
    return true;
}

bool Playable::SetOutputConnection(Playable* destination, int32_t port)
{
    // Here -1 means port 0, whereas for an input it means a new port.
    if (port == -1)
        port = 0;
    dynamic_array<PlayableOutput>& outputs = m_Connections->outputs;
    if (port < 0 || size_t(port) >= outputs.size())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayableOutput& entry = outputs[size_t(port)];
    // An empty output and one marked as feeding a player both count as free; a link to a real
    // playable must be disconnected first.
    if (!IsRealPlayable(entry.destination))
    {
        entry.destination = destination;
        return true;
    }
    ErrorString(FormatString("Cannot connect output %d, it is already connected, the tree topology will be "
                             "invalid. Disconnect it first",
                             port)
                    .c_str());
    return false;
}

// With the player mark as destination only the source's output is written; with a null source only
// the input step runs, which at port -1 appends an empty port. The source must not be the player
// mark, as it is tested for null alone.
bool Playable::Connect(Playable* source, Playable* destination, int32_t sourceOutputPort,
                       int32_t destinationInputPort)
{
    if (IsRealPlayable(destination) && !destination->SetInputConnection(source, destinationInputPort))
        return false;
    if (source && !source->SetOutputConnection(destination, sourceOutputPort))
        return false;
    return true;
}

void Playable::Disconnect(Playable* playable, int32_t inputPort)
{
    if (!playable)
        return;
    dynamic_array<PlayableInput>& inputs = playable->m_Connections->inputs;
    if (inputPort < 0 || size_t(inputPort) >= inputs.size())
    {
        ErrorString(FormatString("Attempt to disconnect invalid input (%d)", inputPort).c_str());
        return;
    }
    BumpConnectionVersion();
    Playable* source = inputs[size_t(inputPort)].source;
    // Nodes have a single output, so entry 0 is the source's link back.
    if (IsRealPlayable(source) && !source->m_Connections->outputs.empty())
        source->m_Connections->outputs[0].destination = nullptr;
    // The port itself stays, with its weight, so later ports keep their numbers and the input
    // count does not change.
    inputs[size_t(inputPort)].source = nullptr;
}

void Playable::ClearInputs()
{
    BumpConnectionVersion();
    // Disconnect never shrinks the array, so the count holds while the loop runs, and each former
    // source loses its link to this node.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        Disconnect(this, i);
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    PlayableConnections* fresh = pool.Acquire(0);
    // A playable without its output port could no longer be connected as a source.
    AppendEntries(fresh->outputs, m_Connections->outputs);
    // Released only after the outputs are copied, since from here on the record may be reused.
    pool.Release(m_Connections);
    m_Connections = fresh;
}

Playable* Playable::GetOutput(int32_t port) const
{
    // The cast turns a negative port into a huge value, so one comparison rejects both ends: -1
    // becomes 4294967295.
    if (uint32_t(port) >= m_Connections->outputs.size())
        return nullptr;
    Playable* destination = m_Connections->outputs[size_t(port)].destination;
    return IsRealPlayable(destination) ? destination : nullptr;
}

ScriptingObjectPtr Playable::GetScriptObject(const Playable* playable)
{
    return IsRealPlayable(playable) ? playable->m_ManagedObject : nullptr;
}
