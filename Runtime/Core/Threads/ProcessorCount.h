#pragma once
// Number of processors the process may run on, for the worker counts.

/// Queried once and cached; at least 1.
int GetCpuCount();
