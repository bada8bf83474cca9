// The drum kit's panel on the application's real start-up: the module added to the shown stack
// with the panel its type names; samples written to disk as real audio files and loaded through
// the scripted open dialog, dropped on a part's picture or handed over by the browser; the detail
// re-pointed part by part with the tabs.
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/viewspec/ParamBinding.h"
#include "module/audio/DrumKit.h"
#include "oc_ctl/modpanels/player/ZCDrumKitCtlr.h"
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "support/TestEnv.h"
#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVTabsButton.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::DrumKit;
using ostrel_oc_ctl::ZCDrumKitCtlr;
using ostrel_views::ZVView;

// A mono 16-bit WAV of `frames` frames: one period of a sine over the whole file.
bool writeKitWav(const QString& path, int frames, float amplitude)
{
    // Zeroed first, because libsndfile reads this struct when it opens a file for writing; the
    // three fields a writer must give are set below.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    // sf_open answers null when the file cannot be created, and the caller turns the false into a
    // test failure.
    if (!file) return false;
    std::vector<float> data(static_cast<size_t>(frames));
    // With 20000 frames and an amplitude of 0.5, frame 5000 holds 0.5 and frame 15000 holds -0.5.
    // The picture test relies on both extremes being present.
    for (int i = 0; i < frames; ++i)
        data[size_t(i)] = amplitude * std::sin(2.0f * float(M_PI) * float(i) / float(frames));
    // The count is kept until after the close, so a short write is reported without leaking the
    // handle. Closing also completes the file before the panel loads it.
    const sf_count_t written = sf_writef_float(file, data.data(), frames);
    sf_close(file);
    return written == frames;
}

std::string kitNum(float v)
{
    // A default stream writes 1.0f as "1" and 0.5f as "0.5", where std::to_string would pad both
    // to six decimals. The lines of the golden table depend on this form.
    std::ostringstream out;
    out << v;
    return out.str();
}

// Holds a drum kit panel and the engine module behind it. Tests act on the panel through clicks,
// drops or direct handler calls, then pump until the module shows the result, because a load or a
// changed value reaches the engine later. Module state is read through readEngine, while labels,
// tabs and bindings are read straight from the panel.
class DrumKitPanelTest : public UtilityPanelFixture {
protected:
    void SetUp() override
    {
        UtilityPanelFixture::SetUp();
        // A fatal failure inside the base SetUp only leaves that function, so it has to be checked
        // here before anything uses the stack.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
        panel = addPanel<ZCDrumKitCtlr>(DrumKit::kRefStr, int32_t(DrumKit::kModSrc1));
        ASSERT_NE(panel, nullptr);
        module = dynamic_cast<DrumKit*>(standard(panel->moduleEid()));
        ASSERT_NE(module, nullptr);
        column = showColumn();
        // The detail is opened before the stack is laid out again, so the layout takes its height
        // into account. Several tests look up controls in the detail view and need it present.
        panel->setDetailVisible(1);
        stack->layoutModules(0);
        // The detail points at part 0 once the module's modulation lists came.
        ASSERT_TRUE(pumpUntil([&] { return panel->modDestMenu(0) && panel->modDestMenu(0)->numItems() > 0; }))
            << logs.take();
    }
    void TearDown() override
    {
        // The handlers installed by the tests capture locals by reference, and those locals are
        // gone by the time this runs. The handler therefore goes first, before the rest of the
        // teardown can reach it.
        ostrel_oc_ctl::ZCFileDialogs::install(nullptr);
        // The column is still null when SetUp stopped early.
        if (column) column->hide();
        UtilityPanelFixture::TearDown();
    }
    QString wav(const QString& name)
    {
        const QString path = dir.filePath(name);
        // EXPECT and not ASSERT, since gtest's fatal assertions need a function that returns void.
        // After a failed write the path is still returned and the test goes on with a failure
        // recorded.
        EXPECT_TRUE(writeKitWav(path, 20000, 0.5f)) << name.toStdString();
        return path;
    }
    QString text(const QString& name)
    {
        const QString path = dir.filePath(name);
        // The QFile closes and flushes when it leaves this scope, so the text is on disk before
        // the path is used.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not audio\n");
        return path;
    }
    std::string partPath(int32_t part) const
    {
        // The return type is spelled out so that the characters are copied inside the callback.
        // Without it the lambda would return a bare pointer into the module's string. A part
        // without a sample gives an empty string.
        return readEngine([&]() -> std::string {
            ostrel_base::String* s = module->getSamplePath(uint32_t(part));
            return s ? s->getChars() : "";
        });
    }
    // Every part's path, "-" for none.
    std::vector<std::string> partPaths() const
    {
        std::vector<std::string> paths;
        // Each part is read on its own, so the list is not one snapshot of the module. Callers
        // poll until the whole list matches.
        for (int32_t p = 0; p < ZCDrumKitCtlr::kParts; ++p) {
            const std::string s = partPath(p);
            // Only the file name is kept, so the expected lists need not know the temporary
            // folder. Two files of the same name in different folders would look alike here.
            paths.push_back(s.empty() ? "-" : QFileInfo(QString::fromStdString(s)).fileName().toStdString());
        }
        return paths;
    }
    // A file name report for a part, as the module's answer reaches the panel.
    void reportName(int32_t part, const QString& path)
    {
        auto* message = ostrel_event::PropertyChangedMessage::create(
            uiMemory(), panel->moduleEid(), panel->selfEid(), ZCDrumKitCtlr::kPropAudioFile, nullptr,
            ostrel_base::String::create(uiMemory(), path.toUtf8().constData()));
        // The index is what tells the panel which part the name belongs to; the message is created
        // without it.
        message->setIndex(part);
        // Handed straight to the panel without passing through the engine. The label can be read
        // right after the call, and the module's own sample path stays as it was.
        panel->handleEvent(message);
    }
    // Finds a control by its object name and gives null when there is none. The detail has one set
    // of controls for all parts, so its names carry no row number, unlike most names looked up in
    // the body.
    ZVView* detail(const char* role) const { return panel->detailView()->findChild<ZVView*>(QString::fromLatin1(role)); }
    ZVView* body(const char* role) const { return panel->bodyView()->findChild<ZVView*>(QString::fromLatin1(role)); }
    int32_t boundIndex(ZVView* v) const
    {
        // The view must not be null. A tag without a parameter binding gives -1, which cannot be
        // mistaken for part 0.
        auto* b = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(v->tag()));
        return b ? b->getIndex() : -1;
    }

    // Removed with its files when the fixture is destroyed, which is after TearDown, so samples
    // stay on disk while the module may still use them.
    QTemporaryDir dir;
    ZCDrumKitCtlr* panel = nullptr;
    DrumKit* module = nullptr;
    QWidget* column = nullptr;
};

// One line per tagged widget of the first row, the choke switches and the detail, in tag order.
std::vector<std::string> dumpPanel(ZCDrumKitCtlr* p)
{
    // Writes a binding as parameter id and part, such as p435[4] for parameter 435 of part 4, and
    // "p-" when the tag has no parameter binding.
    auto bound = [p](int32_t tag) -> std::string {
        auto* b = dynamic_cast<ostrel_model::ParamBinding*>(p->bindingForTag(tag));
        if (!b) return "p-";
        return "p" + std::to_string(b->getParamId()) + "[" + std::to_string(b->getIndex()) + "]";
    };
    // Sorted by tag, so the dump does not depend on the order in which the panel creates its
    // children. Negative tags, such as -200 of the first load button, come first.
    std::map<int32_t, ZVView*> byTag;
    for (QWidget* root : {static_cast<QWidget*>(p->bodyView()), static_cast<QWidget*>(p->detailView())})
        for (ZVView* v : root->findChildren<ZVView*>()) {
            const QString name = v->objectName();
            // A trailing 1 marks a first row control, as in playBtn1. Names starting with "mod" or
            // "lfo1" are kept out, since a 1 in them need not be a row number.
            const bool row1 = name.endsWith(QLatin1Char('1')) && !name.startsWith(QStringLiteral("mod")) &&
                              !name.startsWith(QStringLiteral("lfo1"));
            const bool inBody = v->parentWidget() == p->bodyView() || p->bodyView()->isAncestorOf(v);
            // The filter applies to the body alone: its other rows are left out apart from the
            // choke switches, while the detail is taken whole.
            if (inBody && !row1 && !name.startsWith(QStringLiteral("chokeBtn"))) continue;
            // Views tagged 0 or 1 are left out. If two views share a tag, emplace keeps the first
            // one found and the later one does not appear.
            if (v->tag() >= 2 || v->tag() < 0) byTag.emplace(v->tag(), v);
        }
    std::vector<std::string> lines;
    for (const auto& [tag, v] : byTag) {
        std::string line = std::to_string(tag) + " " + v->objectName().toStdString() + " ";
        // The first cast that matches decides how the view is written. If one of these classes
        // derives from another, the derived one has to be asked first.
        if (auto* l = dynamic_cast<ostrel_views::ZVLabel*>(v)) {
            line += "Label \"" + l->label().toStdString() + "\" j" + std::to_string(l->justification());
        } else if (auto* b = dynamic_cast<ostrel_views::ZVNumberBox*>(v)) {
            line += "NumBox " + bound(tag) + " t" + std::to_string(b->mode()) + " " + kitNum(b->minValue()) + " " +
                    kitNum(b->maxValue()) + " dec" + std::to_string(b->precision());
            if (b->displayMode() == 2) line += " notes";
        } else if (auto* b = dynamic_cast<ostrel_views::ZVButton*>(v)) {
            line += "Button " + bound(tag) + " \"" + b->currentText().toStdString() + "\" m" + std::to_string(b->mode());
        } else if (auto* m = dynamic_cast<ostrel_views::ZVMenuButton*>(v)) {
            line += "Menu " + bound(tag) + " " + std::to_string(m->numItems());
        } else if (auto* s = dynamic_cast<ostrel_views::ZVSlider*>(v)) {
            line += "Slider " + bound(tag) + " " + kitNum(s->minValue()) + " " + kitNum(s->maxValue()) + " m" +
                    std::to_string(s->mode());
        } else if (auto* k = dynamic_cast<ostrel_views::ZVKnob*>(v)) {
            line += "Knob " + bound(tag) + " " + kitNum(k->minValue()) + " " + kitNum(k->maxValue()) + " m" +
                    std::to_string(k->mode());
        } else if (auto* w = dynamic_cast<ostrel_oc_ctl::ZCPanelWaveform*>(v)) {
            // A waveform carries three marker tags besides its own, and each is resolved to its
            // own binding.
            line += "Waveform markers " + bound(w->sampleStartTag()) + " " + bound(w->loopStartTag()) + " " +
                    bound(w->loopEndTag());
        } else if (auto* t = dynamic_cast<ostrel_views::ZVTabsButton*>(v)) {
            line += "Tabs " + std::to_string(t->numTabs()) + " h" + kitNum(t->tabHeight());
        } else {
            // A view of any other class still gets a line, so adding or losing one shows up
            // against the golden table.
            line += "View";
        }
        // isHidden reports an explicit hide and not whether the view is on screen, so the result
        // does not change with the visibility of a parent.
        if (v->isHidden()) line += " hidden";
        lines.push_back(line);
    }
    return lines;
}

// Compares the dump line by line with a table on disk. A change to a tag, a name, a range, a
// binding or a default text on the panel therefore needs the matching line changed there too.
TEST_F(DrumKitPanelTest, WidgetsByTagMatchTheTables)
{
    std::ifstream in(ostrel_test::sourcePath("tests/data/panels/drumkit-panel.txt"));
    std::vector<std::string> golden;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') golden.push_back(line);
    // A table that cannot be opened reads as no lines, so this stops with the path before the
    // comparison reports a misleading difference.
    ASSERT_FALSE(golden.empty()) << "tests/data/panels/drumkit-panel.txt";
    const std::vector<std::string> made = dumpPanel(panel);
    // Runs to the longer of the two, so a missing or surplus line at the end appears as "(none)"
    // on one side.
    const size_t n = std::max(made.size(), golden.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string a = i < made.size() ? made[i] : "(none)";
        const std::string b = i < golden.size() ? golden[i] : "(none)";
        if (a != b) {
            ADD_FAILURE() << "line " << i << "\n  made:   " << a << "\n  golden: " << b;
            // Only the first difference is reported, since one added or missing line shifts all
            // that follow.
            break;
        }
    }
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("DrumKit"));
    EXPECT_TRUE(panel->supportsModuleSettings());
}

// Each row binds its controls to its own part; only the fourth and the eighth row choke.
TEST_F(DrumKitPanelTest, RowsBindTheirPartAndOnlyTwoRowsChoke)
{
    for (int32_t p = 0; p < ZCDrumKitCtlr::kParts; ++p) {
        SCOPED_TRACE(p);
        // Names count rows from 1 while parts count from 0, so playBtn1 belongs to part 0 and
        // playBtn8 to part 7.
        const std::string n = std::to_string(p + 1);
        for (const char* role : {"playBtn", "muteBtn", "mainOutMuteBtn", "loopModeBtn", "tuneKnob", "startSlider",
                                 "loopEndSlider", "maxNnNumBox", "releaseKnob", "velocityKnob"}) {
            ZVView* v = body((std::string(role) + n).c_str());
            ASSERT_NE(v, nullptr) << role;
            EXPECT_EQ(boundIndex(v), p) << role;
        }
        EXPECT_EQ(panel->waveform(p)->loopEndTag() != 0, true);
        auto* load = dynamic_cast<ostrel_views::ZVButton*>(body(("loadSampleBtn" + n).c_str()));
        ASSERT_NE(load, nullptr);
        // The load buttons have tags from -200 for part 0 to -193 for part 7. Renumbering them
        // would also reorder the dump.
        EXPECT_EQ(load->tag(), -200 + p);
    }
    std::vector<int32_t> choked;
    // A missing list leaves the vector empty, so the comparison below fails with a readable
    // message. The comparison also fixes the order of the bindings, part 3 before part 7.
    if (ostrel_base::ArrayList* list = panel->bindingListForParamId(444))
        for (uint32_t i = 0; i < list->size(); ++i)
            choked.push_back(dynamic_cast<ostrel_model::ParamBinding*>(list->get(i))->getIndex());
    EXPECT_EQ(choked, (std::vector<int32_t>{3, 7}));
    // The buttons without a handler are not offered.
    EXPECT_TRUE(body("prevSampleBtn1")->isHidden());
    EXPECT_TRUE(body("nextSampleBtn1")->isHidden());
}

// The folder and the extension are dropped before counting. Fifteen characters are shown
// unchanged; from sixteen on, the first fifteen stay and three dots follow, so "Acoustic Kick
// Deep" with its eighteen becomes "Acoustic Kick D...".
TEST_F(DrumKitPanelTest, NamesAreCutAtFifteenCharacters)
{
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        {"/s/Snare Drum 12.aif", "Snare Drum 12"},
        {"/s/Acoustic Kick Deep.wav", "Acoustic Kick D..."},
        {"/s/Fifteen Chars!!.wav", "Fifteen Chars!!"},
        {"/s/Sixteen Chars!!!.wav", "Sixteen Chars!!..."},
        // Characters, not bytes: each of these takes two or four bytes.
        {"/s/Große Trommel tief.wav", "Große Trommel t..."},
        {"/s/\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5"
         "\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93.wav",
         "\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa"
         "\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa\xe9\xbc\x93\xe5\xa4\xaa..."},
        {"/s/\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f"
         "\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0"
         "\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81.wav",
         "\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5"
         "\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\xf0\x9f"
         "\xa5\x81\xf0\x9f\xa5\x81..."},
    };
    for (const Case& c : cases) {
        // The cases are UTF-8 and must be decoded as such. A character of four bytes in UTF-8
        // takes two QChars, so cutting by the length of the QString would count it twice and could
        // split it.
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(ZCDrumKitCtlr::shownSampleName(path), QString::fromUtf8(c.shown)) << c.path;
    }
    // In the row label and as the tab's title; a part outside the eight is ignored.
    reportName(3, QStringLiteral("/s/Acoustic Kick Deep.wav"));
    EXPECT_EQ(panel->sampleLabel(3)->label(), QStringLiteral("Acoustic Kick D..."));
    EXPECT_EQ(panel->zoneTabs()->tabItemWithTag(3)->title(), QStringLiteral("Acoustic Kick D..."));
    // 8 and -1 lie just outside the valid range of 0 to 7. Every label is checked afterwards,
    // because a clamped or wrapped index would land on a part other than 3.
    reportName(8, QStringLiteral("/s/Other.wav"));
    reportName(-1, QStringLiteral("/s/Other.wav"));
    for (int32_t p = 0; p < ZCDrumKitCtlr::kParts; ++p)
        EXPECT_NE(panel->sampleLabel(p)->label(), QStringLiteral("Other")) << p;
}

// The "Load" of the third row: the dialog's types, the module's part, the name and its picture.
TEST_F(DrumKitPanelTest, LoadingByTheDialogShowsTheNameAndPicture)
{
    const QString kick = wav(QStringLiteral("Acoustic Kick Deep.wav"));
    std::vector<ostrel_oc_ctl::ZCFileDialogRequest> asked;
    // An empty answer stands for Cancel. The handler holds it by reference, so setting it later
    // changes what the next click receives without installing the handler again.
    std::optional<QString> answer;
    ostrel_oc_ctl::ZCFileDialogs::install([&](const ostrel_oc_ctl::ZCFileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    // The third row is part 2, which is the index used in the checks below.
    auto* load = dynamic_cast<ostrel_views::ZVButton*>(body("loadSampleBtn3"));
    ostrel_views_test::click(load, QPoint(10, 8));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Load Audio Sample"));
    for (const char* type : {"*.aiff", "*.aif", "*.AIF", "*.wav", "*.WAV", "*.sd2", "*.SD2", "*.mp3", "*.MP3",
                             "*.m4a", "*.M4A"})
        EXPECT_TRUE(asked[0].nameFilters.join(' ').contains(QString::fromLatin1(type))) << type;
    // Gives a load sent by mistake the time to reach the module, since without the pause the check
    // for empty parts could pass too early.
    pumpFor(10);
    EXPECT_EQ(partPaths(), std::vector<std::string>(8, "-")) << "Cancel loads nothing";

    answer = kick;
    ostrel_views_test::click(load, QPoint(10, 8));
    // The path and the picture are both awaited, since the module can hold the path before the
    // picture is drawn. Each picture point is a pair of values, hence twice kPicturePoints.
    ASSERT_TRUE(pumpUntil([&] {
        return partPath(2) == kick.toStdString() && panel->waveform(2)->numSamples() == 2 * ZCDrumKitCtlr::kPicturePoints;
    })) << logs.take();
    EXPECT_EQ(panel->sampleLabel(2)->label(), QStringLiteral("Acoustic Kick D..."));
    EXPECT_EQ(panel->zoneTabs()->tabItemWithTag(2)->title(), QStringLiteral("Acoustic Kick D..."));
    // The neighbouring row stays empty, which shows that the picture was delivered by part and not
    // to every waveform.
    EXPECT_EQ(panel->waveform(1)->numSamples(), 0);
    // One period of a sine: the top of the picture in its first half, the bottom in its second.
    float top = 0, bottom = 0;
    for (int32_t i = 0; i < 2 * ZCDrumKitCtlr::kPicturePoints; ++i) {
        const float v = panel->waveform(2)->sampleAt(i);
        if (v > top) top = v;
        if (v < bottom) bottom = v;
    }
    // 0.5 is the amplitude that wav() writes. The tolerance leaves room for 16-bit rounding and
    // for the reduction to picture points.
    EXPECT_NEAR(top, 0.5f, 0.02f);
    EXPECT_NEAR(bottom, -0.5f, 0.02f);
    shootBody(panel, QStringLiteral("DrumKit/body"));
}

TEST_F(DrumKitPanelTest, DroppedFilesFillTheFollowingParts)
{
    const QString a = wav(QStringLiteral("a.wav")), b = wav(QStringLiteral("b.wav")), c = wav(QStringLiteral("c.wav"));
    const QString d = wav(QStringLiteral("d.wav")), e = wav(QStringLiteral("e.wav"));
    const QString notes = text(QStringLiteral("notes.txt"));
    struct Case {
        int32_t part;
        QStringList files;
        std::vector<std::string> loaded;
    };
    // Five on the seventh row: two parts are left, the other files are ignored. A text file
    // second of three on the second row: the first and third go to parts 1 and 2.
    const Case cases[] = {
        {6, {a, b, c, d, e}, {"-", "-", "-", "-", "-", "-", "a.wav", "b.wav"}},
        {1, {c, notes, d}, {"-", "c.wav", "d.wav", "-", "-", "-", "a.wav", "b.wav"}},
    };
    // The cases share one panel and their order matters: the second still expects a.wav and b.wav
    // on parts 6 and 7 from the first. In the second, notes.txt uses up no part, so d.wav follows
    // c.wav directly on part 2.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.part);
        ostrel_views_test::DragEvents drag(panel->waveform(k.part));
        QMimeData data;
        ostrel_views::zvSetDraggedFiles(&data, k.files);
        EXPECT_TRUE(drag.enter(&data, QPointF(20, 10)).accepted);
        EXPECT_TRUE(drag.drop(&data, QPointF(20, 10)).accepted);
        EXPECT_TRUE(pumpUntil([&] { return partPaths() == k.loaded; })) << logs.take();
        // Repeats the awaited condition so that a timeout prints the two lists and not just a
        // false value.
        EXPECT_EQ(partPaths(), k.loaded);
    }
    // A drop whose first file is not audio is refused by the picture and changes nothing.
    ostrel_views_test::DragEvents drag(panel->waveform(4));
    QMimeData refused;
    // Here the text file comes first, while in the case above it came second and was merely
    // skipped. The first file decides whether the waveform takes the drop.
    ostrel_views::zvSetDraggedFiles(&refused, {notes, e});
    // The panel behind the picture tells the user why; the script answers its message.
    DialogScript script;
    drag.enter(&refused, QPointF(20, 10));
    EXPECT_FALSE(panel->waveform(4)->dropHighlighted());
    drag.drop(&refused, QPointF(20, 10));
    pumpFor(10);
    // The audio file behind the text file is not loaded either.
    EXPECT_EQ(partPath(4), "");
}

// From the browser: the part after the last loaded one becomes the browser's target, and the
// browser's next audio item goes there.
TEST_F(DrumKitPanelTest, TheBrowserLoadsIntoTheFocusPart)
{
    const QString a = wav(QStringLiteral("a.wav")), b = wav(QStringLiteral("b.wav")), c = wav(QStringLiteral("c.wav"));
    panel->viewChangedDraggedFiles(panel->waveform(2)->tag(), 0, {a, b}, true);
    // Two files dropped on part 2 fill parts 2 and 3, and the focus is on 3, where b went. It is
    // already set when the call returns, before the module has loaded anything.
    EXPECT_EQ(panel->focusIndex(), 3);
    ASSERT_TRUE(pumpUntil([&] { return partPath(2) == a.toStdString() && partPath(3) == b.toStdString(); }))
        << logs.take();
    EXPECT_TRUE(panel->canLoadItemFromBrowser(c, nullptr));
    panel->loadItemFromBrowser(c, nullptr);
    // Part 3 already held b, so this also shows that an item from the browser replaces the sample
    // in the focus part.
    ASSERT_TRUE(pumpUntil([&] { return partPath(3) == c.toStdString(); })) << logs.take();
    // A Ctrl+Alt press on a picture makes its part the target.
    ostrel_views_test::click(panel->waveform(5), QPoint(20, 10), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(panel->focusIndex(), 5);
}

// The fifth tab points every detail control at part 4; the rows stay on their own parts, and a
// detail knob then moves part 4's value in the module.
TEST_F(DrumKitPanelTest, ATabRepointsTheDetail)
{
    for (const char* role : {"ampAttackKnob", "filterModeMenu", "mod2AmountNumBox", "tuneNumBox", "mod1SrcMenu"})
        EXPECT_EQ(boundIndex(detail(role)), 0) << role;
    ostrel_views::ZVTabsButton* tabs = panel->zoneTabs();
    ASSERT_EQ(tabs->numTabs(), 8);
    // Before a sample is loaded a tab shows its part's number counted from 1, so index 4 reads
    // "5".
    EXPECT_EQ(tabs->getTabItem(4)->title(), QStringLiteral("5"));
    tabs->setIntValue(4);
    // The handler is called directly with the tag of the selected tab, in place of a mouse click
    // on it.
    panel->viewChangedIntValue(ZCDrumKitCtlr::kTagTabs, tabs->selectedItemTag());
    EXPECT_EQ(panel->shownZone(), 4);
    // Counted because the loop skips views without a parameter binding; if no control were bound,
    // its checks would pass without having tested anything.
    int32_t repointed = 0;
    for (ZVView* v : panel->detailView()->findChildren<ZVView*>())
        if (auto* b = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(v->tag()))) {
            EXPECT_EQ(b->getIndex(), 4) << v->objectName().toStdString();
            // The binding and the view each hold a part index, and both have to move together when
            // the detail changes part.
            EXPECT_EQ(v->tagIndex(), 4) << v->objectName().toStdString();
            ++repointed;
        }
    EXPECT_GE(repointed, 30);
    // Row controls keep the part they were made for: attackKnob5 is on part 4 because it is in the
    // fifth row, not because of the tab.
    EXPECT_EQ(boundIndex(body("attackKnob1")), 0);
    EXPECT_EQ(boundIndex(body("attackKnob5")), 4);
    // The detail's resonance knob turned to its top: part 4's resonance, no other part's.
    panel->viewChangedIndexFloatValue(detail("resonanceKnob")->tag(), 0, 1.0f, 0);
    ASSERT_TRUE(pumpUntil([&] {
        // The call above gives only the knob's tag and no 4, so the part comes from the
        // repointing. The type is checked before the value is read, and 1.0 is exact as a float,
        // so plain equality is enough.
        const ostrel_base::ParamValue v = readEngine([&] { return module->getIndexedParamById(435, 4); });
        return v.isFloat() && v.getFloat() == 1.0f;
    })) << logs.take();
    // Read only after part 4 has changed, so a value sent to part 0 by mistake would have had its
    // chance to arrive.
    EXPECT_NE(readEngine([&] { return module->getIndexedParamById(435, 0); }).getFloat(), 1.0f);
    ostrel_views_test::saveShot(panel->detailView(), QStringLiteral("DrumKit/detail"));
}

TEST_F(DrumKitPanelTest, ModulationMenusComeFromTheModule)
{
    const struct {
        ostrel_views::ZVMenuButton* menu;
        uint32_t paramId;
        std::vector<const char*> titles;
    } cases[] = {
        {panel->modSrcMenu(0), 558, {"None", "LFO 1", "Env 1", "Env 2", "Note Num", "Velocity"}},
        {panel->modSrcMenu(1), 563, {"None", "LFO 1", "Env 1", "Env 2", "Note Num", "Velocity"}},
        {panel->modDestMenu(0), 559, {"None", "Filter Cutoff", "Tuning", "X-Fade"}},
        {panel->modDestMenu(1), 564, {"None", "Filter Cutoff", "Tuning", "X-Fade"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paramId);
        ASSERT_NE(c.menu, nullptr);
        // The count is asserted first, so the loop below does not ask for an item past the end of
        // the menu.
        ASSERT_EQ(c.menu->numItems(), int32_t(c.titles.size()));
        for (size_t i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(c.menu->getZVMenu()->itemAtIndex(int32_t(i))->title(), QString::fromLatin1(c.titles[i]));
        auto* b = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(c.menu->tag()));
        ASSERT_NE(b, nullptr);
        // Both source menus show the same titles, as do both destination menus, so only the
        // parameter id proves that each menu is tied to its own slot.
        EXPECT_EQ(b->getParamId(), c.paramId);
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test
