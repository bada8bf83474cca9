// The network features against a real HTTP server on loopback: the update check, the news feed,
// the feedback upload and the crash reports, each post's fields as the server received them, the
// answers the program acts on and the ones it refuses, and failures that only reach the log.
#include "model/files/UserPrefs.h"
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/network/ZCNetworkQueue.h"
#include "oc_ctl/windows/network/ZCUserFeedbackCtlr.h"
#include "plat/Paths.h"
#include "plat/UserDefaults.h"
#include "plat/net/NetworkReachability.h"
#include "support/BuildPaths.h"
#include "support/JackServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ostrel_oc_ctl_test;
using ostrel_oc_ctl::ZCMainCtlr;
using ostrel_oc_ctl::ZCNetworkQueue;
using ostrel_oc_ctl::ZCUserFeedbackCtlr;
using ostrel_test::LoopbackHttpServer;

// Takes the web pages the program opens, in place of the desktop's browser.
class WebPageCatcher {
public:
    // The installer hands back the opener that was in place, which previous_ keeps for the
    // destructor. The lambda holds this object's address, so a catcher must stay where it was
    // built for as long as it is installed. `opened` is declared before previous_, so it exists by
    // the time the opener can be called.
    WebPageCatcher()
        : previous_(ZCMainCtlr::installUrlOpener([this](const QString& url) {
              opened.push_back(url);
              return true;
          }))
    {
    }
    // Puts back the opener found at construction. Catchers that overlap must therefore end in the
    // reverse order of their making.
    ~WebPageCatcher() { ZCMainCtlr::installUrlOpener(std::move(previous_)); }
    QStringList opened;

private:
    ZCMainCtlr::UrlOpener previous_;
};

// A main controller whose preferences window edits `prefs`; it counts the downloads it was told of.
class NetworkMainCtlr : public ZCMainCtlr {
public:
    using ZCMainCtlr::ZCMainCtlr;
    ostrel_model::UserPrefs* editedUserPrefs() const override { return prefs; }
    // Only counts, so an accepted download does not end the program under test and the test can go
    // on to drain the queues.
    void downloadingNewVersion() override { ++downloads; }
    // Borrowed: the fixture sets it after construction and holds the reference that keeps it
    // valid. It is null until then.
    ostrel_model::UserPrefs* prefs = nullptr;
    int downloads = 0;
};

// Runs a NetworkMainCtlr against a loopback server. A test scripts the server's answer, calls the
// controller, then calls settle() to let the queues run dry before it looks at the requests, the
// dialogs, the preferences or the log.
class ZCWebService : public ControllerFixture {
protected:
    void SetUp() override
    {
        // Each test's temporary folder of its own (the upload archive is made there).
        saveEnv("TMPDIR");
        // The variables must be saved before the setenv and unsetenv calls below, or TearDown
        // would put the test's own values back.
        saveEnv("XDG_RUNTIME_DIR");
        saveEnv("no_proxy");
        ::setenv("TMPDIR", home.path().c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("no_proxy", "127.0.0.1", 1);
        ControllerFixture::SetUp();
        // The base fixture's controller is destroyed first, so it and its replacement never exist
        // side by side.
        main.reset();
        auto network = std::make_unique<NetworkMainCtlr>(ui.domain);
        prefs = ostrel_model::UserPrefs::create(ui.mm);
        // The fixture's own reference, given back in TearDown only after the base class has
        // finished. The plain pointer lent to the controller stays valid until then.
        prefs->retain();
        prefs->setCheckForUpdates(1);
        network->prefs = prefs;
        // Taken before the move, since `network` is empty afterwards. It reaches the members that
        // `main`, typed as the base class, does not show.
        net = network.get();
        main = std::move(network);
        // Points the features at the loopback server. The test for a missing host takes this
        // preference away again.
        ZCMainCtlr::setStringPref(QString::fromStdString(server.address()), "WebServiceHost");
    }
    void TearDown() override
    {
        // The override is static and outlives the controller. Without the reset, the one second
        // set by the silent-server test would also apply to the tests after it.
        ZCNetworkQueue::setTimeoutOverrideMs(0);
        ControllerFixture::TearDown();
        prefs->release();
        server.stop();
        // A variable that was not set before is removed rather than set to an empty text, which
        // programs may treat differently.
        for (auto& [name, value] : savedEnv) {
            if (value.first) ::setenv(name.c_str(), value.second.c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    // Notes whether the variable existed as well as its value, because getenv returns null for a
    // missing one and a std::string cannot be made from null. Save each name once: TearDown
    // restores from front to back, so a second entry for a name would win.
    void saveEnv(const char* name)
    {
        const char* value = std::getenv(name);
        savedEnv.emplace_back(name, std::make_pair(value != nullptr, std::string(value ? value : "")));
    }
    // Runs the main loop until both queues are idle.
    void settle()
    {
        // A failed ASSERT here leaves only settle(), not the test that called it. The test is then
        // marked as failed but runs on.
        ASSERT_TRUE(ostrel_test::waitUntil(
            [&] {
                // The replies arrive through the Qt event loop, so the wait has to turn it; merely
                // sleeping would leave the operations unfinished until the limit of 60 seconds.
                QCoreApplication::processEvents();
                return main->networkQueue()->operationCount() == 0 && main->userFbkNetworkQueue()->operationCount() == 0;
            },
            60000));
        // One more turn for events that the last operation posted as its queue became empty.
        QCoreApplication::processEvents();
    }
    // Seconds since the epoch as a double, the unit the date preferences are compared in here.
    // hoursAgo(3) is the present time less 10,800.
    static double hoursAgo(double hours) { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - hours * 3600.0; }
    // Gives the stored value as JSON text. The tests pass their expected text through parse() and
    // dump() as well, so spacing does not matter in the comparison.
    static std::string storedFeed()
    {
        return ostrel_plat::UserDefaults(ostrel_plat::UserDefaults::kDefaultDomain).getValue("NewsFeed").dump();
    }
    // Fills the feedback dialog when it opens.
    static void fillFeedback(QDialog* dialog, const QString& name, const QString& email, const QString& comments,
                             int type = 0)
    {
        // The script's hook also runs for other dialogs, such as the alert after an upload. Those
        // have none of these fields, and the findChild results below are used without a null
        // check.
        if (dialog->objectName() != QLatin1String("userFeedbackPanel")) return;
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(name);
        dialog->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(email);
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("commentsView"))->setPlainText(comments);
        // Type 0 leaves the menu at the choice the dialog opened with. For other types the entry
        // is looked up by its data, so the order of the menu's entries does not matter.
        if (type) {
            auto* menu = dialog->findChild<QComboBox*>(QStringLiteral("feedbackTypeButton"));
            menu->setCurrentIndex(menu->findData(type));
        }
    }

    ostrel_test::ScopedHome home;
    LoopbackHttpServer server;
    ostrel_model::UserPrefs* prefs = nullptr;
    NetworkMainCtlr* net = nullptr;
    // Name, then whether it was set, then its value. The value is empty when the variable was not
    // set.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> savedEnv;
};

// ---------------- update check ----------------

TEST_F(ZCWebService, TheUpdateCheckPostsTheInstallationsFieldsAndSaysUpToDate)
{
    // The first two values are the HTTP status and the body. A body of "0" means there is nothing
    // newer, and the line end after it must not disturb that.
    server.script("/tarsilHq-web/ProdVersionInfo", {200, "0\n", {}, {}, false});
    ZCMainCtlr::setStringPref("Ada", "UserName");
    ZCMainCtlr::setStringPref("ada@example.org", "UserEmail");
    DialogScript script;
    main->doCheckForUpdatesMenu();
    settle();
    const auto seen = server.requests();
    // Exactly one request also shows that setting up the controller posted nothing by itself.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/tarsilHq-web/ProdVersionInfo");
    EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
    const auto& fields = seen[0].fields;
    EXPECT_EQ(fields.at("prodId").value, "3");
    EXPECT_EQ(fields.at("buildNum").value, "207.0");
    // This value and the system and processor ones differ between machines, so they are compared
    // with what the controller itself reports.
    EXPECT_EQ(fields.at("udid").value, main->uuidStr().toStdString()) << "the installation's own identifier";
    EXPECT_EQ(fields.at("os").value, main->macOsVersion().toStdString());
    EXPECT_EQ(fields.at("cpu").value, main->macCpuType().toStdString());
    EXPECT_EQ(fields.at("name").value, "Ada");
    EXPECT_EQ(fields.at("email").value, "ada@example.org");
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].title, "Cadmora Up to Date");
    EXPECT_EQ(script.seen()[0].text, "Your version of Cadmora is up to date!");
    EXPECT_FALSE(ostrel_test::contains(logs.take(), "ada@example.org")) << "the address is not logged";
}

TEST_F(ZCWebService, OnlyOneWebAddressIsOfferedAsTheNewVersion)
{
    // `notify` goes to prodVersionCheck and matters for the answer "0": true shows the up-to-date
    // message, false stays quiet. A new version is offered even with false. `title` is null where
    // no dialog is expected.
    struct Case {
        const char* name;
        const char* body;
        bool notify;
        int dialogs;
        const char* title;
    };
    // Blanks and line ends around an address are accepted, as the third case shows, but a blank
    // inside the answer makes it no address. The refused answers are tried with `notify` true, so
    // even a check the user asked for shows no dialog for them.
    const Case cases[] = {
        {"up to date, asked", "0", true, 1, "Cadmora Up to Date"},
        {"up to date, automatic", "0", false, 0, nullptr},
        {"a new version", "  https://host/new\n", false, 1, "Download New Version"},
        {"an HTML page", "<html><body>Server busy</body></html>", true, 0, nullptr},
        {"another scheme", "ftp://x", true, 0, nullptr},
        {"two addresses", "https://a/ https://b/", true, 0, nullptr},
    };
    WebPageCatcher pages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has stored its check date, and a recent date would hold this check back.
        ZCMainCtlr::deletePref("LastVersionCheck");
        server.script("/tarsilHq-web/ProdVersionInfo", {200, c.body, {}, {}, false});
        // Offers are declined here: no page opens.
        DialogScript script(QStringLiteral("bigMsgCancelButton"));
        // True means that a request was sent, not that its answer was of use: the HTML page gives
        // true as well. The answer is only handled during settle().
        EXPECT_TRUE(main->prodVersionCheck(c.notify));
        settle();
        ASSERT_EQ(script.count(), c.dialogs);
        if (c.title) {
            EXPECT_EQ(script.seen()[0].title, c.title);
        }
    }
    // The catcher lives outside the loop, so this covers all the cases together.
    EXPECT_TRUE(pages.opened.isEmpty());
    EXPECT_EQ(net->downloads, 0);
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "the answer is no web address, ignored"));
}

TEST_F(ZCWebService, AnAcceptedDownloadOpensThePageAndThenLeaves)
{
    server.script("/tarsilHq-web/ProdVersionInfo", {200, "https://downloads.example.invalid/Cadmora-4.1", {}, {}, false});
    WebPageCatcher pages;
    DialogScript script(QStringLiteral("bigMsgOkButton"));
    main->doCheckForUpdatesMenu();
    settle();
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(pages.opened, QStringList{"https://downloads.example.invalid/Cadmora-4.1"});
    // Counted by the override in NetworkMainCtlr, exactly once for one accepted offer.
    EXPECT_EQ(net->downloads, 1);
}

TEST_F(ZCWebService, ASilentServerReachesTheFailureAfterTheTimeOutAndShowsNothing)
{
    // The last value makes the server hold its answer back for good, so only the client's own
    // time-out can end the operation.
    server.script("/tarsilHq-web/ProdVersionInfo", {200, "", {}, {}, true});
    // Set before the check starts, so that its request uses it. The 1000 milliseconds appear in
    // the log line below as "1 seconds".
    ZCNetworkQueue::setTimeoutOverrideMs(1000);
    DialogScript script;
    main->doCheckForUpdatesMenu();
    settle();
    EXPECT_EQ(script.count(), 0);
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "ProdVersionCheck failed: no answer within 1 seconds"));
    EXPECT_TRUE(ZCMainCtlr::getDatePref("LastVersionCheck")) << "a failed check waits its three days too";
}

TEST_F(ZCWebService, WithoutAUsableHostEveryFeatureStaysOffWithOneLine)
{
    struct Case {
        const char* name;
        const char* host;
        const char* words;
    };
    const Case cases[] = {{"unset", nullptr, "off: no \"WebServiceHost\" preference"},
                          {"another scheme", "ftp://example.org", "off: \"WebServiceHost\" is not an http or https address"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null host stands for the preference being absent, which is reported in other words
        // than an address with a scheme that cannot be used.
        if (c.host) ZCMainCtlr::setStringPref(c.host, "WebServiceHost");
        else ZCMainCtlr::deletePref("WebServiceHost");
        // With no stored date the version check is due, so its false below comes from the host and
        // not from the waiting time.
        ZCMainCtlr::deletePref("LastVersionCheck");
        EXPECT_FALSE(main->prodVersionCheck(false));
        EXPECT_FALSE(main->checkUpdateNewsFeed());
        // Taking the log empties it, so it is read once and both features' lines are looked for in
        // the same copy.
        const std::string text = logs.take();
        EXPECT_TRUE(ostrel_test::contains(text, std::string("ProdVersionCheck ") + c.words)) << text;
        EXPECT_TRUE(ostrel_test::contains(text, std::string("UpdateNewsFeed ") + c.words)) << text;
    }
    EXPECT_TRUE(server.requests().empty());
}

// ---------------- news feed ----------------

TEST_F(ZCWebService, OnlyAFeedTheTickerCanShowIsStored)
{
    // The second entry spells its key in lower case and has no link. Both are accepted, and the
    // missing link is read back as an empty text at the end of the test.
    const std::string good =
        R"([{"Description":"Cadmora 4.1 is out","Url":"https://host/news/41"},{"description":"Workshop on Friday"}])";
    std::string many = "[";
    for (int i = 0; i < 200; ++i) many += std::string(i ? "," : "") + R"({"Description":"item"})";
    many += "]";
    struct Case {
        const char* name;
        std::string body;
        bool stored;
    };
    // The good feed must stay last: the checks after the loop read what the controller holds once
    // the final case has run.
    const Case cases[] = {
        {"an empty list", "[ ]", false},
        {"an object", R"({"Description":"x"})", false},
        {"a number for a text", R"([{"Description":42}])", false},
        {"a link that is no text", R"([{"Description":"x","Url":7}])", false},
        {"200 entries", many, false},
        {"not JSON", "<html/>", false},
        {"a good feed", good, true},
    };
    // A feed already there: refused answers keep it.
    const std::string before = R"([{"Description":"older news"}])";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Written and synchronized in a block of its own, so the store object is gone before
            // the controller loads the feed.
            ostrel_plat::UserDefaults store;
            store.setValue("NewsFeed", nlohmann::json::parse(before));
            store.synchronize();
        }
        main->loadSavedNewsFeed();
        int updates = 0;
        // Set anew on each turn because it counts into that turn's own variable. settle() has to
        // run before the turn ends, so that a late update is still counted in the right place.
        main->newsFeedWasUpdated = [&] { ++updates; };
        server.script("/tarsilHq-web/NewsFeed", {200, c.body, {}, {}, false});
        ZCMainCtlr::deletePref("LastNewsFeedCheck");
        EXPECT_TRUE(main->checkUpdateNewsFeed());
        settle();
        EXPECT_EQ(updates, c.stored ? 1 : 0);
        // A refused answer must leave the older feed in the store word for word, not merely skip
        // the update call.
        EXPECT_EQ(storedFeed(), nlohmann::json::parse(c.stored ? good : before).dump());
    }
    ASSERT_EQ(main->newsFeed().size(), 2u);
    EXPECT_EQ(main->newsFeed()[0].first, "Cadmora 4.1 is out");
    EXPECT_EQ(main->newsFeed()[0].second, "https://host/news/41");
    EXPECT_EQ(main->newsFeed()[1].first, "Workshop on Friday");
    EXPECT_EQ(main->newsFeed()[1].second, "");
    EXPECT_EQ(server.requests().back().path, "/tarsilHq-web/NewsFeed");
}

TEST_F(ZCWebService, TheFeedIsFetchedAfterTwoDaysOrAtOnceWithoutOne)
{
    // An empty list is refused, as the test above shows, so a fetch in one case leaves no feed
    // behind for the next.
    server.script("/tarsilHq-web/NewsFeed", {200, "[ ]", {}, {}, false});
    struct Case {
        const char* name;
        bool haveFeed;
        double hours;
        bool fetches;
    };
    // The limit of two days is 48 hours: at 47 the stored feed is still fresh, at 49 it is fetched
    // again. Without a feed the date does not count, so even one hour is enough.
    const Case cases[] = {{"47 hours", true, 47, false}, {"49 hours", true, 49, true}, {"no feed yet", false, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ostrel_plat::UserDefaults store;
            if (c.haveFeed) store.setValue("NewsFeed", nlohmann::json::parse(R"([{"Description":"x"}])"));
            else store.remove("NewsFeed");
            store.synchronize();
        }
        main->loadSavedNewsFeed();
        ZCMainCtlr::setDatePref(hoursAgo(c.hours), "LastNewsFeedCheck");
        EXPECT_EQ(main->checkUpdateNewsFeed(), c.fetches);
        settle();
    }
    // The last case left no stored feed, and the date is deleted next, so a fetch would be due on
    // both grounds. Only this switch holds it back.
    ZCMainCtlr::setBooleanPref(false, "CheckNewsFeed");
    ZCMainCtlr::deletePref("LastNewsFeedCheck");
    EXPECT_FALSE(main->checkUpdateNewsFeed());
    // One request for the 49 hours and one for the missing feed.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ZCWebService, AStoredFeedThatFailsTheChecksIsLeftOut)
{
    {
        ostrel_plat::UserDefaults store;
        // Well-formed JSON, but an object where a list is needed. It shows that a feed from the
        // store is checked like one from the server.
        store.setValue("NewsFeed", nlohmann::json::parse(R"({"Description":"not a list"})"));
        store.synchronize();
    }
    main->loadSavedNewsFeed();
    EXPECT_FALSE(main->hasNewsFeed());
    EXPECT_TRUE(main->newsFeed().empty());
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "the stored feed is left out: the feed is not a list"));
}

// ---------------- feedback ----------------

TEST(ZCUserFeedbackFields, TheFieldChecks)
{
    // A null `problem` means that the fields are accepted. The good cases show that the name and
    // the comments may be empty, while the address may not.
    struct Case {
        const char* name;
        QString userName;
        QString email;
        QString comments;
        const char* problem;
    };
    const Case cases[] = {
        {"an empty address", "Ada", "", "", "This does not look like a valid email address!"},
        {"no full stop", "Ada", "a@b", "", "This does not look like a valid email address!"},
        {"a good address", "Ada", "a@b.org", "", nullptr},
        {"an empty name", "", "a@b.org", "", nullptr},
        {"a 31-character name", QString(31, QLatin1Char('n')), "a@b.org", "", "The Name field must be less than 30 characters!"},
        {"16,001 characters", "Ada", "a@b.org", QString(16001, QLatin1Char('c')),
         "The Comments/Description field must be less than 16000 characters!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A static check that needs no dialog, controller or server, so this is a plain TEST
        // without the fixture.
        const std::optional<QString> problem = ZCUserFeedbackCtlr::checkFields(c.userName, c.email, c.comments);
        if (c.problem) {
            ASSERT_TRUE(problem);
            EXPECT_EQ(*problem, c.problem);
        } else {
            // The message is only built when the expectation fails, and then `problem` holds a
            // value, so reading it is sound.
            EXPECT_FALSE(problem) << problem->toStdString();
        }
    }
}

TEST_F(ZCWebService, FeedbackPostsItsFieldsAndOnlyABugReportCarriesTheLogs)
{
    server.script("/tarsilHq-web/UserFeedback", {200, "ok", {}, {}, false});
    // The session's log, where the archive takes it from.
    const std::string logFolder = ostrel_plat::Paths::logsFolder();
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QString::fromStdString(logFolder));
    // The stream is a temporary that closes at the end of the statement, so the log is complete on
    // disk before an upload packs it.
    std::ofstream(logFolder + "/CadmoraLog.txt") << "ZCMainCtlr BOOTSTRAP DONE\n";
    // Drops what the set-up logged, so the count at the end sees the lines of these uploads only.
    logs.take();
    struct Case {
        const char* name;
        int type;
        bool logs;
    };
    const Case cases[] = {{"feature request", 1, false}, {"bug report", 2, true}, {"other", 3, false}};
    // The server keeps every request of the test, so the expected number grows by one with each
    // case.
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script;
        script.whileOpen = [&](QDialog* dialog) {
            fillFeedback(dialog, "Ada", "ada@example.org", "The knob sticks", c.type);
        };
        main->doUserFeedbackMenu();
        settle();
        ASSERT_TRUE(server.waitForRequests(++expected));
        const auto request = server.requests().back();
        // rfind with position 0 tests for a prefix; the boundary text that follows it differs
        // between requests.
        EXPECT_EQ(request.contentType.rfind("multipart/form-data", 0), 0u);
        EXPECT_EQ(request.fields.at("name").value, "Ada");
        EXPECT_EQ(request.fields.at("email").value, "ada@example.org");
        EXPECT_EQ(request.fields.at("comments").value, "The knob sticks");
        EXPECT_EQ(request.fields.at("type").value, std::to_string(c.type));
        EXPECT_EQ(request.fields.at("prodId").value, "3");
        EXPECT_EQ(request.fields.at("udid").value, main->uuidStr().toStdString());
        EXPECT_EQ(request.fields.count("attachment"), c.logs ? 1u : 0u);
        if (c.logs) {
            const auto& archive = request.fields.at("attachment");
            EXPECT_EQ(archive.fileName, "z3ReportsAndLogs.zip");
            // A zip archive keeps its entry names uncompressed, so a name can be found in the raw
            // bytes without unpacking.
            EXPECT_NE(archive.value.find("CadmoraLog.txt"), std::string::npos);
            EXPECT_EQ(archive.value.find(home.path()), std::string::npos) << "bare names only";
        }
        // The feedback dialog itself and then the alert about its result.
        ASSERT_EQ(script.count(), 2);
        EXPECT_EQ(script.seen()[1].title, "User Feedback Sent");
    }
    // The name and address typed into the dialog are remembered as preferences.
    EXPECT_EQ(*ZCMainCtlr::getStringPref("UserName"), "Ada");
    EXPECT_EQ(*ZCMainCtlr::getStringPref("UserEmail"), "ada@example.org");
    // Each upload said whether the machine has a route out; the loopback server was reached
    // either way.
    const std::string said = logs.take();
    const std::string reachability = ostrel_plat::NetworkReachability::connectedToNetwork()
                                         ? "UserFeedback: network reachable"
                                         : "UserFeedback: network not reachable";
    size_t count = 0;
    // Neither of the two possible texts contains the other, so the count cannot mix them up. Three
    // uploads give three lines.
    for (size_t at = said.find(reachability); at != std::string::npos; at = said.find(reachability, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << said;
}

TEST_F(ZCWebService, AFeedbackErrorNamesTheStatusAndTheSupportAddress)
{
    server.script("/tarsilHq-web/UserFeedback", {500, "no", {}, {}, false});
    ZCMainCtlr::setStringPref("help@example.org", "SupportEmail");
    DialogScript script;
    // No type is given, so the dialog keeps the one it opened with.
    script.whileOpen = [&](QDialog* dialog) { fillFeedback(dialog, "Ada", "ada@example.org", "x"); };
    main->doUserFeedbackMenu();
    settle();
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(script.seen()[1].title, "User Feedback Error");
    EXPECT_EQ(script.seen()[1].text, "There was an error sending feedback to Ostrel, error code: 500. Please email "
                                     "help@example.org for further assistance.");
}

// ---------------- crash reports ----------------

class ZCCrashReports : public ZCWebService {
protected:
    void SetUp() override
    {
        // The base class comes first, because the folder is worked out and the preference written
        // in the environment it prepares.
        ZCWebService::SetUp();
        folder = QString::fromStdString(ostrel_plat::Paths::applicationSupportFolder()) + "/Logs/DiagnosticReports";
        QDir().mkpath(folder);
        // The reports are written into `folder`, so the controller has to look in the same place
        // for the tests to mean anything.
        ASSERT_EQ(ZCMainCtlr::crashReportsFolder(), folder);
        ZCMainCtlr::setBooleanPref(true, "EnableCrashReports");
    }
    // Writes a report and sets its age by its modification time, which is what makes it new or
    // recent to the controller. An age of 0.5 gives a time 1,800 seconds back.
    QString writeReport(const QString& name, const QByteArray& text, double hoursOld)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(hoursAgo(hoursOld) * 1000.0));
        // The time is set on a second opening, after the text is written and closed, since writing
        // would move it to the present. ReadWrite keeps the contents, where WriteOnly alone would
        // empty the file.
        QFile touched(path);
        touched.open(QIODevice::ReadWrite);
        touched.setFileTime(when, QFileDevice::FileModificationTime);
        return path;
    }
    QString folder;
};

TEST_F(ZCCrashReports, WhichReportsAreNewAndWhichAreRecent)
{
    bool recent = false;
    writeReport("Cadmora_1_1.crash", "x", 0.5);
    // Without a stored date there is nothing to compare with, so the result is empty although a
    // report half an hour old lies in the folder.
    EXPECT_FALSE(main->getNewCrashReports(&recent)) << "the first look only stores the date";
    EXPECT_TRUE(ZCMainCtlr::getDatePref("LastCrashCheck"));
    struct Case {
        const char* name;
        double hoursOld;
        bool recent;
    };
    for (const Case& c : {Case{"30 minutes", 0.5, true}, Case{"2 hours", 2.0, false}}) {
        SCOPED_TRACE(c.name);
        // Clears the report of the turn before, so that exactly one can be found.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        writeReport("Cadmora_2_2.crash", "x", c.hoursOld);
        // Both ages are later than a check three hours ago, so both reports are new. Only the one
        // of 30 minutes also counts as recent.
        ZCMainCtlr::setDatePref(hoursAgo(3), "LastCrashCheck");
        recent = false;
        const auto found = main->getNewCrashReports(&recent);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->size(), 1);
        EXPECT_EQ(recent, c.recent);
    }
    // Another program's report counts only when it names this program or its maker before its
    // "Binary Images".
    writeReport("synth_3_3.crash", "Thread 0\nostrel_plat::x\nBinary Images:\n", 2.0);
    writeReport("other_4_4.crash", "Thread 0\nBinary Images:\n/usr/lib/Cadmora.so\n", 2.0);
    // A huge report is searched in its first 4 MB only.
    writeReport("huge_9_9.crash", QByteArray(4 * 1024 * 1024, ' ') + "ostrel\nBinary Images:\n", 2.0);
    // The date of three hours ago still stands and the last turn's report is still there. In the
    // huge file the name starts right after 4,194,304 blanks, just beyond the part that is
    // searched.
    const auto found = main->getNewCrashReports(&recent);
    ASSERT_TRUE(found);
    QStringList names;
    for (const QString& path : *found) names.push_back(QFileInfo(path).fileName());
    EXPECT_EQ(names, (QStringList{"Cadmora_2_2.crash", "synth_3_3.crash"}));
}

TEST_F(ZCCrashReports, ACrashOfARealProcessIsOfferedAndTheDateStoredOnlyOnceTheServerTookIt)
{
    // The helper installs the handler and dies of SIGSEGV, writing its report where the start
    // looks for them.
    const pid_t child = ::fork();
    // The child does nothing but start the helper. If that fails, _exit ends it without running
    // the test program's own clean-up, and the parent's check for a signal then fails.
    if (child == 0) {
        ::execl(ostrel_test::kCrashHelperProgram, ostrel_test::kCrashHelperProgram, folder.toUtf8().constData(), "segv", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no crash handler in this build (sanitizers)";
    ASSERT_TRUE(WIFSIGNALED(status));
    const double lastCheck = hoursAgo(5);
    ZCMainCtlr::setDatePref(lastCheck, "LastCrashCheck");
    // The answer comes 200 milliseconds late, which leaves time to see that the date is still the
    // old one.
    server.script("/tarsilHq-web/UserFeedback", {200, "stored", {}, std::chrono::milliseconds(200), false});
    DialogScript script;
    script.whileOpen = [&](QDialog* dialog) {
        fillFeedback(dialog, "Ada", "ada@example.org", "It crashed when I pressed Play");
        if (dialog->objectName() == QLatin1String("userFeedbackPanel")) {
            // Offered after a crash, the dialog already stands at type 2, the bug report.
            // fillFeedback is called without a type so as not to change that.
            EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("feedbackTypeButton"))->currentData().toInt(), 2);
        }
    };
    // Returns once the dialogs are answered, while the upload is still under way; settle() below
    // waits for it.
    EXPECT_TRUE(main->checkAndReportCrashes());
    ASSERT_GE(script.count(), 2);
    EXPECT_EQ(script.seen()[0].title, "Send Crash Report");
    EXPECT_EQ(script.seen()[0].text, "Cadmora has detected a recent crash, do you want to report it to Ostrel?");
    EXPECT_EQ(*ZCMainCtlr::getDatePref("LastCrashCheck"), lastCheck) << "not before the server answered";
    settle();
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    const auto& archive = seen[0].fields.at("attachment");
    EXPECT_EQ(archive.fileName, "z3ReportsAndLogs.zip");
    EXPECT_NE(archive.value.find("Cadmora_"), std::string::npos);
    EXPECT_EQ(seen[0].fields.at("type").value, "2");
    EXPECT_GT(*ZCMainCtlr::getDatePref("LastCrashCheck"), lastCheck) << "stored once the server took them";
}

TEST_F(ZCCrashReports, FeedbackDuringADelayedCrashUploadLeavesBothToArrive)
{
    writeReport("Cadmora_5_5.crash", "report", 2.0);
    ZCMainCtlr::setDatePref(hoursAgo(5), "LastCrashCheck");
    ZCMainCtlr::setStringPref("Ada", "UserName");
    ZCMainCtlr::setStringPref("ada@example.org", "UserEmail");
    // Sending without a dialog has nobody to ask, so the name and address are stored beforehand.
    prefs->setAutoSendCrashReports(1);
    server.script("/tarsilHq-web/UserFeedback", {200, "stored", {}, std::chrono::milliseconds(500), false});
    DialogScript script;
    EXPECT_TRUE(main->checkAndReportCrashes());
    EXPECT_EQ(script.count(), 0) << "automatic sending asks nothing";
    // The crash upload reached the server, which holds its answer back.
    ASSERT_TRUE(ostrel_test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            // Waiting for the crash report to arrive first fixes the order of the two requests,
            // which the checks on seen[0] and seen[1] rely on.
            return server.requests().size() == 1;
        },
        60000));
    script.whileOpen = [&](QDialog* dialog) { fillFeedback(dialog, "Ada", "ada@example.org", "Also: a wish", 1); };
    main->doUserFeedbackMenu();
    settle();
    ASSERT_TRUE(server.waitForRequests(2));
    const auto seen = server.requests();
    EXPECT_EQ(seen[0].fields.at("comments").value, "Auto-Send Crash Report");
    EXPECT_EQ(seen[1].fields.at("comments").value, "Also: a wish");
    // Only the user's own upload is answered with an alert.
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(script.seen()[1].title, "User Feedback Sent");
}

TEST_F(ZCCrashReports, DecliningStoresTheDateAndAFailedUploadOffersThemAgain)
{
    writeReport("Cadmora_6_6.crash", "report", 2.0);
    const double lastCheck = hoursAgo(5);
    ZCMainCtlr::setDatePref(lastCheck, "LastCrashCheck");
    {
        DialogScript script(QStringLiteral("cancelButton"));
        EXPECT_TRUE(main->checkAndReportCrashes());
        // One dialog only: after Cancel the feedback panel does not open.
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].text, "Cadmora has detected an older crash report, do you want to report it to Ostrel?");
    }
    // Declining counts as dealt with: the date moves on, so the same report is not new at the next
    // look.
    EXPECT_GT(*ZCMainCtlr::getDatePref("LastCrashCheck"), lastCheck);
    // A server that fails the upload: the reports stay new.
    writeReport("Cadmora_7_7.crash", "report", 0.0);
    // One second before the date just stored, so the report written a moment ago is surely later,
    // while the declined one of two hours ago stays behind it.
    const double second = *ZCMainCtlr::getDatePref("LastCrashCheck") - 1.0;
    ZCMainCtlr::setDatePref(second, "LastCrashCheck");
    server.script("/tarsilHq-web/UserFeedback", {500, "no", {}, {}, false});
    DialogScript script;
    script.whileOpen = [&](QDialog* dialog) { fillFeedback(dialog, "Ada", "ada@example.org", "x"); };
    EXPECT_TRUE(main->checkAndReportCrashes());
    settle();
    // Unchanged after the status 500, so the next look finds the report again.
    EXPECT_EQ(*ZCMainCtlr::getDatePref("LastCrashCheck"), second);
}

TEST_F(ZCCrashReports, WithCrashReportingOffNothingIsLookedAt)
{
    ZCMainCtlr::setBooleanPref(false, "EnableCrashReports");
    writeReport("Cadmora_8_8.crash", "x", 0.1);
    EXPECT_FALSE(main->checkAndReportCrashes());
    // No date is stored either, unlike the first look with reporting on.
    EXPECT_FALSE(ZCMainCtlr::getDatePref("LastCrashCheck"));
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "skip crash reporting"));
}

} // namespace
