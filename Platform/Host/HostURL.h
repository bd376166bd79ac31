#pragma once
// URL loading over libcurl. One curl multi handle runs every transfer on the host thread
// "HostURLLoading"; every delegate call is posted to the main run loop in transfer order.
// Redirects are never followed by curl: the connection asks its delegate and starts the
// new request itself, or stops when the delegate answers null. A 401 with a Basic or Digest
// "WWW-Authenticate" and every https transfer (before it connects) are put to the delegate
// as authentication challenges.
//
//   HostURL                 parsed URL: scheme, user, password, host, port, path, query, fragment
//   HostURLRequest          URL, method, header fields, body, time-out
//   HostURLResponse         the response; HostHTTPURLResponse for http and https
//   HostURLConnection       one transfer, with its delegate
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class HostRunLoop;

/// Header fields in order; names compare without letter case where the layer looks them up.
typedef std::vector<std::pair<std::string, std::string>> HostHeaderFields;

class HostURL
{
public:
    /// Null for a malformed string: no scheme, a blank or control character, a bad port.
    static std::shared_ptr<const HostURL> URLWithString(const std::string& text);

    const std::string& scheme() const { return m_Scheme; }
    const std::string& host() const { return m_Host; }
    const std::string& path() const { return m_Path; }
    const std::string& query() const { return m_Query; }
    const std::string& fragment() const { return m_Fragment; }
    /// Percent-decoded.
    const std::string& user() const { return m_User; }
    const std::string& password() const { return m_Password; }
    bool hasUser() const { return m_HasUser; }
    bool hasPassword() const { return m_HasPassword; }
    bool hasPort() const { return m_Port >= 0; }
    int port() const { return m_Port; } ///< -1 when none
    bool hasQuery() const { return m_HasQuery; }
    bool hasFragment() const { return m_HasFragment; }
    /// The text it was made from.
    const std::string& absoluteString() const { return m_Text; }
    bool isFileURL() const;
    /// The URL without user and password, which never travel in the request line.
    std::string StringWithoutUserInfo() const;

private:
    std::string m_Text, m_Scheme, m_User, m_Password, m_Host, m_Path, m_Query, m_Fragment;
    int m_Port = -1;
    bool m_HasUser = false, m_HasPassword = false, m_HasQuery = false, m_HasFragment = false;
};
typedef std::shared_ptr<const HostURL> HostURLRef;

/// Value of field in fields, compared without letter case; null when absent.
const std::string* FindHostHeaderField(const HostHeaderFields& fields, const std::string& field);

struct HostURLRequest
{
    HostURLRef url;
    std::string method = "GET";
    HostHeaderFields headerFields;
    std::vector<uint8_t> body;
    double timeoutInterval = 60.0; ///< seconds without progress before the transfer fails

    /// Replaces the field's value (any letter case) or adds it.
    void SetValue(const std::string& value, const std::string& field);
};
typedef std::shared_ptr<HostURLRequest> HostURLRequestRef;

class HostURLResponse
{
public:
    virtual ~HostURLResponse() = default;
    virtual bool IsHTTP() const { return false; }
    HostURLRef url;
    int64_t expectedContentLength = -1; ///< -1 when the server announced none
};

class HostHTTPURLResponse : public HostURLResponse
{
public:
    bool IsHTTP() const override { return true; }
    int statusCode = 0;
    HostHeaderFields headerFields; ///< in arrival order; repeated names joined with ", "

    /// The standard reason phrase in lower case ("not found"); for an unlisted code the text
    /// of its class ("client error").
    static std::string LocalizedStringForStatusCode(int statusCode);
};

/// Error codes the layer reports, in the platform's URL-loading numbering.
enum HostURLErrorCode : int
{
    kHostURLErrorUnknown = -1,
    kHostURLErrorCancelled = -999,
    kHostURLErrorBadURL = -1000,
    kHostURLErrorTimedOut = -1001,
    kHostURLErrorUnsupportedURL = -1002,
    kHostURLErrorCannotFindHost = -1003,
    kHostURLErrorCannotConnectToHost = -1004,
    kHostURLErrorNetworkConnectionLost = -1005,
    kHostURLErrorHTTPTooManyRedirects = -1007,
    kHostURLErrorUserCancelledAuthentication = -1012,
    kHostURLErrorSecureConnectionFailed = -1200,
    kHostURLErrorServerCertificateUntrusted = -1202,
};

struct HostURLError
{
    int code = 0;
    std::string localizedDescription;
};

extern const char* const kHostURLAuthenticationMethodHTTPBasic;  ///< "NSURLAuthenticationMethodHTTPBasic"
extern const char* const kHostURLAuthenticationMethodHTTPDigest; ///< "NSURLAuthenticationMethodHTTPDigest"
extern const char* const kHostURLAuthenticationMethodServerTrust; ///< "NSURLAuthenticationMethodServerTrust"

/// What a server-trust credential accepts: a server whose public key matches the pin
/// ("sha256//" and the base64 of the key's SHA-256). Without a pin nothing is accepted
/// beyond default handling.
struct HostServerTrust
{
    std::string host;
    std::string pinnedPublicKey;
};

struct HostURLProtectionSpace
{
    std::string host;
    int port = 0;
    std::string protocol; ///< "http" or "https"
    std::string realm;
    const char* authenticationMethod = kHostURLAuthenticationMethodHTTPBasic;
    std::shared_ptr<HostServerTrust> serverTrust; ///< server-trust spaces only
};

struct HostURLCredential
{
    std::string user, password;
    std::shared_ptr<HostServerTrust> trust; ///< set for a server-trust credential
    static HostURLCredential CredentialWithUser(const std::string& user, const std::string& password);
    static HostURLCredential CredentialForTrust(const std::shared_ptr<HostServerTrust>& trust);
};

class HostURLConnection;

/// Handed to the delegate on the main thread; answer once, now or later, from that thread.
class HostURLAuthenticationChallenge
{
public:
    const HostURLProtectionSpace& protectionSpace() const { return m_Space; }
    int previousFailureCount() const { return m_PreviousFailureCount; }
    void UseCredential(const HostURLCredential& credential);
    void Cancel();
    void PerformDefaultHandling();

private:
    friend class HostURLConnection;
    HostURLProtectionSpace m_Space;
    int m_PreviousFailureCount = 0;
    std::weak_ptr<HostURLConnection> m_Connection;
    uint64_t m_Attempt = 0;
};

class HostURLConnectionDelegate
{
public:
    virtual ~HostURLConnectionDelegate() = default;
    /// Before the first request (no redirect response) and at each redirect; null stops the
    /// transfer without a further call.
    virtual HostURLRequestRef WillSendRequest(HostURLConnection&, HostURLRequestRef request,
                                              const HostURLResponse* redirectResponse)
    {
        return request;
    }
    virtual void DidReceiveResponse(HostURLConnection&, const HostURLResponse&) {}
    virtual void DidReceiveData(HostURLConnection&, const uint8_t* bytes, size_t length) {}
    virtual void DidSendBodyData(HostURLConnection&, int64_t bytesWritten, int64_t totalWritten, int64_t expected) {}
    virtual void DidFailWithError(HostURLConnection&, const HostURLError&) {}
    virtual void DidFinishLoading(HostURLConnection&) {}
    /// The default performs default handling.
    virtual void WillSendRequestForAuthenticationChallenge(HostURLConnection&, HostURLAuthenticationChallenge& challenge)
    {
        challenge.PerformDefaultHandling();
    }
};

class HostURLConnection : public std::enable_shared_from_this<HostURLConnection>
{
public:
    /// Starts at once. The delegate is not owned: it must outlive the connection or cancel
    /// it first. Main thread only, as are cancel and every delegate call.
    static std::shared_ptr<HostURLConnection> ConnectionWithRequest(const HostURLRequest& request,
                                                                    HostURLConnectionDelegate* delegate);
    /// No delegate call follows; safe to call more than once.
    void Cancel();
    bool IsCancelled() const { return m_Cancelled; }
    ~HostURLConnection();

    struct Transfer;

private:
    friend class HostURLAuthenticationChallenge;
    friend struct HostURLLoader;
    HostURLConnection() = default;
    void Deliver(std::function<void(HostURLConnectionDelegate&)> call);
    void AnswerChallenge(uint64_t attempt, int answer, const HostURLCredential& credential);
    void AskRedirect(std::shared_ptr<HostHTTPURLResponse> response, std::string location);
    void AskChallenge(HostURLProtectionSpace space, int failures, uint64_t attempt);

    HostURLConnectionDelegate* m_Delegate = nullptr;
    HostRunLoop* m_RunLoop = nullptr;
    HostURLRequest m_Request;
    bool m_Cancelled = false; ///< main thread
    uint64_t m_ID = 0;
};

/// Adds a PEM certificate that default handling trusts beside the system's store.
bool HostURLAddTrustedAnchor(const std::string& pem);

/// The main thread's run loop: the application's while it runs, else one of the process.
HostRunLoop& GetHostMainRunLoop();
