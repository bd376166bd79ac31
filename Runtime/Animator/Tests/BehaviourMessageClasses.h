#pragma once
// The engine classes a state-machine behaviour's message methods are checked against, declared
// once in the behaviour test world's engine image.
#include "Managed/OrvexEngine/AnimatorStateInfo.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"

inline void DeclareBehaviourMessageClasses()
{
    if (QuarnClassOf<OrvexEngine::AnimatorStateInfo>)
        return;
    QuarnImage* engine = GetScriptingAssemblyImages()[0];
    QuarnDeclareValueType<OrvexEngine::AnimatorStateInfo>(engine, "OrvexEngine", "AnimatorStateInfo");
    QuarnDeclareClassRaw(engine, "OrvexEngine", "Animator", nullptr, kQuarnShapeReference, sizeof(TestWrapper))
        .Parent(GetBehaviourTestClasses().behaviour);
}
