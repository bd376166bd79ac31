#pragma once
// OrvexEngine.LogType, the log-handler and logger interfaces and OrvexEngine.Logger, which
// filters by type before its handler formats and writes.
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

/// Interfaces have no instances; the types only name the class slots.
struct ILogHandler; ///< slots: LogFormat(type, context, format, args), LogException(exception, context)
struct ILogger;     ///< extends ILogHandler; slots: Log(type, message), Log(type, message, context)

struct Logger : QuarnObject
{
    QuarnObject* m_LogHandler; ///< an ILogHandler
    bool m_LogEnabled;
    LogType m_FilterLogType;
};

/// Log enabled true, filter Log.
Logger* NewLogger(QuarnObject* logHandler);
/// Enabled, and the type at or below the filter, or an exception.
bool Logger_IsLogTypeAllowed(Logger* self, LogType logType);
void Logger_Log(Logger* self, LogType logType, QuarnObject* message);
void Logger_Log(Logger* self, LogType logType, QuarnObject* message, Object* context);
void Logger_LogFormat(Logger* self, LogType logType, Object* context, QuarnString* format, QuarnArray* args);
/// While enabled, whatever the filter.
void Logger_LogException(Logger* self, QuarnException* exception, Object* context);

/// The interface calls, as converted code makes them on an ILogHandler or ILogger.
void ILogHandler_LogFormat(QuarnObject* handler, LogType logType, Object* context, QuarnString* format,
                           QuarnArray* args);
void ILogHandler_LogException(QuarnObject* handler, QuarnException* exception, Object* context);
void ILogger_Log(QuarnObject* logger, LogType logType, QuarnObject* message, Object* context);
void ILogger_Log(QuarnObject* logger, LogType logType, QuarnObject* message);

/// The text a message object logs as: our literal for null, else its ToString.
QuarnString* LogMessageText(QuarnObject* message);

void DeclareLogger(QuarnImage* image);
} // namespace OrvexEngine
