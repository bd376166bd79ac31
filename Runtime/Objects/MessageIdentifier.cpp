/*
 * Defines the built-in message records and keeps the list of pointers from which MessageHandler
 * numbers them. The .def list is expanded here twice, once to define the records and once to enter
 * their addresses at start-up. Clean-up frees the list, not the records.
 */
#include "Runtime/Objects/MessageIdentifier.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"

#define DO_MESSAGE(variable, name, parameter, parameterName, options)                                        \
    MessageIdentifier variable(name, parameter, parameterName, options);
#include "Runtime/Objects/MessageIdentifiers.def"
#undef DO_MESSAGE

static dynamic_array<MessageIdentifier*>* s_Identifiers = nullptr;

static dynamic_array<MessageIdentifier*>& Identifiers()
{
    if (!s_Identifiers)
        s_Identifiers = ORVEX_NEW(dynamic_array<MessageIdentifier*>, kMemPermanent)(kMemPermanent);
    return *s_Identifiers;
}

static void EnterBuiltinIdentifiers(void*)
{
    dynamic_array<MessageIdentifier*>& list = Identifiers();
    // Keeps a repeated start-up run from entering the records twice.
    if (!list.empty())
        return;
#define DO_MESSAGE(variable, name, parameter, parameterName, options) list.push_back(&variable);
#include "Runtime/Objects/MessageIdentifiers.def"
#undef DO_MESSAGE
}

static void FreeIdentifierList(void*)
{
    ORVEX_DELETE(s_Identifiers, kMemPermanent);
    s_Identifiers = nullptr;
}

static InitCleanupRegistrar s_IdentifierListRegistrar(EnterBuiltinIdentifiers, FreeIdentifierList, 0);

const dynamic_array<MessageIdentifier*>& GetMessageIdentifierList() { return Identifiers(); }

// Stores the address, so the record must outlive its entry in the list.
void RegisterMessageIdentifier(MessageIdentifier& identifier) { Identifiers().push_back(&identifier); }

void UnregisterMessageIdentifier(MessageIdentifier& identifier)
{
    dynamic_array<MessageIdentifier*>& list = Identifiers();
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] != &identifier)
            continue;
        // Closes the gap without reordering: removing b from a, b, c leaves a, c. Order matters
        // because NumberIdentifiers keeps the first definition of a name.
        for (size_t j = i + 1; j < list.size(); ++j)
            list[j - 1] = list[j];
        list.pop_back();
        identifier.messageIndex = -1;
        return;
    }
}
