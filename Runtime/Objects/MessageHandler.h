#pragma once
// MessageHandler: which class handles which engine message, and with which function.
// Classes register while they initialise; ResolveCallbacks then lets every class inherit
// the handlers of its bases (nearest first) and builds one bit per (class, message), so
// that delivery is one bit test and one indirect call.
//   engine initialisation: MessageHandler::Initialize, class initialisation registers
//   graphics initialisation: ResolveCallbacks
//   GameObject class clean-up: DestroyMessageHandler
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/DynamicBitSet.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"

class Object;

typedef void (*MessageCallback)(Object* receiver, int messageIndex, MessageData& data);
typedef bool (*CanHandleMessageCallback)(Object* receiver, int messageIndex, MessageData& data);

class MessageHandler
{
public:
    struct ClassHandlers
    {
        dynamic_array<MessageCallback> handlers;  ///< by message index; null where none
        dynamic_array<int32_t> parameterTypes;    ///< declared parameter type by message index
        MessageCallback generic = nullptr;        ///< handler of every script-visible message
        CanHandleMessageCallback accepts = nullptr;
    };

    /// Creates the handler and the registration vector, and numbers the identifiers.
    static void Initialize();

    /// Builds the dispatch table from the registrations; run once per start-up.
    void ResolveCallbacks();

    bool HasMessageCallback(ClassIDType classID, int messageIndex) const
    {
        const size_t bit = size_t(classID) + m_ClassCount * size_t(messageIndex);
        return classID >= 0 && size_t(classID) < m_ClassCount && messageIndex >= 0 &&
               size_t(messageIndex) < m_MessageCount && m_DispatchBits.test(bit);
    }
    /// Turns delivery of one message to one class off or on again, around writes whose
    /// notifications that class must not see; out-of-range pairs are left alone.
    void SetMessageCallbackBit(ClassIDType classID, int messageIndex, bool enabled)
    {
        if (classID >= 0 && size_t(classID) < m_ClassCount && messageIndex >= 0 && size_t(messageIndex) < m_MessageCount)
            m_DispatchBits.set(size_t(classID) + m_ClassCount * size_t(messageIndex), enabled);
    }
    bool WillHandleMessage(Object* receiver, ClassIDType classID, int messageIndex) const;
    void HandleMessage(Object* receiver, ClassIDType classID, int messageIndex, MessageData& data) const;

    int GetMessageCount() const { return int(m_NameToIndex.size()); }
    int GetClassCount() const { return int(m_ClassCount); }
    const char* GetMessageName(int messageIndex) const { return m_Messages[messageIndex].messageName; }
    int GetMessageParameterType(int messageIndex) const { return m_Messages[messageIndex].parameterType; }
    MessageIdentifier GetMessageRecord(int messageIndex) const { return m_Messages[messageIndex]; }
    /// -1 for a name that is not a dispatchable message.
    int MessageNameToIndex(const char* name) const;

private:
    friend void RegisterMessageHandler(ClassIDType, const MessageIdentifier&, MessageCallback, int32_t);
    friend void RegisterAllMessagesHandler(ClassIDType, MessageCallback, CanHandleMessageCallback);

    MessageHandler();
    void NumberIdentifiers();

    typedef std::map<EngineString, int, std::less<EngineString>,
                     stl_allocator<std::pair<const EngineString, int>, kMemPermanent, 16>>
        NameMap;

    dynamic_array<MessageIdentifier> m_Messages;
    NameMap m_NameToIndex;
    dynamic_array<ClassHandlers> m_Classes;
    DynamicBitSet m_DispatchBits;
    size_t m_ClassCount = 0;
    size_t m_MessageCount = 0;
};

/// The global handler; null before Initialize and after DestroyMessageHandler.
MessageHandler* GetMessageHandlerPtr();
inline MessageHandler& GetMessageHandler() { return *GetMessageHandlerPtr(); }
/// Frees the handler and the registration vector (the GameObject class's clean-up).
void DestroyMessageHandler();

/// Records the class's handler for the message and the parameter type it expects.
void RegisterMessageHandler(ClassIDType classID, const MessageIdentifier& message, MessageCallback handler,
                            int32_t parameterType);
/// Records the class's generic handler and the test that tells whether it takes a message.
void RegisterAllMessagesHandler(ClassIDType classID, MessageCallback handler, CanHandleMessageCallback accepts);

/// Delivers when the object's class handles the message; otherwise nothing happens.
void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data);
