// The render thread's log ring: the printed line form, cut messages, lost lines, a domain
// switched onto a ring, and a push that allocates and locks nothing.

#include "BaseFixture.h"

#include "base/LogRing.h"
#include "support/AllocCounter.h"

#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel_base;
using ostrel_test::BaseTest;

namespace {

// A bare Object that supplies just the required type code, so the tests can reach the logging
// methods an object inherits.
class RingProbe : public Object {
public:
    uint32_t getTypeCode() const override { return fourCC("prob"); }
};

// The clock parts of a line differ between two calls made moments apart.
std::string withoutClock(const std::string& text)
{
    // The trace pattern has to be replaced before the plain clock. Once the clock had become T,
    // the trace pattern would no longer match and its changing number would stay in the text.
    // "12:00:01  345.67 TRACE x" becomes "T TRACE x", and "12:00:01 INFO x" becomes "T INFO x".
    static const std::regex trace(R"(\d\d:\d\d:\d\d +\d+\.\d\d TRACE)");
    static const std::regex hms(R"(\d\d:\d\d:\d\d)");
    return std::regex_replace(std::regex_replace(text, trace, "T TRACE"), hms, "T");
}

// Draining consumes what it prints, so a second call returns just what has come due since the
// first. The ring writes to a FILE*, hence the detour through a temporary file that is rewound and
// read back.
std::string drained(LogRing& ring)
{
    FILE* f = tmpfile();
    ring.drain(f);
    fflush(f);
    rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}

// Wraps the caller's arguments in a va_list for domainLog, giving the reference text that the
// ring's output is compared with.
void stdioLine(uint32_t domainId, uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    domainLog(domainId, level, fmt, args);
    va_end(args);
}

// Text after the last line feed is dropped, so a line the ring failed to end would be missing from
// the result and show up in the size checks. Empty text gives an empty vector.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

} // namespace

// The fixture's domain has id 9, which is why lines logged through it start with "[  9]", while
// lines pushed directly carry whatever id the test passes.
class LogRingTest : public BaseTest {};

TEST_F(LogRingTest, LineFormEqualsTheStandardOutputForm)
{
    // The rows cover the tagged levels 1 to 8, the untagged ones on either side, an id that fills
    // the three-character column, formats with and without a line feed, and an empty message. The
    // same argument 42 goes to each row; printf-style formatting ignores it where the format has
    // no %d.
    struct Case {
        uint32_t domainId, level;
        const char* fmt;
    } cases[] = {
        {2, 1, "Engine.render, trace %d\n"}, {2, 2, "plain %d\n"},      {2, 3, "info %d\n"},
        {2, 4, "warning\n"},                 {2, 5, "error no feed"},   {2, 6, "user warning\n"},
        {2, 7, "user error\n"},              {2, 8, "panic %d\n"},      {123, 3, "wide id\n"},
        {2, 0, "no tag at level 0\n"},       {2, 9, "no tag above 8"},  {2, 3, ""},
    };
    LogRing ring;
    for (const Case& c : cases) {
        logs.take();
        stdioLine(c.domainId, c.level, c.fmt, 42);
        const std::string expected = logs.take();
        // The ring is emptied on each pass, so a push can't fail for lack of room.
        ASSERT_EQ(ring.pushf(c.domainId, c.level, c.fmt, 42), LogRing::Push::kStored);
        EXPECT_EQ(withoutClock(drained(ring)), withoutClock(expected)) << c.level << " " << c.fmt;
    }
}

TEST_F(LogRingTest, ALongMessageIsCutToTheRecordAndMarked)
{
    LogRing ring;
    const std::string fits(LogRing::kTextSize - 2, 'a'); // plus the line feed: exactly full
    // With its line feed this must be longer than kTextSize - 1 characters, or nothing would be
    // cut and the mark expected below would be missing.
    const std::string longer(400, 'b');
    ring.pushf(2, 3, "%s\n", fits.c_str());
    ring.pushf(2, 3, "%s\n", longer.c_str());
    const std::vector<std::string> lines = linesOf(drained(ring));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(withoutClock(lines[0]), "[  2] T INFO " + fits);
    // The message's own line feed is lost in the cut, yet the drained line must still end with
    // one, since linesOf would otherwise not return it.
    EXPECT_EQ(withoutClock(lines[1]),
              "[  2] T INFO " + longer.substr(0, LogRing::kTextSize - 1) + LogRing::kCutMark);
}

TEST_F(LogRingTest, AFullRingCountsLostLinesAndReportsEachRunOnce)
{
    LogRing ring(4);
    ASSERT_EQ(ring.getCapacity(), 4u);
    uint32_t pushed = 0;
    for (int i = 0; i < 10; ++i)
        pushed += ring.pushf(2, 3, "line %d\n", i) == LogRing::Push::kStored ? 1 : 0;
    EXPECT_EQ(pushed, 4u);
    EXPECT_EQ(ring.getLostCount(), 6u);

    std::vector<std::string> lines = linesOf(withoutClock(drained(ring)));
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[size_t(i)], "[  2] T INFO line " + std::to_string(i));
    // No line has followed the run yet: it is reported once the count stands still.
    EXPECT_EQ(linesOf(withoutClock(drained(ring))),
              std::vector<std::string>{"[  2] T WARN LogRing.drain, 6 log line(s) lost"});
    EXPECT_EQ(drained(ring), ""); // reported once

    // A line after a run closes it: the report goes right before that line.
    for (int i = 10; i < 15; ++i)
        ring.pushf(2, 3, "line %d\n", i); // 14 lost
    drained(ring);
    ring.pushf(2, 3, "line 15\n");
    lines = linesOf(withoutClock(drained(ring)));
    EXPECT_EQ(lines, (std::vector<std::string>{"[  2] T WARN LogRing.drain, 1 log line(s) lost",
                                               "[  2] T INFO line 15"}));

    // The last drain reports a run at once.
    for (int i = 16; i < 22; ++i)
        ring.pushf(2, 3, "line %d\n", i); // 20 and 21 lost
    FILE* f = tmpfile();
    EXPECT_EQ(ring.drainToEnd(f), 5u);
    fclose(f);
    // The count runs over the ring's whole life, 6 + 1 + 2 = 9; draining and reporting do not
    // reset it.
    EXPECT_EQ(ring.getLostCount(), 9u);
    EXPECT_EQ(drained(ring), "");
}

TEST_F(LogRingTest, CapacityIsAPowerOfTwo)
{
    // A request is rounded up to the next power of two, with 2 as the smallest: 0 gives 2 and 5
    // gives 8.
    EXPECT_EQ(LogRing(0).getCapacity(), 2u);
    EXPECT_EQ(LogRing(5).getCapacity(), 8u);
    EXPECT_EQ(LogRing().getCapacity(), 256u);
}

TEST_F(LogRingTest, ADomainOnARingLogsEveryPathIntoIt)
{
    LogRing ring;
    RingProbe* p = create<RingProbe>(mm());
    // Level 0 lets every line below through, including the plain ones with a blank tag that a
    // higher level would hold back.
    dom.domain->setLogLevel(0);
    // The domain now points at a ring on this test's stack, so it is detached before the ring goes
    // out of scope.
    dom.domain->setLogRing(&ring);
    logs.take();
    p->logInfo("Probe.info %d\n", 1);
    p->logError("Probe.error\n");
    p->logAt(kLogWarning, "Probe.at\n");
    dom.domain->log("Domain.log\n");
    logInCurrentDomain(kLogInfo, "current domain\n");
    dom.domain->userWarn("user warning %d\n", 6);
    p->logTime("Probe.time\n");
    // check hands back the code it was given and logs two lines. On the ring both carry the id,
    // clock and tag, whereas on standard output the "ERR (CHK)" line has no prefix.
    EXPECT_EQ(p->check(2001, "Probe.check\n"), 2001);
    EXPECT_EQ(logs.take(), "") << "nothing written by the producer";

    const std::string text = withoutClock(drained(ring));
    for (const char* line :
         {"[  9] T INFO Probe.info 1\n", "[  9] T ERR  Probe.error\n", "[  9] T WARN Probe.at\n",
          "[  9] T      Domain.log\n", "[  9] T INFO current domain\n",
          "[  9] T UWRN *** userWarn: user warning 6\n", "[  9] T      Probe.time\n",
          "[  9] T ERR  Probe.check\n[  9] T ERR  ERR (CHK) 2001 \n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    dom.domain->setLogRing(nullptr);
    p->logInfo("back on stdio\n");
    EXPECT_NE(logs.take().find("INFO back on stdio"), std::string::npos);
    EXPECT_EQ(drained(ring), "");
}

TEST_F(LogRingTest, ALineFromAnotherThreadGoesToStandardOutput)
{
    LogRing ring;
    dom.domain->setLogRing(&ring);
    Domain* domain = dom.domain;
    logs.take();
    std::thread other([domain] { domain->logInfo("Domain.elsewhere\n"); });
    // Joining first makes sure the line has been written before the capture is read.
    other.join();
    EXPECT_NE(logs.take().find("[  9] "), std::string::npos);
    EXPECT_EQ(drained(ring), "");
    dom.domain->setLogRing(nullptr);
}

TEST_F(LogRingTest, PushAllocatesAndLocksNothing)
{
    // Four slots, so the first four calls below fill the ring and the fifth is lost. The counter
    // thereby covers a stored, a cut and a refused line.
    LogRing ring(4);
    RingProbe* p = create<RingProbe>(mm());
    dom.domain->setLogLevel(0);
    dom.domain->setLogRing(&ring);
    // A string this long takes heap memory, so it is built before the counter starts; the probe is
    // created earlier for the same reason.
    const std::string longer(600, 'x');
    ostrel_test::AllocCounter c;
    ring.pushf(2, 1, "trace %f\n", 1.5);
    ring.pushf(2, 3, "%s\n", longer.c_str()); // cut
    p->logError("Probe.error %d %s\n", 7, "seven");
    p->logInfo("fills the ring\n");
    p->logInfo("full ring: lost\n");
    EXPECT_TRUE(c.clean()) << c.counts().describe();
    EXPECT_EQ(ring.getLostCount(), 1u);
    dom.domain->setLogRing(nullptr);
}

// A clock line carries the raw time; the date is made where the ring is drained, in UTC or in
// local time, and the push neither allocates, locks nor reads the time zone. Without a ring
// (or from another thread) the domain formats and prints it at once, the same text.
TEST_F(LogRingTest, AClockLineIsFormattedWhereTheRingIsDrained)
{
    // Fixes local time to UTC so the lines asked for in local time have a known text; tzset makes
    // the C library pick up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    LogRing ring(8);
    const int64_t when = 1796000000; // Mon Nov 30 2026, 00:53:20 UTC
    char expectedUtc[64];
    LogRing::formatClock(when, true, "%a %b %e %H:%M:%S %Y", expectedUtc, sizeof expectedUtc);
    EXPECT_STREQ(expectedUtc, "Mon Nov 30 00:53:20 2026");
    dom.domain->setLogLevel(kLogPlain);
    dom.domain->setLogRing(&ring);
    logs.take();
    {
        // The inner scope limits the count to the two pushes, since draining and splitting the
        // lines below allocate.
        ostrel_test::AllocCounter c;
        dom.domain->logClock(kLogPlain, when, true, "%a %b %e %H:%M:%S %Y");
        dom.domain->logClock(kLogPlain, when, false, "%d%b%y-%H%M%S");
        EXPECT_TRUE(c.clean()) << c.counts().describe();
    }
    EXPECT_EQ(logs.take(), "") << "nothing printed by the producer";
    const std::vector<std::string> lines = linesOf(drained(ring));
    ASSERT_EQ(lines.size(), 2u);
    // The clock in the prefix also comes from the time passed in, not from the moment of the push,
    // so the whole line can be compared without withoutClock.
    EXPECT_EQ(lines[0], "[  9] 00:53:20      Mon Nov 30 00:53:20 2026");
    EXPECT_EQ(lines[1], "[  9] 00:53:20      30Nov26-005320");
    dom.domain->setLogRing(nullptr);
    dom.domain->logClock(kLogPlain, when, false, "%d%b%y-%H%M%S");
    EXPECT_NE(logs.take().find("30Nov26-005320"), std::string::npos);
    // The time zone belongs to the whole process, so the forced value is removed for the tests
    // that follow.
    unsetenv("TZ");
    tzset();
}
