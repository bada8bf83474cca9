// Paths: the per-user folders the application keeps its files in (application support, Music
// folder, configuration, logs, temporary files), from the XDG variables and the home folder.
// Interface and dispatcher threads; not the audio thread (reads the environment and the disk).
#pragma once

#include <string>
#include <sys/types.h>

namespace ostrel_plat {

// Every getter answers an empty string when the folder cannot be named (no home folder known);
// callers treat that as "the platform names no such folder". Getters never create anything;
// ensureFolder does, on demand.
class Paths {
public:
    static constexpr const char* kMakerFolderName = "Ostrel";     // below the application-support folder
    static constexpr const char* kProductFolderName = "Cadmora";  // below the maker's folder
    static constexpr const char* kConfigFolderName = "ostrel";    // below $XDG_CONFIG_HOME
    static constexpr const char* kLogsFolderName = "Logs";        // below the maker's folder

    // $HOME, else the home folder of the password database.
    static std::string homeFolder();

    // The application-support folder: $XDG_DATA_HOME, default ~/.local/share.
    static std::string applicationSupportFolder();
    // <application support>/Ostrel and <application support>/Ostrel/Cadmora.
    static std::string makerSupportFolder();
    static std::string productSupportFolder();

    // The user's Music folder: $XDG_MUSIC_DIR, else XDG_MUSIC_DIR of the user-dirs.dirs file in
    // the configuration base folder, else ~/Music.
    static std::string musicFolder();

    // The configuration base folder $XDG_CONFIG_HOME (default ~/.config), and ours in it.
    static std::string configHomeFolder();
    static std::string configFolder();

    // The per-user cache base folder $XDG_CACHE_HOME (default ~/.cache), and ours in it (named
    // as the configuration folder is). What lies there can be made again: losing it only costs time.
    static std::string cacheHomeFolder();
    static std::string cacheFolder();

    // Where the log files go: <application support>/Ostrel/Logs.
    static std::string logsFolder();

    // $TMPDIR when it names a folder, else /tmp. Shared by every user of the machine: never
    // make a fixed name in it (another user could have planted that name first).
    static std::string temporaryFolder();
    // The temporary folder of this user alone, for files with predictable names:
    // $XDG_RUNTIME_DIR/ostrel when the runtime folder is ours and closed to others, else a
    // folder made once per process with mkdtemp in the temporary folder ("ostrel-XXXXXX",
    // mode 0700; made again should it vanish). Empty when neither can be had. Thread-safe.
    static std::string userTemporaryFolder();

    // Creates path and its missing parents (new folders get mode, subject to the umask).
    // True when path is a folder afterwards; otherwise false with errno set.
    static bool ensureFolder(const std::string& path, mode_t mode = 0755);

    // a + "/" + b, without doubling a slash; an empty a gives an empty result (no folder).
    static std::string join(const std::string& a, const std::string& b);

private:
    static std::string xdgFolder(const char* variable, const char* fallbackBelowHome);
    static std::string musicFolderFromUserDirs(const std::string& home);
    static std::string madeTemporaryFolder();
};

}  // namespace ostrel_plat
