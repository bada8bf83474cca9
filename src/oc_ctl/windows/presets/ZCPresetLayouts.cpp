/*
 * Builds the preset panel and the preset detail sheet, and puts the two builder functions into a
 * table that the caller supplies. Each builder creates its widgets at fixed frames, with y growing
 * upward from the bottom edge, and registers them under role names by which other code can look
 * them up. Resize masks given with the frames settle how each widget follows a change of size. The
 * sheet's MIDI number box is a spin box that can switch between plain numbers and note names while
 * it is in use.
 */
#include "oc_ctl/windows/presets/ZCPresetLayouts.h"

#include "base/NoteNames.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVItemPicker.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QValidator>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// A number box that names notes ("C3") while its "displayMode" property is 2 and shows plain
// numbers otherwise; typed note names are read back in either spelling.
class PresetNoteSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    bool event(QEvent* e) override
    {
        // Setting a dynamic property leaves the value as it was, so the spin box has no cause of
        // its own to redraw. Rewriting the text here makes a switch of "displayMode" visible at
        // once; a change of some other dynamic property only writes the same text again.
        if (e->type() == QEvent::DynamicPropertyChange) lineEdit()->setText(textFromValue(value()));
        return QSpinBox::event(e);
    }
    QString textFromValue(int value) const override
    {
        if (!namesNotes()) return QSpinBox::textFromValue(value);
        return QString::fromStdString(ostrel_base::noteNameWithOctave(value));
    }
    int valueFromText(const QString& text) const override
    {
        // Note names are tried first in either mode, and plain numbers pass through the same
        // parser. The base class is asked only when the text is neither.
        bool ok = false;
        const int note = noteFromText(text, &ok);
        return ok ? note : QSpinBox::valueFromText(text);
    }
    QValidator::State validate(QString& text, int& pos) const override
    {
        if (!namesNotes()) return QSpinBox::validate(text, pos);
        bool ok = false;
        const int note = noteFromText(text, &ok);
        // Text that parses but falls outside the range is refused outright. With 0..127, "G8" is
        // (8 + 2) * 12 + 7 = 127 and passes, while "A8" would be 129 and is rejected.
        if (ok) return note >= minimum() && note <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
        // Half-typed names such as "C" or "C-" do not parse yet and must stay possible, or no name
        // could be entered key by key. Four characters suffice for the longest names in range,
        // such as "Bb-1".
        return text.size() <= 4 ? QValidator::Intermediate : QValidator::Invalid;
    }

private:
    // An unset property reads as 0, so the box shows plain numbers until it is told otherwise.
    bool namesNotes() const { return property("displayMode").toInt() == 2; }
    // "C3" is 60, "Bb-1" 22, "C#3" 61; a plain number is taken as it is.
    static int noteFromText(const QString& text, bool* ok)
    {
        const QString t = text.trimmed();
        *ok = false;
        if (t.isEmpty()) return 0;
        // Semitones above C, indexed from the letter A: A is 9, B is 11 and C is 0, because the
        // octave number changes at C.
        static const int kSemis[] = {9, 11, 0, 2, 4, 5, 7}; // A to G
        const QChar letter = t[0].toUpper();
        if (letter < u'A' || letter > u'G') {
            // toInt sets ok itself and returns 0 on failure, so stray text comes back as not
            // parsed.
            const int n = t.toInt(ok);
            return n;
        }
        int semis = kSemis[letter.unicode() - u'A'];
        qsizetype i = 1;
        // Only a small b is a flat sign here, while the first letter may have either case: "bb3"
        // reads as B flat, but "BB3" fails at the octave.
        if (i < t.size() && t[i] == u'b') {
            --semis;
            ++i;
        } else if (i < t.size() && t[i] == u'#') {
            ++semis;
            ++i;
        }
        bool octaveOk = false;
        const int octave = t.mid(i).toInt(&octaveOk);
        // ok is still false at this point, so a letter without an octave counts as unfinished text
        // and not as note 0.
        if (!octaveOk) return 0;
        *ok = true;
        // Octave -2 starts at 0, hence the + 2. A sign may carry the note over the octave's edge:
        // "Cb3" is 60 - 1 = 59 and "B#3" is 60 + 12 = 72.
        return (octave + 2) * 12 + semis;
    }
};

template <class T> T* kit(ZCLayout& layout, const char* role, QWidget* holder, const QRectF& frame, int mask)
{
    return layout.add<T>(QString::fromLatin1(role), holder, frame, mask);
}

// The size for which the frames below are worked out; later changes of size are left to the masks.
constexpr float kPresetPanelW = 280.0f;
constexpr float kPresetPanelH = 480.0f;
constexpr float kScrollerW = 14.0f;

// The preset panel, top to bottom: the playlist switch, the exit-loop switch and the playlist
// length; the quantisation menu; the preset list beside its scroller (taking every change of
// the panel's size); the preset buttons along the bottom.
void buildGroupPreset(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    holder->setObjectName(QStringLiteral("groupPresetHolder"));
    holder->resize(int(kPresetPanelW), int(kPresetPanelH));
    layout.addWindow(holder);
    const int all = kZCWidthSizable | kZCHeightSizable;
    // As y grows upward, giving way in the margin below a view keeps it at the top edge, and
    // giving way in the margin above keeps it at the bottom.
    const int top = kZCMinYMargin;
    const int bottom = kZCMaxYMargin;
    kit<ZVBox>(layout, "boxView", holder, QRectF(0, 0, kPresetPanelW, kPresetPanelH), all);
    // The upper row starts at 454 and is 20 high, which leaves 6 above it; the second row starts
    // at 430.
    const float row1 = kPresetPanelH - 26, row2 = kPresetPanelH - 50;
    kit<ZVLabel>(layout, "playlistLbl", holder, QRectF(4, row1, 48, 20), top);
    kit<ZVButton>(layout, "playlistOnOffBtn", holder, QRectF(54, row1, 20, 20), top);
    kit<ZVButton>(layout, "playlistLoopExitBtn", holder, QRectF(78, row1, 20, 20), top);
    kit<ZVLabel>(layout, "playCountLbl", holder, QRectF(102, row1, kPresetPanelW - 106, 20), top | kZCWidthSizable);
    kit<ZVLabel>(layout, "presetSyncModeLbl", holder, QRectF(4, row2, 84, 20), top);
    kit<ZVMenuButton>(layout, "presetSyncModeMenu", holder, QRectF(90, row2 + 2, 60, 16), top);
    // The list is 480 - 64 - 56 = 360 high and ends at 424, 6 below the second row. Its lower edge
    // at 64 clears the button bar, which ends at 60. Changing one of these heights means changing
    // the others with it.
    const float listY = 64, listH = kPresetPanelH - 64 - 56;
    auto* scroll = layout.add<QScrollArea>(QStringLiteral("presetScrollView"), holder,
                                           QRectF(2, listY, kPresetPanelW - kScrollerW - 4, listH), all);
    scroll->setFrameShape(QFrame::NoFrame);
    // Both built-in bars stay off because the slider added below stands beside the list as its
    // scroller.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The picker keeps its own size and is not stretched to the viewport, so whoever fills it must
    // also size it.
    scroll->setWidgetResizable(false);
    auto* picker = new ZVItemPicker();
    picker->setObjectName(QStringLiteral("presetPicker"));
    scroll->setWidget(picker);
    // The picker goes in through setWidget, which hands it to the scroll area, so its outlet has
    // to be registered by hand.
    layout.addOutlet(QStringLiteral("presetPicker"), picker);
    kit<ZVSlider>(layout, "presetScroller", holder, QRectF(kPresetPanelW - kScrollerW - 1, listY, kScrollerW, listH),
                  kZCMinXMargin | kZCHeightSizable);
    // The buttons stand in two rows on a bar of their own, which the panel's controller lays
    // out for its width (the rack's side area narrows with the window).
    auto* bar = layout.add<QWidget>(QStringLiteral("presetButtonBar"), holder, QRectF(0, 4, kPresetPanelW, 56),
                                    kZCWidthSizable | bottom);
    // The buttons get no frame here; each is named and registered by hand so that it can be found
    // by its role and placed later.
    for (const char* role : {"snapPresetBtn", "dupPresetBtn", "savePresetBtn", "editPresetBtn", "deletePresetBtn"}) {
        auto* b = new ZVButton(bar);
        b->setObjectName(QString::fromLatin1(role));
        layout.addOutlet(QString::fromLatin1(role), b);
    }
}

QComboBox* sheetMenu(ZCLayout& layout, const char* role, QWidget* panel, const QRectF& frame,
                     std::initializer_list<std::pair<const char*, int>> items)
{
    auto* menu = layout.add<QComboBox>(QString::fromLatin1(role), panel, frame);
    // The tag is stored as the item's user data. Read it from there and not from the index: in the
    // rating menu index 0 carries tag 1.
    for (const auto& [title, tag] : items) menu->addItem(QString::fromLatin1(title), tag);
    return menu;
}

QLabel* sheetLabel(ZCLayout& layout, const char* role, QWidget* panel, const QRectF& frame, const char* text)
{
    auto* label = layout.add<QLabel>(QString::fromLatin1(role), panel, frame);
    label->setText(QString::fromLatin1(text));
    return label;
}

// The preset detail sheet: name, notes, key, colour, length and rating above; the MIDI
// assignment block (its heading, then type, number and channel, or the automatic texts) below;
// Learn, Cancel and OK along the bottom.
void buildPresetDetail(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("presetDetailPanel"), QSize(440, 330), QString());
    sheetLabel(layout, "", panel, QRectF(16, 290, 90, 22), "Name:");
    layout.add<QLineEdit>(QStringLiteral("nameField"), panel, QRectF(110, 290, 310, 22), kZCWidthSizable);
    sheetLabel(layout, "", panel, QRectF(16, 260, 90, 22), "Notes:");
    layout.add<QLineEdit>(QStringLiteral("notesField"), panel, QRectF(110, 260, 310, 22), kZCWidthSizable);
    sheetLabel(layout, "", panel, QRectF(16, 230, 90, 22), "Key:");
    layout.add<QLineEdit>(QStringLiteral("keyAssnField"), panel, QRectF(110, 230, 40, 22));
    sheetLabel(layout, "", panel, QRectF(170, 230, 60, 22), "Colour:");
    // Keeps Return, pressed in one of the fields, from setting off this button where the panel
    // acts as a dialog.
    layout.add<QPushButton>(QStringLiteral("colorWell"), panel, QRectF(234, 230, 60, 22))->setAutoDefault(false);
    sheetLabel(layout, "", panel, QRectF(16, 200, 90, 22), "Length:");
    auto* length = layout.add<QSpinBox>(QStringLiteral("lenInBeatsNumBox"), panel, QRectF(110, 200, 90, 22));
    length->setRange(1, 999999);
    length->setSuffix(QStringLiteral(" beats"));
    sheetLabel(layout, "", panel, QRectF(220, 200, 60, 22), "Rating:");
    // A tag is the number of stars plus one, the same scale that ZCPresetPickerSource::ratingLabel
    // reads: tag 4 stands for three stars.
    sheetMenu(layout, "ratingMenu", panel, QRectF(284, 200, 100, 22),
              {{"no *", 1}, {"*", 2}, {"**", 3}, {"***", 4}, {"****", 5}});
    sheetLabel(layout, "midiAssignLbl", panel, QRectF(16, 160, 300, 22), "MIDI Assign");
    sheetLabel(layout, "midiAssignTypeLbl", panel, QRectF(16, 130, 120, 22), "Type:");
    sheetMenu(layout, "midiAssnTypeMenu", panel, QRectF(140, 130, 120, 22),
              {{"None", 0}, {"Note", 1}, {"ProgChange", 2}});
    sheetLabel(layout, "midiAssignNumLbl", panel, QRectF(16, 100, 120, 22), "Number:");
    auto* number = new PresetNoteSpinBox(panel);
    number->setObjectName(QStringLiteral("midiAssnNumBox"));
    number->setRange(0, 127);
    // Starts with plain numbers. Setting the property to 2 later turns the shown value into a note
    // name through the event handler above.
    number->setProperty("displayMode", 1);
    layout.placeIn(panel, number, QRectF(140, 100, 80, 22), kZCNotSizable);
    layout.addOutlet(QStringLiteral("midiAssnNumBox"), number);
    sheetLabel(layout, "midiAssignChannelLbl", panel, QRectF(16, 70, 120, 22), "Channel:");
    auto* channel = sheetMenu(layout, "midiAssnChannelMenu", panel, QRectF(140, 70, 80, 22), {});
    // Tags count from 1 like the titles, whereas ZCPresetPickerSource::assignLabel takes a channel
    // counted from 0 and adds one for display.
    for (int c = 1; c <= 16; ++c) channel->addItem(QString::number(c), c);
    // The three buttons share a size, a baseline and a mask that holds them to the right and
    // bottom edges.
    auto button = [&](const char* role, float x, const char* title) {
        auto* b = layout.add<QPushButton>(QString::fromLatin1(role), panel, QRectF(x, 14, 90, 28),
                                          kZCMinXMargin | kZCMaxYMargin);
        b->setText(QString::fromLatin1(title));
        b->setAutoDefault(false);
    };
    button("learnButton", 16, "Learn");
    button("cancelButton", 230, "Cancel");
    button("okButton", 330, "OK");
}

} // namespace

// Only stores the builders; no widget exists until one of them is called. An entry already under
// the same name is replaced.
void addPresetLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("GroupPresetProto")] = buildGroupPreset;
    table[QStringLiteral("PresetDetailProto")] = buildPresetDetail;
}

} // namespace ostrel_oc_ctl
