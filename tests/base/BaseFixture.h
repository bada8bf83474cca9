#pragma once
// A test fixture with one domain bound to the test thread, and a capture of the runtime's log
// and print output so tests can read the lines back.

#include "base/AtomicMemQueue.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/MemoryManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace ostrel_test {

// Redirects the runtime's log sink into a temporary file for its lifetime. Other threads go on
// logging while a test reads: every write lands at the end of the file (append mode) and the
// reader reads at its own offset without moving the stream's position, so no line is written
// over one not yet read.
class LogCapture {
public:
    LogCapture() : file(tmpfile())
    {
        const int fd = fileno(file);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND);
        ostrel_base::setLogSink(file);
    }
    ~LogCapture()
    {
        ostrel_base::setLogSink(nullptr);
        fclose(file);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Everything written since the last call.
    std::string take()
    {
        fflush(file);
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = pread(fileno(file), buf, sizeof buf, off_t(offset + text.size()))) > 0)
            text.append(buf, size_t(n));
        offset += text.size();
        return text;
    }

private:
    FILE* file;
    size_t offset = 0;
};

// Makes a memory manager and a domain of the given id bound to the calling thread.
struct TestDomain {
    explicit TestDomain(uint32_t id = 9, uint32_t maxBlock = 1 << 20, bool locked = false,
                        uint32_t flags = 0)
    {
        mm = ostrel_base::MemoryManager::create(maxBlock, locked);
        domain = ostrel_base::Domain::create(mm, id, flags);
        ostrel_base::Domain::setCurrentDomain(domain);
    }
    ~TestDomain()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    void bind() { ostrel_base::Domain::setCurrentDomain(domain); }
    void drain() { domain->drainAutoreleasePool(); }

    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
};

// The pair of memory queues that connecting two domains sets up, made by hand for tests of the
// memory path that do without a full domain connection: blocks of A released in B travel on
// `from`, blocks of B released in A on `to`.
inline void connectMemQueues(TestDomain& a, TestDomain& b, ostrel_base::AtomicMemQueue*& to,
                             ostrel_base::AtomicMemQueue*& from)
{
    using ostrel_base::AtomicMemQueue;
    to = AtomicMemQueue::create(nullptr, AtomicMemQueue::kDefaultCapacity);
    from = AtomicMemQueue::create(nullptr, AtomicMemQueue::kDefaultCapacity);
    const uint32_t ia = a.domain->getDomainId(), ib = b.domain->getDomainId();
    a.mm->addMemoryQueueToRead(from, ib, 0);
    a.mm->addMemoryQueueForDomain(to, ib, 0);
    b.mm->addMemoryQueueForDomain(from, ia, 0);
    b.mm->addMemoryQueueToRead(to, ia, 0);
}

inline void disconnectMemQueues(TestDomain& a, TestDomain& b, ostrel_base::AtomicMemQueue* to,
                                ostrel_base::AtomicMemQueue* from)
{
    const uint32_t ia = a.domain->getDomainId(), ib = b.domain->getDomainId();
    a.mm->removeMemoryQueueToRead(ib, 0);
    a.mm->removeMemoryQueueForDomain(ib, 0);
    b.mm->removeMemoryQueueForDomain(ia, 0);
    b.mm->removeMemoryQueueToRead(ia, 0);
    to->destroy();
    from->destroy();
}

class BaseTest : public ::testing::Test {
protected:
    LogCapture logs;
    TestDomain dom;
    ostrel_base::MemoryManager* mm() { return dom.mm; }
};

} // namespace ostrel_test
