#pragma once
// The shell's web-transfer functions replaced by a recorder: what the engine asked to send,
// and the connection it handed over, whose callbacks (OrvexWWW...) a test then plays. The
// transfer counts as ended while requestGone is set.
#include <atomic>
#include <string>

#include "Runtime/Platform/iOS/EngineEntryPoints.h"

struct RecordingShell
{
    static RecordingShell*& Current()
    {
        static RecordingShell* s_Current = nullptr;
        return s_Current;
    }
    std::string method, url;
    bool hadHeaders = false;
    HostHeaderFields headers;
    std::string body;
    int creates = 0, starts = 0, aborts = 0;
    std::atomic<int> destroys{0};
    int token = 0;
    void* connection = nullptr; ///< the last connection that created a delegate
    bool requestGone = true;

    RecordingShell()
    {
        m_Saved = GetOrvexShellFunctions();
        OrvexShellFunctions f = m_Saved;
        f.wwwCreateConnection = [](void* udata, const char* method, const HostHeaderFields* headers,
                                   const char* url) -> void* {
            RecordingShell& s = *Current();
            ++s.creates;
            s.connection = udata;
            s.method = method;
            s.url = url;
            s.hadHeaders = headers != nullptr;
            if (headers)
                s.headers = *headers;
            return &s.token;
        };
        f.wwwStartConnection = [](void*, const void* body, uint32_t length, bool) {
            ++Current()->starts;
            Current()->body.assign((const char*)body, length);
        };
        f.wwwAbort = [](void*) { ++Current()->aborts; };
        f.wwwDestroyConnection = [](void*) { ++Current()->destroys; };
        f.wwwRequestGone = [](void*) { return Current()->requestGone; };
        Current() = this;
        OrvexRegisterShellFunctions(f);
    }
    ~RecordingShell()
    {
        OrvexRegisterShellFunctions(m_Saved);
        Current() = nullptr;
    }
    RecordingShell(const RecordingShell&) = delete;
    RecordingShell& operator=(const RecordingShell&) = delete;

private:
    OrvexShellFunctions m_Saved;
};
