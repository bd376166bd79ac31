/*
 * Serves prepared HTTP or HTTPS responses on the loopback address for tests. The constructor makes
 * a certificate if needed, binds a port and starts an accept thread, which gives each connection
 * its own worker. A worker reads one request, logs it, copies the matching route's response,
 * checks credentials, writes the reply and closes. Routes, the request log and the worker list
 * share m_Mutex, while a body gate has its own lock and lets a test hold back parts of a body.
 */
#include "Runtime/Testing/LoopbackHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace
{
bool EqualNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first so std::equal cannot run past b; the casts are needed because
    // tolower does not accept negative values.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

std::string Base64(const unsigned char* data, size_t length)
{
    // Four characters per started group of three bytes, plus the terminator EVP_EncodeBlock
    // writes. A 32-byte digest needs 44 + 1, and the resize drops the terminator.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock((unsigned char*)out.data(), data, int(length));
    out.resize(size_t(n));
    return out;
}

/// One accepted connection, plain or TLS.
struct Stream
{
    int fd;
    // Null for a plain connection, which makes Read and Write use the socket directly.
    SSL* ssl = nullptr;
    long Read(char* buffer, size_t size) { return ssl ? SSL_read(ssl, buffer, int(size)) : recv(fd, buffer, size, 0); }
    // Repeats until all bytes are out, since one call may take just a part. MSG_NOSIGNAL turns a
    // closed peer into an error return instead of a signal.
    bool Write(const char* data, size_t size)
    {
        while (size > 0)
        {
            const long n = ssl ? SSL_write(ssl, data, int(size)) : send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    bool Write(const std::string& s) { return Write(s.data(), s.size()); }
};

std::string MD5Hex(const std::string& text)
{
    unsigned char digest[16];
    EVP_Digest(text.data(), text.size(), digest, nullptr, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest)
        out += {kHex[b >> 4], kHex[b & 15]};
    return out;
}

/// name="value" or name=value pairs of a Digest authorization.
std::string DigestParameter(const std::string& header, const std::string& name)
{
    size_t at = 0;
    while ((at = header.find(name + "=", at)) != std::string::npos)
    {
        // The name must start the header or follow a space or comma; otherwise a search for
        // "nonce" would stop inside "cnonce".
        if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ',')
        {
            size_t start = at + name.size() + 1;
            if (start < header.size() && header[start] == '"')
                return header.substr(start + 1, header.find('"', start + 1) - start - 1);
            // Without a comma, find returns npos and the huge count is cut by substr to the rest
            // of the header.
            return header.substr(start, header.find(',', start) - start);
        }
        ++at;
    }
    return std::string();
}

bool DigestMatches(const std::string& header, const std::string& method, const std::string& user,
                   const std::string& password)
{
    if (header.compare(0, 7, "Digest ") != 0 || DigestParameter(header, "username") != user)
        return false;
    // The realm "loopback" here and the "auth" below must match the challenge that Serve sends, or
    // the hashes differ from the client's.
    const std::string ha1 = MD5Hex(user + ":loopback:" + password);
    const std::string ha2 = MD5Hex(method + ":" + DigestParameter(header, "uri"));
    const std::string expected = MD5Hex(ha1 + ":" + DigestParameter(header, "nonce") + ":" + DigestParameter(header, "nc") + ":" +
                                        DigestParameter(header, "cnonce") + ":auth:" + ha2);
    return DigestParameter(header, "response") == expected;
}

const char* Reason(int status)
{
    switch (status)
    {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Status";
    }
}
} // namespace

// Adds to a running total of body bytes that may be sent. Waiters are notified after the lock is
// dropped, so they do not wake just to block on it.
void LoopbackBodyGate::Release(size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released += bytes;
    }
    m_Changed.notify_all();
}

void LoopbackBodyGate::ReleaseAll()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Nothing here resets this flag, so later waits return at once as well.
        m_All = true;
    }
    m_Changed.notify_all();
}

// Blocks until more than sent bytes are released, then returns the offset up to which the body may
// go out, capped at total. With sent 10 and total 20, a released count of 15 gives 15 and one of
// 25 gives 20.
size_t LoopbackBodyGate::WaitBeyond(size_t sent, size_t total)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [&] { return m_All || m_Released > sent; });
    return m_All ? total : std::min(m_Released, total);
}

// Returns the first header of that name in any letter case, or null. The pointer refers into this
// request and lives no longer than its header list.
const std::string* LoopbackRequest::Header(const std::string& name) const
{
    for (const auto& h : headers)
        if (EqualNoCase(h.first, name))
            return &h.second;
    return nullptr;
}

LoopbackHTTPServer::LoopbackHTTPServer(bool tls)
{
    // Applies to the whole process. TLS writes go through OpenSSL, not the send call with
    // MSG_NOSIGNAL, so a client hanging up could otherwise end the test run.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls)
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // The field counts from zero, so 2 means version 3, which extensions require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago until a day from now, in seconds.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)"127.0.0.1", -1, -1, 0);
        // Issuer equals subject and the certificate's own key signs it, so a client has to be
        // given this certificate to accept it.
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        // Clients compare the host with the alternative names, hence the address and localhost.
        // Each text is split at its first '=' into extension name and value.
        for (const char* ext : {"subjectAltName=IP:127.0.0.1,DNS:localhost", "basicConstraints=critical,CA:TRUE"})
        {
            const std::string text(ext);
            const size_t eq = text.find('=');
            X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &v3, text.substr(0, eq).c_str(), text.substr(eq + 1).c_str());
            X509_add_ext(cert, e, -1);
            X509_EXTENSION_free(e);
        }
        // Signed last, because the signature covers the extensions.
        X509_sign(cert, key, EVP_sha256());

        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char* pem = nullptr;
        const long pemLength = BIO_get_mem_data(bio, &pem);
        // Copied before BIO_free, as pem points into the memory of the BIO.
        m_CertificatePEM.assign(pem, size_t(pemLength));
        BIO_free(bio);

        unsigned char* der = nullptr;
        // The pin is the base64 SHA-256 of the DER-encoded public key, the form curl takes for a
        // pinned key.
        const int derLength = i2d_PUBKEY(key, &der);
        unsigned char digest[32];
        EVP_Digest(der, size_t(derLength), digest, nullptr, EVP_sha256(), nullptr);
        OPENSSL_free(der);
        m_PublicKeyPin = "sha256//" + Base64(digest, sizeof(digest));

        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, cert);
        SSL_CTX_use_PrivateKey(ctx, key);
        m_SSLContext = ctx;
        // The context holds its own references to the certificate and key, so the local ones can
        // go.
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port was left at 0, so bind picks a free one and getsockname reads it back for m_Port.
    if (m_Listen < 0 || bind(m_Listen, (sockaddr*)&address, sizeof(address)) != 0 || listen(m_Listen, 128) != 0 ||
        getsockname(m_Listen, (sockaddr*)&address, &length) != 0 || pipe2(m_WakePipe, O_CLOEXEC) != 0)
    {
        if (m_Listen >= 0)
            close(m_Listen);
        // Tells the destructor that no thread was started and there is nothing to wake or join.
        m_Listen = -1;
        return;
    }
    m_Port = ntohs(address.sin_port);
    m_Acceptor = std::thread([this] { Accept(); });
}

LoopbackHTTPServer::~LoopbackHTTPServer()
{
    if (m_Listen >= 0)
    {
        // The byte ends the endless poll in Accept. Joining that thread first means m_Workers can
        // no longer grow while it is walked below.
        const char wake = 1;
        (void)!write(m_WakePipe[1], &wake, 1);
        m_Acceptor.join();
        {
            // Opening the gates frees workers blocked in WaitBeyond. The lock must be dropped
            // before the joins, because workers take it in Serve.
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (auto& route : m_Routes)
                if (route.second.gate)
                    route.second.gate->ReleaseAll();
        }
        for (std::thread& worker : m_Workers)
            worker.join();
        close(m_Listen);
        close(m_WakePipe[0]);
        close(m_WakePipe[1]);
    }
    if (m_SSLContext)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_SSLContext));
}

std::string LoopbackHTTPServer::URL(const std::string& path) const
{
    return std::string(m_SSLContext ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

// Replaces an earlier response for the path. Workers copy theirs under the same lock, so a reply
// already in progress is unaffected.
void LoopbackHTTPServer::Route(const std::string& path, LoopbackResponse response)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes[path] = std::move(response);
}

void LoopbackHTTPServer::RouteRedirect(const std::string& path, int status, const std::string& location)
{
    LoopbackResponse response;
    response.status = status;
    response.headers.emplace_back("Location", location);
    response.body = "redirect body";
    Route(path, std::move(response));
}

std::vector<LoopbackRequest> LoopbackHTTPServer::Requests() const
{
    // The copy is made under the lock, as workers may still be appending.
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

uint16_t LoopbackHTTPServer::ClosedPort()
{
    // Bound and never listening: connections to it are refused.
    static int s_Socket = -1;
    static uint16_t s_Port = 0;
    // The socket is made once and stays open, so the port remains reserved and later calls return
    // the same number.
    if (s_Socket < 0)
    {
        s_Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        bind(s_Socket, (sockaddr*)&address, sizeof(address));
        getsockname(s_Socket, (sockaddr*)&address, &length);
        s_Port = ntohs(address.sin_port);
    }
    return s_Port;
}

void LoopbackHTTPServer::Accept()
{
    for (;;)
    {
        pollfd fds[2] = {{m_Listen, POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // Checked before the listener, so shutdown wins over connections still waiting.
        if (fds[1].revents)
            return;
        const int fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Workers.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackHTTPServer::Serve(int fd)
{
    // A client that never speaks does not hold the server's shut-down for ever.
    timeval timeout{10, 0};
    // The limit applies to each read on the socket, including those of the TLS handshake.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    Stream stream{fd};
    if (m_SSLContext)
    {
        stream.ssl = SSL_new(static_cast<SSL_CTX*>(m_SSLContext));
        SSL_set_fd(stream.ssl, fd);
        if (SSL_accept(stream.ssl) != 1)
        {
            SSL_free(stream.ssl);
            close(fd);
            return;
        }
    }

    std::string input;
    char buffer[16384];
    size_t headerEnd;
    // The header may arrive in several pieces, so the whole input is searched again after each
    // read; it may already hold the start of the body.
    while ((headerEnd = input.find("\r\n\r\n")) == std::string::npos)
    {
        const long n = stream.Read(buffer, sizeof(buffer));
        if (n <= 0)
            break;
        input.append(buffer, size_t(n));
    }
    LoopbackRequest request;
    bool complete = headerEnd != std::string::npos;
    if (complete)
    {
        size_t lineEnd = input.find("\r\n");
        const std::string first = input.substr(0, lineEnd);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving a path of two characters. With a
        // single space both positions agree and the path stays empty.
        const size_t a = first.find(' '), b = first.rfind(' ');
        request.method = first.substr(0, a);
        request.path = a == b ? std::string() : first.substr(a + 1, b - a - 1);
        size_t pos = lineEnd + 2;
        while (pos < headerEnd)
        {
            lineEnd = input.find("\r\n", pos);
            const std::string line = input.substr(pos, lineEnd - pos);
            const size_t colon = line.find(':');
            // Lines without a colon are skipped. Spaces before the value are dropped, and a value
            // of nothing but spaces becomes empty.
            if (colon != std::string::npos)
                request.headers.emplace_back(line.substr(0, colon), line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos
                                                                                     ? line.size()
                                                                                     : line.find_first_not_of(' ', colon + 1)));
            pos = lineEnd + 2;
        }
        // Skips the four characters of the blank line; what was read beyond them already belongs
        // to the body.
        request.body = input.substr(headerEnd + 4);
        if (const std::string* length = request.Header("Content-Length"))
        {
            // A client that stops early leaves a shorter body, and the request is still answered.
            // Without this header the body is just what came along with the header block.
            const size_t want = size_t(std::strtoull(length->c_str(), nullptr, 10));
            while (request.body.size() < want)
            {
                const long n = stream.Read(buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                request.body.append(buffer, size_t(n));
            }
        }
    }

    LoopbackResponse response;
    if (complete)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Logged before routing and the credential check, so requests answered with 404 or 401
        // appear too, with their query string intact.
        m_Requests.push_back(request);
        // Routes match without the query: "/a?x=1" looks up "/a". With no '?' the whole path is
        // used.
        const std::string path = request.path.substr(0, request.path.find('?'));
        auto route = m_Routes.find(path);
        if (route != m_Routes.end())
            response = route->second;
        else
        {
            response.status = 404;
            response.body = "no route";
        }
    }
    if (complete && !response.basicUser.empty())
    {
        // The joined "user:password" is a temporary that lives to the end of this statement, long
        // enough for Base64 to read it; the + 1 counts the colon.
        const std::string expected = "Basic " + Base64((const unsigned char*)(response.basicUser + ":" + response.basicPassword).data(),
                                                       response.basicUser.size() + 1 + response.basicPassword.size());
        const std::string* given = request.Header("Authorization");
        // Saved now because a refusal replaces the whole response, including this flag, before the
        // challenge is chosen.
        const bool digest = response.digest;
        const bool accepted = given && (digest ? DigestMatches(*given, request.method, response.basicUser, response.basicPassword)
                                               : *given == expected);
        if (!accepted)
        {
            response = LoopbackResponse();
            response.status = 401;
            response.headers.emplace_back("WWW-Authenticate", digest ? "Digest realm=\"loopback\", nonce=\"n0nce\", qop=\"auth\", algorithm=MD5"
                                                                     : "Basic realm=\"loopback\"");
            response.body = "who are you";
        }
    }
    if (complete)
    {
        // Done before the header is built, so Content-Length counts the echoed body.
        if (response.echo)
            response.body = request.body;
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
        for (const auto& h : response.headers)
            head += h.first + ": " + h.second + "\r\n";
        // Without a length the client learns the end of the body from the closing connection,
        // which the next header announces.
        if (!response.noLength)
            head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        bool ok = stream.Write(head);
        // A HEAD reply still states the length of the body it leaves out.
        const bool sendBody = request.method != "HEAD";
        if (ok && sendBody && response.gate)
        {
            size_t sent = 0;
            while (ok && sent < response.body.size())
            {
                // The header is already out, so a client can see the status while the body is
                // held. If 4 of 10 bytes are released, the first round sends 4 and the next waits
                // for more than 4.
                const size_t until = response.gate->WaitBeyond(sent, response.body.size());
                ok = stream.Write(response.body.data() + sent, until - sent);
                sent = until;
            }
        }
        else if (ok && sendBody)
            stream.Write(response.body);
    }
    if (stream.ssl)
    {
        // Sends the TLS closing notice while the socket can still be written to.
        SSL_shutdown(stream.ssl);
        SSL_free(stream.ssl);
    }
    // Closes just the sending side: the client sees the end of the reply, and the loop below can
    // still read until end, error or timeout.
    shutdown(fd, SHUT_WR);
    // Drain until the client closes, so it reads every byte before the reset of a close.
    while (recv(fd, buffer, sizeof(buffer), 0) > 0)
    {
    }
    close(fd);
}
