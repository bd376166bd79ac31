// 16 MiB from the loopback server through the engine's connection, the shell's delegate and
// URL loading over libcurl into a download buffer, beside curl's easy interface writing the
// same bytes into a std::vector. Wall-clock time: the transfer runs on the loading thread
// and the server's. The label carries a hash of the bytes received.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>
#include <xxhash.h>

#include "Classes/Orvex/WWWConnection.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/WebRequest/DownloadHandler.h"
#include "Runtime/Platform/iOS/WebRequest/ResponseHeaderMap.h"
#include "Runtime/Platform/iOS/WebRequest/StatusHelper.h"
#include "Runtime/Platform/iOS/WebRequest/WebRequestConnection.h"
#include "Runtime/Testing/LoopbackHTTPServer.h"

namespace
{
constexpr size_t kBodySize = 16u << 20;

LoopbackHTTPServer& Server()
{
    static LoopbackHTTPServer* s_Server = [] {
        auto* server = new LoopbackHTTPServer();
        LoopbackResponse response;
        response.body.resize(kBodySize);
        uint32_t x = 0x9E3779B9u;
        for (char& c : response.body)
        {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        server->Route("/big", response);
        return server;
    }();
    return *s_Server;
}

void Label(benchmark::State& state, const void* data, size_t size)
{
    char label[64];
    std::snprintf(label, sizeof(label), "%zu bytes, xxh64 %016llx", size, (unsigned long long)XXH64(data, size, 0));
    state.SetLabel(label);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

void BM_DownloadLoopback(benchmark::State& state)
{
    const std::string url = Server().URL("/big");
    OrvexShellFunctions f = GetOrvexShellFunctions();
    OrvexWWWFillShellFunctions(f);
    OrvexRegisterShellFunctions(f);
    std::FILE* log = std::tmpfile(); // the plain-http warning of every transfer
    SetHostSystemLogStream(log);
    std::vector<uint8_t> last;
    for (auto _ : state)
    {
        StatusHelper status;
        ResponseHeaderMap headers;
        WebResponseTarget target{&status, &headers};
        DownloadHandlerBuffer* download = ORVEX_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        {
            WebRequestConnection connection;
            connection.Begin(url, -1, 0, "", nullptr, nullptr, download, &target, true);
        }
        state.PauseTiming();
        last.assign(download->GetData(), download->GetData() + download->GetSize());
        download->Release();
        state.ResumeTiming();
    }
    SetHostSystemLogStream(nullptr);
    std::fclose(log);
    Label(state, last.data(), last.size());
}

size_t AppendToVector(char* data, size_t size, size_t count, void* user)
{
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size * count);
    return size * count;
}

void BM_DownloadLoopback_Reference(benchmark::State& state)
{
    const std::string url = Server().URL("/big");
    std::vector<uint8_t> last;
    for (auto _ : state)
    {
        std::vector<uint8_t> body;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToVector);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        state.PauseTiming();
        last.swap(body);
        state.ResumeTiming();
    }
    Label(state, last.data(), last.size());
}
} // namespace

// target: <= 1.2x
BENCHMARK(BM_DownloadLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
// reference: curl's easy interface into a std::vector from the same loopback server
BENCHMARK(BM_DownloadLoopback_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
