#pragma once
// The shell's side of an engine web transfer: one delegate per transfer builds the request,
// runs it on the main run loop, answers redirects and authentication challenges, and hands
// status, headers, body bytes, upload progress and the end of the transfer to the engine
// (WebRequest/WebRequestConnection.h). The engine thread may wait on the delegate's
// condition until the main thread ends the transfer.
//
// A project replaces the delegate class or the request provider by registering a class
// under the name that is looked up ("OrvexWWWConnectionDelegate",
// "OrvexWWWRequestDefaultProvider"); only the base class or protocol is checked.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Host/HostURL.h"

struct OrvexShellFunctions;

// ---- classes by name --------------------------------------------------------------------

struct OrvexShellClass
{
    std::string name;
    std::vector<std::string> ancestry;  ///< the class itself, then its bases, nearest first
    std::vector<std::string> protocols;
    std::function<void*()> make;         ///< a new instance of the type ancestry names first
};
/// Replaces a class of the same name.
void OrvexRegisterShellClass(const OrvexShellClass& shellClass);
/// Null when no class has the name.
const OrvexShellClass* OrvexShellClassFromString(const std::string& name);
bool OrvexShellClassIsKindOf(const OrvexShellClass* shellClass, const std::string& base);
bool OrvexShellClassConformsTo(const OrvexShellClass* shellClass, const std::string& protocol);

// ---- the request provider ---------------------------------------------------------------

class OrvexWWWRequestProvider
{
public:
    virtual ~OrvexWWWRequestProvider() = default;
    /// A new request the caller owns.
    virtual HostURLRequestRef AllocRequestForHTTPMethod(const std::string& method, const HostURLRef& url,
                                                        const HostHeaderFields* headers) = 0;
};

class OrvexWWWRequestDefaultProvider : public OrvexWWWRequestProvider
{
public:
    HostURLRequestRef AllocRequestForHTTPMethod(const std::string& method, const HostURLRef& url,
                                                const HostHeaderFields* headers) override;
};

// ---- the delegate -----------------------------------------------------------------------

/// What the engine thread waits on.
struct OrvexWWWCondition
{
    std::mutex mutex;
    std::condition_variable signal;
};

class OrvexWWWConnectionDelegate : public HostURLConnectionDelegate
{
public:
    static OrvexWWWConnectionDelegate* NewDelegateWithCStringURL(const char* url, void* udata);
    /// Looks up "OrvexWWWConnectionDelegate"; a class that is not this one or a subclass is
    /// reported and this class is made instead.
    static OrvexWWWConnectionDelegate* NewDelegateWithURL(const HostURLRef& url, void* udata);
    /// Through the provider class "OrvexWWWRequestDefaultProvider"; one without the
    /// protocol is reported and the default provider used.
    static HostURLRequestRef NewRequestForHTTPMethod(const std::string& method, const HostURLRef& url,
                                                     const HostHeaderFields* headers);

    OrvexWWWConnectionDelegate() = default;
    ~OrvexWWWConnectionDelegate() override;

    void InitWithURL(const HostURLRef& url, void* udata);
    /// Keeps user and password and answers the URL without them.
    HostURLRef ExtractUserPassFromUrl(const HostURL& url);
    void Cleanup();
    void HandleResponse(const HostURLResponse& response);
    /// The hook for subclasses: true when the challenge was answered.
    virtual bool HandleAuthenticationChallenge(HostURLConnection& connection, HostURLAuthenticationChallenge& challenge)
    {
        return false;
    }

    // HostURLConnectionDelegate
    HostURLRequestRef WillSendRequest(HostURLConnection& connection, HostURLRequestRef request,
                                      const HostURLResponse* redirectResponse) override;
    void DidReceiveResponse(HostURLConnection&, const HostURLResponse& response) override { HandleResponse(response); }
    void DidReceiveData(HostURLConnection& connection, const uint8_t* bytes, size_t length) override;
    void DidSendBodyData(HostURLConnection&, int64_t bytesWritten, int64_t totalWritten, int64_t expected) override;
    void DidFailWithError(HostURLConnection&, const HostURLError& error) override;
    void DidFinishLoading(HostURLConnection&) override;
    void WillSendRequestForAuthenticationChallenge(HostURLConnection& connection,
                                                   HostURLAuthenticationChallenge& challenge) override;

    /// Main thread: runs the request on the main run loop.
    void StartConnection();

    const HostURLRef& url() const { return m_URL; }
    const std::string* user() const { return m_HasUser ? &m_User : nullptr; }
    const std::string* password() const { return m_HasPassword ? &m_Password : nullptr; }
    HostURLRequestRef request() const;
    void setRequest(HostURLRequestRef request);
    std::shared_ptr<OrvexWWWCondition> condition() const;
    void setCondition(std::shared_ptr<OrvexWWWCondition> condition);
    const std::shared_ptr<HostURLConnection>& connection() const { return m_Connection; }
    void* udata() const { return m_UData; }
    bool shouldAbort() const { return m_ShouldAbort; }
    void setShouldAbort(bool abort) { m_ShouldAbort = abort; }
    int64_t status() const { return m_Status; }
    uint64_t estimatedLength() const { return m_EstimatedLength; }
    std::shared_ptr<std::atomic<bool>> AliveToken() const { return m_Alive; }
    void MarkStarted() { m_Started = true; }
    bool IsStarted() const { return m_Started; }
    const std::string* responseHeader() const { return m_HasResponseHeader ? &m_ResponseHeader : nullptr; }

protected:
    /// Every path that ends a transfer: request and condition go, the waiter wakes.
    void EndTransfer();

private:
    void* m_UData = nullptr;
    HostURLRequestRef m_Request;
    std::shared_ptr<HostURLConnection> m_Connection;
    HostURLRef m_URL;
    std::string m_User, m_Password;
    bool m_HasUser = false, m_HasPassword = false;
    std::string m_ResponseHeader;
    bool m_HasResponseHeader = false;
    int64_t m_Status = 0;
    uint64_t m_EstimatedLength = 0;
    uint64_t m_DataReceived = 0;
    int32_t m_RetryCount = 0;
    std::atomic<bool> m_ShouldAbort{false};
    std::atomic<bool> m_Started{false};
    std::shared_ptr<OrvexWWWCondition> m_Condition;
    mutable std::mutex m_StateMutex; ///< request and condition, read by waiting threads
    std::shared_ptr<std::atomic<bool>> m_Alive = std::make_shared<std::atomic<bool>>(true);
};

/// Accepts a server whose public key matches the project's pin; without a pin, or for any
/// other challenge, it answers as its base does.
class OrvexWWWConnectionSelfSignedCertDelegate : public OrvexWWWConnectionDelegate
{
public:
    /// "sha256//" and the base64 of the SHA-256 of the server's public key; empty: none.
    static void SetPinnedPublicKey(const std::string& pin);
    static std::string GetPinnedPublicKey();
    bool HandleAuthenticationChallenge(HostURLConnection& connection, HostURLAuthenticationChallenge& challenge) override;
};

// ---- the C interface the engine calls (through OrvexShellFunctions) ---------------------

extern "C" {
void* OrvexWWWCreateConnection(void* udata, const char* method, const HostHeaderFields* headers, const char* url);
void OrvexWWWStartConnection(void* delegate, const void* body, uint32_t length, bool wait);
/// Returns when the transfer has ended; on the main thread it turns the main run loop.
void OrvexWWWWait(void* delegate);
bool OrvexWWWRequestGone(void* delegate);
void OrvexWWWDestroyConnection(void* delegate);
void OrvexWWWAbort(void* delegate);
}
/// Fills the web-transfer entries of the shell's function table.
void OrvexWWWFillShellFunctions(OrvexShellFunctions& functions);

// ---- a request sent at once, the answer on a queue ----------------------------------------

class HostOperationQueue;

/// The answer of a transfer: its response (null when none came), the body, and the error of
/// a failed transfer (null otherwise).
typedef std::function<void(std::shared_ptr<const HostURLResponse> response, const std::vector<uint8_t>& data,
                           const HostURLError* error)>
    OrvexURLCompletionHandler;

/// Runs the request to its end and returns the body; redirects are followed and challenges get
/// default handling. The transfer runs on the main run loop: on the main thread the call
/// turns it, on any other thread it waits.
std::vector<uint8_t> OrvexSendSynchronousRequest(const HostURLRequest& request,
                                                 std::shared_ptr<const HostURLResponse>& response, HostURLError& error,
                                                 bool& failed);
/// Adds an operation to queue that sends the request synchronously and then calls completion
/// with the response, the data and the error, on the queue's thread. Nothing in the player
/// calls it; it is kept for projects that replace the delegate.
void OrvexCustomSendAsynchronousRequest(const HostURLRequest& request, HostOperationQueue& queue,
                                        OrvexURLCompletionHandler completion);
