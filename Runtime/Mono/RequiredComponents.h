#pragma once
// What a script class asks to be added with it ([RequireComponent]); AddComponent's checks.
#include "Runtime/Mono/ScriptingTypes.h"

/// The managed System.Type[] that OrvexEngine.AttributeHelperEngine.GetRequiredComponents
/// gives for the class, or null (no helper, no class, or an exception, which is logged).
ScriptingArrayPtr GetRequiredComponentsOfClass(ScriptingClassPtr klass);
