#pragma once
// The scripting bridge's answers to the object model about script components (their
// scripts, the rules a script class adds, binding a new component to its script),
// installed when the runtime starts and removed when it stops.

void InstallScriptComponentHooks();
void RemoveScriptComponentHooks();
