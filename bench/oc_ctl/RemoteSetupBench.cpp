// The controller set-up dialog opened on 24 set-up files (ten kinds: generic MIDI, Launchpad X and
// Mini 3, Push, Ohm, transport, MIDI mixer, performance controller, OSC and OSC mixer) and editing
// the one with 150 controls (a MIDI mixer of fourteen channels: its master, bank and channel
// controls, assigned in turn to a controller, a note and a program change), against building the
// same widgets plainly in the same run.
//
//   BM_oc_ctl_remote_setup_open/0  the dialog made and run (every file read, the list of names
//                                  filled, row 0 edited), the 150-control set-up picked as a click
//                                  picks it, its control list built as it shows (the rows in view)
//   BM_oc_ctl_remote_setup_open/1  the same, then every one of the 150 rows made (scrolled through)
//   BM_oc_ctl_remote_setup_plain   the same number of plain Qt widgets in a shown window: a list of
//                                  the 24 names and 150 rows of a label, a combo box of the four
//                                  types, a spin box, a learn button and three line edits, from the
//                                  set-ups' data already in memory, plus the dialog's fixed controls
//   BM_oc_ctl_remote_setup_read    reading the 24 files alone (the reader's share of the dialog's
//                                  time, which the plain window does not do)
//
// Every side lets the event loop settle once the window is up (the first paint), then takes its
// window down again inside the round (the rows the list lets go are deleted on the event loop's
// next pass: counted too), so a round is one open, paint and close.
//
// The main controller here is the bare one: its MIDI port menus hold "None" only (it logs an
// error line each time the dialog asks for one, four a round).
//
// Times, medians of five:
//
//   QT_QPA_PLATFORM=offscreen taskset -c 5 ./bench_oc_ctl_remote_setup
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep median
//
// Instructions, each side in a function of its own:
//
//   OC_CTL_SETUP_ITERATIONS=10 QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind
//       --toggle-collect='*setupBenchDialog*' --toggle-collect='*setupBenchPlain*'
//       ./bench_oc_ctl_remote_setup --benchmark_filter='open/0'
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep 'setupBench.*('
//
// one run each for 'open/0', 'open/1' and 'plain' (both open runs count in setupBenchDialog).
// The function's inclusive count divided by the iterations is one round.
#include "BenchInterface.h"

#include "support/TestEnv.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/remote/GenericCtlrSpec.h"
#include "model/remote/MixerCtlrSpec.h"
#include "model/remote/OscCtlrSpec.h"
#include "model/remote/PerfCtlrSpec.h"
#include "model/remote/TransportCtlrSpec.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "model/remote/grid/OhmControllerSpec.h"
#include "model/remote/grid/PushControllerSpec.h"
#include "oc_ctl/windows/remote/ZCRemoteSetupCtlr.h"
#include "oc_ctl/windows/remote/ZVControlListItem.h"
#include "views/lists/ZVListView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ostrel_model::ControllerSpec;
using ostrel_model::EventMeta;
using ostrel_model::MidiEventMeta;
using ostrel_oc_ctl::ZCRemoteSetupCtlr;
using ostrel_oc_ctl::ZVControlListItem;

constexpr const char* kSetupBenchBigName = "Mixer_150";
constexpr uint32_t kSetupBenchBigChannels = 14; // 6 master + 4 bank + 10 families x 14 = 150 controls

// OC_CTL_SETUP_ITERATIONS fixes the rounds, so that instruction counts under callgrind divide by a
// known number.
void setupBenchIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("OC_CTL_SETUP_ITERATIONS")) b->Iterations(std::atoll(n));
}

// One row of the plain window: what the dialog's row shows for a control.
struct SetupBenchRow {
    QString title;
    int32_t type = 0;
    int32_t number = 0;
    int32_t controlType = 0;
    QString on, off;
};

// HOME and the Music folder in a temporary folder (first: the interface must find them), the
// interface domain, and the 24 set-up files written by the set-up file writer.
class SetupBench {
public:
    SetupBench()
    {
        // The stream reader makes the set-ups' objects from the class records.
        auto* registrar = ostrel_model::CadmoObjectRegistrar::create(mm());
        registrar->registerAll(0);
        ui.domain->addObjectMetas(registrar->getMetas());
        writeSetups();
        readPlainData();
        ui.domain->drainAutoreleasePool();
    }
    ~SetupBench() { ostrel_base::Domain::setCurrentDomain(ui.domain); }
    SetupBench(const SetupBench&) = delete;
    SetupBench& operator=(const SetupBench&) = delete;

    ostrel_base::MemoryManager* mm() const { return ui.mm; }

    ostrel_test::ScopedHome home;
    ostrel_bench::BenchInterface ui{32u << 20};
    std::vector<QString> names;
    std::vector<SetupBenchRow> rows;
    uint32_t specCount = 0;

private:
    // The kinds as the dialog's "Add Setup" menu makes them.
    ControllerSpec* makeSpec(uint32_t type)
    {
        using namespace ostrel_model;
        switch (type) {
        case 2: return OhmControllerSpec::create(mm());
        case 9: return TransportCtlrSpec::create(mm(), EventMeta::kControlChange);
        case 10: return PushControllerSpec::create(mm());
        case 11: return OscCtlrSpec::create(mm());
        case 15: return MixerCtlrSpec::create(mm(), 4, EventMeta::kOsc);
        case 16: return MixerCtlrSpec::create(mm(), 8, EventMeta::kControlChange);
        case 20: return PerfCtlrSpec::create(mm(), 8, EventMeta::kControlChange);
        case 21: return GenericCtlrSpec::create(mm(), EventMeta::kControlChange);
        case 23: return LpadMini3ControllerSpec::create(mm());
        case 24: return LpadXControllerSpec::create(mm());
        default: return nullptr;
        }
    }
    void save(ControllerSpec* spec, const std::string& name, uint32_t type)
    {
        spec->setName(ostrel_base::String::create(mm(), name.c_str()));
        spec->setUuid(ostrel_base::String::create(mm(), ("bench-" + name).c_str()));
        spec->setSetupType(type);
        if (!ostrel_model::CadmoFileUtils::saveCtlrSpec(mm(), spec)) std::abort();
    }
    void writeSetups()
    {
        // 23 set-ups of ten kinds, then the big one: 24 files.
        const std::pair<uint32_t, int> kinds[] = {{21, 4}, {24, 3}, {23, 2}, {10, 2}, {2, 2},
                                                  {9, 2},  {16, 2}, {20, 2}, {11, 2}, {15, 2}};
        uint32_t oscPort = ZCRemoteSetupCtlr::kFirstOscPort;
        for (const auto& [type, count] : kinds)
            for (int n = 1; n <= count; ++n) {
                ControllerSpec* spec = makeSpec(type);
                if (!spec) std::abort();
                if (type == 11 || type == 15) spec->setOscPortNum(oscPort++);
                save(spec, ZCRemoteSetupCtlr::fileNameForSetupType(type).toStdString() + "_" + std::to_string(n), type);
            }
        auto* big = ostrel_model::MixerCtlrSpec::create(mm(), kSetupBenchBigChannels, EventMeta::kControlChange);
        ostrel_base::ParamValueArray* keys = big->getEventKeys();
        for (uint32_t i = 0; i < keys->getCount(); ++i) {
            const uint32_t key = uint32_t(keys->getValue(i).getInt());
            const int32_t number = int32_t(i % 128);
            MidiEventMeta* meta = i % 3 == 0   ? MidiEventMeta::createControlChange(mm(), number, 1)
                                  : i % 3 == 1 ? MidiEventMeta::createNoteOn(mm(), number, 1)
                                               : MidiEventMeta::createProgramChange(mm(), number, 1);
            big->setEventMeta(key, meta);
        }
        save(big, kSetupBenchBigName, 16);
    }
    // The plain window's data: the names and the big set-up's rows, read once.
    void readPlainData()
    {
        auto* all = ostrel_base::ArrayList::create(mm(), 32);
        specCount = ostrel_model::CadmoFileUtils::readAllCtlrSpecs(mm(), all);
        for (uint32_t i = 0; i < all->size(); ++i) {
            auto* spec = ControllerSpec::cast(all->get(i));
            names.push_back(QString::fromUtf8(spec->getName()->getChars()));
            if (names.back() != QLatin1String(kSetupBenchBigName)) continue;
            ostrel_base::ParamValueArray* keys = spec->getEventKeys();
            for (uint32_t k = 0; k < keys->getCount(); ++k) {
                const uint32_t key = uint32_t(keys->getValue(k).getInt());
                SetupBenchRow row;
                row.title = QString::fromUtf8(spec->descriptionForKey(key)->getChars());
                row.controlType = int32_t(spec->controlTypeForKey(key));
                if (auto* midi = dynamic_cast<MidiEventMeta*>(spec->getEventMeta(key))) {
                    row.number = midi->getNumber();
                    switch (midi->getEventType()) {
                    case EventMeta::kControlChange: row.type = ZVControlListItem::kTypeMidiCc; break;
                    case EventMeta::kProgramChange: row.type = ZVControlListItem::kTypeMidiProgChg; break;
                    case EventMeta::kNote: row.type = ZVControlListItem::kTypeMidiNote; break;
                    default: break;
                    }
                }
                rows.push_back(row);
            }
        }
        for (uint32_t i = 0; i < all->size(); ++i) all->get(i)->release();
    }
};

// What the event loop does once the window is up: the posted events (polish, layout, the first
// paint into the offscreen backing store). Both sides take it, so neither pays for deleting
// widgets with a long queue of events still waiting, which the running application never does.
void setupBenchSettle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

int32_t setupBenchIndexOf(ZCRemoteSetupCtlr& dialog, const char* name)
{
    for (uint32_t i = 0; i < dialog.allSpecs()->size(); ++i)
        if (auto* spec = ControllerSpec::cast(dialog.allSpecs()->get(i));
            spec && QLatin1String(spec->getName()->getChars()) == QLatin1String(name))
            return int32_t(i);
    return -1;
}

// One round of the dialog: made, run, the big set-up picked (as a click on its name does), its
// rows made (all of them when `everyRow`), then closed and deleted.
__attribute__((noinline)) int setupBenchDialog(SetupBench& b, bool everyRow)
{
    int made = 0;
    {
        ZCRemoteSetupCtlr dialog(b.ui.main.get());
        dialog.run();
        ostrel_views::ZVListView* list = dialog.allSpecsListView();
        const int32_t index = setupBenchIndexOf(dialog, kSetupBenchBigName);
        list->selectItemAtIndex(index);
        dialog.itemSelectedInListView(list->listItemAtIndex(index), list);
        const int n = dialog.controlRowCount();
        if (everyRow)
            for (int r = 0; r < n; ++r) made += dialog.controlRow(r) != nullptr;
        else
            made = int(dialog.specEditListView()->findChildren<ZVControlListItem*>().size());
        setupBenchSettle();
        dialog.cancelAction();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    b.ui.domain->drainAutoreleasePool();
    benchmark::ClobberMemory();
    return made;
}

// One round of the plain window: the same widgets built directly, shown, deleted.
__attribute__((noinline)) int setupBenchPlain(SetupBench& b)
{
    int made = 0;
    {
        QWidget window;
        window.setWindowFlag(Qt::Tool);
        window.resize(720, 520);
        auto* list = new QListWidget(&window);
        list->setGeometry(10, 10, 190, 460);
        QFont bold = list->font();
        bold.setBold(true);
        bold.setPointSize(12);
        for (const QString& name : b.names) {
            auto* item = new QListWidgetItem(name, list);
            item->setFont(bold);
            item->setForeground(Qt::white);
        }
        list->setCurrentRow(0);
        // The dialog's fixed controls: add and delete, the name, fifteen labels, six port and
        // channel menus, the OSC port, the learn-all button, the compatibility menu, save and close.
        new QComboBox(&window);
        new QPushButton(QStringLiteral("-"), &window);
        (new QLineEdit(&window))->setMaxLength(ZCRemoteSetupCtlr::kMaxNameLength);
        for (int i = 0; i < 15; ++i) new QLabel(QStringLiteral("Label"), &window);
        for (int i = 0; i < 7; ++i) {
            auto* menu = new QComboBox(&window);
            for (int ch = 0; ch <= 16; ++ch) menu->addItem(QString::number(ch));
        }
        (new QSpinBox(&window))->setRange(1025, 65535);
        new QPushButton(QStringLiteral("Auto"), &window);
        new QPushButton(QStringLiteral("Save"), &window);
        new QPushButton(QStringLiteral("Close"), &window);
        // The control list: one widget a row, the row's controls placed by hand, as the kit does.
        auto* area = new QScrollArea(&window);
        area->setGeometry(210, 40, 500, 220);
        auto* content = new QWidget;
        content->resize(484, int(b.rows.size()) * 48);
        const QStringList types = {QStringLiteral("None"), QStringLiteral("MIDI CC"), QStringLiteral("MIDI Prog Chg"),
                                   QStringLiteral("MIDI Note")};
        int y = 0;
        for (const SetupBenchRow& r : b.rows) {
            auto* row = new QWidget(content);
            row->setGeometry(0, y, 484, 48);
            y += 48;
            auto* title = new QLabel(r.title, row);
            title->setGeometry(8, 4, 468, 18);
            auto* type = new QComboBox(row);
            type->addItems(types);
            type->setCurrentIndex(r.type);
            type->setGeometry(8, 26, 110, 18);
            auto* number = new QSpinBox(row);
            number->setRange(0, 127);
            number->setValue(r.number);
            number->setGeometry(124, 26, 50, 18);
            number->setVisible(r.type != ZVControlListItem::kTypeNone);
            auto* learn = new QPushButton(QStringLiteral("Learn"), row);
            learn->setCheckable(true);
            learn->setGeometry(180, 26, 50, 18);
            const bool onOff = r.controlType == 1 && (r.type == ZVControlListItem::kTypeMidiCc ||
                                                      r.type == ZVControlListItem::kTypeMidiNote);
            for (int f = 0; f < 3; ++f) {
                auto* field = new QLineEdit(row);
                field->setMaxLength(ZVControlListItem::kMaxTextLength);
                field->setGeometry(f == 0 ? 124 : f == 1 ? 236 : 330, 26, f == 0 ? 220 : 88, 18);
                if (f == 1) field->setText(r.on), field->setPlaceholderText(QStringLiteral("On bytes"));
                if (f == 2) field->setText(r.off), field->setPlaceholderText(QStringLiteral("Off bytes"));
                field->setVisible(f == 0 ? false : onOff);
            }
            ++made;
        }
        area->setWidget(content);
        window.show();
        setupBenchSettle();
        window.hide();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    benchmark::ClobberMemory();
    return made;
}

void BM_oc_ctl_remote_setup_open(benchmark::State& state)
{
    SetupBench b;
    const bool everyRow = state.range(0) != 0;
    int made = 0;
    for (auto _ : state) made = setupBenchDialog(b, everyRow);
    state.counters["setups"] = double(b.specCount);
    state.counters["rows_made"] = double(made);
}
BENCHMARK(BM_oc_ctl_remote_setup_open)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Apply(setupBenchIterations);

void BM_oc_ctl_remote_setup_plain(benchmark::State& state)
{
    SetupBench b;
    int made = 0;
    for (auto _ : state) made = setupBenchPlain(b);
    state.counters["setups"] = double(b.names.size());
    state.counters["rows_made"] = double(made);
}
BENCHMARK(BM_oc_ctl_remote_setup_plain)->Unit(benchmark::kMicrosecond)->Apply(setupBenchIterations);

void BM_oc_ctl_remote_setup_read(benchmark::State& state)
{
    SetupBench b;
    uint32_t read = 0;
    for (auto _ : state) {
        auto* all = ostrel_base::ArrayList::create(b.mm(), 32);
        read = ostrel_model::CadmoFileUtils::readAllCtlrSpecs(b.mm(), all);
        for (uint32_t i = 0; i < all->size(); ++i) all->get(i)->release();
        b.ui.domain->drainAutoreleasePool();
        benchmark::ClobberMemory();
    }
    state.counters["setups"] = double(read);
}
BENCHMARK(BM_oc_ctl_remote_setup_read)->Unit(benchmark::kMicrosecond)->Apply(setupBenchIterations);

} // namespace
