/*
 * Filters log messages by type and passes the accepted ones to a handler object through interface
 * calls. A message goes through Logger_IsLogTypeAllowed, then LogMessageText makes it a string,
 * OneArgument wraps that in an array, and ILogHandler_LogFormat dispatches it. Formatted messages
 * skip the conversion, and exceptions check only the enabled flag. DeclareLogger registers the
 * interfaces in the slot order that the dispatch constants rely on.
 */
#include "Managed/OrvexEngine/Logger.h"

#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
// Stands in both for a null message and for an object whose ToString returns null.
QuarnStringLiteral s_Null("Null");
// The message travels as argument 0 rather than as the format itself, so braces inside its text
// are not taken for placeholders.
QuarnStringLiteral s_MessageFormat("{0}");

// Slots in each interface's own order.
constexpr int32_t kLogFormatSlot = 0;
// These numbers must follow the order of the Abstract calls in DeclareLogger. Reordering those
// without changing these would dispatch to the wrong method.
constexpr int32_t kLogExceptionSlot = 1;
// Numbering restarts at 0 for ILogger. This does not clash with kLogFormatSlot, because each
// interface call also names its interface class.
constexpr int32_t kLogSlot = 0;
constexpr int32_t kLogWithContextSlot = 1;

QuarnArray* OneArgument(QuarnObject* value)
{
    QuarnArray* args = quarn_array_new(quarn_corlib().objectClass, 1);
    args->Data<QuarnObject*>()[0] = value;
    return args;
}

// A filter of Log, value 3, admits Error, Assert, Warning and Log. Exception is 4 but passes
// through its own exemption in Logger_IsLogTypeAllowed.
void Logger_ctor(Logger* self, QuarnObject* logHandler)
{
    self->m_LogHandler = logHandler;
    self->m_LogEnabled = true;
    self->m_FilterLogType = LogType::Log;
}

// Logger_Log is overloaded, so each form gets a uniquely named wrapper whose address can be
// registered.
void Logger_LogPlain(Logger* self, LogType logType, QuarnObject* message)
{
    Logger_Log(self, logType, message);
}
void Logger_LogWithContext(Logger* self, LogType logType, QuarnObject* message, Object* context)
{
    Logger_Log(self, logType, message, context);
}

QuarnObject* Logger_get_logHandler(Logger* self)
{
    return self->m_LogHandler;
}
void Logger_set_logHandler(Logger* self, QuarnObject* value)
{
    self->m_LogHandler = value;
}
bool Logger_get_logEnabled(Logger* self)
{
    return self->m_LogEnabled;
}
void Logger_set_logEnabled(Logger* self, bool value)
{
    self->m_LogEnabled = value;
}
LogType Logger_get_filterLogType(Logger* self)
{
    return self->m_FilterLogType;
}
void Logger_set_filterLogType(Logger* self, LogType value)
{
    self->m_FilterLogType = value;
}
} // namespace

QuarnString* LogMessageText(QuarnObject* message)
{
    if (!message)
        return s_Null.Get();
    // A string is returned as it is, without a virtual call.
    if (quarn_object_class(message) == quarn_corlib().stringClass)
        return static_cast<QuarnString*>(message);
    // The slot is looked up once on the root object class and reused for every message, since an
    // override keeps the slot of the method it overrides.
    static const int32_t s_ToString = quarn_virtual_slot(quarn_corlib().objectClass, "ToString", 0);
    QuarnString* text = quarn_call_virtual<QuarnString*>(s_ToString, message);
    return text ? text : s_Null.Get();
}

// Allocation and construction are separate steps: the new object gets its handler, flag and filter
// only from Logger_ctor.
Logger* NewLogger(QuarnObject* logHandler)
{
    auto* logger = static_cast<Logger*>(quarn_object_new(QuarnClassOf<Logger>));
    Logger_ctor(logger, logHandler);
    return logger;
}

bool Logger_IsLogTypeAllowed(Logger* self, LogType logType)
{
    // A lower value is more severe. With the filter at Warning (2), Error (0) passes and Log (3)
    // is dropped, while Exception (4) passes despite its value. When logging is disabled, even
    // exceptions are refused.
    return self->m_LogEnabled && (self->m_FilterLogType >= logType || logType == LogType::Exception);
}

void Logger_Log(Logger* self, LogType logType, QuarnObject* message)
{
    // The check comes first, so a filtered message costs neither a ToString call nor an array
    // allocation.
    if (Logger_IsLogTypeAllowed(self, logType))
        ILogHandler_LogFormat(self->m_LogHandler, logType, nullptr, s_MessageFormat.Get(),
                              OneArgument(LogMessageText(message)));
}

void Logger_Log(Logger* self, LogType logType, QuarnObject* message, Object* context)
{
    if (Logger_IsLogTypeAllowed(self, logType))
        ILogHandler_LogFormat(self->m_LogHandler, logType, context, s_MessageFormat.Get(),
                              OneArgument(LogMessageText(message)));
}

// The format and arguments reach the handler untouched; no text is built here.
void Logger_LogFormat(Logger* self, LogType logType, Object* context, QuarnString* format, QuarnArray* args)
{
    if (Logger_IsLogTypeAllowed(self, logType))
        ILogHandler_LogFormat(self->m_LogHandler, logType, context, format, args);
}

void Logger_LogException(Logger* self, QuarnException* exception, Object* context)
{
    // Testing only the flag agrees with the exemption for LogType::Exception, so the filter cannot
    // silence an exception.
    if (self->m_LogEnabled)
        ILogHandler_LogException(self->m_LogHandler, exception, context);
}

void ILogHandler_LogFormat(QuarnObject* handler, LogType logType, Object* context, QuarnString* format,
                           QuarnArray* args)
{
    quarn_call_interface<void>(kLogFormatSlot, QuarnClassOf<ILogHandler>, handler, logType, context, format, args);
}

void ILogHandler_LogException(QuarnObject* handler, QuarnException* exception, Object* context)
{
    quarn_call_interface<void>(kLogExceptionSlot, QuarnClassOf<ILogHandler>, handler, exception, context);
}

// Note the argument order: context comes last here, but before the format in
// ILogHandler_LogFormat.
void ILogger_Log(QuarnObject* logger, LogType logType, QuarnObject* message, Object* context)
{
    quarn_call_interface<void>(kLogWithContextSlot, QuarnClassOf<ILogger>, logger, logType, message, context);
}

void ILogger_Log(QuarnObject* logger, LogType logType, QuarnObject* message)
{
    quarn_call_interface<void>(kLogSlot, QuarnClassOf<ILogger>, logger, logType, message);
}

void DeclareLogger(QuarnImage* image)
{
    s_Null.Declare();
    s_MessageFormat.Declare();
    const QuarnCorlib& c = quarn_corlib();
    QuarnDeclareEnum<LogType>(image, "OrvexEngine", "LogType");
    QuarnTypeRef object = QuarnTypeRefOfClass(c.objectClass);
    QuarnTypeRef context = QuarnTypeRefOf<Object*>();
    // The returned class is kept because ILogger names it as its base interface, so ILogHandler
    // has to be declared first.
    QuarnClass* handler =
        QuarnDeclareInterface<ILogHandler>(image, "OrvexEngine", "ILogHandler")
            .Abstract("LogFormat", QuarnTypeRefOf<void>(),
                      {QuarnTypeRefOf<LogType>(), context, QuarnTypeRefOfClass(c.stringClass),
                       QuarnTypeRefOfClass(quarn_array_class(c.objectClass, 1))})
            .Abstract("LogException", QuarnTypeRefOf<void>(), {QuarnTypeRefOfClass(c.exceptionClass), context});
    QuarnDeclareInterface<ILogger>(image, "OrvexEngine", "ILogger")
        .Interface(handler)
        .Abstract("Log", QuarnTypeRefOf<void>(), {QuarnTypeRefOf<LogType>(), object})
        .Abstract("Log", QuarnTypeRefOf<void>(), {QuarnTypeRefOf<LogType>(), object, context});
    // The four virtuals carry the names and parameter lists of the interface methods: two Log
    // forms from ILogger, and LogFormat and LogException from ILogHandler.
    QuarnDeclareClass<Logger>(image, "OrvexEngine", "Logger")
        .Interface(QuarnClassOf<ILogger>)
        .Field("m_LogHandler", &Logger::m_LogHandler, kQuarnFieldPrivate)
        .Field("m_LogEnabled", &Logger::m_LogEnabled, kQuarnFieldPrivate)
        .Field("m_FilterLogType", &Logger::m_FilterLogType, kQuarnFieldPrivate)
        .Method(".ctor", &Logger_ctor)
        .Method("get_logHandler", &Logger_get_logHandler)
        .Method("set_logHandler", &Logger_set_logHandler)
        .Method("get_logEnabled", &Logger_get_logEnabled)
        .Method("set_logEnabled", &Logger_set_logEnabled)
        .Method("get_filterLogType", &Logger_get_filterLogType)
        .Method("set_filterLogType", &Logger_set_filterLogType)
        .Method("IsLogTypeAllowed", &Logger_IsLogTypeAllowed)
        .Virtual("Log", &Logger_LogPlain)
        .Virtual("Log", &Logger_LogWithContext)
        .Virtual("LogFormat", &Logger_LogFormat)
        .Virtual("LogException", &Logger_LogException);
}
} // namespace OrvexEngine
