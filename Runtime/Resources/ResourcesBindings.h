#pragma once
// The internal call of OrvexEngine.Resources. Main thread only.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// The first entry of the path whose wrapper is of the type, or, for a GameObject, its first
/// component of the type; null when none. A null type raises "(null)".
ScriptingObjectPtr Resources_CUSTOM_Load(ScriptingStringArg path, ScriptingObjectPtr systemTypeInstance);
