#pragma once
// An HTTP/1.1 server on 127.0.0.1 for transfer tests: routes with a status, headers and a
// body, bodies without a length, bodies released in steps the test drives, redirects, Basic
// authentication, an upload echo, and TLS over a key and certificate made when it starts.
// One thread accepts; each connection is served on a thread of its own and closed after one
// response.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/// Holds a body back: the server sends only the bytes released so far and waits for more.
class LoopbackBodyGate
{
public:
    void Release(size_t bytes);
    void ReleaseAll();
    /// Server side: waits until more than sent bytes are released (or all are); the count.
    size_t WaitBeyond(size_t sent, size_t total);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    size_t m_Released = 0;
    bool m_All = false;
};

struct LoopbackResponse
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool noLength = false; ///< no Content-Length: the body ends when the connection closes
    std::shared_ptr<LoopbackBodyGate> gate;
    bool echo = false;     ///< the body is the request's body
    std::string basicUser, basicPassword; ///< set: other requests get 401 with a Basic challenge
    bool digest = false;   ///< with the user and password: a Digest challenge (qop auth, MD5) instead
};

struct LoopbackRequest
{
    std::string method, path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    const std::string* Header(const std::string& name) const;
};

class LoopbackHTTPServer
{
public:
    /// tls: serve https with a fresh EC key and a certificate for 127.0.0.1 and localhost.
    explicit LoopbackHTTPServer(bool tls = false);
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    bool IsRunning() const { return m_Listen >= 0; }
    uint16_t Port() const { return m_Port; }
    /// "http://127.0.0.1:PORT" and path.
    std::string URL(const std::string& path) const;

    void Route(const std::string& path, LoopbackResponse response);
    void RouteRedirect(const std::string& path, int status, const std::string& location);
    /// Requests seen, in arrival order.
    std::vector<LoopbackRequest> Requests() const;

    /// TLS only: the certificate in PEM and the pin of its public key ("sha256//base64").
    const std::string& CertificatePEM() const { return m_CertificatePEM; }
    const std::string& PublicKeyPin() const { return m_PublicKeyPin; }

    /// A port on which nothing listens.
    static uint16_t ClosedPort();

private:
    void Accept();
    void Serve(int fd);

    int m_Listen = -1;
    int m_WakePipe[2] = {-1, -1};
    uint16_t m_Port = 0;
    void* m_SSLContext = nullptr;
    std::string m_CertificatePEM, m_PublicKeyPin;
    std::thread m_Acceptor;
    mutable std::mutex m_Mutex;
    std::map<std::string, LoopbackResponse> m_Routes;
    std::vector<LoopbackRequest> m_Requests;
    std::vector<std::thread> m_Workers;
};
