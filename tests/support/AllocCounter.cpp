/*
 * Replaces the heap functions, mlock, pthread_mutex_lock and operator new for the whole program. A
 * replacement bumps a field of the calling thread's tlsCounts, then does the real work through
 * glibc, the kernel or the real lock. AllocCounter copies tlsCounts as its starting point and
 * subtracts it later; the totals are never reset, so counters can nest. Defining
 * OSTREL_NO_ALLOC_COUNTER removes the replacements and makes available() false.
 */
#include "support/AllocCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <new>

namespace ostrel_test {

namespace {
// Plain thread-local counters in the program's static TLS block: reading or bumping one never
// allocates, so the interposed functions may use them at any time, even during thread start.
thread_local AllocCounts tlsCounts;
} // namespace

AllocCounts AllocCounts::operator-(const AllocCounts& e) const
{
    // The fields are unsigned, so the right-hand side must be the earlier snapshot; 5 - 7 would
    // wrap round to a huge number.
    AllocCounts d;
    d.malloc = malloc - e.malloc;
    d.calloc = calloc - e.calloc;
    d.realloc = realloc - e.realloc;
    d.memalign = memalign - e.memalign;
    d.newCalls = newCalls - e.newCalls;
    d.mlock = mlock - e.mlock;
    d.mutexLock = mutexLock - e.mutexLock;
    return d;
}

AllocCounts& AllocCounts::operator+=(const AllocCounts& m)
{
    malloc += m.malloc;
    calloc += m.calloc;
    realloc += m.realloc;
    memalign += m.memalign;
    newCalls += m.newCalls;
    mlock += m.mlock;
    mutexLock += m.mutexLock;
    return *this;
}

std::string AllocCounts::describe() const
{
    // Labels and seven 20-digit numbers come to 198 characters, so nothing is cut. Building the
    // returned string allocates and so counts on this thread, but not in the copy being printed.
    char text[256];
    snprintf(text, sizeof text,
             "malloc %llu calloc %llu realloc %llu memalign %llu new %llu mlock %llu mutex_lock %llu",
             (unsigned long long)malloc, (unsigned long long)calloc, (unsigned long long)realloc,
             (unsigned long long)memalign, (unsigned long long)newCalls, (unsigned long long)mlock,
             (unsigned long long)mutexLock);
    return text;
}

// If the thread has made 10 malloc calls by now and 13 when counts() is read, the difference
// reports 3.
AllocCounter::AllocCounter() : start(tlsCounts) {}
AllocCounts AllocCounter::counts() const { return tlsCounts - start; }
void AllocCounter::restart() { start = tlsCounts; }
AllocCounts AllocCounter::threadTotals() { return tlsCounts; }

#ifdef OSTREL_NO_ALLOC_COUNTER
bool AllocCounter::available() { return false; }
#else
bool AllocCounter::available() { return true; }
#endif

} // namespace ostrel_test

#ifndef OSTREL_NO_ALLOC_COUNTER

// glibc's own entry points, which the interposers below forward to.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

using ostrel_test::tlsCounts;

extern "C" {

void* malloc(size_t size)
{
    ++tlsCounts.malloc;
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size)
{
    ++tlsCounts.calloc;
    return __libc_calloc(n, size);
}

void* realloc(void* old, size_t size)
{
    ++tlsCounts.realloc;
    return __libc_realloc(old, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    ++tlsCounts.memalign;
    // The alignment must be a power of two: 24 & 23 is 16, so 24 is refused. On either failure
    // *out stays untouched, and the call has still been counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    ++tlsCounts.memalign;
    return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size)
{
    ++tlsCounts.memalign;
    return __libc_memalign(alignment, size);
}

void* valloc(size_t size)
{
    ++tlsCounts.memalign;
    return __libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size);
}

int mlock(const void* addr, size_t len)
{
    ++tlsCounts.mlock;
    // This function hides the C library's mlock, so it asks the kernel directly; syscall keeps the
    // same -1 and errno result.
    return int(syscall(SYS_mlock, addr, len));
}

// The real lock, looked up once before main; a static constructor runs while the program is
// still single-threaded.
using MutexLockFn = int (*)(pthread_mutex_t*);
static MutexLockFn realMutexLock = nullptr;

__attribute__((constructor)) static void findRealMutexLock()
{
    realMutexLock = reinterpret_cast<MutexLockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    ++tlsCounts.mutexLock;
    // Another static constructor may lock a mutex before the lookup above has run.
    if (!realMutexLock)
        findRealMutexLock();
    return realMutexLock(mutex);
}

} // extern "C"

namespace {
void* newBlock(size_t size)
{
    ++tlsCounts.newCalls;
    // Going straight to glibc keeps one new from also counting as a malloc, which heap() would add
    // twice. A zero size becomes one byte so that the caller gets a block of its own.
    void* p = __libc_malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* newAligned(size_t size, std::align_val_t alignment)
{
    ++tlsCounts.newCalls;
    // As in newBlock, only newCalls moves, not memalign.
    void* p = __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(size_t size) { return newBlock(size); }
void* operator new[](size_t size) { return newBlock(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Counted here because newBlock throws on failure, while this form must return null.
    ++tlsCounts.newCalls;
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    ++tlsCounts.newCalls;
    return __libc_malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t a) { return newAligned(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return newAligned(size, a); }

#endif // OSTREL_NO_ALLOC_COUNTER
