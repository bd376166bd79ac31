#pragma once
// Orientation arithmetic of the shell. Orientations: 1 portrait, 2 portrait upside down,
// 3 landscape with the home button on the right, 4 landscape with the home button on the
// left; the interface and the engine number them alike. The mask bit of o is 1 << o.
#include "Platform/Host/HostGeometry.h"

class HostViewController;
class HostView;

/// 1 identity, 2 rotation by pi, 3 by pi/2, 4 by -pi/2; anything else identity.
HostAffineTransform RotationForOrientation(int orientation);
/// The rotation that turns content shown in from into content shown in to.
HostAffineTransform RotationBetweenOrientations(int from, int to);
/// The orientation reached from orientation by transform's rotation. The rotation must be
/// a whole right angle: anything else stops the process.
int OrientationAfterTransform(int orientation, const HostAffineTransform& transform);

/// The value unchanged when at most 4, else 1.
int ToEngineOrientation(int orientation);
int ToInterfaceOrientation(int orientation);
/// The controller's interface orientation, 1 when it is 5 or more.
int InterfaceOrientationOfController(const HostViewController* controller);

/// The interface-orientation mask of a set of orientations.
int OrientationMaskFor(const int* orientations, int count);

/// Shows view's content in orientation under controller: sets the view's transform and
/// bounds so the content stays upright.
void ApplyContentOrientation(const HostViewController* controller, HostView* view, int orientation);
