/*
 * Converts between orientation numbers, rotation transforms and mask bits, and turns a view to
 * match. No state is kept: one direction builds a transform from orientation numbers, the other
 * reads the angle out of a transform and looks up the orientation it leads to.
 * ApplyContentOrientation combines the first direction with a view's current transform and bounds.
 */
#include "Classes/UI/OrientationSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Classes/OrvexShellFlags.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostView.h"
#include "Platform/Host/HostViewController.h"

HostAffineTransform RotationForOrientation(int orientation)
{
    return HostRotationForOrientation(orientation);
}

HostAffineTransform RotationBetweenOrientations(int from, int to)
{
    return RotationForOrientation(from).Invert().Concat(RotationForOrientation(to));
}

int OrientationAfterTransform(int orientation, const HostAffineTransform& transform)
{
    const float radians = std::atan2(float(transform.b), float(transform.a));
    // Rounding to whole degrees absorbs float error, so 89.9999 passes as 90. When a and b are
    // both 0 the angle is 0 and orientation comes back unchanged.
    const int rotDeg = int(std::lround(radians * 57.29577951308232f));
    if (!(rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180))
    {
        std::fprintf(stderr, "Assertion failed: rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180\n");
        std::abort();
    }
    if (rotDeg == 0)
        return orientation;
    // Result orientation by rotation (+90, -90, 180) and starting orientation 1..4.
    static const int kTable[3][4] = {{3, 4, 2, 1}, {4, 3, 1, 2}, {2, 1, 4, 3}};
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }
    // 180 and -180 share the last row. Starting from 3, a turn of 90 reads row 0, column 2 and
    // gives 2.
    const int row = rotDeg == 90 ? 0 : rotDeg == -90 ? 1 : 2;
    return kTable[row][orientation - 1];
}

int ToEngineOrientation(int orientation)
{
    return orientation <= 4 ? orientation : 1;
}

int ToInterfaceOrientation(int orientation)
{
    return orientation <= 4 ? orientation : 1;
}

int InterfaceOrientationOfController(const HostViewController* controller)
{
    const int o = controller ? controller->GetInterfaceOrientation() : 1;
    return o >= 5 ? 1 : o;
}

int OrientationMaskFor(const int* orientations, int count)
{
    // Values outside 1..4 are skipped and duplicates merge: {1, 3, 3, 0} gives 2 | 8 = 10.
    int mask = 0;
    for (int i = 0; i < count; ++i)
        if (orientations[i] >= 1 && orientations[i] <= 4)
            mask |= HostOrientationMask(orientations[i]);
    return mask;
}

void ApplyContentOrientation(const HostViewController* controller, HostView* view, int orientation)
{
    if (!view)
        return;
    const HostAffineTransform t = g_OrvexShellFlags.ios80
                                      ? RotationBetweenOrientations(InterfaceOrientationOfController(controller), orientation)
                                      : RotationForOrientation(orientation);
    // Must run before SetTransform, because it undoes the old transform before applying the new
    // one. From identity to a rotation by pi/2, 320 x 480 becomes (-480, 320); the absolute values
    // below make that 480 x 320.
    const HostSize size = view->GetTransform().Invert().Concat(t).ApplyToSize(view->GetBounds().size);
    view->SetTransform(t);
    view->SetBounds({{0, 0}, {std::fabs(size.width), std::fabs(size.height)}});
}
