#pragma once
// Shared pieces of the settings-manager tests: objects of the real classes produced
// through the registry, with the transfer helpers of Runtime/Testing run over them.
#include "Runtime/Testing/ProducedObjectsTest.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace settingstest
{
using namespace transfertest;

/// Registers the classes the tests produce (their bases come along) once per registry.
void EnsureSettingsClasses();

/// Objects of the settings classes, which are registered before the first is made.
class SettingsTest : public ProducedObjectsTest
{
protected:
    // Before the members of derived fixtures, which may produce objects.
    SettingsTest() { EnsureSettingsClasses(); }
};
} // namespace settingstest
