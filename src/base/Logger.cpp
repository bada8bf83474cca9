/*
 * Writes tagged lines to a file named by a retained path. create only stores the path; until
 * openLogFile succeeds, the write and flush methods do nothing.
 */
#include "base/Logger.h"

#include "base/Log.h"
#include "base/String.h"

namespace ostrel_base {

Logger* Logger::create(MemoryManager* mm, String* path)
{
    Logger* logger = ostrel_base::create<Logger>(mm);
    if (logger)
        assignRetained(logger->path, path);
    return logger;
}

void Logger::openLogFile()
{
    if (!path)
        return;
    outPrintf("Logger.openLogFile: %s\n", path->getChars());
    // Mode "w" empties an existing file; a failed open leaves file null, so later lines are
    // dropped.
    file = fopen(path->getChars(), "w");
}

void Logger::closeLogFile()
{
    outPrintf("Logger.closeLogFile: %s\n", path ? path->getChars() : "");
    if (file)
        fclose(file);
    file = nullptr;
}

void Logger::logToFile(uint32_t level, const char* fmt, va_list args)
{
    if (!file)
        return;
    if (const char* tag = fileTag(level))
        fputs(tag, file);
    writeLogMessage(file, fmt, args);
    fflush(file);
}

void Logger::printToFile(const char* fmt, const char* argument)
{
    if (!file)
        return;
    fprintf(file, fmt, argument);
    fflush(file);
}

void Logger::flush()
{
    if (file)
        fflush(file);
}

void Logger::deInit()
{
    // closeLogFile prints the path, so it must run before the path is released.
    if (file)
        closeLogFile();
    releaseAndClear(path);
    Object::deInit();
}

} // namespace ostrel_base
