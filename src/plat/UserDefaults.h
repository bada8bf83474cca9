// UserDefaults: the persistent per-user settings of one defaults domain (a JSON file in the
// configuration folder), read once and written atomically by synchronize().
// Interface and dispatcher threads (every call takes the store's mutex); never the audio thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ostrel_plat {

// The file is "<folder>/<domain>.json", one JSON object of key → value. It is read on first use.
// A file larger than kMaxFileBytes, one that cannot be parsed, or one whose lists and objects
// nest deeper than kMaxNesting, is
// renamed to "<domain>.json.damaged-<local time>" with a warning on standard error and the store
// starts empty, so defaults apply and the damaged copy survives.
// When the file is a symbolic link, a write replaces the file the link points to and the link
// stays.
// A file that exists but cannot be read at all is never overwritten: synchronize() then refuses.
//
// Encodings, kept compatible with what the settings code expects: booleans are the strings
// "YES" and "NO"; integers and floating-point numbers are JSON numbers; dates are UTC strings
// "YYYY-MM-DDTHH:MM:SS.mmmZ"; lists are JSON arrays.
class UserDefaults {
public:
    static constexpr const char* kDefaultDomain = "com.ostrel.Cadmora4";
    // How deep lists and objects may nest, the whole domain's object counting as one level.
    // Settings need a handful; a deeper file is damaged (writing and freeing such values costs
    // stack and time with the depth).
    static constexpr int kMaxNesting = 64;
    // The largest settings file read. Real ones hold a few kilobytes; a file past this size
    // is set aside unread like a damaged one, instead of being read and parsed whole first.
    static constexpr int64_t kMaxFileBytes = 8 * 1024 * 1024;

    // The domain's file in Paths::configFolder() (as it is when this object is made).
    explicit UserDefaults(std::string domain = kDefaultDomain);
    // The domain's file in the given folder.
    UserDefaults(std::string domain, std::string folder);

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's own domain, shared by the whole process.
    static UserDefaults& standard();

    const std::string& domain() const { return domain_; }
    const std::string& folder() const { return folder_; }
    const std::string& filePath() const { return filePath_; }

    bool contains(const std::string& key) const;

    // Integer value of the stored object: numbers are truncated and clamped, a string counts by
    // its leading decimal integer (0 when it has none), true/false count 1/0. The default when the
    // key is absent or holds a list, an object or null.
    int32_t getInt(const std::string& key, int32_t defaultValue) const;
    int64_t getInt64(const std::string& key, int64_t defaultValue) const;
    // The same rules for floating point; a string counts by its leading number.
    double getDouble(const std::string& key, double defaultValue) const;
    float getFloat(const std::string& key, float defaultValue) const;

    // True for the string "YES", JSON true and a non-zero number; false for any other stored
    // value (also "yes", "NO", "true"); the default only when the key is absent.
    bool getBool(const std::string& key, bool defaultValue) const;

    // Strings as stored; numbers as their decimal text, JSON booleans as "YES"/"NO". Nothing for
    // an absent key, a list, an object or null.
    std::optional<std::string> getString(const std::string& key) const;
    // Nothing unless the key holds a list whose every element has the asked-for kind.
    std::optional<std::vector<std::string>> getStringArray(const std::string& key) const;
    std::optional<std::vector<double>> getNumberArray(const std::string& key) const;
    // Seconds since 1970 (UTC) of a stored date; nothing when absent or not a date.
    std::optional<double> getDate(const std::string& key) const;
    // A copy of the stored value (null when absent), for nested objects and anything else.
    nlohmann::json getValue(const std::string& key) const;
    // A copy of the whole domain.
    nlohmann::json dictionary() const;

    // Setters change the store in memory; synchronize() makes the change persistent.
    void setInt(const std::string& key, int64_t value);
    void setDouble(const std::string& key, double value);
    void setBool(const std::string& key, bool value);  // "YES" / "NO"
    void setString(const std::string& key, const std::string& value);
    void setStringArray(const std::string& key, const std::vector<std::string>& value);
    void setNumberArray(const std::string& key, const std::vector<double>& value);
    // Refused (false, nothing stored) outside the years 1 to 9999, which the date text holds.
    bool setDate(const std::string& key, double secondsSince1970);
    // Refused (false, nothing stored) when the value nests deeper than the file may hold.
    bool setValue(const std::string& key, nlohmann::json value);
    // True when the key was there.
    bool remove(const std::string& key);

    // Writes the domain when it changed since it was read or last written: a temporary file in the
    // same folder, fsync, rename over the file, fsync of the folder. False, with a line on
    // standard error, when the write failed (the file on disk is then the previous one).
    bool synchronize();

    // Date text used by setDate ("" for a time outside the years 1 to 9999 or not finite), and
    // its reverse (false when text is not such a date).
    static std::string formatDate(double secondsSince1970);
    static bool parseDate(const std::string& text, double* secondsSince1970);

private:
    void ensureLoaded() const;
    void load() const;
    void moveDamagedAside(const char* why = "is damaged") const;
    void removeStrayTempFiles() const;
    bool writeFile();
    // Reads the file again and lays this store's own changes over it.
    void mergeWithFile();
    // The file a write replaces: the file path with its symbolic links followed.
    std::string writeTarget() const;
    const nlohmann::json* find(const std::string& key) const;
    void put(const std::string& key, nlohmann::json value);

    std::string domain_;
    std::string folder_;
    std::string fileName_;
    std::string filePath_;

    mutable std::mutex mutex_;
    mutable nlohmann::json data_;
    mutable bool loaded_ = false;
    // The keys set or removed here since the last write: only they replace what the file holds.
    std::set<std::string> changed_;
    mutable bool writeBlocked_ = false;  // the file exists but could not be read or moved aside
    bool dirty_ = false;
};

}  // namespace ostrel_plat
