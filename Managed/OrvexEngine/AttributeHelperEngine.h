#pragma once
// OrvexEngine.AttributeHelperEngine: the native side's questions about a script class's
// component attributes, each walking the class chain below MonoBehaviour.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AttributeHelperEngine : QuarnObject
{
};

/// One-element arrays of the three attribute types, made by the static constructor.
struct AttributeHelperEngineStatics
{
    QuarnArray* _onePerObjectArray;
    QuarnArray* _needsComponentsArray;
    QuarnArray* _runInEditModeArray;
};
AttributeHelperEngineStatics* AttributeHelperEngine_Statics();

/// The most basic class of the chain that carries the one-per-object attribute itself; null
/// when none does.
QuarnReflectionType* AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(QuarnReflectionType* type);
/// The component types the chain's own attributes name: a direct MonoBehaviour script with
/// one attribute gives its three slots as they are, anything else only the non-null types;
/// null when no class carries the attribute.
QuarnArray* AttributeHelperEngine_GetRequiredComponents(QuarnReflectionType* type);
bool AttributeHelperEngine_CheckIsEditorScript(QuarnReflectionType* type);

void DeclareAttributeHelperEngine(QuarnImage* image);
} // namespace OrvexEngine
