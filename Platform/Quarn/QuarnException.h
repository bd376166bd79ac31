#pragma once
// A managed exception in flight through native frames. The exception object is held by a
// GC handle while it travels: the C++ exception storage is not scanned by the collector.
#include <cstdint>

#include "Platform/Quarn/QuarnTypes.h"

class QuarnExceptionWrapper
{
public:
    explicit QuarnExceptionWrapper(QuarnException* exception);
    QuarnExceptionWrapper(const QuarnExceptionWrapper& other);
    QuarnExceptionWrapper& operator=(const QuarnExceptionWrapper&) = delete;
    ~QuarnExceptionWrapper();

    QuarnException* GetException() const;

private:
    uint32_t m_Handle;
};
