#pragma once
// The platform's assertion handler: misuse of a host or shell object is reported here and
// execution goes on. The default handler writes the message to the central log as an
// assertion; tests and tools may install their own.

typedef void (*HostAssertionHandlerFunction)(const char* message, const char* file, int line);

/// Null restores the default handler.
void SetHostAssertionHandler(HostAssertionHandlerFunction handler);
void HostRaiseAssertion(const char* message, const char* file, int line);

#define HostAssertMessage(cond, message)                 \
    do                                                   \
    {                                                    \
        if (!(cond))                                     \
            HostRaiseAssertion((message), __FILE__, __LINE__); \
    } while (0)
