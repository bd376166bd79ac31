#pragma once
// Touches and touch events as the view tree delivers them. A touch is one object for the
// life of a finger (identity is its address); the same object is passed with every phase.
// Locations are kept in window coordinates and converted to a view on request.
#include <memory>
#include <vector>

#include "Platform/Host/HostGeometry.h"

class HostView;

enum HostTouchPhase : int
{
    kHostTouchBegan = 0,
    kHostTouchMoved = 1,
    kHostTouchStationary = 2,
    kHostTouchEnded = 3,
    kHostTouchCancelled = 4,
};

enum HostTouchType : int
{
    kHostTouchDirect = 0,
    kHostTouchIndirect = 1,
    kHostTouchStylus = 2,
};

struct HostTouch
{
    HostView* view = nullptr; ///< the view the touch began in
    HostTouchPhase phase = kHostTouchBegan;
    HostPoint windowLocation;
    HostPoint previousWindowLocation;
    double timestamp = 0; ///< seconds of the application's clock
    int tapCount = 1;
    HostTouchType type = kHostTouchDirect;
    double force = 0;
    double maximumPossibleForce = 0;
    double majorRadius = 0;
    double majorRadiusTolerance = 0;
    double altitudeAngle = 0;
    double azimuthAngle = 0;

    /// The location in view's bounds coordinates; null view: window coordinates.
    HostPoint LocationInView(const HostView* inView) const;
    HostPoint PreviousLocationInView(const HostView* inView) const;
};

typedef std::shared_ptr<HostTouch> HostTouchRef; ///< holding one retains the touch
typedef std::vector<HostTouchRef> HostTouchSet;

struct HostTouchEvent
{
    HostTouchSet allTouches; ///< every touch of the window that is still down, this one included
    double timestamp = 0;
};
