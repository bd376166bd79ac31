/*
 * Keeps one current hook table, never null, though its entries may be null.
 */
#include "Runtime/Objects/HierarchyHooks.h"

static const HierarchyHooks s_NoHooks;
static const HierarchyHooks* s_Hooks = &s_NoHooks;

void SetHierarchyHooks(const HierarchyHooks* hooks) { s_Hooks = hooks ? hooks : &s_NoHooks; }
const HierarchyHooks& GetHierarchyHooks() { return *s_Hooks; }
