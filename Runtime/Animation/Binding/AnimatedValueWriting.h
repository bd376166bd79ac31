#pragma once
// Copies an Animator's evaluated values into the scene through its AnimationSetTargets:
// floats and object references through their CurveTargets, local positions, rotations and
// scales straight into Transforms, and the root's own channels apart so that root motion can
// take their place. Objects are told once per run of changed fields; transform changes are
// collected as pending bits and reported once for the hierarchy.
#include "Runtime/Animation/Binding/AnimationSetTargets.h"

/// Float target i takes float value i.
void WriteFloatValues(const AnimationSetTargets& targets, const kinevo::ValueArray& values);
/// Reference target i takes integer value i (an instance ID).
void WriteObjectReferenceValues(const AnimationSetTargets& targets, const kinevo::ValueArray& values);
/// Every transform target but the excluded one takes its slot's value; no message.
void WriteTransformValues(const AnimationSetTargets& targets, const kinevo::ValueArray& values,
                          const Transform* excluded);
/// The root's own slots into the root (position and rotation unless skipped), then the root's
/// pending changes are sent.
void WriteRootTransformValues(const AnimationSetTargets& targets, const kinevo::ValueArray& values, Transform& root,
                              bool skipPositionAndRotation);
/// Whether WriteRootTransformValues would write anything.
bool RootHasTransformValues(const AnimationSetTargets& targets, bool skipPositionAndRotation);
/// The pending transform changes of the Animator's hierarchy, reported once.
void SendPendingTransformChanges(Transform& root);
