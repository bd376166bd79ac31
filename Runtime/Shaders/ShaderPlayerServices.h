#pragma once
// The player's entries the shader system fills: its first initialisation and the per-frame
// built-in time values, with the time manager as their clock; the error shader at graphics
// start-up, the per-frame shader repairs and the shaders' graphics shut-down; the materials'
// shared-data reset at shut-down and the render nodes' material hooks.

void InstallShaderPlayerServices();
