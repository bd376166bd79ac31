#pragma once
// MessageIdentifier: one static record per engine message (a collision, a transform
// change, a component added, the application pausing, ...). Its index is assigned by
// MessageHandler::Initialize and read by senders straight from the record.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

/// Parameter kinds beyond class IDs.
enum MessageParameterKind : int32_t
{
    kMessageParamNone = 0,
    kMessageParamInt = 100000,
    kMessageParamBool = 100001,
    kMessageParamFloat = 100002,
    kMessageParamScriptingObject = 100003,
    kMessageParamCollision = 100004,
    kMessageParamVelocityChange = 100005,
    kMessageParamAnimatorRootMotion = 100006,
    kMessageParamCollision2D = 100007,
    kMessageParamAudioMixerFloatChange = 100008,
    kMessageParamAudioMixerSwitchChange = 100009,
    kMessageParamCollider2DUpdate = 100010,
};

struct MessageIdentifier
{
    enum Options : int32_t
    {
        kNoOptions = 0,
        kSendToScripts = 0x1,       ///< script components may take it through their generic handler
        kDontSendToHandler = 0x2,   ///< kept out of the MessageHandler: never dispatched
        kSkipDisabledScripts = 0x4, ///< not delivered to disabled script components
    };

    const char* messageName;
    const char* scriptParameterName; ///< script-only value type of the parameter, or null
    int32_t messageIndex;            ///< -1 until the handler assigns it
    int32_t parameterType;           ///< 0, a class ID, or a MessageParameterKind
    int32_t options;

    constexpr MessageIdentifier(const char* name, int32_t parameter, const char* parameterName, int32_t opts)
        : messageName(name), scriptParameterName(parameterName), messageIndex(-1), parameterType(parameter),
          options(opts)
    {
    }
};

#define DO_MESSAGE(variable, name, parameter, parameterName, options) extern MessageIdentifier variable;
#include "Runtime/Objects/MessageIdentifiers.def"
#undef DO_MESSAGE

inline constexpr int kBuiltinMessageCount = 71;

/// Every identifier in declaration order: the built-in ones, entered by a start-up
/// callback, then any registered later. Empty before start-up.
const dynamic_array<MessageIdentifier*>& GetMessageIdentifierList();
/// Appends an identifier of a module or test; it takes part in the next Initialize.
void RegisterMessageIdentifier(MessageIdentifier& identifier);
void UnregisterMessageIdentifier(MessageIdentifier& identifier);
