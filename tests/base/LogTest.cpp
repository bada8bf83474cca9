/*
 * Checks the text that reaches standard output, standard error or a log file when objects,
 * domains, the platform layer and Logger write lines, and the recording rules of TraceLog. Most
 * output tests follow one pattern: call logs.take() to discard earlier output, write, then take
 * again and compare. Clock values vary, so those lines are matched by regular expression. Log
 * levels and the platform sink outlive a single call, so a test sets the level it depends on and
 * puts process-wide settings back at the end.
 */
#include "BaseFixture.h"

#include "base/Logger.h"
#include "base/String.h"
#include "base/TraceLog.h"
#include "plat/PlatLog.h"
#include "support/TestEnv.h"

#include <functional>
#include <regex>

using namespace ostrel_base;
using ostrel_test::BaseTest;

namespace {
class LogProbe : public Object {
public:
    uint32_t getTypeCode() const override { return fourCC("prob"); }
};

// Calls logToStdout directly, with no object or domain involved, so its lines have a clock and tag
// but no "[  9]" column.
void logVia(uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    logToStdout(level, fmt, args);
    va_end(args);
}
} // namespace

class LogTest : public BaseTest {};

TEST_F(LogTest, LevelGatingByDomainLevel)
{
    LogProbe* p = create<LogProbe>(mm());
    // A line is written when its level is at least the domain's: 3 passes at domain level 3 and is
    // held back at 4.
    struct Case {
        uint32_t domainLevel, lineLevel;
        bool written;
    } cases[] = {{3, 3, true}, {4, 3, false}, {8, 8, true}, {9, 8, false}, {2, 2, true}, {3, 2, false}};
    for (const Case& c : cases) {
        dom.domain->setLogLevel(c.domainLevel);
        logs.take();
        p->logAt(c.lineLevel, "gate\n");
        EXPECT_EQ(!logs.take().empty(), c.written) << c.domainLevel << "/" << c.lineLevel;
    }
}

TEST_F(LogTest, LineFormatsByLevel)
{
    LogProbe* p = create<LogProbe>(mm());
    dom.domain->setLogLevel(0);
    // Tags are padded so that messages line up: level 2 has blanks where level 3 has "INFO ".
    // PANIC is wider and breaks the column. Levels 0 and 9 lie outside the tagged range and get
    // neither clock nor tag.
    struct Case {
        uint32_t level;
        const char* pattern;
    } cases[] = {
        {2, R"(\[  9\] \d\d:\d\d:\d\d      msg\n)"},
        {3, R"(\[  9\] \d\d:\d\d:\d\d INFO msg\n)"},
        {4, R"(\[  9\] \d\d:\d\d:\d\d WARN msg\n)"},
        {5, R"(\[  9\] \d\d:\d\d:\d\d ERR  msg\n)"},
        {6, R"(\[  9\] \d\d:\d\d:\d\d UWRN msg\n)"},
        {7, R"(\[  9\] \d\d:\d\d:\d\d UERR msg\n)"},
        {8, R"(\[  9\] \d\d:\d\d:\d\d PANIC  msg\n)"},
        {1, R"(\[  9\] \d\d:\d\d:\d\d +\d+\.\d\d TRACE msg\n)"},
        {0, R"(\[  9\] msg\n)"},
        {9, R"(\[  9\] msg\n)"},
    };
    for (const Case& c : cases) {
        logs.take();
        p->logAt(c.level, "msg\n");
        const std::string out = logs.take();
        // regex_match must cover the whole output, so a second line or an extra line feed fails
        // the row.
        EXPECT_TRUE(std::regex_match(out, std::regex(c.pattern))) << c.level << ": " << out;
    }
}

// Every line ends with exactly one line feed, whether the caller's format has one or not,
// however long the message.
TEST_F(LogTest, EveryLineEndsOnce)
{
    LogProbe* p = create<LogProbe>(mm());
    dom.domain->setLogLevel(0);
    // Standard output must carry this message whole, unlike a ring record or a formatLogLine
    // buffer, which cut it.
    const std::string longText(3000, 'x');
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string message;
    } cases[] = {
        {"no line feed", [&] { p->logError("first %d", 1); }, "first 1"},
        {"one line feed", [&] { p->logError("second\n"); }, "second"},
        {"empty message", [&] { p->logError("%s", ""); }, ""},
        {"long message", [&] { p->logError("%s", longText.c_str()); }, longText},
        {"long message with line feed", [&] { p->logError("%s\n", longText.c_str()); }, longText},
        {"trace form", [&] { p->logAt(1, "traced"); }, "traced"},
        {"standard output form", [&] { logVia(3, "direct %s", "x"); }, "direct x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs.take();
        // Two writes in a row expose a missing line feed, which would run the lines together, as
        // well as a doubled one.
        c.write();
        c.write();
        const std::string out = logs.take();
        // Two lines, each ending with the message and one line feed.
        const std::string tail = c.message + "\n";
        const size_t first = out.find('\n');
        ASSERT_NE(first, std::string::npos) << out;
        // Both lines have the same length because the prefix has a fixed width. "[  9] 12:00:00
        // ERR  second" is 26 characters, so first is 26 and the total must be 54.
        EXPECT_EQ(out.size(), 2 * (first + 1)) << out;
        EXPECT_EQ(out.substr(first + 1 - tail.size(), tail.size()), tail);
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
}

// The platform layer's lines (libjack's among them) become lines of this log with no domain,
// at their own levels and gated like every unbound line; with no route they go to standard
// error and never into the log.
TEST_F(LogTest, PlatformLinesGoThroughTheLogOnceRouted)
{
    // The sink and the unbound level are shared by the whole process, so both are saved here and
    // restored at the end.
    const ostrel_plat::PlatLogSink before = ostrel_plat::platLogSink();
    const uint32_t unboundBefore = unboundLogLevel();
    // With no sink set, platLog falls back to standard error, where the message arrives without
    // clock or tag.
    ostrel_plat::setPlatLogSink(nullptr);
    logs.take();
    testing::internal::CaptureStderr();
    ostrel_plat::platLog(ostrel_plat::PlatLogLevel::kError, "JACK: unrouted %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "JACK: unrouted 1\n");
    EXPECT_EQ(logs.take(), "");

    routePlatformLog();
    // At threshold 3 the warning (4) passes and the plain line (2) is dropped. The full match
    // below would fail if both were written.
    setUnboundLogLevel(3);
    ostrel_plat::platLog(ostrel_plat::PlatLogLevel::kWarning, "JACK: %s\n", "routed");
    ostrel_plat::platLog(ostrel_plat::PlatLogLevel::kPlain, "JACK: below the level");
    const std::string text = logs.take();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[  0\] \d\d:\d\d:\d\d WARN JACK: routed\n)"))) << text;

    setUnboundLogLevel(unboundBefore);
    ostrel_plat::setPlatLogSink(before);
}

TEST_F(LogTest, ObjectWithoutManagerLogsAsDomainZero)
{
    // Without a manager the object has no domain to name, so its line carries id 0.
    LogProbe* heap = Object::construct<LogProbe>(nullptr);
    heap->initRetained();
    logs.take();
    heap->logWarning("alone\n");
    EXPECT_TRUE(std::regex_match(logs.take(), std::regex(R"(\[  0\] \d\d:\d\d:\d\d WARN alone\n)")));
    heap->destroy();
}

TEST_F(LogTest, CheckReportsNonZeroCodesWhateverTheLevel)
{
    LogProbe* p = create<LogProbe>(mm());
    // Level 8 would hold back an ordinary error line (5), so whatever appears below shows that
    // check bypasses the gate.
    dom.domain->setLogLevel(8);
    logs.take();
    // Code 0 means success: it is returned and its message is not logged.
    EXPECT_EQ(p->check(0, "quiet\n"), 0);
    EXPECT_EQ(logs.take(), "");
    EXPECT_EQ(p->check(7, "loud %d\n", 1), 7);
    const std::string out = logs.take();
    EXPECT_NE(out.find(" ERR  loud 1\nERR (CHK) 7 \n"), std::string::npos) << out;
}

TEST_F(LogTest, FileTagsAndFormatLogLine)
{
    // Room for 31 characters and the terminator, the length the cut message below must reach.
    char buffer[32];
    auto format = [&](uint32_t level, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        uint32_t n = formatLogLine(buffer, sizeof buffer, level, fmt, args);
        va_end(args);
        return n;
    };
    // The result is the length of tag plus message: "WARN " is 5 and "x=5" is 3. No line feed is
    // added here.
    EXPECT_EQ(format(4, "x=%d", 5), 8u);
    EXPECT_STREQ(buffer, "WARN x=5");
    // formatLogLine tags level 8 as PNK, not the PANIC of a domain's line, which keeps the message
    // at offset 5.
    EXPECT_EQ(format(8, "p"), 6u);
    EXPECT_STREQ(buffer, "PNK  p");
    EXPECT_EQ(std::string(buffer + 5), "p");
    // Long messages are cut to the buffer.
    EXPECT_EQ(format(2, "%s", "0123456789012345678901234567890123456789"), 31u);
    EXPECT_EQ(strlen(buffer), 31u);
    logs.take();
    logVia(3, "plain %s\n", "info");
    EXPECT_TRUE(std::regex_match(logs.take(), std::regex(R"(\d\d:\d\d:\d\d INFO plain info\n)")));
}

TEST_F(LogTest, LoggerWritesTaggedLinesWithoutTime)
{
    ostrel_test::TempDir dir;
    const std::string path = dir.file("domain.log");
    Logger* logger = Logger::create(mm(), String::create(mm(), path.c_str()));
    logger->openLogFile();
    ASSERT_TRUE(logger->isOpen());
    auto line = [&](uint32_t level, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        logger->logToFile(level, fmt, args);
        va_end(args);
    };
    line(3, "started %d\n", 1);
    line(5, "failed");
    line(2, "plain\n");
    logger->printToFile("remote: %s\n", "text");
    // The file is read while the logger still has it open, so each line must have reached it by
    // the time the call returns. "failed" gains a line feed, and printToFile adds no tag.
    EXPECT_EQ(ostrel_test::readFile(path), "INFO started 1\nERR  failed\n     plain\nremote: text\n");
    logger->closeLogFile();
    line(3, "after close\n"); // no file: nothing is attempted
    EXPECT_FALSE(logger->isOpen());
}

TEST_F(LogTest, TraceLogHoldsCapacityMinusOneAndStops)
{
    // A capacity of 4 holds three records.
    TraceLog* trace = TraceLog::create(mm(), 1, 4);
    trace->add(5, 0, 1, 0); // idle: ignored
    EXPECT_EQ(trace->getCount(), 0u);
    // Starting to record also stores the given time as the start time.
    trace->setState(100, TraceLog::kRecording);
    EXPECT_EQ(trace->getStartTime(), 100u);
    // The times are deliberately out of order, so that isSorted has something to reject and sort
    // has something to do.
    for (uint64_t t : {300, 200, 250})
        trace->add(t, 1, 2, 0);
    EXPECT_EQ(trace->getCount(), 3u);
    // The add that finds the log full stores no record; it stops the recording and leaves its own
    // time, 400, as the end time.
    trace->add(400, 1, 2, 0);
    EXPECT_EQ(trace->getCount(), 3u);
    EXPECT_EQ(trace->getState(), uint32_t(TraceLog::kStopped));
    EXPECT_EQ(trace->getEndTime(), 400u);
    EXPECT_FALSE(trace->isSorted());
    trace->sort();
    EXPECT_TRUE(trace->isSorted());
    EXPECT_EQ(trace->getRecord(0)->time, 200u);
    // Index 3 equals the count, and an index past the last record gives null.
    EXPECT_EQ(trace->getRecord(3), nullptr);
}

TEST_F(LogTest, TraceRecordFormat)
{
    // Elapsed time is printed in groups of three digits with the last group dropped: 1234567891
    // gives 1.234.567, and 2000001000 gives 2.0.1. Kind 2 prints as RD and 18 as PRSD, while the
    // unknown kind 99 leaves the name empty.
    struct Case {
        uint64_t elapsed;
        uint32_t value, kind;
        const char* text;
    } cases[] = {
        {1234567891, 5, 2, "  1.234.567  5  RD"},
        {0, 0, 0, "  0.  0.  0  0  0"},
        {2000001000, 7, 18, "  2.  0.  1  7  PRSD"},
        {1000, 1, 99, "  0.  0.  1  1  "},
    };
    for (const Case& c : cases) {
        // The record's time is offset by 1000 and the same 1000 is passed as the start, so the
        // formatter has to subtract it to get the expected text.
        TraceRecord r{1000 + c.elapsed, c.value, c.kind, 0};
        String* s = formatTraceRecord(r, mm(), 1000);
        EXPECT_STREQ(s->getChars(), c.text);
        // The caller holds a reference to the returned string and gives it back here.
        s->release();
    }
}

TEST_F(LogTest, TraceLogMergeAndClear)
{
    TraceLog* a = TraceLog::create(mm(), 1, 10);
    TraceLog* b = TraceLog::create(mm(), 1, 10);
    // Both logs must be recording first, since an idle log ignores add.
    a->setState(0, TraceLog::kRecording);
    b->setState(0, TraceLog::kRecording);
    b->add(10, 1, 3, 0);
    b->add(20, 2, 4, 0);
    a->add(5, 0, 1, 0);
    a->merge(b);
    EXPECT_EQ(a->getCount(), 3u);
    // After the merge index 2 holds the second record from b, the one added at time 20.
    EXPECT_EQ(a->getRecord(2)->value, 2u);
    a->clear();
    EXPECT_EQ(a->getCount(), 0u);
    // clear drops the records but leaves the state alone, so the add below is accepted without
    // another setState.
    EXPECT_EQ(a->getState(), uint32_t(TraceLog::kRecording));
    logs.take();
    a->add(1, 9, 5, 0);
    a->print();
    EXPECT_NE(logs.take().find("TRACE LOG (1 items)\n"), std::string::npos);
}
