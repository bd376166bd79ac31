/*
 * Carries the engine's web requests over the host's URL connections. Creating a connection makes a
 * delegate and its request, starting it posts the opening to the main run loop, and the callbacks
 * there pass status, headers and body to the engine under the udata pointer. The stored request
 * doubles as the sign of an unfinished transfer: EndTransfer clears it and wakes the waiting
 * threads. The calls go create, start, optional wait, destroy. Delegate and provider are looked up
 * by name, so a registered class can replace the stock one. A separate path sends one request and
 * blocks until it has ended.
 */
#include "Classes/Orvex/WWWConnection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Platform/Host/HostMotion.h"
#include "Platform/Host/HostRunLoop.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/WebRequest/WebRequestConnection.h"

// ---- classes by name --------------------------------------------------------------------

namespace
{
// The lines the platform's assertion reports name for the two lookups.
constexpr int kDelegateAssertionLine = 89;
constexpr int kProviderAssertionLine = 102;

// Guards the class table. Lookups return pointers that outlive the lock; they stay valid because
// map nodes do not move and nothing here erases one, though registering a name again rewrites its
// record in place.
std::mutex g_ClassMutex;

// Call with g_ClassMutex held. The stock classes are filled in on first use, so a class registered
// during static initialisation finds the table ready and is not overwritten later.
std::map<std::string, OrvexShellClass>& Classes()
{
    static std::map<std::string, OrvexShellClass> s_Classes = [] {
        std::map<std::string, OrvexShellClass> classes;
        classes["OrvexWWWConnectionDelegate"] = {"OrvexWWWConnectionDelegate", {"OrvexWWWConnectionDelegate"}, {},
                                                 [] { return (void*)new OrvexWWWConnectionDelegate(); }};
        // The ancestry lists the class itself too, because the kind test looks nowhere else. The
        // maker converts to the base pointer before void*, since the creation code casts the void*
        // straight back to that base.
        classes["OrvexWWWConnectionSelfSignedCertDelegate"] = {
            "OrvexWWWConnectionSelfSignedCertDelegate",
            {"OrvexWWWConnectionSelfSignedCertDelegate", "OrvexWWWConnectionDelegate"},
            {},
            [] { return (void*)static_cast<OrvexWWWConnectionDelegate*>(new OrvexWWWConnectionSelfSignedCertDelegate()); }};
        classes["OrvexWWWRequestDefaultProvider"] = {
            "OrvexWWWRequestDefaultProvider", {"OrvexWWWRequestDefaultProvider"}, {"OrvexWWWRequestProvider"},
            [] { return (void*)static_cast<OrvexWWWRequestProvider*>(new OrvexWWWRequestDefaultProvider()); }};
        return classes;
    }();
    return s_Classes;
}

// The pin is one value for the whole process, shared by all self-signed delegates, hence its own
// lock.
std::mutex g_PinMutex;
std::string g_PinnedPublicKey;

const char* const kHttpWarning = "You are using download over http. Currently orvex adds NSAllowsArbitraryLoads to "
                                 "Info.plist to simplify transition, but it will be removed soon. Please consider "
                                 "updating to https.";

bool EqualNoCase(const std::string& a, const char* b)
{
    // Lengths are compared first, so "HTTP" matches "http" while "https" does not, and the
    // comparison cannot run past the end of b. The casts keep negative char values away from
    // tolower, where they are undefined.
    const size_t n = std::strlen(b);
    return a.size() == n && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}
} // namespace

void OrvexRegisterShellClass(const OrvexShellClass& shellClass)
{
    std::lock_guard<std::mutex> lock(g_ClassMutex);
    // Replaces a class already registered under the name. To take over connections, register under
    // "OrvexWWWConnectionDelegate", keep that name in the ancestry and have the maker return a
    // pointer converted to that base.
    Classes()[shellClass.name] = shellClass;
}

const OrvexShellClass* OrvexShellClassFromString(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_ClassMutex);
    auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : &it->second;
}

bool OrvexShellClassIsKindOf(const OrvexShellClass* shellClass, const std::string& base)
{
    // A null class counts as a mismatch, so an unknown name leads the creation code to the same
    // fallback as a wrong one.
    return shellClass && std::find(shellClass->ancestry.begin(), shellClass->ancestry.end(), base) != shellClass->ancestry.end();
}

bool OrvexShellClassConformsTo(const OrvexShellClass* shellClass, const std::string& protocol)
{
    return shellClass && std::find(shellClass->protocols.begin(), shellClass->protocols.end(), protocol) != shellClass->protocols.end();
}

// ---- the request provider ---------------------------------------------------------------

HostURLRequestRef OrvexWWWRequestDefaultProvider::AllocRequestForHTTPMethod(const std::string& method, const HostURLRef& url,
                                                                            const HostHeaderFields* headers)
{
    auto request = std::make_shared<HostURLRequest>();
    request->url = url;
    request->method = method;
    if (headers)
        request->headerFields = *headers;
    return request;
}

// ---- the delegate: creation -------------------------------------------------------------

OrvexWWWConnectionDelegate* OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(const char* url, void* udata)
{
    // A null address becomes an empty string; InitWithURL copes if no URL object comes of it.
    return NewDelegateWithURL(HostURL::URLWithString(url ? url : ""), udata);
}

OrvexWWWConnectionDelegate* OrvexWWWConnectionDelegate::NewDelegateWithURL(const HostURLRef& url, void* udata)
{
    const OrvexShellClass* shellClass = OrvexShellClassFromString("OrvexWWWConnectionDelegate");
    OrvexWWWConnectionDelegate* delegate = nullptr;
    // Should the assertion call return, the stock delegate is used, so the caller still gets an
    // object.
    if (!OrvexShellClassIsKindOf(shellClass, "OrvexWWWConnectionDelegate"))
    {
        HostRaiseAssertion("You MUST subclass OrvexWWWConnectionDelegate", __FILE__, kDelegateAssertionLine);
        delegate = new OrvexWWWConnectionDelegate();
    }
    else
        delegate = static_cast<OrvexWWWConnectionDelegate*>(shellClass->make());
    // The maker only constructs; URL, user data and credentials are set here, for replaced classes
    // as well.
    delegate->InitWithURL(url, udata);
    return delegate;
}

HostURLRequestRef OrvexWWWConnectionDelegate::NewRequestForHTTPMethod(const std::string& method, const HostURLRef& url,
                                                                      const HostHeaderFields* headers)
{
    const OrvexShellClass* shellClass = OrvexShellClassFromString("OrvexWWWRequestDefaultProvider");
    // The provider lives for this one call, while the request it makes is shared and outlives it.
    std::unique_ptr<OrvexWWWRequestProvider> provider;
    if (!OrvexShellClassConformsTo(shellClass, "OrvexWWWRequestProvider"))
    {
        HostRaiseAssertion("You MUST implement OrvexWWWRequestProvider protocol", __FILE__, kProviderAssertionLine);
        provider.reset(new OrvexWWWRequestDefaultProvider());
    }
    else
        provider.reset(static_cast<OrvexWWWRequestProvider*>(shellClass->make()));
    return provider->AllocRequestForHTTPMethod(method, url, headers);
}

// A start still queued on the main loop holds a copy of the alive flag and finds it false, so it
// does not touch the deleted object.
OrvexWWWConnectionDelegate::~OrvexWWWConnectionDelegate()
{
    *m_Alive = false;
    if (m_Connection)
        m_Connection->Cancel();
}

void OrvexWWWConnectionDelegate::InitWithURL(const HostURLRef& url, void* udata)
{
    m_RetryCount = 0;
    // Credentials in the URL are moved into members for a later authentication challenge, and the
    // stored URL no longer carries them.
    m_URL = url && url->hasUser() ? ExtractUserPassFromUrl(*url) : url;
    m_UData = udata;
    // Only a log line; the request goes ahead over http all the same.
    if (url && EqualNoCase(url->scheme(), "http"))
        HostSystemLog("%s", kHttpWarning);
}

HostURLRef OrvexWWWConnectionDelegate::ExtractUserPassFromUrl(const HostURL& url)
{
    // The has-flags are kept beside the strings, so an absent password can be told from an empty
    // one.
    m_HasUser = url.hasUser();
    m_User = url.user();
    m_HasPassword = url.hasPassword();
    m_Password = url.password();
    // The query stays: without it the request would name another resource.
    std::string text = url.scheme() + "://" + url.host();
    // Only a port the URL names is written back: port 8080 with path "/a" and query "b=1" gives
    // ":8080/a?b=1" after the host.
    if (url.hasPort())
        text += ":" + std::to_string(url.port());
    text += url.path();
    if (url.hasQuery())
        text += "?" + url.query();
    if (url.hasFragment())
        text += "#" + url.fragment();
    return HostURL::URLWithString(text);
}

HostURLRequestRef OrvexWWWConnectionDelegate::request() const
{
    // The caller gets a shared reference, so the request stays usable even if EndTransfer clears
    // the member a moment later.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Request;
}

void OrvexWWWConnectionDelegate::setRequest(HostURLRequestRef request)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Request = std::move(request);
}

std::shared_ptr<OrvexWWWCondition> OrvexWWWConnectionDelegate::condition() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Condition;
}

void OrvexWWWConnectionDelegate::setCondition(std::shared_ptr<OrvexWWWCondition> condition)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Condition = std::move(condition);
}

void OrvexWWWConnectionDelegate::StartConnection()
{
    HostURLRequestRef current = request();
    // Nothing opens if the transfer was ended before the posted start ran, or if a connection
    // already exists from an earlier start.
    if (!current || m_Connection || !*m_Alive)
        return;
    m_Connection = HostURLConnection::ConnectionWithRequest(*current, this);
}

void OrvexWWWConnectionDelegate::Cleanup()
{
    if (m_Connection)
        m_Connection->Cancel();
    // A thread still waiting wakes and finds the request gone.
    EndTransfer();
    m_Connection.reset();
}

void OrvexWWWConnectionDelegate::EndTransfer()
{
    // Moving the condition out under the lock means one caller does the waking; a second call,
    // such as Cleanup after a normal finish, finds nothing and is harmless.
    std::shared_ptr<OrvexWWWCondition> taken;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        taken = std::move(m_Condition);
        m_Request.reset();
    }
    if (taken)
    {
        // Taking the waiter's mutex keeps the wake-up from falling between its test of the request
        // and its sleep, where it would be lost. The state mutex is released by now: a waiter
        // holds this mutex while request() takes the state mutex, so holding both here in the
        // opposite order could deadlock.
        std::lock_guard<std::mutex> lock(taken->mutex);
        taken->signal.notify_all();
    }
}

// ---- the delegate: the transfer ---------------------------------------------------------

void OrvexWWWConnectionDelegate::HandleResponse(const HostURLResponse& response)
{
    // A response that is not HTTP has no status of its own and is reported as 200.
    m_Status = 200;
    if (response.IsHTTP())
    {
        const HostHTTPURLResponse& http = static_cast<const HostHTTPURLResponse&>(response);
        m_Status = http.statusCode;
        const std::string reason = HostHTTPURLResponse::LocalizedStringForStatusCode(http.statusCode);
        std::string text;
        text.reserve(1024);
        // The engine gets the headers as one text: this status line, then one "name: value" line
        // for each field.
        text += "Status: HTTP/1.1 " + std::to_string(int(m_Status)) + " " + reason + "\n";
        for (const auto& field : http.headerFields)
            text += field.first + ": " + field.second + "\n";
        m_ResponseHeader = std::move(text);
        m_HasResponseHeader = true;
        const bool redirect = m_Status >= 300 && m_Status <= 399;
        // An unknown length, reported as -1, becomes 0, and so does a redirect's, whose body is
        // not the content asked for. A 200 with 5000 bytes gives 5000, a 302 with 5000 gives 0.
        m_EstimatedLength = http.expectedContentLength >= 1 && !redirect ? uint64_t(http.expectedContentLength) : 0;
        m_DataReceived = 0;
        // Statuses from 400 up are also reported as the request's result, before the headers go
        // out as usual.
        if (m_Status > 399)
            OrvexWWWSetResponse(m_UData, m_Status, reason.c_str());
    }
    OrvexWWWSetResponseHeaders(m_UData, m_Status, m_EstimatedLength, m_HasResponseHeader ? m_ResponseHeader.c_str() : nullptr);
}

HostURLRequestRef OrvexWWWConnectionDelegate::WillSendRequest(HostURLConnection& connection, HostURLRequestRef request,
                                                              const HostURLResponse* redirectResponse)
{
    // Without a redirect response this is the ordinary call before sending, and the request passes
    // unchanged.
    if (!redirectResponse)
        return request;
    if (redirectResponse->IsHTTP())
    {
        // Redirects are not followed here: the engine is given the response with its target, and
        // the transfer ends. The changes go into a copy because the response belongs to the
        // connection.
        HostHTTPURLResponse reported(static_cast<const HostHTTPURLResponse&>(*redirectResponse));
        bool replaced = false;
        for (auto& field : reported.headerFields)
            if (field.first == "Location")
            {
                // The proposed request's absolute address replaces the server's value, so a
                // relative target such as "/b" reaches the engine in full.
                field.second = request->url ? request->url->absoluteString() : std::string();
                replaced = true;
            }
        // A server that sent only "location" in lower case lands here: the proper name is
        // appended, and the step below removes the other spelling.
        if (!replaced)
            reported.headerFields.emplace_back("Location", request->url ? request->url->absoluteString() : std::string());
        // Another spelling of the name would give the engine two values for one header.
        reported.headerFields.erase(std::remove_if(reported.headerFields.begin(), reported.headerFields.end(),
                                                   [](const std::pair<std::string, std::string>& f) {
                                                       return f.first != "Location" && EqualNoCase(f.first, "location");
                                                   }),
                                    reported.headerFields.end());
        HandleResponse(reported);
    }
    else
        HandleResponse(*redirectResponse);
    EndTransfer();
    connection.Cancel();
    // Null tells the connection not to go on to the redirect's target.
    return nullptr;
}

void OrvexWWWConnectionDelegate::DidReceiveData(HostURLConnection& connection, const uint8_t* bytes, size_t length)
{
    // The piece is handed over before the abort flag is tested, so the data that arrives with an
    // abort pending still reaches the engine.
    OrvexWWWAppendData(m_UData, bytes, length, uint32_t(m_EstimatedLength));
    if (m_ShouldAbort)
    {
        connection.Cancel();
        EndTransfer();
    }
}

void OrvexWWWConnectionDelegate::DidSendBodyData(HostURLConnection&, int64_t, int64_t totalWritten, int64_t)
{
    // The engine is given the running total, not the size of the latest piece.
    OrvexWWWSentBodyData(m_UData, uint32_t(totalWritten));
}

void OrvexWWWConnectionDelegate::DidFailWithError(HostURLConnection&, const HostURLError& error)
{
    // Reported before EndTransfer, because a waiting thread may go on as soon as the request is
    // cleared and must find the error in place.
    OrvexWWWSetResponse(m_UData, error.code, error.localizedDescription.c_str());
    EndTransfer();
}

void OrvexWWWConnectionDelegate::DidFinishLoading(HostURLConnection&)
{
    // The connection ends itself here; the delegate forgets it.
    m_Connection.reset();
    // The finish is reported before the waiters wake, for the same reason as a failure.
    OrvexWWWFinished(m_UData);
    EndTransfer();
}

void OrvexWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(HostURLConnection& connection,
                                                                           HostURLAuthenticationChallenge& challenge)
{
    const HostURLProtectionSpace& space = challenge.protectionSpace();
    // Server trust is settled in this branch and returns before the retry count, so a TLS
    // handshake does not use up the one attempt with a password.
    if (space.authenticationMethod == kHostURLAuthenticationMethodServerTrust)
    {
        // The subclass hook comes first here, or a delegate that trusts a pinned server
        // would never be asked.
        if (!HandleAuthenticationChallenge(connection, challenge))
            challenge.PerformDefaultHandling();
        return;
    }
    if (HandleAuthenticationChallenge(connection, challenge))
        return;
    // The first challenge sees 0 and may answer with the URL's credentials. A second sees 1 and is
    // cancelled, since the server has already turned them down; otherwise the two sides could go
    // on for ever.
    const int32_t previous = m_RetryCount++;
    const bool haveCredentials = m_HasUser && m_HasPassword && !m_User.empty() && !m_Password.empty();
    // Basic over plain http would send the password in the clear.
    const bool clearText = space.authenticationMethod == kHostURLAuthenticationMethodHTTPBasic && EqualNoCase(space.protocol, "http");
    if (previous < 1 && haveCredentials && !clearText)
        challenge.UseCredential(HostURLCredential::CredentialWithUser(m_User, m_Password));
    else
        challenge.Cancel();
}

void OrvexWWWConnectionSelfSignedCertDelegate::SetPinnedPublicKey(const std::string& pin)
{
    // An empty pin switches the pinning off, and HandleAuthenticationChallenge then leaves the
    // decision to the base class.
    std::lock_guard<std::mutex> lock(g_PinMutex);
    g_PinnedPublicKey = pin;
}

std::string OrvexWWWConnectionSelfSignedCertDelegate::GetPinnedPublicKey()
{
    // Returns a copy, so the lock is not held while a challenge is being answered.
    std::lock_guard<std::mutex> lock(g_PinMutex);
    return g_PinnedPublicKey;
}

bool OrvexWWWConnectionSelfSignedCertDelegate::HandleAuthenticationChallenge(HostURLConnection& connection,
                                                                             HostURLAuthenticationChallenge& challenge)
{
    const HostURLProtectionSpace& space = challenge.protectionSpace();
    const std::string pin = GetPinnedPublicKey();
    if (std::strcmp(space.authenticationMethod, "NSURLAuthenticationMethodServerTrust") == 0 && space.serverTrust && !pin.empty())
    {
        // The pin goes into a copy of the server's trust record, leaving the one in the protection
        // space unchanged.
        auto trust = std::make_shared<HostServerTrust>(*space.serverTrust);
        trust->pinnedPublicKey = pin;
        challenge.UseCredential(HostURLCredential::CredentialForTrust(trust));
        return true;
    }
    return OrvexWWWConnectionDelegate::HandleAuthenticationChallenge(connection, challenge);
}

// ---- the C interface --------------------------------------------------------------------

extern "C" {
void* OrvexWWWCreateConnection(void* udata, const char* method, const HostHeaderFields* headers, const char* url)
{
    OrvexWWWConnectionDelegate* delegate = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(url, udata);
    // The request is built from the delegate's URL and not from the argument, so a user name and
    // password in the address are already taken out. A null method means GET.
    delegate->setRequest(OrvexWWWConnectionDelegate::NewRequestForHTTPMethod(method ? method : "GET", delegate->url(), headers));
    // Set before the transfer can start, so a thread that waits afterwards finds something to wait
    // on.
    delegate->setCondition(std::make_shared<OrvexWWWCondition>());
    return delegate;
}

void OrvexWWWStartConnection(void* opaque, const void* body, uint32_t length, bool wait)
{
    OrvexWWWConnectionDelegate* delegate = static_cast<OrvexWWWConnectionDelegate*>(opaque);
    HostURLRequestRef request = delegate->request();
    if (request && body && length != 0)
    {
        // The body is copied into the request, so the caller's buffer is free again when this call
        // returns.
        request->body.assign((const uint8_t*)body, (const uint8_t*)body + length);
        char text[16];
        std::snprintf(text, sizeof(text), "%d", int(length));
        request->SetValue(text, "Content-Length");
    }
    // Marked before the wait below, which returns at once for a transfer that was not started.
    delegate->MarkStarted();
    // The connection is opened on the main loop, where its callbacks run. If the delegate is
    // destroyed before the loop gets here, the token reads false and the task does nothing.
    GetHostMainRunLoop().Post([delegate, token = delegate->AliveToken()] {
        if (*token)
            delegate->StartConnection();
    });
    if (wait)
        OrvexWWWWait(delegate);
}

void OrvexWWWWait(void* opaque)
{
    OrvexWWWConnectionDelegate* delegate = static_cast<OrvexWWWConnectionDelegate*>(opaque);
    // A transfer that was never started would never end.
    if (!delegate->IsStarted())
        return;
    if (CurrentThreadIsMainThread())
    {
        // The callbacks that end the transfer run here: turn the loop instead of blocking.
        HostRunLoop& loop = GetHostMainRunLoop();
        // Each turn can run the posted start and the later callbacks, until one of them clears the
        // request.
        while (delegate->request())
            loop.RunOneTurn(-1);
        return;
    }
    // This reference keeps the condition alive after EndTransfer has moved it out of the delegate.
    // Null means that the transfer is already over.
    std::shared_ptr<OrvexWWWCondition> condition = delegate->condition();
    if (!condition)
        return;
    std::unique_lock<std::mutex> lock(condition->mutex);
    // The test is on the request, not on the signal, so a stray wake-up goes back to sleep and a
    // transfer that ended just before the wait is noticed.
    condition->signal.wait(lock, [delegate] { return !delegate->request(); });
}

// The way to poll without blocking. True after a finish, a failure, a redirect or an abort alike,
// so it tells that the transfer ended and not how.
bool OrvexWWWRequestGone(void* opaque)
{
    return !static_cast<OrvexWWWConnectionDelegate*>(opaque)->request();
}

void OrvexWWWDestroyConnection(void* opaque)
{
    OrvexWWWConnectionDelegate* delegate = static_cast<OrvexWWWConnectionDelegate*>(opaque);
    // Cleanup wakes any waiter and drops the connection, so the destructor has nothing left to
    // cancel and just clears the alive flag.
    delegate->Cleanup();
    delete delegate;
}

void OrvexWWWAbort(void* opaque)
{
    // Cancels nothing by itself: DidReceiveData acts on the flag when the next piece of data comes
    // in.
    static_cast<OrvexWWWConnectionDelegate*>(opaque)->setShouldAbort(true);
}
}

void OrvexWWWFillShellFunctions(OrvexShellFunctions& functions)
{
    // The engine calls the connection code through these pointers; the table's other entries are
    // left as they are.
    functions.wwwCreateConnection = &OrvexWWWCreateConnection;
    functions.wwwStartConnection = &OrvexWWWStartConnection;
    functions.wwwWait = &OrvexWWWWait;
    functions.wwwRequestGone = &OrvexWWWRequestGone;
    functions.wwwDestroyConnection = &OrvexWWWDestroyConnection;
    functions.wwwAbort = &OrvexWWWAbort;
}

// ---- a request sent at once ---------------------------------------------------------------

namespace
{
// Shared by the waiting caller and the main-thread delegate, each with its own reference, so
// neither depends on the other's lifetime. The fields are read and written under the mutex.
struct SynchronousTransfer
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool failed = false;
    std::shared_ptr<const HostURLResponse> response;
    std::vector<uint8_t> data;
    HostURLError error;
};

/// Collects one transfer on the main thread; deletes itself, with its connection, once the
/// transfer has ended.
class SynchronousDelegate : public HostURLConnectionDelegate
{
public:
    explicit SynchronousDelegate(std::shared_ptr<SynchronousTransfer> transfer) : m_Transfer(std::move(transfer)) {}
    void Start(const HostURLRequest& request) { m_Connection = HostURLConnection::ConnectionWithRequest(request, this); }

    void DidReceiveResponse(HostURLConnection&, const HostURLResponse& response) override
    {
        std::lock_guard<std::mutex> lock(m_Transfer->mutex);
        // Copied by its real type: copying an HTTP response as the plain base would cut off its
        // status and headers.
        if (response.IsHTTP())
            m_Transfer->response = std::make_shared<HostHTTPURLResponse>(static_cast<const HostHTTPURLResponse&>(response));
        else
            m_Transfer->response = std::make_shared<HostURLResponse>(response);
        m_Transfer->data.clear(); // a redirect's body is not the answer
    }
    void DidReceiveData(HostURLConnection&, const uint8_t* bytes, size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Transfer->mutex);
        m_Transfer->data.insert(m_Transfer->data.end(), bytes, bytes + length);
    }
    void DidFailWithError(HostURLConnection&, const HostURLError& error) override
    {
        {
            // The inner block frees the mutex before End locks it again; std::mutex is not
            // recursive, so holding it would block the thread on itself.
            std::lock_guard<std::mutex> lock(m_Transfer->mutex);
            m_Transfer->failed = true;
            m_Transfer->error = error;
        }
        End();
    }
    void DidFinishLoading(HostURLConnection&) override { End(); }

private:
    void End()
    {
        // Not from inside the connection's own call.
        GetHostMainRunLoop().Post([this] { delete this; });
        // The posted delete runs in a later turn of the main loop, so the members can still be
        // used here.
        std::lock_guard<std::mutex> lock(m_Transfer->mutex);
        m_Transfer->done = true;
        m_Transfer->ended.notify_all();
    }

    std::shared_ptr<SynchronousTransfer> m_Transfer;
    std::shared_ptr<HostURLConnection> m_Connection;
};
} // namespace

std::vector<uint8_t> OrvexSendSynchronousRequest(const HostURLRequest& request,
                                                 std::shared_ptr<const HostURLResponse>& response, HostURLError& error,
                                                 bool& failed)
{
    auto transfer = std::make_shared<SynchronousTransfer>();
    // The request is copied into the task and the delegate is created on the main thread, where
    // its callbacks will arrive.
    GetHostMainRunLoop().Post([transfer, request] { (new SynchronousDelegate(transfer))->Start(request); });
    std::unique_lock<std::mutex> lock(transfer->mutex);
    if (CurrentThreadIsMainThread())
    {
        while (!transfer->done)
        {
            // The callbacks run on this same thread inside the turn and take this mutex, so
            // keeping it locked would deadlock.
            lock.unlock();
            GetHostMainRunLoop().RunOneTurn(-1);
            lock.lock();
        }
    }
    else
        transfer->ended.wait(lock, [&] { return transfer->done; });
    // Read with the lock held once done is set. The response stays null if the transfer failed
    // before one arrived.
    response = transfer->response;
    error = transfer->error;
    failed = transfer->failed;
    // No more data is written after done, so the bytes can be moved out instead of copied.
    return std::move(transfer->data);
}

void OrvexCustomSendAsynchronousRequest(const HostURLRequest& request, HostOperationQueue& queue,
                                        OrvexURLCompletionHandler completion)
{
    // Request and handler are stored in the operation, so they outlive this call, which does not
    // wait for the answer.
    queue.AddOperation([request, completion = std::move(completion)] {
        std::shared_ptr<const HostURLResponse> response;
        HostURLError error;
        bool failed = false;
        // Blocks the operation for the whole transfer, and the handler follows in the same
        // operation.
        const std::vector<uint8_t> data = OrvexSendSynchronousRequest(request, response, error, failed);
        // The error is a local and its pointer holds only during the call, so a handler that needs
        // it later must copy it. Null means the transfer did not fail; an HTTP status such as 404
        // still counts as an answer.
        completion(response, data, failed ? &error : nullptr);
    });
}
