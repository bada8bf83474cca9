/*
 * Builds the module header strip and four dialogs for modules, groups and stacks. addPanelLayouts
 * stores the builder functions under their names, and nothing is made until a load runs one on a
 * new ZCLayout. Each builder first makes a root of fixed size, then places children at y-up frames
 * worked out by hand, giving a role to those the owner must find again. The builders set captions,
 * fixed menu choices and number ranges but connect no signals, so the owner has to fill and wire
 * the outlets.
 */
#include "oc_ctl/layouts/ZCPanelLayouts.h"

#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVLabel.h"
#include "views/wells/ZVDragWells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kHeaderWidth = 640.0f;
constexpr float kHeaderHeight = 22.0f;

// The header strip, left to right: minimise, bypass, move handle, name, comment, title,
// preset well and module menu; the two gradients lie under the top and bottom edges.
void buildModuleHeader(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    // The size must be set before the header is placed, because add records it as the base for
    // later width changes.
    holder->resize(int(kHeaderWidth), int(kHeaderHeight));
    layout.addWindow(holder);
    // Added directly because addKitView takes no mask; the setFrame call below does the rest of
    // what addKitView would do.
    auto* header = layout.add<ZVBox>(QStringLiteral("headerView"), holder, QRectF(0, 0, kHeaderWidth, kHeaderHeight),
                                     kZCWidthSizable);
    header->setFrame(QRectF(0, 0, kHeaderWidth, kHeaderHeight));
    const float h = kHeaderHeight;
    // The gradients are made before the controls because Qt stacks later siblings on top. This one
    // covers y 14 to 20, leaving 2 points free above it.
    addKitView<ZVGradient>(layout, QStringLiteral("headerTopGradient"), header, QRectF(0, h - 8, kHeaderWidth, 6));
    addKitView<ZVGradient>(layout, QStringLiteral("headerBottomGradient"), header, QRectF(0, 0, kHeaderWidth, 4));
    // Each x is the end of the control before it plus a gap: 66 + 160 + 4 = 230 for the comment,
    // 424 + 150 + 6 = 580 for the preset well. Widening one control means moving those to its
    // right, and the last already ends at 634 of 640.
    addKitView<ZVButton>(layout, QStringLiteral("minimizeBtn"), header, QRectF(4, 3, 16, 16));
    addKitView<ZVButton>(layout, QStringLiteral("bypassBtn"), header, QRectF(24, 3, 16, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("moveLbl"), header, QRectF(44, 3, 18, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("modNameLbl"), header, QRectF(66, 3, 160, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("commentLbl"), header, QRectF(230, 3, 190, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("modTitleLbl"), header, QRectF(424, 3, 150, 16));
    addKitView<ZVDragWell>(layout, QStringLiteral("presetWell"), header, QRectF(580, 3, 16, 16));
    addKitView<ZVMenuButton>(layout, QStringLiteral("moduleDetailMenu"), header, QRectF(600, 3, 34, 16));
}

QPushButton* button(ZCLayout& layout, const QString& role, QWidget* panel, const QRectF& frame, const QString& title)
{
    // The left and top margins flex, so the button keeps its distance to the right and bottom
    // edges: in a panel widened from 420 to 500, a button at x 310 moves to 390 and stays 20 from
    // the right.
    auto* b = layout.add<QPushButton>(role, panel, frame, kZCMinXMargin | kZCMaxYMargin);
    b->setText(title);
    // A push button in a dialog is auto-default otherwise, and Enter in a text field could press
    // it.
    b->setAutoDefault(false);
    return b;
}

void buildModuleDetail(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("moduleDetailPanel"), QSize(420, 170), QString());
    // The empty role keeps this caption out of the outlets.
    layout.add<QLabel>(QString(), panel, QRectF(16, 128, 80, 22))->setText(QStringLiteral("Name:"));
    layout.add<QLineEdit>(QStringLiteral("nameField"), panel, QRectF(100, 128, 300, 22), kZCWidthSizable);
    layout.add<QLabel>(QString(), panel, QRectF(16, 98, 80, 22))->setText(QStringLiteral("Comment:"));
    layout.add<QLineEdit>(QStringLiteral("commentField"), panel, QRectF(100, 98, 300, 22), kZCWidthSizable);
    layout.add<QLabel>(QStringLiteral("titleField"), panel, QRectF(100, 70, 150, 20));
    layout.add<QLabel>(QStringLiteral("groupField"), panel, QRectF(260, 70, 140, 20));
    button(layout, QStringLiteral("okButton"), panel, QRectF(310, 14, 90, 28), QStringLiteral("OK"));
    button(layout, QStringLiteral("cancelButton"), panel, QRectF(210, 14, 90, 28), QStringLiteral("Cancel"));
}

QComboBox* grpDetailMenu(ZCLayout& layout, const QString& role, QWidget* panel, const QRectF& frame,
                         std::initializer_list<std::pair<const char*, int>> items)
{
    auto* menu = layout.add<QComboBox>(role, panel, frame);
    // The tag is stored as item data and need not equal the index: "Note" sits at index 0 with tag
    // 1. Read the choice through currentData, not currentIndex.
    for (const auto& [title, tag] : items) menu->addItem(QString::fromLatin1(title), tag);
    return menu;
}

// The group-detail dialog: name, colour, reset on preset change, and the automatic MIDI
// assignment of the presets (its type, number and channel rows show only while it is on).
void buildGroupDetail(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("groupDetailPanel"), QSize(420, 250), QString());
    auto label = [&](const char* role, const char* text, const QRectF& frame) {
        layout.add<QLabel>(QString::fromLatin1(role), panel, frame)->setText(QString::fromLatin1(text));
    };
    label("", "Name:", QRectF(16, 208, 122, 22));
    layout.add<QLineEdit>(QStringLiteral("nameField"), panel, QRectF(140, 208, 260, 22), kZCWidthSizable);
    label("", "Colour:", QRectF(16, 178, 122, 22));
    layout.add<QPushButton>(QStringLiteral("colorWell"), panel, QRectF(140, 178, 60, 22))->setAutoDefault(false);
    label("", "Reset on Preset:", QRectF(16, 148, 122, 22));
    grpDetailMenu(layout, QStringLiteral("resetOnPresetChangeMBtn"), panel, QRectF(140, 148, 80, 22),
                  {{"No", 0}, {"Yes", 1}});
    label("", "Preset MIDI Assign:", QRectF(16, 118, 122, 22));
    grpDetailMenu(layout, QStringLiteral("autoAssnMenu"), panel, QRectF(140, 118, 80, 22), {{"Off", 0}, {"On", 1}});
    // This caption and those for number and channel have roles, unlike the ones above, so they can
    // be shown and hidden along with their controls. The builder itself hides nothing.
    label("assignTypeLbl", "Type:", QRectF(16, 88, 122, 22));
    grpDetailMenu(layout, QStringLiteral("midiAssnTypeMenu"), panel, QRectF(140, 88, 110, 22),
                  {{"Note", 1}, {"ProgChange", 2}});
    label("assignNumberLbl", "Number:", QRectF(16, 58, 122, 22));
    auto* number = layout.add<QSpinBox>(QStringLiteral("midiAssnNumBox"), panel, QRectF(140, 58, 64, 22));
    // MIDI note and program numbers are 7-bit; the spin box's default maximum of 99 would cut off
    // the upper ones.
    number->setRange(0, 127);
    label("assignChannelLbl", "Channel:", QRectF(220, 58, 60, 22));
    // Starts empty and gets its items in the loop below, where the tag is the channel itself:
    // channel 10 sits at index 9.
    auto* channel = grpDetailMenu(layout, QStringLiteral("midiAssnChannelMenu"), panel, QRectF(284, 58, 116, 22), {});
    for (int c = 1; c <= 16; ++c) channel->addItem(QString::number(c), c);
    button(layout, QStringLiteral("okButton"), panel, QRectF(310, 14, 90, 28), QStringLiteral("OK"));
    button(layout, QStringLiteral("cancelButton"), panel, QRectF(210, 14, 90, 28), QStringLiteral("Cancel"));
}

// The stack export: name, author, category (a menu, or a new one's field while "New" is on),
// tags, description and the tempo the stack was made at.
void buildExportStack(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("exportStackPanel"), QSize(440, 330), QString());
    auto label = [&](const char* text, float y) {
        layout.add<QLabel>(QString(), panel, QRectF(16, y, 100, 22))->setText(QString::fromLatin1(text));
    };
    label("Name:", 290);
    layout.add<QLineEdit>(QStringLiteral("nameField"), panel, QRectF(120, 290, 300, 22), kZCWidthSizable);
    label("Author:", 260);
    layout.add<QLineEdit>(QStringLiteral("authorField"), panel, QRectF(120, 260, 300, 22), kZCWidthSizable);
    label("Category:", 230);
    layout.add<QComboBox>(QStringLiteral("categoryMenu"), panel, QRectF(120, 230, 220, 22));
    // Shares the menu's frame, so just one of the two should be visible at a time; with both
    // shown, this later sibling covers the menu.
    layout.add<QLineEdit>(QStringLiteral("newCategoryField"), panel, QRectF(120, 230, 220, 22));
    layout.add<QCheckBox>(QStringLiteral("newCategoryButton"), panel, QRectF(350, 230, 70, 22))
        ->setText(QStringLiteral("New"));
    label("Tags:", 200);
    layout.add<QLineEdit>(QStringLiteral("tagsField"), panel, QRectF(120, 200, 300, 22), kZCWidthSizable);
    label("Description:", 170);
    layout.add<QPlainTextEdit>(QStringLiteral("descrField"), panel, QRectF(120, 90, 300, 102), kZCWidthSizable);
    label("Tempo (BPM):", 58);
    auto* bpm = layout.add<QDoubleSpinBox>(QStringLiteral("origBpmNumBox"), panel, QRectF(120, 58, 90, 22));
    // This also lifts the starting value from 0 to 5.0, as the box moves its value into the range.
    bpm->setRange(5.0, 500.0);
    bpm->setDecimals(1);
    button(layout, QStringLiteral("okButton"), panel, QRectF(330, 14, 90, 28), QStringLiteral("Export"));
    button(layout, QStringLiteral("cancelButton"), panel, QRectF(230, 14, 90, 28), QStringLiteral("Cancel"));
}

void buildModulePreset(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("modulePresetPanel"), QSize(260, 320), QString());
    // Grows both ways with its bottom fixed at 50, clear of the button, which ends at 40: a window
    // 80 points higher makes the list 340 high.
    layout.add<QListWidget>(QStringLiteral("presetList"), panel, QRectF(10, 50, 240, 260),
                            kZCWidthSizable | kZCHeightSizable);
    button(layout, QStringLiteral("loadButton"), panel, QRectF(160, 12, 90, 28), QStringLiteral("Load"));
}

} // namespace

void addPanelLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    // Assignment replaces an entry of the same name already in the table. The names are the exact,
    // case-sensitive keys that load looks up.
    table[QStringLiteral("ModuleHeaderProto")] = buildModuleHeader;
    table[QStringLiteral("ModuleDetailProto")] = buildModuleDetail;
    table[QStringLiteral("ModulePresetProto")] = buildModulePreset;
    table[QStringLiteral("GroupDetailProto")] = buildGroupDetail;
    table[QStringLiteral("ExportStackProto")] = buildExportStack;
}

} // namespace ostrel_oc_ctl
