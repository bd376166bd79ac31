#pragma once
// What a script class asks of the GameObject it is added to ([RequireComponent],
// [DisallowMultipleComponent]): the answers AddComponent's checks use.
#include "Runtime/Mono/ScriptingTypes.h"

/// The managed System.Type[] that OrvexEngine.AttributeHelperEngine.GetRequiredComponents
/// gives for the class, or null (no helper, no class, or an exception, which is logged).
ScriptingArrayPtr GetRequiredComponentsOfClass(ScriptingClassPtr klass);

/// The class, among klass and its bases, that allows one instance per GameObject, as
/// OrvexEngine.AttributeHelperEngine.GetParentTypeDisallowingMultipleInclusion names it;
/// null when none (or without helper or class; an exception is logged).
ScriptingClassPtr GetSingleInstanceClassOf(ScriptingClassPtr klass);
