// ZCMainCtlr: the application controller as the other controllers see it: the interface domain
// and its memory, the set-up of a controller's own entity in that domain, the ids of the engine
// and the dispatcher, reference numbers for requests answered later, the module metadata cache,
// the preference store, the machine's facts, the shared dialogs, the user messages and the log
// lines every controller passes up, and Tab navigation. It also serves the interface domain's
// own entity: the notifications other domains send there for this domain's subscribers are
// handed on to them.
//
// Threads: main thread only, the thread that runs the interface domain's cycle.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <QString>
#include <QStringList>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace ostrel_base {
class Domain;
class HashMap;
class Event;
class MemoryManager;
class Object;
class ArrayList;
} // namespace ostrel_base

namespace ostrel_event {
class ModelEditCommand;
}

namespace ostrel_model {
class UserPrefs;
}

namespace ostrel_plat {
class UserDefaults;
struct OsVersion;
}

namespace ostrel_views {
class ZMPortRef;
class ZVMenu;
}

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCMessageCtlr;
class ZCNameitController;
class ZCNewAudioBufferCtlr;
class ZCSliceSampleCtlr;
class ZCProgressCtlr;
class ZCStackLibrary;
class ZCNetworkQueue;
class ZCUserFeedbackCtlr;
struct ZCFormReply;

class ZCMainCtlr : public ZCController {
public:
    static constexpr ostrel_base::EntityId kEngineEid{2, 0, 1, 1};
    static constexpr ostrel_base::EntityId kDispatcherEid{1, 0, 1, 1};
    static constexpr int64_t kMaxRefNum = 999999999;
    static constexpr int32_t kCadmoVersion = 40000;
    static constexpr int32_t kProdId = 3;
    // Texts of one message dialog; the rest are counted on one last line (all reach the log).
    static constexpr int kMaxMessagesShown = 40;
    static constexpr uint32_t kRemoveNotificationsForEntity = 8514;
    static constexpr uint32_t kPrefsUpdated = 3010;
    static constexpr uint32_t kPropModuleMeta = 6002;
    static constexpr uint32_t kPropModuleParamBlock = 6017;
    // User messages of every domain: the type less 100 is the level, the text the second payload.
    static constexpr uint32_t kFirstUserMessage = 101;
    static constexpr uint32_t kLastUserMessage = 108;

    // On the interface domain (9): takes its memory manager, makes the controller's own pointer
    // entity, serves the domain's own entity and installs the kit's model hooks.
    explicit ZCMainCtlr(ostrel_base::Domain* interfaceDomain);
    ~ZCMainCtlr() override;

    // ---------------- identity and plumbing ----------------
    ostrel_base::MemoryManager* memoryManagerPtr() const { return memory_; }
    ostrel_base::Domain* interfaceDomain() const { return interface_; }

    // Under `scope` when it is 0 or more (the directory's current scope is given back
    // afterwards), else under the current scope (0 with none): a pointer entity of type 5 for
    // the controller, handed to it with setPointerRef.
    void setupController(ZCController* controller, int32_t scope);

    ostrel_views::OZR_Z3A_ZMEntityId uiDomainEid() const;
    ostrel_views::OZR_Z3A_ZMEntityId engineEid() const { return ostrel_views::OZR_Z3A_ZMEntityId(kEngineEid); }
    ostrel_views::OZR_Z3A_ZMEntityId dispatcherEid() const
    {
        return ostrel_views::OZR_Z3A_ZMEntityId(kDispatcherEid);
    }
    // The interface domain's and the engine's ids into the command's two domain-id fields.
    void fillOutEidsForModelEditCommand(ostrel_event::ModelEditCommand* command) const;
    // 8514 from the interface domain's entity to the engine, then to the dispatcher: each drops
    // every subscription of this domain.
    void removeAllNotificationsForUiDomain();
    // 3010 with a copy of the edited preferences to the engine, then another copy to the
    // dispatcher.
    void prefsUpdated();
    // The preferences the preferences window edits; by default the interface domain's own.
    virtual ostrel_model::UserPrefs* editedUserPrefs() const;

    // ---------------- reference numbers ----------------
    // One more than the last, from 1; after 999999999 the value 1000000000 once, then 1.
    int64_t nextRefNum();
    // Holds (retains) the object under a new number; numbers still held are skipped, so a
    // number that wrapped never replaces a live entry.
    int64_t registerRefNumForObject(ostrel_base::Object* object);
    ostrel_base::Object* objectForRefNum(int64_t refNum) const;
    void removeRefNum(int64_t refNum);

    // ---------------- module metadata ----------------
    // The module types' metadata by type identifier, as the dispatcher answered it.
    ostrel_base::Object* getModuleMeta(const QString& refStr) const;
    // Asks the dispatcher for the meta (3003 for 6002) unless it is registered already.
    void prefetchModuleMeta(const QString& refStr);
    void setModuleMeta(ostrel_base::Object* meta, const QString& refStr);
    // Appends the parameter definitions to the registered meta and finalises it again; a list
    // for an unknown type is logged and dropped.
    void addModuleMetaParams(ostrel_base::ArrayList* params, const QString& refStr);
    // A 6002 or 6017 change that reached the interface's entity: the meta registered or its
    // parameters added. False for any other event.
    bool handleModuleMetaMessage(ostrel_base::Event* event);

    // ---------------- simple answers and the machine ----------------
    virtual double tempo() const { return 120.0; }
    int32_t prodId() const { return kProdId; }
    int32_t cadmoVersion() const { return kCadmoVersion; }
    QString versionString() const;
    static QString macCpuType();
    // The kernel's version as "major.minor.bugfix"; the three numbers are kept.
    QString macOsVersion();
    uint32_t macVersionMajor() const { return osMajor_; }
    uint32_t macVersionMinor() const { return osMinor_; }
    uint32_t macVersionBugFix() const { return osBugFix_; }
    QString getPrimaryMacAddress() const;
    // The "uuid" preference, made and stored on first use.
    QString uuidStr();
    // Installed memory from the meminfo file (1.0 and 0.2 GiB when it cannot be read).
    void lookupSystemMemoryStats(const std::string& meminfoPath = "/proc/meminfo");
    float getTotalSystemMemoryGigs() const { return float(totalGigs_); }
    float getMaxSampleMemoryGigs() const { return float(totalSampleMemGigs_); }
    float secondsForSampleMB(double megabytes, double sampleRate);
    // Opens the address in the desktop's browser: http and https only, anything else is refused
    // with a log line. False when refused or not opened.
    bool showUrl(const QString& url);
    // The addresses in the "VideosUrl" and "ForumUrl" preferences.
    bool showVideos();
    bool showForum();
    // The documentation page ("DocsUrl").
    bool showDocs();

    // ---------------- controllers made on first use ----------------
    ZCMessageCtlr* messageCtlr();
    ZCProgressCtlr* progressCtlr();
    // The rename dialog the panels open on their editable labels.
    ZCNameitController* nameitCtlr();
    // The sampler's new-buffer dialog (made and kept by its own file).
    ZCNewAudioBufferCtlr* newAudioBufferCtlr();
    // The slice dialog (count and note assignment), made and kept by its own file.
    ZCSliceSampleCtlr* sliceCtlr();
    // The history window when it has been made (it never is before it is asked for).
    virtual ZCController* basicGetHistoryCtlr() const { return nullptr; }
    // Base defaults the application controller replaces.
    virtual void updateTransportRecEnableStatus();
    virtual void* patchbayPortMenuForType(int32_t type, int32_t mode);
    virtual void* masterOutputMenuForType(int32_t type);
    virtual void rebuildPatchbayPortMenusForType(int32_t type, int32_t mode);
    virtual void importStackFromLibrary();
    virtual void editControllerSetup();
    // Whether the controller set-up window shows (false when it was never made), and its end.
    virtual bool controllerSetupVisible() const { return false; }
    virtual void hideControllerSetup() {}
    // The stack window of a group number in the project on show; none in the base.
    virtual ZCGroupCtlr* groupCtlrForGroup(int32_t /*stackNum*/) { return nullptr; }

    // ---------------- the preference store ----------------
    static QString prefsBundleId();
    static std::optional<QString> getStringPref(const QString& key);
    static std::optional<QStringList> getArrayPref(const QString& key);
    static std::optional<double> getDatePref(const QString& key);
    static std::optional<QString> getStringPref(const QString& key, const QString& app);
    static void setStringPref(const QString& value, const QString& key);
    static void setDatePref(double secondsSince1970, const QString& key);
    static void setArrayPref(const std::optional<QStringList>& value, const QString& key);
    static int32_t getIntegerPref(const QString& key, int32_t defaultValue);
    static void setIntegerPref(int32_t value, const QString& key);
    static bool getBooleanPref(const QString& key, bool defaultValue);
    static void setBooleanPref(bool value, const QString& key);
    static bool getBooleanPref(const QString& key, bool defaultValue, const QString& app);
    static void setBooleanPref(bool value, const QString& key, const QString& app);
    static void deletePref(const QString& key);
    // "LogLevel" (default 1): 0 → 5, 1 → 3, other → 2.
    static int32_t getLogLevelFromPrefs();
    static QString sanitizeFileName(const QString& name);

    static constexpr int kMaxRecentPaths = 50;
    std::optional<QStringList> getRecentProjectPaths() const;
    void addRecentProjectPath(const QString& path);
    std::optional<QStringList> getRecentStackPaths() const;
    void addRecentStackPath(const QString& path);
    // Whether new modules are wired automatically: yes without interface preferences.
    bool getAutoRoutePref();

    // ---------------- user messages and dialogs ----------------
    // A user message (101 to 108, the text its second payload), kept until the next showing.
    void queueUserMessage(ostrel_base::Event* message);
    size_t queuedUserMessages() const { return userMessages_.size(); }
    bool holdMessages() const { return holdMessages_; }
    void setHoldMessages(bool hold) { holdMessages_ = hold; }
    // Once per pump tick: every queued text in one dialog titled by the highest level. Nothing
    // while messages are held or while any modal dialog is open (the next tick after it closed
    // shows them).
    void showUserMessages();
    static QString titleForMessageLevel(int32_t level);
    void showInfoMessage(const QString& text, const QString& title);
    int32_t showConfirmMessage(const QString& text, const QString& title);
    int32_t showConfirmMessage(const QString& text, const QString& title, const QString& okLabel,
                               const QString& cancelLabel);
    void runProgressDialogWithMessageA(const QString& messageA, const QString& messageB, const QString& title);
    void hideProgressDialog();

    // ---------------- logging ----------------
    // The Part's levels: debug 2, info 3, warn 4, error 5 pass when the interface domain's level
    // is not above theirs; user warning 6, user error 7 and panic 8 always. Without a domain,
    // "[  0] ", a short tag and the text on standard output.
    void logAtLevel(uint32_t level, const char* format, va_list args);
    // A line a controller passed up, by the threshold of its kit method (3 debug ... 9 panic).
    void logArgs(int32_t threshold, const char* format, va_list args);
    void logText(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Focus to the next (previous) widget of the focused window's chain.
    void tabNavigation() override;
    void shiftTabNavigation() override;

    ostrel_views::ZCController* navigationController() override { return this; }

    // ---------------- prototype trees and port menus ----------------
    static constexpr uint32_t kPropProtoTrees = 6014;
    static constexpr uint32_t kPropAuSynthTrees = 6015;
    static constexpr uint32_t kPropAuEffectTrees = 6016;
    static constexpr uint32_t kPropGeneratorLib = 6031;
    static constexpr uint32_t kPropAuSynthTreeChunk = 6035;
    static constexpr uint32_t kPropAuEffectTreeChunk = 6036;
    static constexpr uint32_t kPropOscPorts = 8006;
    // Published by the interface domain's entity when a port menu (8001, the key type x 10 +
    // mode as an Integer) or the OSC ports menu (8007) changed.
    static constexpr uint32_t kPortMenuChanged = 8001;
    static constexpr uint32_t kOscPortsMenuChanged = 8007;
    static constexpr uint32_t kGeneratorLibKey = 1;
    // Tree nodes: maps keyed by Integers, 0 the name, 3 the child list.
    static constexpr int32_t kTreeNodeName = 0;
    static constexpr int32_t kTreeNodeChildren = 3;

    // The two module-type trees the dispatcher answered (6014), kept for the windows that
    // offer module types.
    void setTopLevelProtoTree(ostrel_base::ArrayList* trees);
    ostrel_base::ArrayList* protoTreeList() const { return protoTreeList_; }
    // The child list of the category of that name in the second tree; null when none.
    ostrel_base::ArrayList* getProtoTreeChildList(const QString& name) const;
    // The child list of the tree's first category of that name; null when none.
    ostrel_base::ArrayList* getProtoTreeChildList(const QString& name, ostrel_base::Object* tree) const;
    // Plug-in maker nodes (6015, 6016) under "AudioUnit Synth" or "AudioUnit FX" of both trees.
    void addAuSynthProtoTrees(ostrel_base::ArrayList* nodes);
    void addAuEffectProtoTrees(ostrel_base::ArrayList* nodes);
    void addProtoTrees(ostrel_base::ArrayList* nodes, const QString& group);
    // Pieces of maker nodes (6035, 6036): a maker already there gets the units added, so pieces
    // of one maker merge into one node.
    void addAuSynthProtoTreeChunk(ostrel_base::ArrayList* nodes);
    void addAuEffectProtoTreeChunk(ostrel_base::ArrayList* nodes);
    void addProtoTreeChunk(ostrel_base::ArrayList* nodes, const QString& group);
    void addAuProtoChildren(ostrel_base::ArrayList* children, const QString& manuf, ostrel_base::HashMap* manufTree,
                            ostrel_base::ArrayList* protoGroupList);
    // The pattern-generation library (6031) as library 1 of the interface domain.
    void setupGeneratorLib(ostrel_base::Object* library);
    // New menus of the MIDI port menu's items (inputs, outputs) that are not "MIDI Bus" ports.
    std::unique_ptr<ostrel_views::ZVMenu> externalMidiInputMenu();
    std::unique_ptr<ostrel_views::ZVMenu> externalMidiOutputMenu();
    // One item per OSC port (title the number, tag the number); the subscribers of the
    // interface domain's entity hear 8007.
    void buildOscPortsMenu(ostrel_base::ArrayList* ports);
    // Asks the dispatcher for the OSC ports (8006).
    void updateOscPortsMenu();
    ostrel_views::ZVMenu* oscPortsMenu() const { return oscPortsMenu_.get(); }
    // A 6014, 6015, 6016, 6031, 6035, 6036 or 8006 change: the answer stored. False for any
    // other event.
    bool handleMenuSourceMessage(ostrel_base::Event* event);
    // Base default the application controller replaces.
    virtual void updatePatchayPortName(const QString& name, const ostrel_views::ZMPortRef* portRef);

    // ---------------- operating-system check ----------------
    // The oldest kernel the program runs on.
    static constexpr uint32_t kMinOsMajor = 3;
    static constexpr uint32_t kMinOsMinor = 2;
    // Reads the version: an unreadable major or minor number ends the application at once; a
    // kernel older than the minimum is told in a dialog, then the application ends. True when
    // the program may go on.
    bool checkOsVersion();
    // Replace how the version is read and how the application ends (tests); each gives back
    // the one it replaced. Empty restores the defaults (uname, exit).
    using OsVersionReader = std::function<ostrel_plat::OsVersion()>;
    using Terminator = std::function<void(int status)>;
    static OsVersionReader installOsVersionReader(OsVersionReader reader);
    static Terminator installTerminator(Terminator terminator);
    // Replaces how a web page is opened (the desktop's browser); empty restores it. Tests.
    using UrlOpener = std::function<bool(const QString& url)>;
    static UrlOpener installUrlOpener(UrlOpener opener);

    // ---------------- network features ----------------
    // The web service's address from the "WebServiceHost" preference: an http or https address
    // with a host, or nothing (unset, or not such an address: the features stay off).
    static std::optional<QString> webServiceHost();
    // The queue the update check and the news feed share, made on first use.
    ZCNetworkQueue* networkQueue();
    // The feedback upload's own queue, made on first use.
    ZCNetworkQueue* userFbkNetworkQueue();
    // Whether the machine has a route to the Internet at large; logged before an upload so that
    // a failure reads plainly, never a reason to hold the upload back.
    static bool connectedToNetwork();
    // The request in flight: a new one replaces it.
    int64_t currRequest() const { return currRequest_; }
    void setCurrRequest(int64_t requestId) { currRequest_ = requestId; }
    // The menu action: a check that reports "up to date" too.
    void doCheckForUpdatesMenu() { prodVersionCheck(true); }
    // Runs the version check when due (the user's request always, otherwise not within three
    // days of the last and not with "CheckForUpdates" off); true when a request was sent.
    bool prodVersionCheck(bool notify);
    void prodVersionCheckWithServer();
    void prodVersionCheckDidFinish(const ZCFormReply& reply);
    void prodVersionCheckDidFail(const ZCFormReply& reply);
    // Offers the download; on OK the address opens in the browser and downloadingNewVersion runs.
    void downloadNewVersion(const QString& address);
    static QString downloadNewVersionMsg();
    // What the application does once a download was started; nothing here.
    virtual void downloadingNewVersion() {}
    // The news feed: fetched at most every two days (at once without a stored feed), kept in
    // the "NewsFeed" preference, shown by the welcome window's ticker.
    bool checkUpdateNewsFeed();
    void updateNewsFeedFromServer();
    void updateNewsFeedDidFinish(const ZCFormReply& reply);
    void updateNewsFeedDidFail(const ZCFormReply& reply);
    // Reads the stored feed again; a stored feed that fails the checks counts as none.
    void loadSavedNewsFeed();
    const std::vector<std::pair<QString, QString>>& newsFeed() const { return newsFeed_; }
    bool hasNewsFeed() const { return hasNewsFeed_; }
    // Told after a fetch stored a new feed (the welcome window reloads its ticker).
    std::function<void()> newsFeedWasUpdated;
    static constexpr const char* kNewsFeedPath = "/tarsilHq-web/NewsFeed";
    static constexpr const char* kUserFeedbackPath = "/tarsilHq-web/UserFeedback";

    // ---------------- feedback and crash reports ----------------
    // The menu row "Send Feedback..." and the welcome window's contact button: the dialog with
    // no attachment, a feature request.
    void doUserFeedbackMenu();
    void contactOstrel() { doUserFeedbackMenu(); }
    // Runs the dialog; on OK stores the name and address back and sends. A bug report without an
    // attachment carries the logs; other kinds carry none.
    void runUserFeedbackDialogWithAttachment(const QString& attachment, int32_t type, bool includesCrashReports,
                                             uint32_t numAttachments);
    // Posts the feedback (multipart, the file as "attachment"). A post carrying crash reports is
    // never cut short by a later one; its acceptance stores "LastCrashCheck".
    void sendUserFeedback(const QString& name, const QString& email, const QString& comments, int32_t type,
                          const QString& attachment, bool carriesCrashReports = false);
    void userFeedbackDidFinish(const ZCFormReply& reply, bool carriesCrashReports);
    void userFeedbackDidFail(const ZCFormReply& reply);
    ZCUserFeedbackCtlr* userFeedbackCtlr();
    bool notifyUserOfFeedbackResults() const { return notifyUserOfFeedbackResults_; }
    // Crash reports written since the last look, offered or sent after launch; true when any
    // were found (the start-up action and the other launch checks are then skipped).
    bool checkAndReportCrashes();
    // The new reports' paths (nothing on the first look, which only stores the date); `recent`
    // tells whether one is less than an hour old.
    std::optional<QStringList> getNewCrashReports(bool* recent);
    static bool checkCrashFile(const QString& path, std::optional<double> lastCheck, double now, bool* recent);
    static bool isCadmoraCrashReport(const QString& fileName);
    // A report that names this program or its maker before its "Binary Images" (the first 4 MB
    // of a larger file are searched).
    static bool isOstrelPluginCrashReport(const QString& path);
    void uploadCrashReports(const QStringList& reports);
    // A zip archive at `archive` of the files under their bare names, and with `includeLogs` the
    // log copies in the temporary folder; the path, or empty when anything failed.
    QString makeZipUpload(const QString& archive, const QStringList& files, bool includeLogs);
    // The current logs copied into the temporary folder, where the archive takes them from.
    static void copyLogsToTempFolder();
    static QString uploadArchivePath();
    static QString crashReportsFolder();
    // The program's build number that version checks report.
    static constexpr double kBuildNum = 207.0;
    static constexpr const char* kProdVersionPath = "/tarsilHq-web/ProdVersionInfo";

    // The stack library the browser and the stack dialogs read (made on first use; defined
    // beside the library).
    ZCStackLibrary& stackLibrary();

    // ---------------- controllers made on first use (later windows) ----------------
    // One slot per controller class, made by `make` on the first request and kept until the
    // main controller goes (destroyed in the reverse order of making). A window added later
    // gets its accessor as `return lazyCtlr<ZCWelcomeCtlr>([this] { return ...; });`.
    template <class T, class Make> T* lazyCtlr(Make&& make)
    {
        if (T* existing = existingCtlr<T>()) return existing;
        std::unique_ptr<T> made(make());
        T* raw = made.get();
        lazyCtlrs_.push_back({std::type_index(typeid(T)), std::shared_ptr<void>(std::move(made))});
        return raw;
    }
    // The controller of that class when it was made, else null (nothing is made).
    template <class T> T* existingCtlr() const
    {
        for (const LazyCtlrSlot& slot : lazyCtlrs_)
            if (slot.type == std::type_index(typeid(T))) return static_cast<T*>(slot.object.get());
        return nullptr;
    }

protected:
    // An event addressed to the interface domain's own entity, after the subscribe commands
    // were served: true when it was handled here. The base takes the module metadata and
    // queues the user messages.
    virtual bool handleDomainEvent(ostrel_base::Event* event);
    // An event of the interface domain's own entity to its subscribers.
    void publishFromDomainEntity(uint32_t type, ostrel_base::Object* value);

private:
    static void serveDomainEntity(ostrel_base::Domain* domain, ostrel_base::Event* event, uint64_t* result1,
                                  uint64_t* result2, void* context);
    void installModelHooks();
    void addRecentPath(const char* key, const QString& path, bool createList);
    QString joinedUserMessages(int32_t& level);
    void logUserMessage(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    ostrel_base::Domain* interface_ = nullptr;
    ostrel_base::MemoryManager* memory_ = nullptr;
    std::map<QString, ostrel_base::Object*> moduleMetas_;
    int64_t lastRefNum_ = 0;
    std::map<int64_t, ostrel_base::Object*> objectsByRefNum_;
    std::vector<ostrel_base::Event*> userMessages_;
    bool holdMessages_ = false;
    uint32_t osMajor_ = 0, osMinor_ = 0, osBugFix_ = 0;
    double totalGigs_ = 1.0;
    double totalSampleMemGigs_ = 0.2;
    std::unique_ptr<ZCMessageCtlr> messageCtlr_;
    std::unique_ptr<ZCProgressCtlr> progressCtlr_;
    ostrel_views::ZCController::ModelHooks previousHooks_;

    struct LazyCtlrSlot {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    void releaseLazyCtlrs();
    ostrel_base::HashMap* protoCategory(ostrel_base::Object* tree, const QString& group) const;
    ostrel_base::Object* treeKey(int32_t key) const;
    std::unique_ptr<ostrel_views::ZVMenu> externalMidiMenu(int32_t mode);

    ostrel_base::ArrayList* protoTreeList_ = nullptr;
    std::unique_ptr<ostrel_views::ZVMenu> oscPortsMenu_;
    static UrlOpener& urlOpener();
    std::unique_ptr<ZCNetworkQueue> networkQueue_;
    std::unique_ptr<ZCNetworkQueue> userFbkNetworkQueue_;
    // (text, link) of each news entry; the link may be empty.
    std::vector<std::pair<QString, QString>> newsFeed_;
    bool hasNewsFeed_ = false;
    std::unique_ptr<ZCUserFeedbackCtlr> userFeedbackCtlr_;
    bool notifyUserOfFeedbackResults_ = false;
    int64_t userFbkCurrRequest_ = 0;
    // The time of the crash look whose reports are on their way: stored as "LastCrashCheck"
    // once the server took them (or the user declined them).
    std::optional<double> pendingCrashCheck_;
    int64_t currRequest_ = 0;
    bool notifyIfNoNewVersion_ = false;
    std::vector<LazyCtlrSlot> lazyCtlrs_;
};

} // namespace ostrel_oc_ctl
