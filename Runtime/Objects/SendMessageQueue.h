#pragma once
// Messages addressed to a GameObject by its path and to a script method by its name, with
// one loosely typed argument. They wait in one process-wide list, guarded by a recursive
// mutex so that other threads may append, and are delivered once per frame on the main
// thread when the player loop drains the list. Failures go to the console, never raised.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace Orvex
{
class GameObject;
}
using Orvex::GameObject;

/// A tagged value; kinds other than the four below carry no argument.
struct MessageArgument
{
    enum Kind : int32_t
    {
        kNone = 0,
        kInteger = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5,
    };
    int32_t kind = kNone;
    int32_t integer = 0;
    float real = 0.0f;
    EngineString string; ///< UTF-8; its length decides how many bytes are used
    std::vector<MessageArgument> elements;
};

struct QueuedMessage
{
    EngineString objectName; ///< path of the target GameObject; empty when none was given
    EngineString methodName;
    MessageArgument argument;
};

struct SendMessageQueue
{
    Mutex lock;
    std::vector<QueuedMessage> entries;
};

/// What delivery asks of the scripting bridge. Managed values are opaque here.
struct SendMessageScriptingHooks
{
    void* (*boxInt32)(int32_t value) = nullptr;
    void* (*boxSingle)(float value) = nullptr;
    void* (*newString)(const char* utf8, size_t length) = nullptr;
    /// A managed array of the object class with count null elements.
    void* (*newObjectArray)(size_t count) = nullptr;
    void (*setArrayElement)(void* array, size_t index, void* value) = nullptr;
    /// Calls the method on every script of the GameObject that has it; false when none had.
    bool (*invokeMethodOnScripts)(GameObject& gameObject, const char* methodName, void* value) = nullptr;
};

void SetSendMessageScriptingHooks(const SendMessageScriptingHooks* hooks);

/// The process-wide queue, created on the first call.
SendMessageQueue& GetSendMessageQueue();
/// Appends a copy under the queue's lock; any thread.
void QueueSendMessage(const char* objectName, const char* methodName, const MessageArgument& argument);
/// Delivers every entry, including those appended meanwhile on this thread, and empties the
/// list. The lock and the argument nesting are released on every exit.
void DeliverQueuedMessages(SendMessageQueue& queue);
/// The managed value of an argument; null for no argument and below 10 levels of nesting.
void* ConvertMessageArgument(const MessageArgument& argument);
