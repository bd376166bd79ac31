#pragma once
// The touch pump's services in the running engine: key and mouse state in the InputManager,
// emulated mouse events in the GUI event queue, the size from the screen manager and the
// main view from the shell.

/// Installs the engine's services into the touch pump (graphics start-up).
void InstallEngineTouchInputServices();
