// orvex-level-sweep PLAYER BUNDLE WORK [--jobs N] [--seed N] [--per-file N] [--case FILE:INDEX]
//                   [--with FILE=DAMAGED]...
// Damaged data must never bring the player down. For each file of the sample bundle's Data
// folder (the levels, the global managers, the shared assets and their resource file, the
// built-in resources, the metadata file) this makes a fixed list of damaged copies, each
// from a fixed seed: changed bytes, runs of 0xFF, truncations, huge counts written over four
// bytes and blocks copied over other bytes, half of them inside the file's first 4 KiB where
// headers, type trees and object tables sit. Each copy takes its file's place in a bundle
// whose other files are the sample's, and the player runs headless on it for 2 frames. A
// run that dies on a signal (a crash, or a sanitizer report under abort_on_error), outlives
// its time limit, or exits with another code than 0 (a damaged level: reported, the run goes
// on) or 0 and 1 (any other file: the player may refuse to start) is a failure: its case, its
// exit and the end of its log are printed. Exit code 0 when every run passed. Before the
// drawn cases come fixed ones: the global managers with a QualitySettings type tree that
// reads the upload buffer size from another field, and each damaged file given with --with. --case runs
// one case and keeps its bundle under WORK for a closer look; --seed makes another list and
// --per-file a longer one, for looking further than the test does: each run starts the
// whole player under the sanitizers, so the default list is sized for a small CI machine.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kDefaultPerFile = 10;
constexpr int kFrames = 2;
constexpr unsigned kTimeLimitSeconds = 60;
constexpr size_t kHeadBytes = 4096;

/// A small fixed generator: the cases must be the same on every machine and library.
struct SplitMix64
{
    uint64_t state;
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t Below(size_t n) { return n == 0 ? 0 : size_t(Next() % n); }
};

struct Case
{
    std::string file; // the Data file the bytes replace, relative to Data
    int index = 0;    // within that file's list
    std::string bytes;
    std::string what;
};

bool ReadFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

bool IsLevel(const std::string& file)
{
    return file.compare(0, 5, "level") == 0 && file.find('/') == std::string::npos;
}

/// Every regular file below dir, as paths relative to it, sorted so the list is the same everywhere.
void ListFiles(const std::string& dir, const std::string& prefix, std::vector<std::string>& files)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* entry = readdir(d))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        if (stat((dir + "/" + name).c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            ListFiles(dir + "/" + name, prefix + name + "/", files);
        else if (S_ISREG(info.st_mode))
            files.push_back(prefix + name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
}

/// An offset inside the first 4 KiB for even cases, anywhere for odd ones.
size_t PickOffset(SplitMix64& random, size_t size, int index)
{
    return random.Below(index % 2 == 0 ? std::min(size, kHeadBytes) : size);
}

std::vector<Case> MakeCases(const std::string& file, const std::string& original, uint64_t seed, int count)
{
    // One seed per file, so that one file's list does not move when another changes.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : file)
        hash = (hash ^ uint8_t(c)) * 0x100000001B3ull;
    SplitMix64 random{seed ^ hash};
    const size_t size = original.size();
    std::vector<Case> cases;
    for (int i = 0; i < count; ++i)
    {
        Case c;
        c.file = file;
        c.index = i;
        c.bytes = original;
        char text[128];
        switch (i / 2 % 5)
        {
        case 0:
        {
            const size_t offset = PickOffset(random, size, i);
            const uint8_t before = uint8_t(original[offset]);
            const uint8_t after = uint8_t(before ^ uint8_t(1 + random.Below(255)));
            c.bytes[offset] = char(after);
            std::snprintf(text, sizeof(text), "byte %zu 0x%02x -> 0x%02x", offset, before, after);
            break;
        }
        case 1:
        {
            const size_t offset = PickOffset(random, size, i);
            const size_t length = std::min(size - offset, 4 + random.Below(61));
            c.bytes.replace(offset, length, length, char(0xFF));
            std::snprintf(text, sizeof(text), "%zu bytes 0xff at %zu", length, offset);
            break;
        }
        case 2:
        {
            const size_t length = i % 2 == 0 ? random.Below(std::min(size, kHeadBytes)) : random.Below(size);
            c.bytes.resize(length);
            std::snprintf(text, sizeof(text), "truncated to %zu of %zu bytes", length, size);
            break;
        }
        case 3:
        {
            // Counts and sizes are 32-bit words on 4-byte boundaries, in either byte order.
            static const uint32_t kHuge[] = {0x7FFFFFFFu, 0xFFFFFFFFu, 0x40000000u, 0x00FFFFFFu};
            const size_t offset = size < 4 ? 0 : PickOffset(random, size - 3, i) & ~size_t(3);
            const uint32_t value = kHuge[random.Below(4)];
            const bool big = random.Next() & 1;
            for (size_t b = 0; b < 4 && offset + b < size; ++b)
                c.bytes[offset + b] = char(value >> (big ? 24 - 8 * b : 8 * b));
            std::snprintf(text, sizeof(text), "0x%08x %s-endian at %zu", value, big ? "big" : "little", offset);
            break;
        }
        default:
        {
            const size_t length = std::min(size, 4 + random.Below(61));
            const size_t from = random.Below(size - length + 1);
            const size_t to = PickOffset(random, size - length + 1, i);
            c.bytes.replace(to, length, original, from, length);
            std::snprintf(text, sizeof(text), "%zu bytes at %zu copied over %zu", length, from, to);
            break;
        }
        }
        c.what = text;
        cases.push_back(std::move(c));
    }
    return cases;
}

/// The global managers with the names of two fields of their QualitySettings type tree
/// swapped, "maximumLODLevel" (stored 0) and "asyncUploadBufferSize": the upload buffer size
/// is read from the wrong field and no ring fits a texture. Empty when the tree is not found.
std::string DamageQualityTypeTree(const std::string& original)
{
    auto find = [&](const char* text, size_t from) { return original.find(std::string(text) + '\0', from); };
    // The tree's local strings start with its root type; its 24-byte nodes end right before
    // them and hold their name offsets at byte 8.
    const size_t strings = find("QualitySettings", 0);
    if (strings == std::string::npos)
        return {};
    const char* const names[2] = {"maximumLODLevel", "asyncUploadBufferSize"};
    uint32_t offsets[2];
    size_t nodes[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        const size_t at = find(names[i], strings);
        if (at == std::string::npos)
            return {};
        offsets[i] = uint32_t(at - strings);
    }
    for (size_t node = strings; node >= 24 && strings - node < 24 * 256;)
    {
        node -= 24;
        uint32_t name = 0;
        std::memcpy(&name, original.data() + node + 8, 4);
        for (int i = 0; i < 2; ++i)
            if (name == offsets[i] && nodes[i] == 0)
                nodes[i] = node;
    }
    if (nodes[0] == 0 || nodes[1] == 0)
        return {};
    std::string damaged = original;
    std::memcpy(&damaged[nodes[0] + 8], &offsets[1], 4);
    std::memcpy(&damaged[nodes[1] + 8], &offsets[0], 4);
    return damaged;
}

/// Cases that are not drawn at random: damage made to measure and damaged files kept as fixtures.
bool AddFixedCases(const std::string& bundle, const std::vector<std::string>& files,
                   const std::vector<std::string>& with, std::vector<Case>& cases)
{
    std::string managers;
    ReadFile(bundle + "/Data/globalgamemanagers", managers);
    Case quality{"globalgamemanagers", -1, DamageQualityTypeTree(managers),
                 "QualitySettings type tree: maximumLODLevel and asyncUploadBufferSize swap names"};
    if (quality.bytes.empty())
    {
        std::fprintf(stderr, "no QualitySettings type tree in %s/Data/globalgamemanagers\n", bundle.c_str());
        return false;
    }
    cases.push_back(std::move(quality));
    for (const std::string& entry : with)
    {
        const size_t equals = entry.find('=');
        Case c;
        c.file = entry.substr(0, equals);
        c.index = -2 - int(cases.size());
        c.what = "the bytes of " + entry.substr(equals + 1);
        if (equals == std::string::npos || std::find(files.begin(), files.end(), c.file) == files.end() ||
            !ReadFile(entry.substr(equals + 1), c.bytes))
        {
            std::fprintf(stderr, "cannot read --with %s\n", entry.c_str());
            return false;
        }
        cases.push_back(std::move(c));
    }
    return true;
}

bool Link(const std::string& bundle, const std::string& slot, const std::string& file)
{
    const std::string target = bundle + "/Data/" + file;
    const std::string link = slot + "/Data/" + file;
    unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) != 0)
    {
        std::fprintf(stderr, "cannot link %s: %s\n", link.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

/// A bundle folder whose Data holds links to each of the sample's files.
bool MakeSlot(const std::string& bundle, const std::string& slot, const std::vector<std::string>& files)
{
    mkdir(slot.c_str(), 0755);
    mkdir((slot + "/Data").c_str(), 0755);
    for (const std::string& file : files)
    {
        for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
            mkdir((slot + "/Data/" + file.substr(0, slash)).c_str(), 0755);
        if (!Link(bundle, slot, file))
            return false;
    }
    return true;
}

/// The damaged copy in place of the link (writing through the link would damage the sample).
bool PlaceCase(const std::string& slot, const Case& c)
{
    const std::string path = slot + "/Data/" + c.file;
    unlink(path.c_str());
    return WriteFile(path, c.bytes);
}

std::string Tail(const std::string& path, size_t lines)
{
    std::string text;
    ReadFile(path, text);
    size_t at = text.size();
    while (lines-- > 0 && at > 0)
    {
        const size_t previous = text.rfind('\n', at - 1);
        at = previous == std::string::npos ? 0 : previous;
    }
    return text.substr(at);
}

std::string DescribeExit(int status)
{
    char text[64];
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        if (signal == SIGALRM)
            std::snprintf(text, sizeof(text), "still running after %u s", kTimeLimitSeconds);
        else
            std::snprintf(text, sizeof(text), "killed by signal %d (%s)", signal, strsignal(signal));
    }
    else
        std::snprintf(text, sizeof(text), "exit code %d", WEXITSTATUS(status));
    return text;
}

bool Passed(const Case& c, int status)
{
    if (!WIFEXITED(status))
        return false;
    const int code = WEXITSTATUS(status);
    return code == 0 || (code == 1 && !IsLevel(c.file));
}

pid_t Start(const std::string& player, const std::string& slot)
{
    const std::string log = slot + "/log.txt";
    const std::string bundle = slot;
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    // The limit outlives exec: a run that hangs ends on the alarm's signal.
    alarm(kTimeLimitSeconds);
    const std::string frames = std::to_string(kFrames);
    execl(player.c_str(), player.c_str(), "--bundle", bundle.c_str(), "--headless", "--frames", frames.c_str(),
          static_cast<char*>(nullptr));
    std::fprintf(stderr, "cannot run %s: %s\n", player.c_str(), std::strerror(errno));
    _exit(127);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: orvex-level-sweep PLAYER BUNDLE WORK [--jobs N] [--seed N] [--per-file N] "
                             "[--case FILE:INDEX] [--with FILE=DAMAGED]...\n");
        return 2;
    }
    const std::string player = argv[1];
    // The links in the run folders must hold wherever the runs are started from.
    char* absolute = realpath(argv[2], nullptr);
    if (!absolute)
    {
        std::fprintf(stderr, "no bundle %s\n", argv[2]);
        return 2;
    }
    const std::string bundle = absolute;
    std::free(absolute);
    const std::string work = argv[3];
    int jobs = 4;
    uint64_t seed = 0x5EED;
    std::string only;
    int perFile = kDefaultPerFile;
    std::vector<std::string> with;
    for (int i = 4; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--with") == 0)
            with.push_back(argv[i + 1]);
        else if (std::strcmp(argv[i], "--jobs") == 0)
            jobs = std::clamp(std::atoi(argv[i + 1]), 1, 64);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 0);
        else if (std::strcmp(argv[i], "--case") == 0)
            only = argv[i + 1];
        else if (std::strcmp(argv[i], "--per-file") == 0)
            perFile = std::clamp(std::atoi(argv[i + 1]), 0, 100000);
    }
    mkdir(work.c_str(), 0755);

    std::vector<std::string> files;
    ListFiles(bundle + "/Data", "", files);
    std::vector<Case> cases;
    if (only.empty() && !AddFixedCases(bundle, files, with, cases))
        return 2;
    for (const std::string& file : files)
    {
        std::string original;
        if (!ReadFile(bundle + "/Data/" + file, original))
        {
            std::fprintf(stderr, "cannot read %s/Data/%s\n", bundle.c_str(), file.c_str());
            return 2;
        }
        if (original.empty())
            continue;
        for (Case& c : MakeCases(file, original, seed, perFile))
            if (only.empty() || only == c.file + ":" + std::to_string(c.index))
                cases.push_back(std::move(c));
    }
    if (cases.empty())
    {
        std::fprintf(stderr, "no case %s\n", only.c_str());
        return 2;
    }

    std::vector<std::string> slots;
    for (int i = 0; i < jobs; ++i)
    {
        slots.push_back(work + "/slot" + std::to_string(i));
        if (!MakeSlot(bundle, slots.back(), files))
            return 2;
    }
    std::vector<int> freeSlots;
    for (int i = jobs - 1; i >= 0; --i)
        freeSlots.push_back(i);
    std::map<pid_t, std::pair<int, size_t>> running; // pid -> slot, case
    size_t next = 0;
    int failures = 0;
    while (next < cases.size() || !running.empty())
    {
        while (next < cases.size() && !freeSlots.empty())
        {
            const int slot = freeSlots.back();
            freeSlots.pop_back();
            if (!PlaceCase(slots[size_t(slot)], cases[next]))
            {
                std::fprintf(stderr, "cannot write %s/Data/%s\n", slots[size_t(slot)].c_str(),
                             cases[next].file.c_str());
                return 2;
            }
            running[Start(player, slots[size_t(slot)])] = {slot, next};
            ++next;
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0)
        {
            if (errno == EINTR)
                continue;
            std::perror("waitpid");
            return 2;
        }
        auto it = running.find(pid);
        if (it == running.end())
            continue;
        const auto [slot, index] = it->second;
        running.erase(it);
        const Case& c = cases[index];
        if (!Passed(c, status))
        {
            ++failures;
            std::printf("FAILED %s:%d (%s): %s\n%s\n", c.file.c_str(), c.index, c.what.c_str(),
                        DescribeExit(status).c_str(), Tail(slots[size_t(slot)] + "/log.txt", 40).c_str());
            std::fflush(stdout);
        }
        // A single case keeps its damaged bundle for a closer look.
        if (only.empty() && !Link(bundle, slots[size_t(slot)], c.file))
            return 2;
        freeSlots.push_back(slot);
    }
    std::printf("%zu runs over %zu files, %d failed\n", cases.size(), files.size(), failures);
    return failures == 0 ? 0 : 1;
}
