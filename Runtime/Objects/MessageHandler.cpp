/*
 * Numbers the engine messages, collects handler registrations per class and turns them into the
 * table that delivery reads. Initialize assigns the indices first, because registrations are filed
 * under them. ResolveCallbacks then copies handlers down from base classes, moves the result into
 * the handler object and sets the dispatch bits. SendMessageToObject tests one bit and calls
 * through the table. The handler and the pending registrations are file-level pointers, created
 * and freed together.
 */
#include "Runtime/Objects/MessageHandler.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/Object.h"

static MessageHandler* s_MessageHandler = nullptr;
// Registrations between Initialize and ResolveCallbacks, indexed by class ID.
static dynamic_array<MessageHandler::ClassHandlers>* s_Registrations = nullptr;
static int s_LargestComponentClassID = -1;

MessageHandler* GetMessageHandlerPtr() { return s_MessageHandler; }

MessageHandler::MessageHandler()
    : m_Messages(kMemPermanent), m_Classes(kMemPermanent), m_DispatchBits(kMemPermanent)
{
}

void MessageHandler::Initialize()
{
    // Starting over drops earlier registrations, so classes must register again after a repeated
    // call.
    DestroyMessageHandler();
    s_MessageHandler = ORVEX_NEW(MessageHandler, kMemPermanent)();
    s_Registrations = ORVEX_NEW(dynamic_array<ClassHandlers>, kMemPermanent)(kMemPermanent);
    s_LargestComponentClassID = -1;
    // Has to precede registration: RegisterMessageHandler ignores a message whose index is still
    // negative.
    s_MessageHandler->NumberIdentifiers();
}

void DestroyMessageHandler()
{
    ORVEX_DELETE(s_MessageHandler, kMemPermanent);
    s_MessageHandler = nullptr;
    ORVEX_DELETE(s_Registrations, kMemPermanent);
    s_Registrations = nullptr;
}

// Gives each distinct dispatchable name one index, in the map's order. With records OnB, OnA, OnB,
// and OnA sorting first, OnA gets 0 and both OnB records get 1.
void MessageHandler::NumberIdentifiers()
{
    const dynamic_array<MessageIdentifier*>& identifiers = GetMessageIdentifierList();
    std::map<EngineString, const MessageIdentifier*> byName;
    for (const MessageIdentifier* identifier : identifiers)
    {
        if (identifier->options & MessageIdentifier::kDontSendToHandler)
            continue;
        // emplace keeps the first definition of a name. A later one is only compared with it, and
        // a conflict is logged without stopping the numbering.
        auto inserted = byName.emplace(EngineString(identifier->messageName), identifier);
        if (inserted.second)
            continue;
        const MessageIdentifier& first = *inserted.first->second;
        const EngineString name(identifier->messageName);
        const char* firstTypeName = first.scriptParameterName ? first.scriptParameterName : "";
        const char* typeName = identifier->scriptParameterName ? identifier->scriptParameterName : "";
        if (first.parameterType != identifier->parameterType || EngineString(firstTypeName) != typeName)
            ErrorString(("There are conflicting definitions of the message: " + name +
                         ". The parameter of one message has to be the same across all definitions of that "
                         "message.")
                            .c_str());
        if (first.options != identifier->options)
            ErrorString(("There are conflicting options of the message: " + name).c_str());
    }

    m_Messages.clear();
    m_NameToIndex.clear();
    m_Messages.reserve(byName.size());
    for (const auto& entry : byName)
    {
        const int index = int(m_Messages.size());
        // This is a copy of the record, so the index is set on it here and on the original records
        // in the last loop.
        m_Messages.push_back(*entry.second);
        m_Messages.back().messageIndex = index;
        m_NameToIndex.emplace(entry.first, index);
    }
    m_MessageCount = m_Messages.size();

    for (MessageIdentifier* identifier : identifiers)
    {
        // Lookup by name lets duplicates share an index. A name absent from the map gets -1, which
        // registration and delivery both ignore.
        auto found = m_NameToIndex.find(EngineString(identifier->messageName));
        identifier->messageIndex = found == m_NameToIndex.end() ? -1 : found->second;
    }
}

int MessageHandler::MessageNameToIndex(const char* name) const
{
    auto found = m_NameToIndex.find(EngineString(name));
    return found == m_NameToIndex.end() ? -1 : found->second;
}

static MessageHandler::ClassHandlers* RegistrationFor(ClassIDType classID)
{
    if (!s_Registrations || classID < 0)
        return nullptr;
    if (s_LargestComponentClassID < 0)
    {
        dynamic_array<int> components(kMemTempAlloc);
        Object::FindAllDerivedClasses(ClassID(Component), components, false);
        s_LargestComponentClassID = components.empty() ? 0 : components.back();
    }
    // Covers the larger of the two IDs, so IDs up to s_LargestComponentClassID need no further
    // growth. If that is 400, class 20 gives 401 entries and class 450 gives 451.
    const size_t needed = size_t(classID > s_LargestComponentClassID ? classID : s_LargestComponentClassID) + 1;
    while (s_Registrations->size() < needed)
        s_Registrations->emplace_back();
    // Valid only until the table next grows, so callers use the pointer at once and do not keep
    // it.
    return &(*s_Registrations)[size_t(classID)];
}

void RegisterMessageHandler(ClassIDType classID, const MessageIdentifier& message, MessageCallback handler,
                            int32_t parameterType)
{
    MessageHandler::ClassHandlers* entry = RegistrationFor(classID);
    if (!entry || message.messageIndex < 0)
        return; // before Initialize, or a message kept out of the handler
    const size_t index = size_t(message.messageIndex);
    // Grows just far enough: index 7 on an empty entry makes 8 slots, with 0 to 6 null. Both
    // arrays keep the same length.
    if (entry->handlers.size() <= index)
    {
        entry->handlers.resize_initialized(index + 1, nullptr);
        entry->parameterTypes.resize_initialized(index + 1, 0);
    }
    entry->handlers[index] = handler;
    entry->parameterTypes[index] = parameterType;
}

void RegisterAllMessagesHandler(ClassIDType classID, MessageCallback handler, CanHandleMessageCallback accepts)
{
    MessageHandler::ClassHandlers* entry = RegistrationFor(classID);
    if (!entry)
        return;
    entry->generic = handler;
    entry->accepts = accepts;
}

void MessageHandler::ResolveCallbacks()
{
    if (!s_Registrations)
        return;
    dynamic_array<ClassHandlers>& classes = *s_Registrations;
    // Classes that registered nothing need an entry too, or they would have nowhere to inherit
    // handlers into.
    for (ClassIDType id = 0; id < kClassIDTableSize; ++id)
        if (Object::GetClassRTTI(id) && classes.size() <= size_t(id))
            classes.resize_initialized(size_t(id) + 1);

    // Every class's own handlers and parameter types span all messages from here on.
    for (ClassHandlers& entry : classes)
    {
        entry.handlers.resize_initialized(m_MessageCount, nullptr);
        entry.parameterTypes.resize_initialized(m_MessageCount, 0);
    }

    // Nearest base first, so the nearest definition wins. Bases are resolved from their
    // registrations, not from their already-inherited tables: the walk visits every base.
    dynamic_array<ClassHandlers> own(classes);
    // Only empty slots are filled. If C derives from B and B from A, and both bases handle message
    // 3, C takes B's function and its slot is no longer empty when the walk reaches A.
    for (size_t i = 0; i < classes.size(); ++i)
    {
        if (!Object::GetClassRTTI(ClassIDType(i)))
            continue;
        ClassHandlers& entry = classes[i];
        for (ClassIDType base = Object::GetSuperClassID(ClassIDType(i)); base > 0;
             base = Object::GetSuperClassID(base))
        {
            if (size_t(base) >= own.size())
                continue;
            const ClassHandlers& baseEntry = own[size_t(base)];
            for (size_t j = 0; j < m_MessageCount; ++j)
            {
                if (!entry.handlers[j] && baseEntry.handlers[j])
                {
                    entry.handlers[j] = baseEntry.handlers[j];
                    // The type travels with the handler, so the check below compares what that
                    // handler was registered with.
                    entry.parameterTypes[j] = baseEntry.parameterTypes[j];
                }
            }
            // Both are taken together, so a test is not paired with another class's handler.
            if (!entry.generic && baseEntry.generic)
            {
                entry.generic = baseEntry.generic;
                entry.accepts = baseEntry.accepts;
            }
        }
    }

    m_Classes = std::move(classes);
    // classes refers to *s_Registrations, so an empty array stays behind there. A later
    // registration lands in it and does not reach m_Classes.
    classes = dynamic_array<ClassHandlers>(kMemPermanent);
    m_ClassCount = m_Classes.size();
    m_MessageCount = m_NameToIndex.size();
    m_DispatchBits.clear();
    // Bits run through the classes within each message: with 300 classes, class 5 and message 2
    // use bit 5 + 300 * 2 = 605. HasMessageCallback and SetMessageCallbackBit compute the same
    // position, so the three must change together.
    m_DispatchBits.resize(m_ClassCount * m_MessageCount);

    for (size_t i = 0; i < m_ClassCount; ++i)
    {
        const ClassHandlers& entry = m_Classes[i];
        for (size_t j = 0; j < m_MessageCount; ++j)
        {
            const MessageIdentifier& message = m_Messages[j];
            const bool own = entry.handlers[j] != nullptr;
            // A class's own handler needs no flag, while a generic one covers only messages marked
            // kSendToScripts.
            const bool handles = own || (entry.generic && (message.options & MessageIdentifier::kSendToScripts));
            // A registered type of 0 skips this check. On a mismatch the bit is not set, so
            // SendMessageToObject does not deliver the message to that class.
            if (own && entry.parameterTypes[j] != 0 && entry.parameterTypes[j] != message.parameterType)
            {
                ErrorString(FormatString("The message: %s in the class with classID: %d uses a parameter type "
                                         "that is different from the message's parameter type: %d != %d.",
                                         message.messageName, int(i), entry.parameterTypes[j],
                                         message.parameterType)
                                .c_str());
                continue;
            }
            if (handles)
                m_DispatchBits.set(i + m_ClassCount * j);
        }
    }
}

// Answers from the handler tables, not the dispatch bits, so SetMessageCallbackBit does not change
// the result.
bool MessageHandler::WillHandleMessage(Object* receiver, ClassIDType classID, int messageIndex) const
{
    if (classID < 0 || size_t(classID) >= m_ClassCount || messageIndex < 0 || size_t(messageIndex) >= m_MessageCount)
        return false;
    const ClassHandlers& entry = m_Classes[size_t(classID)];
    if (entry.handlers[size_t(messageIndex)])
        return true;
    if (entry.generic && (m_Messages[size_t(messageIndex)].options & MessageIdentifier::kSendToScripts))
    {
        // The test gets a blank payload here, so it has to decide from the receiver and the index.
        MessageData empty;
        return entry.accepts ? entry.accepts(receiver, messageIndex, empty) : true;
    }
    return false;
}

// Indexes without range checks: HasMessageCallback must have returned true for this pair first.
// That bit also settles whether a generic handler may take the message, so the flag is not tested
// again.
void MessageHandler::HandleMessage(Object* receiver, ClassIDType classID, int messageIndex, MessageData& data) const
{
    const ClassHandlers& entry = m_Classes[size_t(classID)];
    if (MessageCallback own = entry.handlers[size_t(messageIndex)])
        own(receiver, messageIndex, data);
    else if (entry.generic)
        entry.generic(receiver, messageIndex, data);
}

void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data)
{
    // Null before Initialize and after DestroyMessageHandler; messages sent then are dropped.
    const MessageHandler* handler = s_MessageHandler;
    const ClassIDType classID = object.GetCachedClassID();
    if (handler && handler->HasMessageCallback(classID, message.messageIndex))
        handler->HandleMessage(&object, classID, message.messageIndex, data);
}
