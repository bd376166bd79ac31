/*
 * Parses URLs and carries HTTP requests over libcurl on one background thread, with delegate calls
 * made on the main run loop. A new connection lets its delegate change or refuse the request, then
 * queues a command for the loader, whose thread starts, drives and erases transfers. Data,
 * progress and errors come back as closures posted to the run loop, where a cancelled connection
 * drops them. Redirects and challenges park a transfer: the question goes to the delegate, and the
 * answer returns as another queued command that launches the request again or ends it.
 */
#include "Platform/Host/HostURL.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostRunLoop.h"

// ---- URL --------------------------------------------------------------------------------

namespace
{
// Digits, plus, minus and dot count only from the second character on. The casts matter because
// the ctype functions are undefined for negative char values.
bool IsSchemeChar(char c, bool first)
{
    return std::isalpha((unsigned char)c) || (!first && (std::isdigit((unsigned char)c) || c == '+' || c == '-' || c == '.'));
}

// Gives 0 to 15, or -1 for anything else, which tells PercentDecode to leave a malformed escape
// alone.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower((unsigned char)c));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Turns each valid escape into one byte and copies the rest, so a stray percent sign survives. In
// a%20b the digits give 2 * 16 + 0 = 32, a space; in a%2 too few characters follow and the text
// stays as it is.
std::string PercentDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '%' && i + 2 < s.size())
        {
            const int hi = HexValue(s[i + 1]);
            const int lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0)
            {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}
} // namespace

// Returns null for a space or control character anywhere, a missing or malformed scheme, an
// unclosed bracket in the host or a bad port. Host, path, query and fragment are stored as
// written; only user and password are percent-decoded.
std::shared_ptr<const HostURL> HostURL::URLWithString(const std::string& text)
{
    for (char c : text)
        if ((unsigned char)c <= ' ' || c == 0x7f)
            return nullptr;
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return nullptr;
    for (size_t i = 0; i < colon; ++i)
        if (!IsSchemeChar(text[i], i == 0))
            return nullptr;

    auto url = std::make_shared<HostURL>();
    url->m_Text = text;
    url->m_Scheme = text.substr(0, colon);
    std::string rest = text.substr(colon + 1);

    // The fragment is cut off first, then the query. A question mark after the hash therefore
    // stays in the fragment, and slashes or at signs in either part can't be mistaken for the
    // authority's.
    const size_t hash = rest.find('#');
    if (hash != std::string::npos)
    {
        url->m_HasFragment = true;
        url->m_Fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string::npos)
    {
        url->m_HasQuery = true;
        url->m_Query = rest.substr(question + 1);
        rest.resize(question);
    }
    if (rest.compare(0, 2, "//") == 0)
    {
        const size_t slash = rest.find('/', 2);
        std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        url->m_Path = slash == std::string::npos ? std::string() : rest.substr(slash);
        // The last at sign ends the user info and the first colon splits it, so the authority
        // u:p@q@h gives user u, password p@q and host h.
        const size_t at = authority.rfind('@');
        if (at != std::string::npos)
        {
            std::string info = authority.substr(0, at);
            authority = authority.substr(at + 1);
            const size_t infoColon = info.find(':');
            url->m_HasUser = true;
            url->m_User = PercentDecode(info.substr(0, infoColon));
            if (infoColon != std::string::npos)
            {
                url->m_HasPassword = true;
                url->m_Password = PercentDecode(info.substr(infoColon + 1));
            }
        }
        size_t portColon = std::string::npos;
        // Colons inside brackets belong to an IPv6 address, so the port is looked for only after
        // the closing one. In [::1]:80 that bracket is at 4 and the port colon at 5; the host
        // keeps its brackets.
        if (!authority.empty() && authority[0] == '[')
        {
            const size_t close = authority.find(']');
            if (close == std::string::npos)
                return nullptr;
            if (close + 1 < authority.size())
            {
                if (authority[close + 1] != ':')
                    return nullptr;
                portColon = close + 1;
            }
        }
        else
            portColon = authority.rfind(':');
        if (portColon != std::string::npos)
        {
            const std::string port = authority.substr(portColon + 1);
            // At most five digits keeps std::stoi from overflowing, and the range check below then
            // rejects 65536 to 99999. A colon with nothing after it is accepted and sets no port.
            if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit((unsigned char)c); }))
                return nullptr;
            if (!port.empty())
            {
                url->m_Port = std::stoi(port);
                if (url->m_Port > 65535)
                    return nullptr;
            }
            authority.resize(portColon);
        }
        url->m_Host = authority;
    }
    else
        url->m_Path = rest;
    return url;
}

bool HostURL::isFileURL() const
{
    return EqualNoCase(m_Scheme, "file");
}

// Cuts the user info out of the original text, so the rest is kept byte for byte. With scheme x,
// user info u:p, host h and path /a@b, start is 4 and the authority ends at 9; searching backwards
// from 8 finds the at sign at 7 and not the one in the path.
std::string HostURL::StringWithoutUserInfo() const
{
    if (!m_HasUser)
        return m_Text;
    // The same '@' the parser took: the last one before the authority ends.
    const size_t start = m_Scheme.size() + 3;
    // find_first_of gives npos when nothing follows the authority; std::min turns that into the
    // text's length.
    const size_t end = std::min(m_Text.size(), m_Text.find_first_of("/?#", start));
    const size_t at = m_Text.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start)
        return m_Text;
    return m_Text.substr(0, start) + m_Text.substr(at + 1);
}

// The result points into fields, so it holds only while that container is unchanged. Null means
// the field is absent, which differs from present but empty.
const std::string* FindHostHeaderField(const HostHeaderFields& fields, const std::string& field)
{
    for (const auto& entry : fields)
        if (EqualNoCase(entry.first, field))
            return &entry.second;
    return nullptr;
}

// Replaces the value of the first entry whose name matches in any case, keeping its place and
// spelling, or appends a new entry.
void HostURLRequest::SetValue(const std::string& value, const std::string& field)
{
    for (auto& entry : headerFields)
        if (EqualNoCase(entry.first, field))
        {
            entry.second = value;
            return;
        }
    headerFields.emplace_back(field, value);
}

std::string HostHTTPURLResponse::LocalizedStringForStatusCode(int code)
{
    static const std::pair<int, const char*> kPhrases[] = {
        {100, "continue"}, {101, "switching protocols"}, {200, "no error"}, {201, "created"}, {202, "accepted"},
        {203, "non-authoritative information"}, {204, "no content"}, {205, "reset content"}, {206, "partial content"},
        {300, "multiple choices"}, {301, "moved permanently"}, {302, "found"}, {303, "see other"},
        {304, "not modified"}, {305, "use proxy"}, {307, "temporarily redirected"}, {308, "permanent redirect"},
        {400, "bad request"}, {401, "unauthorized"}, {402, "payment required"}, {403, "forbidden"},
        {404, "not found"}, {405, "method not allowed"}, {406, "unacceptable"}, {407, "proxy authentication required"},
        {408, "request timed out"}, {409, "conflict"}, {410, "no longer exists"}, {411, "length required"},
        {412, "precondition failed"}, {413, "request too large"}, {414, "requested URL too long"},
        {415, "unsupported media type"}, {416, "requested range not satisfiable"}, {417, "expectation failed"},
        {429, "too many requests"}, {500, "internal server error"}, {501, "unimplemented"}, {502, "bad gateway"},
        {503, "service unavailable"}, {504, "gateway timed out"}, {505, "unsupported version"}};
    for (const auto& phrase : kPhrases)
        if (phrase.first == code)
            return phrase.second;
    // A code that is not in the table falls back to its class: 418 / 100 is 4, so "client error".
    switch (code / 100)
    {
    case 1: return "informational";
    case 2: return "success";
    case 3: return "redirected";
    case 4: return "client error";
    case 5: return "server error";
    default: return "unknown";
    }
}

const char* const kHostURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
const char* const kHostURLAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
const char* const kHostURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";

HostURLCredential HostURLCredential::CredentialWithUser(const std::string& user, const std::string& password)
{
    HostURLCredential c;
    c.user = user;
    c.password = password;
    return c;
}

// Answer takes the pinned key from this trust object. A credential made from user and password
// carries no trust, so it fails a server trust challenge.
HostURLCredential HostURLCredential::CredentialForTrust(const std::shared_ptr<HostServerTrust>& trust)
{
    HostURLCredential c;
    c.trust = trust;
    return c;
}

// ---- the loading thread -----------------------------------------------------------------

namespace
{
// The three ways to answer a challenge. The value travels as a plain int from the challenge object
// through AnswerChallenge to HostURLLoader::Answer.
enum ChallengeAnswer
{
    kAnswerCredential,
    kAnswerCancel,
    kAnswerDefault
};

// Guards g_AnchorPEMs, which callers extend while the loading thread reads it in AddAnchors.
std::mutex g_AnchorMutex;
std::vector<std::string> g_AnchorPEMs;

// The write error caused by refusing a parked response's body does not reach this table, because
// Done checks parked first.
HostURLError ErrorForCurl(CURLcode code)
{
    switch (code)
    {
    case CURLE_COULDNT_CONNECT: return {kHostURLErrorCannotConnectToHost, "Could not connect to the server."};
    case CURLE_OPERATION_TIMEDOUT: return {kHostURLErrorTimedOut, "The request timed out."};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {kHostURLErrorCannotFindHost, "A server with the specified hostname could not be found."};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CACERT_BADFILE:
        return {kHostURLErrorServerCertificateUntrusted, "The certificate for this server is invalid."};
    case CURLE_SSL_CONNECT_ERROR:
        return {kHostURLErrorSecureConnectionFailed, "A TLS error caused the secure connection to fail."};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return {kHostURLErrorUnsupportedURL, "unsupported URL"};
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return {kHostURLErrorNetworkConnectionLost, "The network connection was lost."};
    default: return {kHostURLErrorUnknown, "An unknown error occurred."};
    }
}

// curl calls this while setting up a TLS context, so an anchor must be registered before that to
// count. The store takes its own reference to each certificate, hence the X509_free after adding;
// the store itself belongs to the context and is not freed.
CURLcode AddAnchors(CURL*, void* sslContext, void*)
{
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    std::lock_guard<std::mutex> lock(g_AnchorMutex);
    for (const std::string& pem : g_AnchorPEMs)
    {
        BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
        if (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        {
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
        BIO_free(bio);
    }
    return CURLE_OK;
}
} // namespace

// Parses the text only to reject what holds no certificate, then keeps the text for AddAnchors to
// parse again. Both read just the first certificate in pem.
bool HostURLAddTrustedAnchor(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!cert)
        return false;
    X509_free(cert);
    std::lock_guard<std::mutex> lock(g_AnchorMutex);
    g_AnchorPEMs.push_back(pem);
    return true;
}

// One connection's state across all its launches. Trust, credentials and the redirect count
// outlive a single curl handle, while the response fields start over with each one. The owner
// reference keeps the connection alive until Erase.
struct HostURLConnection::Transfer
{
    std::shared_ptr<HostURLConnection> owner;
    HostURLRequest request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    std::string protocol, host;
    int port = 0;

    // Set by the answer to the server trust challenge and not cleared again, so Begin asks that
    // question at most once per connection.
    bool trustDecided = false;
    std::string pinnedKey;
    std::string user, password;
    // Zero means no credentials are sent. Decide sets it from the server's challenge before the
    // delegate has answered, and a default answer puts it back to zero.
    long authMethod = 0;
    // Counts the credentials supplied so far; a further challenge reports it as the number of
    // previous failures.
    int authFailures = 0;
    bool authDeclined = false;
    int redirects = 0;

    // the response being read
    int blockStatus = 0;
    // Headers of the block now arriving; HeaderLine copies them to responseHeaders once a block
    // with a final status is complete.
    HostHeaderFields blockHeaders;
    bool haveResponse = false;
    int responseStatus = 0;
    HostHeaderFields responseHeaders;
    bool decided = false;
    // The transfer waits for an answer from the run loop. Body bytes are refused meanwhile, and
    // the curl handle may already be gone.
    bool parked = false;
    // Number of the challenge still open, 0 when there is none.
    uint64_t awaitingAttempt = 0;
    curl_off_t uploaded = 0;
    bool failAtDone = false; ///< found inside a curl callback, which may not remove its handle
    HostURLError doneError;
};

// Owns the curl multi handle and all transfers. Other threads hand in work through Send; because
// the commands and curl's callbacks run on the loading thread, the transfers need no lock.
struct HostURLLoader
{
    typedef HostURLConnection::Transfer Transfer;

    CURLM* multi = nullptr;
    std::mutex mutex;
    std::deque<std::function<void()>> commands;
    bool stopping = false;
    std::thread thread;
    // Held by unique_ptr so that a Transfer keeps its address when the map rehashes: curl stores
    // raw pointers to it.
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> transfers;
    uint64_t nextAttempt = 1;

    static HostURLLoader& Get()
    {
        static HostURLLoader loader;
        return loader;
    }

    HostURLLoader()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        thread = std::thread([this] { Run(); });
    }

    // The transfers are dropped only after the join, when the loading thread can no longer use
    // them, and before the multi handle they are attached to. Commands still queued when Run sees
    // stopping are not run.
    ~HostURLLoader()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        thread.join();
        for (auto& entry : transfers)
            Drop(*entry.second);
        curl_multi_cleanup(multi);
    }

    // A wakeup sent before the poll in Run begins makes that poll return at once, so a new command
    // doesn't sit out the 1000 ms wait.
    void Send(std::function<void()> command)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back(std::move(command));
        }
        curl_multi_wakeup(multi);
    }

    void Run()
    {
        pthread_setname_np(pthread_self(), "HostURLLoading");
        for (;;)
        {
            // Swapped out under the lock and run without it, so Send never waits for a command to
            // finish. Commands keep their order: a Cancel right after creation comes after Start
            // and finds the transfer.
            std::deque<std::function<void()>> ready;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping)
                    return;
                ready.swap(commands);
            }
            for (auto& command : ready)
                command();
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
            {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                // Done may clean up the handle, which invalidates message, so the result is passed
                // by value and message is not read again.
                Done(*transfer, message->data.result);
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    // Gives up the curl handle but keeps the Transfer for a later launch. The header list goes
    // after the handle, because curl uses it without copying. Both pointers are reset, so a second
    // call does nothing.
    void Drop(Transfer& t)
    {
        if (t.easy)
        {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        curl_slist_free_all(t.headers);
        t.headers = nullptr;
    }

    // Destroys t: callers must not touch it afterwards. It removes the handle, so it must not be
    // called from inside a curl callback.
    void Erase(Transfer& t)
    {
        Drop(t);
        transfers.erase(t.owner->m_ID);
    }

    void Fail(Transfer& t, const HostURLError& error)
    {
        // The closure copies owner and error before Erase, since error may refer to t.doneError,
        // which goes away with t.
        auto owner = t.owner;
        owner->Deliver([owner, error](HostURLConnectionDelegate& d) { d.DidFailWithError(*owner, error); });
        Erase(t);
    }

    // ---- starting ----

    void Start(std::shared_ptr<HostURLConnection> owner, const HostURLRequest& request)
    {
        auto transfer = std::make_unique<Transfer>();
        Transfer& t = *transfer;
        t.owner = owner;
        transfers[owner->m_ID] = std::move(transfer);
        Begin(t, request);
    }

    // Entry point for the first request and for each redirect. An https request whose trust is
    // undecided stops in Ask before any connection is opened, and Answer launches it later; other
    // requests launch at once.
    void Begin(Transfer& t, const HostURLRequest& request)
    {
        t.request = request;
        if (!request.url)
            return Fail(t, {kHostURLErrorBadURL, "bad URL"});
        const HostURL& url = *request.url;
        t.protocol = url.scheme();
        std::transform(t.protocol.begin(), t.protocol.end(), t.protocol.begin(), ::tolower);
        t.host = url.host();
        // Without a port in the URL, https gives 443 and other schemes 80. The value is only
        // reported in protection spaces; curl takes its port from t.url.
        t.port = url.hasPort() ? url.port() : t.protocol == "https" ? 443 : 80;
        // User info is left out, so curl can't pick up credentials from the URL; they come from a
        // challenge's answer.
        t.url = url.StringWithoutUserInfo();
        // The pin or default handling chosen for the first request holds for its redirects.
        if (t.protocol == "https" && !t.trustDecided)
        {
            HostURLProtectionSpace space;
            space.host = t.host;
            space.port = t.port;
            space.protocol = t.protocol;
            space.authenticationMethod = kHostURLAuthenticationMethodServerTrust;
            space.serverTrust = std::make_shared<HostServerTrust>();
            space.serverTrust->host = t.host;
            return Ask(t, space);
        }
        Launch(t);
    }

    // Each question gets a fresh number, by which Answer recognises a late or repeated reply. A
    // server trust question reports 0 failures whatever the count.
    void Ask(Transfer& t, const HostURLProtectionSpace& space)
    {
        t.parked = true;
        t.awaitingAttempt = nextAttempt++;
        t.owner->AskChallenge(space, space.serverTrust ? 0 : t.authFailures, t.awaitingAttempt);
    }

    // Builds a new handle for each attempt, so a retry with credentials sends the whole request
    // again. What belongs to one response is reset here, while trust, credentials and the redirect
    // count stay.
    void Launch(Transfer& t)
    {
        Drop(t);
        t.parked = false;
        t.decided = false;
        t.failAtDone = false;
        t.haveResponse = false;
        t.blockStatus = 0;
        t.blockHeaders.clear();
        t.uploaded = 0;
        CURL* e = t.easy = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
        // curl must not follow redirects itself: Decide parks them so that the delegate can change
        // or refuse the next request.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Another scheme ends in CURLE_UNSUPPORTED_PROTOCOL, which ErrorForCurl reports as an
        // unsupported URL.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        double timeout = t.request.timeoutInterval;
        // The negated comparison also catches NaN, which then gets 60 seconds like zero, negative
        // and huge values.
        if (!(timeout > 0) || timeout > 1e6)
            timeout = 60;
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(timeout * 1000));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // The timeout limits silence, not the total time: less than 1 byte per second for this
        // long ends the transfer. It is rounded up because 0.5 cut down to 0 would switch the
        // check off.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::ceil(timeout)));
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024);

        const std::string& method = t.request.method;
        const bool hasBody = !t.request.body.empty() && method != "GET" && method != "HEAD";
        if (method == "HEAD")
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        else if (method == "POST" || hasBody)
        {
            // A POST without a body still announces length 0. curl does not copy POSTFIELDS, so
            // t.request.body must stay unchanged while the handle is in use.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(hasBody ? t.request.body.size() : 0));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, hasBody ? (const char*)t.request.body.data() : "");
        }
        // This changes only the verb: a PUT with a body is set up by the POST options above and
        // then renamed.
        if (method != "GET" && method != "HEAD" && method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        // The empty field keeps curl from adding its own Expect header and waiting for a 100
        // response before it sends the body.
        t.headers = curl_slist_append(nullptr, "Expect:");
        // A line break in a field, or a colon in its name, would change how the header lines
        // split, so such fields are left out.
        for (const auto& field : t.request.headerFields)
            if (field.first.find_first_of(":\r\n") == std::string::npos && field.second.find_first_of("\r\n") == std::string::npos)
                t.headers = curl_slist_append(t.headers, (field.first + ": " + field.second).c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

        // With a pin, the match of the server's public key replaces the chain and host name
        // checks. Without one, curl's usual verification runs with the registered anchors added.
        if (!t.pinnedKey.empty())
        {
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
            curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, t.pinnedKey.c_str());
        }
        else
            curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &AddAnchors);
        if (t.authMethod)
        {
            curl_easy_setopt(e, CURLOPT_HTTPAUTH, t.authMethod);
            curl_easy_setopt(e, CURLOPT_USERNAME, t.user.c_str());
            curl_easy_setopt(e, CURLOPT_PASSWORD, t.password.c_str());
        }
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HeaderLine);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Write);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        // curl leaves progress calls off by default, and only a request with a body has upload
        // progress to report.
        if (hasBody)
        {
            curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Progress);
            curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        }
        curl_multi_add_handle(multi, e);
    }

    // ---- curl's callbacks ----

    static size_t HeaderLine(char* data, size_t size, size_t count, void* user)
    {
        Transfer& t = *static_cast<Transfer*>(user);
        // curl hands over one header line per call without a terminating null, so the length
        // decides what is copied.
        std::string line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.compare(0, 5, "HTTP/") == 0)
        {
            const size_t blank = line.find(' ');
            // For "HTTP/1.1 404 Not Found" the blank is at 8 and atoi stops after 404. A new
            // status line also discards the previous block's headers.
            t.blockStatus = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
            t.blockHeaders.clear();
        }
        else if (line.empty())
        {
            // An interim 1xx block is not the response. If several final blocks arrive on one
            // handle, the last one stands.
            if (t.blockStatus >= 200)
            {
                t.haveResponse = true;
                t.responseStatus = t.blockStatus;
                t.responseHeaders = t.blockHeaders;
            }
        }
        else if (line[0] != ' ' && line[0] != '\t')
        {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
            {
                const std::string name = line.substr(0, colon);
                size_t start = line.find_first_not_of(" \t", colon + 1);
                std::string value = start == std::string::npos ? std::string() : line.substr(start);
                bool joined = false;
                // Repeated fields are merged under the first spelling: Via: a followed by via: b
                // becomes Via with "a, b".
                for (auto& entry : t.blockHeaders)
                    if (EqualNoCase(entry.first, name))
                    {
                        entry.second += ", " + value;
                        joined = true;
                        break;
                    }
                if (!joined)
                    t.blockHeaders.emplace_back(name, value);
            }
        }
        return size * count;
    }

    // The first body bytes settle the response through Decide. If that parks the transfer,
    // returning 0 makes curl stop with a write error, so the body of a redirect or challenge never
    // reaches the delegate.
    static size_t Write(char* data, size_t size, size_t count, void* user)
    {
        Transfer& t = *static_cast<Transfer*>(user);
        HostURLLoader& loader = Get();
        if (!t.decided)
            loader.Decide(t);
        if (t.parked)
            return 0;
        // curl's buffer is valid only during this call and the closure runs later on the run loop,
        // so the bytes are copied and shared.
        auto bytes = std::make_shared<std::vector<uint8_t>>((const uint8_t*)data, (const uint8_t*)data + size * count);
        auto owner = t.owner;
        owner->Deliver([owner, bytes](HostURLConnectionDelegate& d) { d.DidReceiveData(*owner, bytes->data(), bytes->size()); });
        return size * count;
    }

    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t total, curl_off_t now)
    {
        Transfer& t = *static_cast<Transfer*>(user);
        // curl reports running totals and repeats them when nothing has moved. Totals of 4096 and
        // then 10000 are delivered as steps of 4096 and 5904.
        if (now > t.uploaded)
        {
            const curl_off_t sent = now - t.uploaded;
            t.uploaded = now;
            auto owner = t.owner;
            owner->Deliver([owner, sent, now, total](HostURLConnectionDelegate& d) { d.DidSendBodyData(*owner, sent, now, total); });
        }
        return 0;
    }

    // ---- the response ----

    /// The response is complete: it goes to the delegate, or parks the transfer for a
    /// redirect or an authentication challenge.
    void Decide(Transfer& t)
    {
        t.decided = true;
        auto response = std::make_shared<HostHTTPURLResponse>();
        response->url = t.request.url;
        response->statusCode = t.responseStatus;
        response->headerFields = t.responseHeaders;
        if (const std::string* length = FindHostHeaderField(t.responseHeaders, "Content-Length"))
        {
            char* end = nullptr;
            const long long value = std::strtoll(length->c_str(), &end, 10);
            // The value counts only if the whole field is a non-negative number; "12abc" leaves
            // the default in place.
            if (end != length->c_str() && *end == 0 && value >= 0)
                response->expectedContentLength = value;
        }
        if (FindHostHeaderField(t.responseHeaders, "Transfer-Encoding"))
            response->expectedContentLength = -1;

        const int status = t.responseStatus;
        const std::string* location = FindHostHeaderField(t.responseHeaders, "Location");
        if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && location)
        {
            // Parked even when the redirect is about to fail, so that Write refuses the body and
            // Done can report doneError.
            t.parked = true;
            std::string target = Resolve(t.url, *location);
            // Redirects 1 to 16 are followed and the 17th fails. Neither Launch nor Redirect
            // resets the count, so it covers the connection's whole chain.
            if (target.empty() || ++t.redirects > 16)
            {
                t.failAtDone = true;
                t.doneError = {kHostURLErrorHTTPTooManyRedirects, "too many HTTP redirects"};
                return;
            }
            t.owner->AskRedirect(response, target);
            return;
        }
        // After the delegate has declined to authenticate, a 401 is delivered as an ordinary
        // response, body included. The same happens when the scheme is neither basic nor digest.
        if (status == 401 && !t.authDeclined)
            if (const std::string* challenge = FindHostHeaderField(t.responseHeaders, "WWW-Authenticate"))
            {
                const char* method = nullptr;
                long curlMethod = 0;
                // Only the start of the field is compared, so when several challenges were merged
                // into one value the first scheme decides.
                if (EqualNoCase(challenge->substr(0, 5), "basic"))
                    method = kHostURLAuthenticationMethodHTTPBasic, curlMethod = CURLAUTH_BASIC;
                else if (EqualNoCase(challenge->substr(0, 6), "digest"))
                    method = kHostURLAuthenticationMethodHTTPDigest, curlMethod = CURLAUTH_DIGEST;
                if (method)
                {
                    HostURLProtectionSpace space;
                    space.host = t.host;
                    space.port = t.port;
                    space.protocol = t.protocol;
                    space.authenticationMethod = method;
                    const size_t realm = challenge->find("realm=\"");
                    // In Basic realm="x y" the match is at 6, the text starts at 13 and the
                    // closing quote is at 16, so the length is 16 - 6 - 7 = 3. Without a closing
                    // quote the rest of the field is taken.
                    if (realm != std::string::npos)
                        space.realm = challenge->substr(realm + 7, challenge->find('"', realm + 7) - realm - 7);
                    t.authMethod = curlMethod;
                    return Ask(t, space);
                }
            }
        auto owner = t.owner;
        owner->Deliver([owner, response](HostURLConnectionDelegate& d) { d.DidReceiveResponse(*owner, *response); });
    }

    // Setting a relative URL on a handle that already holds one makes curl resolve it: base path
    // /a/b and location c give /a/c. Failure returns an empty string, which Decide treats as a
    // failed redirect.
    static std::string Resolve(const std::string& base, const std::string& location)
    {
        CURLU* u = curl_url();
        std::string out;
        char* text = nullptr;
        if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
            out = text;
        curl_free(text);
        curl_url_cleanup(u);
        return out;
    }

    void Done(Transfer& t, CURLcode result)
    {
        // A response without a body never calls Write, so it is settled here. This may itself park
        // the transfer or set failAtDone, which is why both are checked afterwards.
        if (!t.parked && !t.decided && result == CURLE_OK)
            Decide(t);
        // Comes before the parked check because a failed redirect sets both flags and would
        // otherwise wait for an answer nobody was asked for.
        if (t.failAtDone)
            return Fail(t, t.doneError);
        // Only the handle goes; the Transfer stays in the map for Answer or Redirect. The result
        // is ignored because refusing the body produced an error on purpose.
        if (t.parked)
        {
            Drop(t);
            return;
        }
        if (result != CURLE_OK)
            return Fail(t, ErrorForCurl(result));
        auto owner = t.owner;
        owner->Deliver([owner](HostURLConnectionDelegate& d) { d.DidFinishLoading(*owner); });
        Erase(t);
    }

    // ---- answers from the main thread ----

    Transfer* Find(uint64_t id)
    {
        auto it = transfers.find(id);
        return it == transfers.end() ? nullptr : it->second.get();
    }

    void Answer(uint64_t id, uint64_t attempt, int answer, const HostURLCredential& credential)
    {
        Transfer* t = Find(id);
        // The transfer may have been cancelled, or the challenge answered already. The first
        // answer sets the number to 0, and attempts start at 1, so a second one doesn't match.
        if (!t || t->awaitingAttempt != attempt)
            return;
        t->awaitingAttempt = 0;
        // Begin asks about trust before anything is launched, so while trust is undecided an
        // answer for https can only belong to that question.
        if (!t->trustDecided && t->protocol == "https")
        {
            t->trustDecided = true;
            if (answer == kAnswerCancel)
                return Fail(*t, {kHostURLErrorUserCancelledAuthentication, "The operation couldn't be completed. (authentication cancelled)"});
            if (answer == kAnswerCredential)
            {
                if (!credential.trust || credential.trust->pinnedPublicKey.empty())
                    return Fail(*t, {kHostURLErrorServerCertificateUntrusted, "The certificate for this server is invalid."});
                t->pinnedKey = credential.trust->pinnedPublicKey;
            }
            return Launch(*t);
        }
        if (answer == kAnswerCancel)
            return Fail(*t, {kHostURLErrorUserCancelledAuthentication, "The operation couldn't be completed. (authentication cancelled)"});
        // The request is sent once more without credentials, and authDeclined lets the resulting
        // 401 through to the delegate.
        if (answer == kAnswerDefault)
        {
            t->authDeclined = true;
            t->authMethod = 0;
        }
        else
        {
            t->user = credential.user;
            t->password = credential.password;
            ++t->authFailures;
        }
        Launch(*t);
    }

    void Redirect(uint64_t id, HostURLRequestRef request)
    {
        Transfer* t = Find(id);
        if (!t)
            return;
        // The delegate refused the redirect, or its target did not parse: the transfer ends with
        // no further delegate call.
        if (!request)
            return Erase(*t);
        // Credentials of one host never go to another.
        t->user.clear();
        t->password.clear();
        t->authMethod = 0;
        t->authFailures = 0;
        t->authDeclined = false;
        Begin(*t, *request);
    }
};

// ---- the connection ---------------------------------------------------------------------

std::shared_ptr<HostURLConnection> HostURLConnection::ConnectionWithRequest(const HostURLRequest& request,
                                                                            HostURLConnectionDelegate* delegate)
{
    // IDs are not reused, so a late command for a finished transfer finds nothing instead of
    // hitting a newer one.
    static std::atomic<uint64_t> s_NextID{1};
    std::shared_ptr<HostURLConnection> connection(new HostURLConnection());
    connection->m_Delegate = delegate;
    connection->m_RunLoop = &GetHostMainRunLoop();
    connection->m_Request = request;
    connection->m_ID = s_NextID++;
    HostURLRequestRef first = std::make_shared<HostURLRequest>(request);
    // Called directly, before this function returns, with a null response to mark the initial
    // request. A null answer gives back a connection that is already cancelled and was never sent
    // to the loader.
    if (delegate)
        first = delegate->WillSendRequest(*connection, first, nullptr);
    if (!first)
    {
        connection->m_Cancelled = true;
        return connection;
    }
    HostURLLoader& loader = HostURLLoader::Get();
    loader.Send([&loader, connection, first] { loader.Start(connection, *first); });
    return connection;
}

HostURLConnection::~HostURLConnection() = default;

// Setting the flag silences closures already waiting in the run loop; the queued command then
// frees the transfer on its own thread. If the transfer has already finished, Find returns null
// and nothing happens.
void HostURLConnection::Cancel()
{
    if (m_Cancelled)
        return;
    m_Cancelled = true;
    HostURLLoader& loader = HostURLLoader::Get();
    const uint64_t id = m_ID;
    loader.Send([&loader, id] {
        if (HostURLConnection::Transfer* t = loader.Find(id))
            loader.Erase(*t);
    });
}

// The cancelled flag and the delegate are checked when the closure runs, not when it is posted, so
// a Cancel in between still counts. The closure holds the connection alive until then.
void HostURLConnection::Deliver(std::function<void(HostURLConnectionDelegate&)> call)
{
    auto self = shared_from_this();
    m_RunLoop->Post([self, call = std::move(call)] {
        if (!self->m_Cancelled && self->m_Delegate)
            call(*self->m_Delegate);
    });
}

void HostURLConnection::AskRedirect(std::shared_ptr<HostHTTPURLResponse> response, std::string location)
{
    auto self = shared_from_this();
    const uint64_t id = m_ID;
    m_RunLoop->Post([self, response, location, id] {
        if (self->m_Cancelled || !self->m_Delegate)
            return;
        auto request = std::make_shared<HostURLRequest>(self->m_Request);
        request->url = HostURL::URLWithString(location);
        const int status = response->statusCode;
        // A 303, or a 301 or 302 after a POST, goes on as a GET without body. With 307 and 308 the
        // method and body stay.
        if (status == 303 || ((status == 301 || status == 302) && request->method == "POST"))
        {
            request->method = "GET";
            request->body.clear();
        }
        HostURLRequestRef next = request->url ? self->m_Delegate->WillSendRequest(*self, request, response.get()) : nullptr;
        HostURLLoader& loader = HostURLLoader::Get();
        loader.Send([&loader, id, next] { loader.Redirect(id, next); });
    });
}

// Posts the question to the run loop. The challenge carries the attempt number back with the
// answer, which the delegate may give during the call or later.
void HostURLConnection::AskChallenge(HostURLProtectionSpace space, int failures, uint64_t attempt)
{
    auto self = shared_from_this();
    m_RunLoop->Post([self, space, failures, attempt] {
        if (self->m_Cancelled || !self->m_Delegate)
            return;
        HostURLAuthenticationChallenge challenge;
        challenge.m_Space = space;
        challenge.m_PreviousFailureCount = failures;
        challenge.m_Connection = self;
        challenge.m_Attempt = attempt;
        self->m_Delegate->WillSendRequestForAuthenticationChallenge(*self, challenge);
    });
}

// Moves the answer to the loading thread. The credential is captured by value, since the caller's
// object may be gone when the command runs.
void HostURLConnection::AnswerChallenge(uint64_t attempt, int answer, const HostURLCredential& credential)
{
    HostURLLoader& loader = HostURLLoader::Get();
    const uint64_t id = m_ID;
    loader.Send([&loader, id, attempt, answer, credential] { loader.Answer(id, attempt, answer, credential); });
}

// The challenge refers to its connection weakly, so a kept challenge doesn't prolong the
// connection's life, and answering after it is gone does nothing. The two methods below work the
// same way.
void HostURLAuthenticationChallenge::UseCredential(const HostURLCredential& credential)
{
    if (auto connection = m_Connection.lock())
        connection->AnswerChallenge(m_Attempt, kAnswerCredential, credential);
}

void HostURLAuthenticationChallenge::Cancel()
{
    if (auto connection = m_Connection.lock())
        connection->AnswerChallenge(m_Attempt, kAnswerCancel, HostURLCredential());
}

void HostURLAuthenticationChallenge::PerformDefaultHandling()
{
    if (auto connection = m_Connection.lock())
        connection->AnswerChallenge(m_Attempt, kAnswerDefault, HostURLCredential());
}

// Connections take the loop's address when they are created and post to that loop from then on.
HostRunLoop& GetHostMainRunLoop()
{
    if (HostApplication* app = HostApplication::Get())
        return app->GetRunLoop();
    // Without an application a shared fallback loop is used. The clock is declared first because
    // the loop is built on it, and statics are destroyed in reverse order, so it also outlives the
    // loop.
    static HostMonotonicClock s_Clock;
    static HostRunLoop s_Loop(s_Clock);
    return s_Loop;
}
