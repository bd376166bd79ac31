/*
 * Queues messages addressed by object path and method name, then delivers them later.
 * QueueSendMessage copies its input under the queue's lock, and DeliverQueuedMessages finds each
 * target, converts the argument to a managed value through the scripting hooks and invokes the
 * method. Entries are removed together when the drain ends.
 */
#include "Runtime/Objects/SendMessageQueue.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr int kMaxArgumentNesting = 10;

const SendMessageScriptingHooks s_NoHooks;
const SendMessageScriptingHooks* s_Hooks = &s_NoHooks;
SendMessageQueue* s_Queue = nullptr;
int s_ArgumentNesting = 0;

// The destructor lowers the count on each way out, including an exception from a hook.
struct NestingScope
{
    NestingScope() { ++s_ArgumentNesting; }
    ~NestingScope() { --s_ArgumentNesting; }
};

// Drops the entries handled so far, also when a script's exception leaves the drain; the
// ones not reached yet stay for the next drain.
struct DeliveredEntries
{
    std::vector<QueuedMessage>& entries;
    size_t delivered = 0;
    ~DeliveredEntries()
    {
        const size_t count = delivered < entries.size() ? delivered : entries.size();
        entries.erase(entries.begin(), entries.begin() + std::ptrdiff_t(count));
    }
};
} // namespace

void SetSendMessageScriptingHooks(const SendMessageScriptingHooks* hooks) { s_Hooks = hooks ? hooks : &s_NoHooks; }

SendMessageQueue& GetSendMessageQueue()
{
    // Lives until the process ends, like the threads that may still append.
    if (!s_Queue)
        s_Queue = ORVEX_NEW(SendMessageQueue, kMemManager)();
    return *s_Queue;
}

// Null names are stored as empty strings, so the drain can use them without a check.
void QueueSendMessage(const char* objectName, const char* methodName, const MessageArgument& argument)
{
    SendMessageQueue& queue = GetSendMessageQueue();
    AutoLock lock(queue.lock);
    QueuedMessage entry;
    entry.objectName = objectName ? objectName : "";
    entry.methodName = methodName ? methodName : "";
    entry.argument = argument;
    queue.entries.push_back(std::move(entry));
}

void DeliverQueuedMessages(SendMessageQueue& queue)
{
    AutoLock lock(queue.lock);
    // Declared after the lock and thus destroyed before it, so the erase still happens with the
    // lock held.
    DeliveredEntries done{queue.entries};
    // By index, the size read again each time: a delivered method may append.
    for (size_t i = 0; i < queue.entries.size(); ++i)
    {
        // Copies: appending may move the entries.
        const EngineString objectName = queue.entries[i].objectName;
        const EngineString methodName = queue.entries[i].methodName;
        // Counted before the call: if the second of three entries throws, delivered is 2, both are
        // dropped and only the third remains.
        done.delivered = i + 1;
        Transform* target = FindActiveTransformByPath(objectName.c_str());
        if (!target || !target->GetGameObjectPtr())
        {
            PrintConsole("SendMessage: object %s not found!\n", objectName.c_str());
            continue;
        }
        // Converted only once a target is found, so undeliverable messages create no managed
        // values.
        void* value = ConvertMessageArgument(queue.entries[i].argument);
        const bool received = s_Hooks->invokeMethodOnScripts &&
                              s_Hooks->invokeMethodOnScripts(target->GetGameObject(), methodName.c_str(), value);
        if (!received)
            PrintConsole("SendMessage: object %s does not have receiver for function %s!\n", objectName.c_str(),
                         methodName.c_str());
    }
    done.delivered = queue.entries.size();
}

// Null is the result for a missing hook, an unknown kind or too deep a nesting, and is passed on
// as the value.
void* ConvertMessageArgument(const MessageArgument& argument)
{
    NestingScope scope;
    // The outermost argument counts as 1, so ten levels are converted and an element at the
    // eleventh becomes null, which bounds the recursion.
    if (s_ArgumentNesting > kMaxArgumentNesting)
        return nullptr;
    const SendMessageScriptingHooks& hooks = *s_Hooks;
    switch (argument.kind)
    {
    case MessageArgument::kInteger: return hooks.boxInt32 ? hooks.boxInt32(argument.integer) : nullptr;
    case MessageArgument::kFloat: return hooks.boxSingle ? hooks.boxSingle(argument.real) : nullptr;
    case MessageArgument::kString:
        return hooks.newString ? hooks.newString(argument.string.data(), argument.string.size()) : nullptr;
    case MessageArgument::kArray:
    {
        if (!hooks.newObjectArray)
            return nullptr;
        void* array = hooks.newObjectArray(argument.elements.size());
        if (!array)
            return nullptr;
        // Each element goes through this same function, so arrays inside arrays add to the nesting
        // count.
        for (size_t i = 0; i < argument.elements.size(); ++i)
            if (hooks.setArrayElement)
                hooks.setArrayElement(array, i, ConvertMessageArgument(argument.elements[i]));
        return array;
    }
    default: return nullptr;
    }
}
