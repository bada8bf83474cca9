#include "plat/UserDefaults.h"

#include "plat/Paths.h"
#include "plat/PlatLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_plat {

using nlohmann::json;

namespace {

const char* const kTempInfix = ".tmp-";
const char* const kDamagedInfix = ".damaged-";

void warn(const char* format, const std::string& a, const std::string& b = std::string()) {
    platLog(PlatLogLevel::kWarning, format, a.c_str(), b.c_str());
}

// Leading decimal integer of a string, as a settings string is read as a number: leading
// blanks, an optional sign, digits; 0 when there are none; clamped on overflow.
int64_t leadingInteger(const std::string& text) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

double leadingNumber(const std::string& text) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    if (p < end && *p == '+') ++p;
    double value = 0.0;
    auto result = std::from_chars(p, end, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Keep the sign and the magnitude class of what was written.
        return (p < end && *p == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    return result.ec == std::errc() ? value : 0.0;
}

int64_t clampToInt64(double value) {
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);  // truncates toward zero
}

// The integer value of a stored object, or nothing for kinds that have none.
std::optional<int64_t> integerValue(const json& v) {
    switch (v.type()) {
    case json::value_t::number_integer:
        return v.get<int64_t>();
    case json::value_t::number_unsigned: {
        const uint64_t u = v.get<uint64_t>();
        return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    }
    case json::value_t::number_float: {
        const double d = v.get<double>();
        if (std::isnan(d)) return std::nullopt;
        return clampToInt64(d);
    }
    case json::value_t::boolean:
        return v.get<bool>() ? 1 : 0;
    case json::value_t::string:
        return leadingInteger(v.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

std::optional<double> doubleValue(const json& v) {
    switch (v.type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        return v.get<double>();
    case json::value_t::boolean:
        return v.get<bool>() ? 1.0 : 0.0;
    case json::value_t::string:
        return leadingNumber(v.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

template <typename T>
std::string numberText(T value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Reads to the end, or until `limit` bytes are in.
bool readWholeFile(int fd, std::string* out, size_t limit) {
    char buffer[65536];
    while (out->size() < limit) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - out->size()));
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The folder part of a path ("." when it has none).
std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// True when the lists and objects of a JSON text nest at most `limit` deep. Counted on the text,
// so a file nested far deeper is turned away before anything is built from it.
bool textNestsWithin(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The same for a value: `limit` levels of lists and objects at most. Recurses no deeper than
// the limit.
bool valueNestsWithin(const json& value, int limit) {
    if (!value.is_array() && !value.is_object()) return true;
    if (limit <= 0) return false;
    for (const json& element : value) {
        if (!valueNestsWithin(element, limit - 1)) return false;
    }
    return true;
}

// Seconds since 1970 of 0001-01-01T00:00:00Z and of 10000-01-01T00:00:00Z: the date text has
// four digits of year.
constexpr double kFirstDate = -62135596800.0;
constexpr double kEndOfDates = 253402300800.0;

bool parseField(const std::string& text, size_t pos, size_t length, int* value) {
    if (pos + length > text.size()) return false;
    const char* begin = text.data() + pos;
    for (size_t i = 0; i < length; ++i) {
        if (begin[i] < '0' || begin[i] > '9') return false;
    }
    return std::from_chars(begin, begin + length, *value).ec == std::errc();
}

}  // namespace

UserDefaults::UserDefaults(std::string domain) : UserDefaults(domain, Paths::configFolder()) {}

UserDefaults::UserDefaults(std::string domain, std::string folder)
    : domain_(std::move(domain)), folder_(std::move(folder)), data_(json::object()) {
    fileName_ = domain_ + ".json";
    filePath_ = Paths::join(folder_, fileName_);
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(kDefaultDomain);
    return defaults;
}

// ---- reading the file ----

void UserDefaults::ensureLoaded() const {
    if (loaded_) return;
    loaded_ = true;
    load();
}

void UserDefaults::load() const {
    data_ = json::object();
    if (filePath_.empty()) {
        // No configuration folder can be named (no home folder): keep everything in memory.
        writeBlocked_ = true;
        warn("UserDefaults: no folder for the settings of %s; they will not be saved", domain_);
        return;
    }
    removeStrayTempFiles();
    const int fd = open(filePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR: a parent of the file is no folder, so there is no file either.
        if (errno != ENOENT && errno != ENOTDIR) {
            writeBlocked_ = true;
            warn("UserDefaults: cannot read %s (%s); defaults apply and the file is left alone", filePath_,
                 std::strerror(errno));
        }
        return;
    }
    struct stat st;
    std::string text;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && st.st_size > kMaxFileBytes) {
        close(fd);
        moveDamagedAside("is larger than any settings file");
        return;
    }
    const bool ok = regular && readWholeFile(fd, &text, size_t(kMaxFileBytes) + 1);
    const int readErrno = errno;
    close(fd);
    if (!ok) {
        writeBlocked_ = true;
        warn("UserDefaults: cannot read %s (%s); defaults apply and the file is left alone", filePath_,
             regular ? std::strerror(readErrno) : "not a regular file");
        return;
    }
    // A file that grew past the limit while it was read.
    if (text.size() > size_t(kMaxFileBytes)) {
        moveDamagedAside("is larger than any settings file");
        return;
    }
    if (!textNestsWithin(text, kMaxNesting)) {
        moveDamagedAside();
        return;
    }
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        moveDamagedAside();
        return;
    }
    data_ = std::move(parsed);
}

void UserDefaults::moveDamagedAside(const char* why) const {
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = filePath_ + kDamagedInfix + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // Never replace an older damaged copy: RENAME_NOREPLACE where the file system has it,
        // else a look first.
        int rc = renameat2(AT_FDCWD, filePath_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            struct stat st;
            if (lstat(target.c_str(), &st) == 0) continue;
            rc = rename(filePath_.c_str(), target.c_str());
        }
        if (rc == 0) {
            warn((std::string("UserDefaults: %s ") + why + "; moved it to %s, defaults apply").c_str(), filePath_,
                 target);
            return;
        }
        if (errno != EEXIST) break;
    }
    writeBlocked_ = true;
    const int moveErrno = errno;
    warn((std::string("UserDefaults: %s ") + why +
          " and could not be moved aside (%s); defaults apply, the file is left alone")
             .c_str(),
         filePath_, std::strerror(moveErrno));
}

// Temporary files are named "<file>.tmp-<pid>-<n>". One left behind by a writer that died before
// its rename is garbage (the file itself is still the previous, complete version); one of a
// process that is still running may be in the middle of its write and is left alone.
void UserDefaults::removeStrayTempFiles() const {
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr) return;
    const std::string prefix = fileName_ + kTempInfix;
    const pid_t self = getpid();
    std::vector<std::string> stray;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        long pid = 0;
        const char* digits = name.c_str() + prefix.size();
        auto result = std::from_chars(digits, name.c_str() + name.size(), pid);
        if (result.ec != std::errc() || result.ptr == digits || *result.ptr != '-' || pid <= 0) continue;
        if (pid == self) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        stray.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stray) unlink(Paths::join(folder_, name).c_str());
}

// ---- writing the file ----

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoaded();
    if (!dirty_) return true;
    if (writeBlocked_) {
        warn("UserDefaults: settings of %s not saved: %s could not be read and is kept as it is", domain_,
             filePath_);
        return false;
    }
    // Several stores of one file live in a process (the shared one, and short-lived ones for a
    // key or two), on more than one thread: each writes what it changed over what the file holds
    // now, so none puts back a value another has changed since it read the file.
    static std::mutex fileMutex;
    std::lock_guard<std::mutex> fileLock(fileMutex);
    mergeWithFile();
    if (writeBlocked_) {
        warn("UserDefaults: settings of %s not saved: %s could not be read and is kept as it is", domain_,
             filePath_);
        return false;
    }
    if (!writeFile()) return false;
    dirty_ = false;
    changed_.clear();
    return true;
}

void UserDefaults::mergeWithFile() {
    json mine = std::move(data_);
    load();
    if (writeBlocked_) {
        data_ = std::move(mine);
        return;
    }
    for (const std::string& key : changed_) {
        auto it = mine.find(key);
        if (it != mine.end())
            data_[key] = *it;
        else
            data_.erase(key);
    }
}

bool UserDefaults::writeFile() {
    if (!Paths::ensureFolder(folder_, 0700)) {
        warn("UserDefaults: cannot make the folder %s (%s)", folder_, std::strerror(errno));
        return false;
    }
    std::string text;
    try {
        // Invalid UTF-8 in a stored string is replaced rather than failing the whole write.
        text = data_.dump(2, ' ', false, json::error_handler_t::replace);
        text.push_back('\n');
    } catch (const std::exception& e) {
        warn("UserDefaults: cannot encode the settings of %s (%s)", domain_, e.what());
        return false;
    }

    // A link stays a link: the new settings replace the file it points to, from a temporary
    // file beside that file (a rename cannot cross file systems).
    const std::string target = writeTarget();
    const std::string targetFolder = parentFolder(target);
    static std::atomic<unsigned> counter{0};
    std::string tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath = target + kTempInfix + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        warn("UserDefaults: cannot create a temporary file for %s (%s)", target, std::strerror(errno));
        return false;
    }
    // The data must be on disk before the rename makes it the file; otherwise a crash could
    // leave a renamed but empty file in place of the old settings.
    const bool written = writeAll(fd, text) && fsync(fd) == 0;
    const int writeErrno = errno;
    if (close(fd) != 0 || !written) {
        warn("UserDefaults: cannot write %s (%s)", tempPath, std::strerror(written ? errno : writeErrno));
        unlink(tempPath.c_str());
        return false;
    }
    if (rename(tempPath.c_str(), target.c_str()) != 0) {
        warn("UserDefaults: cannot replace %s (%s)", target, std::strerror(errno));
        unlink(tempPath.c_str());
        return false;
    }
    // Make the rename itself durable. Some file systems cannot sync a folder (EINVAL): the data
    // is in place all the same.
    const int dirFd = open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        if (fsync(dirFd) != 0 && errno != EINVAL) {
            warn("UserDefaults: cannot sync the folder %s (%s)", targetFolder, std::strerror(errno));
        }
        close(dirFd);
    }
    return true;
}

std::string UserDefaults::writeTarget() const {
    std::string path = filePath_;
    // As many links as the system itself follows; a longer chain (or a loop) is written as the
    // path itself, which the rename then reports or replaces.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return path;
        link.resize(static_cast<size_t>(n));
        path = link[0] == '/' ? link : Paths::join(parentFolder(path), link);
    }
    return filePath_;
}

// ---- values ----

const json* UserDefaults::find(const std::string& key) const {
    ensureLoaded();
    auto it = data_.find(key);
    return it == data_.end() ? nullptr : &*it;
}

void UserDefaults::put(const std::string& key, json value) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoaded();
    data_[key] = std::move(value);
    changed_.insert(key);
    dirty_ = true;
}

bool UserDefaults::contains(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return find(key) != nullptr;
}

int64_t UserDefaults::getInt64(const std::string& key, int64_t defaultValue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const json* v = find(key);
    if (v == nullptr) return defaultValue;
    return integerValue(*v).value_or(defaultValue);
}

int32_t UserDefaults::getInt(const std::string& key, int32_t defaultValue) const {
    const int64_t v = getInt64(key, defaultValue);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

double UserDefaults::getDouble(const std::string& key, double defaultValue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const json* v = find(key);
    if (v == nullptr) return defaultValue;
    return doubleValue(*v).value_or(defaultValue);
}

float UserDefaults::getFloat(const std::string& key, float defaultValue) const {
    return static_cast<float>(getDouble(key, defaultValue));
}

bool UserDefaults::getBool(const std::string& key, bool defaultValue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const json* v = find(key);
    if (v == nullptr) return defaultValue;
    if (v->is_string()) return v->get_ref<const std::string&>() == "YES";
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    return false;
}

std::optional<std::string> UserDefaults::getString(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const json* v = find(key);
    if (v == nullptr) return std::nullopt;
    switch (v->type()) {
    case json::value_t::string:
        return v->get<std::string>();
    case json::value_t::number_integer:
        return numberText(v->get<int64_t>());
    case json::value_t::number_unsigned:
        return numberText(v->get<uint64_t>());
    case json::value_t::number_float:
        return numberText(v->get<double>());
    case json::value_t::boolean:
        return std::string(v->get<bool>() ? "YES" : "NO");
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<std::string>> UserDefaults::getStringArray(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const json* v = find(key);
    if (v == nullptr || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const json& element : *v) {
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::optional<std::vector<double>> UserDefaults::getNumberArray(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const json* v = find(key);
    if (v == nullptr || !v->is_array()) return std::nullopt;
    std::vector<double> out;
    out.reserve(v->size());
    for (const json& element : *v) {
        if (!element.is_number()) return std::nullopt;
        out.push_back(element.get<double>());
    }
    return out;
}

std::optional<double> UserDefaults::getDate(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const json* v = find(key);
    double seconds = 0.0;
    if (v == nullptr || !v->is_string() || !parseDate(v->get_ref<const std::string&>(), &seconds)) {
        return std::nullopt;
    }
    return seconds;
}

json UserDefaults::getValue(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const json* v = find(key);
    return v == nullptr ? json() : *v;
}

json UserDefaults::dictionary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoaded();
    return data_;
}

void UserDefaults::setInt(const std::string& key, int64_t value) { put(key, json(value)); }
void UserDefaults::setDouble(const std::string& key, double value) {
    // JSON has no NaN or infinity: store null, which reads back as "no value" (the default)
    // in memory and after a reload alike.
    put(key, std::isfinite(value) ? json(value) : json());
}
void UserDefaults::setBool(const std::string& key, bool value) { put(key, json(value ? "YES" : "NO")); }
void UserDefaults::setString(const std::string& key, const std::string& value) { put(key, json(value)); }
void UserDefaults::setStringArray(const std::string& key, const std::vector<std::string>& value) {
    put(key, json(value));
}
void UserDefaults::setNumberArray(const std::string& key, const std::vector<double>& value) {
    json array = json::array();
    for (double d : value) array.push_back(std::isfinite(d) ? d : 0.0);
    put(key, std::move(array));
}
bool UserDefaults::setDate(const std::string& key, double secondsSince1970) {
    std::string text = formatDate(secondsSince1970);
    if (text.empty()) {
        warn("UserDefaults: %s not set: the date is outside the years 1 to 9999", key);
        return false;
    }
    put(key, json(std::move(text)));
    return true;
}
bool UserDefaults::setValue(const std::string& key, json value) {
    // The domain's own object is the first level.
    if (!valueNestsWithin(value, kMaxNesting - 1)) {
        warn("UserDefaults: %s not set: the value nests deeper than settings may", key);
        return false;
    }
    put(key, std::move(value));
    return true;
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoaded();
    if (data_.erase(key) == 0) return false;
    changed_.insert(key);
    dirty_ = true;
    return true;
}

// ---- dates ----

std::string UserDefaults::formatDate(double secondsSince1970) {
    // The rounding to milliseconds below may carry into the next second: test the rounded time.
    const double rounded = std::round(secondsSince1970 * 1000.0) / 1000.0;
    if (!std::isfinite(secondsSince1970) || !(rounded >= kFirstDate) || !(rounded < kEndOfDates)) return {};
    const double whole = std::floor(secondsSince1970);
    int millis = static_cast<int>(std::lround((secondsSince1970 - whole) * 1000.0));
    time_t t = static_cast<time_t>(whole);
    if (millis >= 1000) {
        millis -= 1000;
        ++t;
    }
    struct tm utc;
    gmtime_r(&t, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return buffer;
}

bool UserDefaults::parseDate(const std::string& text, double* secondsSince1970) {
    // "YYYY-MM-DDTHH:MM:SS" with optional ".fff" and a final "Z".
    int year, month, day, hour, minute, second;
    if (text.size() < 20 || !parseField(text, 0, 4, &year) || text[4] != '-' ||
        !parseField(text, 5, 2, &month) || text[7] != '-' || !parseField(text, 8, 2, &day) ||
        text[10] != 'T' || !parseField(text, 11, 2, &hour) || text[13] != ':' ||
        !parseField(text, 14, 2, &minute) || text[16] != ':' || !parseField(text, 17, 2, &second)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    size_t pos = 19;
    double fraction = 0.0;
    if (text[pos] == '.') {
        size_t end = pos + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == pos + 1) return false;
        double scale = 1.0;
        fraction = 0.0;
        for (size_t i = pos + 1; i < end; ++i) {
            scale *= 0.1;
            fraction += (text[i] - '0') * scale;
        }
        pos = end;
    }
    if (pos + 1 != text.size() || text[pos] != 'Z') return false;
    struct tm utc = {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    *secondsSince1970 = static_cast<double>(timegm(&utc)) + fraction;
    return true;
}

}  // namespace ostrel_plat
