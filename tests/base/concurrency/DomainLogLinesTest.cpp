// Domain log lines written by several threads at once come out whole: each line starts with its
// domain, never in the middle of another thread's line.

#include "base/Log.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

void domainLogLinesWrite(uint32_t domain, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    ostrel_base::domainLog(domain, 2, fmt, args);
    va_end(args);
}

TEST(DomainLogLines, ThreadsLoggingAtOnceNeverInterleaveTheirLines)
{
    FILE* sink = tmpfile();
    ASSERT_NE(nullptr, sink);
    FILE* before = ostrel_base::logSink();
    ostrel_base::setLogSink(sink);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i)
                domainLogLinesWrite(t + 1, "line %d of thread %u\n", i, t);
        });
    for (std::thread& th : threads)
        th.join();
    ostrel_base::setLogSink(before == stdout ? nullptr : before);
    rewind(sink);
    char buffer[512];
    size_t lines = 0;
    while (fgets(buffer, sizeof buffer, sink)) {
        const std::string line(buffer);
        ASSERT_EQ('[', line[0]) << "line " << lines << ": " << line;
        ++lines;
    }
    fclose(sink);
    EXPECT_EQ(8000u, lines);
}

} // namespace
