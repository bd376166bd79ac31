#pragma once
// What the GameObject and Transform code asks of the scene manager, which sits above it:
// the root lists of the scenes. It installs its entries when it starts; with nothing
// installed there are no scene root lists.
#include "Runtime/Objects/ClassIDs.h"

namespace Orvex
{
class Component;
class GameObject;
class Transform;
} // namespace Orvex
using Orvex::Component;
using Orvex::GameObject;
using Orvex::Transform;

struct HierarchyHooks
{
    /// Links a root Transform into a scene: while loading, the scene at the top of the
    /// integration stack, else the active scene; nothing when there is none.
    void (*addRootTransform)(Transform& root, bool whileAwaking) = nullptr;
    /// Unlinks a Transform from its scene's root list.
    void (*removeRootTransform)(Transform& root) = nullptr;
};

/// Installs the entries (null restores the empty set).
void SetHierarchyHooks(const HierarchyHooks* hooks);
const HierarchyHooks& GetHierarchyHooks();
