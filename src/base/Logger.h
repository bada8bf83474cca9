#pragma once
// A domain's log file: lines with a five-character level tag, no time and no domain id.
//
// Threads: belongs to one domain and is written from that domain's thread only; it does file
// I/O, so the engine never holds one on its render path.

#include "base/Object.h"

#include <cstdio>

namespace ostrel_base {

class String;

class Logger : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("logr");
    static constexpr const char* kClassName = "Logger";

    static Logger* create(MemoryManager* mm, String* path);
    static Logger* cast(Object* o) { return objectCast<Logger>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;

    void openLogFile();
    void closeLogFile();
    bool isOpen() const { return file != nullptr; }
    void logToFile(uint32_t level, const char* fmt, va_list args);
    void printToFile(const char* fmt, const char* argument);
    void flush();

private:
    String* path = nullptr;
    FILE* file = nullptr;
};

} // namespace ostrel_base
