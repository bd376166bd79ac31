#pragma once
// Folder creation helpers of the local file system.
#include "Runtime/Core/Containers/EngineString.h"

/// Creates path and every missing parent. True when the folder exists afterwards (an empty
/// path counts as the current folder). A relative path is created below the current folder.
bool CreateDirectoryRecursive(const EngineString& path);

/// Creates basePath + 32 hexadecimal digits of a fresh random UUID, trying up to
/// attemptCount names; each failed try leaves a warning in the log. Returns the path, or
/// an empty string when every try failed. basePath should end with '/'.
EngineString CreateTemporaryCacheFolder(const EngineString& basePath, int attemptCount);

/// 16 random bytes in UUID version-4 form, from the kernel's generator.
void GenerateRandomUUID(unsigned char out[16]);
