#pragma once
// What the location service hands its delegate: fixes and compass headings. Linux has no
// location service here; nothing creates a location manager, so these are the delegate's
// vocabulary only.
#include <vector>

constexpr double kHostLocationAccuracyKilometer = 1000.0;

struct HostLocationCoordinate
{
    double latitude = 0, longitude = 0;
};

struct HostLocation
{
    double timestamp = 0; ///< seconds since 1970
    HostLocationCoordinate coordinate;
    double altitude = 0;
    double horizontalAccuracy = 0, verticalAccuracy = 0;
};

struct HostHeading
{
    double magneticHeading = 0, trueHeading = 0; ///< degrees
    double x = 0, y = 0, z = 0;                  ///< raw magnetometer
    double timestamp = 0;                        ///< seconds since 1970
};

class HostLocationManager;

class HostLocationManagerDelegate
{
public:
    virtual ~HostLocationManagerDelegate() = default;
    virtual void DidUpdateLocations(HostLocationManager* manager, const std::vector<HostLocation>& locations) = 0;
    virtual void DidUpdateHeading(HostLocationManager* manager, const HostHeading& heading) = 0;
    virtual bool ShouldDisplayHeadingCalibration(HostLocationManager* manager) = 0;
    virtual void DidFailWithError(HostLocationManager* manager, int error) = 0;
};
