/*
 * Turns the device's system version into one boolean per release threshold in a process-wide
 * struct: "8.1", for example, sets ios70, ios80 and ios81 and leaves ios82 and later false.
 */
#include "Classes/OrvexShellFlags.h"

#include "Platform/Host/HostDeviceProfile.h"

OrvexShellFlags g_OrvexShellFlags;

void OrvexSetVersionFlags(const char* systemVersion)
{
    OrvexShellFlags& f = g_OrvexShellFlags;
    f.ios70 = CompareHostVersions(systemVersion, "7.0") >= 0;
    f.ios80 = CompareHostVersions(systemVersion, "8.0") >= 0;
    f.ios81 = CompareHostVersions(systemVersion, "8.1") >= 0;
    f.ios82 = CompareHostVersions(systemVersion, "8.2") >= 0;
    f.ios90 = CompareHostVersions(systemVersion, "9.0") >= 0;
    f.ios91 = CompareHostVersions(systemVersion, "9.1") >= 0;
}
