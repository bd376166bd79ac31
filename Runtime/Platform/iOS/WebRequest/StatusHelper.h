#pragma once
// The HTTP status of a web transfer and its classes.
#include <cstdint>

class StatusHelper
{
public:
    virtual ~StatusHelper() = default;
    virtual int64_t GetStatus() const { return m_Status; }
    virtual void SetStatus(int64_t status) { m_Status = status; }
    virtual bool IsError() const { return m_Status >= 400; }
    /// False for a redirect and for 100 and 101.
    virtual bool HasBody() const;
    /// 300 to 307 except 304 and 306.
    virtual bool IsRedirect() const;

private:
    int64_t m_Status = 0;
};
