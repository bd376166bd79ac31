/*
 * Defines the storage and the Get/Set pair behind each interface in ORVEX_MODULE_INTERFACES by
 * expanding one macro over that list, so a new entry there gets its declaration and its definition
 * together.
 */
#include "Runtime/Player/ModuleInterfaces.h"

// The pointer sits in an unnamed namespace, so other files reach it through the pair. It starts
// null, and setting it neither takes ownership nor frees the implementation stored before.
#define ORVEX_DEFINE_MODULE_INTERFACE(Type, Name)                                                            \
    namespace                                                                                                \
    {                                                                                                        \
    Type* g_##Name = nullptr;                                                                                \
    }                                                                                                        \
    Type* Get##Name()                                                                                        \
    {                                                                                                        \
        return g_##Name;                                                                                     \
    }                                                                                                        \
    void Set##Name(Type* implementation)                                                                     \
    {                                                                                                        \
        g_##Name = implementation;                                                                           \
    }
// For example, X(IAudio, IAudio) yields g_IAudio, GetIAudio and SetIAudio.
ORVEX_MODULE_INTERFACES(ORVEX_DEFINE_MODULE_INTERFACE)
