// CoreProbe in Level1 (loaded by SceneLoader) logs what the core internal calls answer. The
// run ends on its last line. With ORVEX_CORE_PROBE_LOG set, the lines that do not name the
// run's own folders are written there, so that two runs can be compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Platform/iOS/SystemInfo.h"

namespace
{
TEST(CoreProbe, LogsTheCoreInternalCallsInLevel1)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 20000;
    ScratchFolder folder;
    const ProbeRun run = RunSampleUntilProbeLine(folder.Path(), "CoreProbe: ", "CoreProbe: done", kFrameCap);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.frames, uint64_t(kFrameCap)) << "the run ended on the probe's last line";
    const std::string documents = folder.Path() + "/sandbox/Documents";
    const std::vector<std::string> expected = {
        "CoreProbe: Slerp t 1.5 = (0.000, 2.000, 0.000), t -0.2 x 1.000",
        "CoreProbe: LookRotation up = (-0.7071, 0.0000, 0.0000, 0.7071)",
        "CoreProbe: Inverse = (-1, -2, -3, 4)",
        "CoreProbe: euler of zero = (0.0, 0.0, 0.0)",
        "CoreProbe: inverse of a zero column has 16 zero elements",
        "CoreProbe: curve at 0, 1, 2, 3 = 0.00, 10.00, 20.00, 20.00",
        "CoreProbe: isPlaying 1, isEditor 0, platform 8, systemLanguage " + std::to_string(GetSystemLanguage()),
        "CoreProbe: persistentDataPath " + documents,
        "CoreProbe: 1000 draws in range: Range(0f, 10f) 1000, Range(0, 10) 1000, Range(5, 2) 1000",
        "CoreProbe: graph connected 1, inputs 2, weights 1.00 0.25",
        "CoreProbe: output of the first input is the mixer 1",
        "CoreProbe: released, native pointers 0 0 0",
        "CoreProbe: done",
    };
    EXPECT_EQ(run.lines, expected);
    const std::string systemLog = ReadWholeFile(folder.Path() + "/sandbox/Library/Logs/system.log");
    EXPECT_NE(systemLog.find("OpenURL: https://example.org/orvex/core-probe\n"), std::string::npos) << systemLog;

    WriteProbeLinesFor("ORVEX_CORE_PROBE_LOG", run.lines, folder.Path());
}
} // namespace
