#include "runtime/LogLine.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono;

const SLogOrigin kOrigin{LOG_ERROR, sys_days(2011y / 2 / 3) + 4h + 5min + 6s + 7ms, "src/device/Connector.Login.cpp",
                         "virtual const char* Base<T, U>::Stop(std::span<int>)::<lambda()> [with T = int]", 42};
const std::string kHeader = "[Error]  : [2011-02-03 04:05:06.007], [.\\Connector], [Base::Stop], [42]\t";

TEST(LogLine, NamesLevelTimeSourceAndMethod)
{
    EXPECT_EQ(FormatLogLine(kOrigin, "100%s", 1000), kHeader + "100%s\n");
}

TEST(LogLine, MasksEverySession)
{
    EXPECT_EQ(FormatLogLine(kOrigin, "cmd='a?session=12%&b=1' session=secret", 1000),
              kHeader + "cmd='a?session=***&b=1' session=***\n");
}

TEST(LogLine, FitsItsBuffer)
{
    const std::string line = FormatLogLine(kOrigin, std::string(20'000, 'x'), 10'240);
    EXPECT_EQ(line.size(), 10'239u);
    EXPECT_TRUE(line.ends_with("x\n"));
    EXPECT_EQ(FormatLogLine(kOrigin, "x", 20), kHeader + "Logfile too small to log the message!\n");
}
} // namespace
