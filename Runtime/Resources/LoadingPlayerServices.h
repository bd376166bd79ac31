#pragma once

/// Routes the scene manager's loads through the preload manager and gives the player its
/// loading services (preloading, built-in resources, the unused-asset collection's view of
/// scripts). The process entry calls it with the other registrations it names, before the
/// engine starts; calling it again changes nothing.
void InstallLoadingPlayerServices();
