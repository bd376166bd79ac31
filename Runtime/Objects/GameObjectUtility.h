#pragma once
// Small GameObject operations shared by the scripting API, the player and the modules:
// creation with a list of components, lookups by tag, application-wide messages, and the
// texts of objects and hierarchy paths used in messages.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/GameObject.h"

class Behaviour;

/// A new active GameObject named name with the components named in the list (class names,
/// ended by a null entry), each awakened as active.
GameObject& CreateGameObject(const char* name, const char* componentName, ...) __attribute__((sentinel));
/// As CreateGameObject, with the hide flags set first; without activate the GameObject stays
/// inactive and its components are not awakened as active.
GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* componentName,
                                          ...) __attribute__((sentinel));
/// The scripting API's constructor: "New Game Object" when no name is given, one Transform.
GameObject& CreateGameObjectFromScript(const char* name);

/// The message to the components of every loaded GameObject that is active.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data);

/// Only active GameObjects are found; list order.
GameObject* FindGameObjectWithTag(uint16_t tag);
void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& result);
/// Of the active GameObjects tagged "MainCamera" (tag 5), in tagged-list order, the first
/// whose Camera is enabled: that Camera; null when none.
Behaviour* FindMainCamera();

/// The first component of exactly the class on the GameObject or its nearest ancestor.
Component* FindComponentInParentsExact(GameObject& gameObject, ClassIDType classID);

/// "null", or "%s (%s)" with the name and "OrvexEngine." and the class name.
EngineString ObjectToString(Object* object);
/// The names from the root down to a GameObject (or a component's GameObject), joined by
/// "/"; empty for other objects, null and GameObjects without Transform.
EngineString GetHierarchyPath(Object* object);
/// Scene hierarchy path "..." when there is a path, else empty.
EngineString GetHierarchyPathMessage(Object* object);
