/*
 * Runs a small modal form for one name and one colour. The constructor loads the registered layout
 * and wires both closing actions and the colour chooser. A caller sets the name and colour, calls
 * runModal and on 1 reads them back. The values live in the widgets themselves, so after Cancel
 * name and color still answer the edits, and the result has to be tested first.
 */
#include "oc_ctl/windows/dialogs/ZCItemDetailCtlr.h"

#include "oc_ctl/layouts/ZCDialogFrame.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVColorWell.h"
#include "views/boxes/ZVBox.h"

#include <QColor>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>

namespace ostrel_oc_ctl {

namespace {

constexpr float kItemDetailWidth = 340;
constexpr float kItemDetailHeight = 130;

void buildItemDetailProto(ZCLayout& layout)
{
    // With 340 by 130, the name row starts at y 90 and the colour row at 58; the name field is 246
    // wide and ends at 326, 14 short of the edge.
    const float w = kItemDetailWidth, h = kItemDetailHeight;
    ZCLayoutPanel* panel =
        layout.addPanel(QStringLiteral("itemDetailPanel"), QSize(int(w), int(h)), QStringLiteral("Name and Colour"));
    panel->setObjectName(QStringLiteral("itemDetailPanel"));
    auto* box = addKitView<ostrel_views::ZVBox>(layout, QStringLiteral("boxView"), panel, QRectF(0, 0, w, h));
    auto* title = layout.add<QLabel>(QStringLiteral("nameTitleField"), box, QRectF(14, h - 40, 60, 22));
    title->setText(QStringLiteral("Name:"));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout.add<QLineEdit>(QStringLiteral("nameField"), box, QRectF(80, h - 40, w - 94, 22), kZCWidthSizable);
    // This label gets no name, as it is not looked up by one; the constructor still reaches it
    // through its search by type.
    auto* colorTitle = layout.add<QLabel>(QString(), box, QRectF(14, h - 72, 60, 22));
    colorTitle->setText(QStringLiteral("Colour:"));
    colorTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout.add<ostrel_views::ZVColorWell>(QStringLiteral("colorWell"), box, QRectF(80, h - 72, 44, 22));
    ZCDialogFrame::addCancelOk(layout, box, w, 12, kZCMinXMargin);
}

// This constant is initialised by registering the builder under the name the constructor loads.
const bool kItemDetailLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCItemDetailCtlr::kLayoutName), buildItemDetailProto);
    return true;
}();

} // namespace

ZCItemDetailCtlr::ZCItemDetailCtlr()
{
    (void)kItemDetailLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    boxView_ = layout_->outletAs<ostrel_views::ZVBox>(QStringLiteral("boxView"));
    nameTitleField_ = layout_->outletAs<QLabel>(QStringLiteral("nameTitleField"));
    nameField_ = layout_->outletAs<QLineEdit>(QStringLiteral("nameField"));
    colorWell_ = layout_->outletAs<ostrel_views::ZVColorWell>(QStringLiteral("colorWell"));
    const QColor bg = ZCDialogFrame::moduleGround();
    if (boxView_) boxView_->setBackgroundColor(bg);
    ZCDialogFrame::attach(*layout_, panel(), bg, Qt::white, [this] { okAction(); }, [this] { cancelAction(); });
    // Searching by type also catches the unnamed colour label. Without a root the loop runs over
    // an empty list.
    for (QLabel* label : layout_->root() ? layout_->root()->findChildren<QLabel*>() : QList<QLabel*>())
        label->setStyleSheet(QStringLiteral("color: #e6e6e6;"));
    if (nameField_) nameField_->clear();
    if (colorWell_) {
        // The well holds a mid grey until setColor is called or a colour is chosen.
        colorWell_->setColor(QColor(128, 128, 128));
        // The chooser runs as every modal dialog runs, so a script can answer it.
        QObject::connect(colorWell_, &ostrel_views::ZVColorWell::activated, [this](int32_t) {
            // The chooser starts from the well's colour and lives on the stack for this one click;
            // its colour is copied to the well on OK, and Cancel leaves the well alone.
            QColorDialog chooser(colorWell_->color(), panel());
            chooser.setOption(QColorDialog::DontUseNativeDialog, true);
            chooser.setOption(QColorDialog::ShowAlphaChannel, true);
            chooser.setWindowTitle(QStringLiteral("Colour"));
            if (ZCModalRunner::run(&chooser) == QDialog::Accepted && chooser.currentColor().isValid())
                colorWell_->setColor(chooser.currentColor());
        });
    }
}

ZCItemDetailCtlr::~ZCItemDetailCtlr() = default;

QDialog* ZCItemDetailCtlr::panel() const
{
    return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("itemDetailPanel")) : nullptr;
}

// The text is answered as typed, untrimmed and possibly empty.
QString ZCItemDetailCtlr::name() const { return nameField_ ? nameField_->text() : QString(); }

void ZCItemDetailCtlr::setName(const QString& name)
{
    if (nameField_) nameField_->setText(name);
}

void ZCItemDetailCtlr::setNameFieldTitle(const QString& title)
{
    if (nameTitleField_) nameTitleField_->setText(title);
}

QString ZCItemDetailCtlr::nameFieldTitle() const { return nameTitleField_ ? nameTitleField_->text() : QString(); }

QColor ZCItemDetailCtlr::color() const { return colorWell_ ? colorWell_->color() : QColor(); }

void ZCItemDetailCtlr::setColor(const QColor& color)
{
    if (colorWell_) colorWell_->setColor(color);
}

int32_t ZCItemDetailCtlr::runModal()
{
    // The close box and Escape count as Cancel.
    result_ = 0;
    QDialog* p = panel();
    if (!p) return 0;
    if (nameField_) {
        nameField_->setFocus();
        // With the old name selected, the first character typed replaces it.
        nameField_->selectAll();
    }
    ZCModalRunner::run(p);
    p->hide();
    return int32_t(result_);
}

// result_ is stored before done ends the run, because runModal answers result_ and ignores the
// runner's own value.
void ZCItemDetailCtlr::okAction()
{
    result_ = 1;
    if (QDialog* p = panel()) p->done(QDialog::Accepted);
}

void ZCItemDetailCtlr::cancelAction()
{
    result_ = 0;
    if (QDialog* p = panel()) p->done(QDialog::Rejected);
}

} // namespace ostrel_oc_ctl
