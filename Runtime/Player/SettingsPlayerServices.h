#pragma once
/// Fills the player's service entries for input, the GUI event queue, the screen manager
/// and the settings managers (idempotent). Runs in the start-up registry's pass, before
/// the player creates the screen manager, and again at the input manager's class set-up.
void InstallSettingsPlayerServices();
