#pragma once
// Lets coroutines wait on asynchronous operations: installs the operations' side of the
// scripting bridge's coroutine hooks.
void InstallCoroutineAsyncOperationHooks();
