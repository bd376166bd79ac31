#pragma once
// What the GameObject and Transform code asks of the parts of the object model that sit
// above it: the scene manager (root lists of the scenes) and the checked component add
// (requirements and conflicts). Those install their entries when they start; with nothing
// installed there are no scene root lists and components are added unchecked.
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
    /// The checked add of a component by class; null when refused.
    Component* (*addComponent)(GameObject& gameObject, ClassIDType classID) = nullptr;
};

/// Installs the entries (null restores the empty set).
void SetHierarchyHooks(const HierarchyHooks* hooks);
const HierarchyHooks& GetHierarchyHooks();
