/*
 * Keeps a text view that is read-only outside an edit in step with one text property of the
 * module. The toggle, the menu's dialog and a project save all finish an edit through
 * saveTextToModule, which compares the text with storedText_, registers a change with the rack and
 * then sets the property. In the other direction, handleEvent passes property changes to
 * showStoredText, which renews both storedText_ and the view. The subscription made in
 * createBindings ends in close or, failing that, in the destructor.
 */
#include "oc_ctl/modpanels/utility/ZCCommentModCtlr.h"

#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/modpanels/utility/ZCPanelText.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCCommentCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVMenuButton.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"

#include <QPlainTextEdit>

namespace ostrel_oc_ctl {

ZCCommentModCtlr::ZCCommentModCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, nibFile, QString::fromLatin1(kDetailNib), parent)
{
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackMod"));
    if (ostrel_views::ZVBox* body = bodyView()) {
        editBtn_ = body->findChild<ostrel_views::ZVButton*>(QStringLiteral("editBtn"));
        textView_ = body->findChild<QPlainTextEdit*>(QStringLiteral("textView"));
        body->setBackgroundColor(bg);
    }
    if (editBtn_) {
        editBtn_->setDelegate(this);
        editBtn_->setTag(kTagEdit);
        editBtn_->setLabel(QStringLiteral("edit"));
        editBtn_->setMode(0);
    }
    if (textView_) {
        // isEditing reads this flag, so the panel starts out as not editing.
        textView_->setReadOnly(true);
        textView_->setFrameShape(QFrame::NoFrame);
        textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        textView_->setFont(zcPanelTextFont());
        QPalette palette = textView_->palette();
        palette.setColor(QPalette::Base, bg);
        palette.setColor(QPalette::Text, Qt::white);
        textView_->setPalette(palette);
        // Stands until showStoredText first replaces it, even with an empty text. storedText_
        // stays empty meanwhile, so the placeholder does not count as stored.
        textView_->setPlainText(QString::fromLatin1(kPlaceholder));
    }
    updateViewsFromBindings();
    if (editBtn_) {
        editBtn_->setAllCornerStyles(1);
        editBtn_->setCornerRadius(7.0f);
        editBtn_->setDrawBorder(false);
        editBtn_->setViewStyle(0);
    }
}

ZCCommentModCtlr::~ZCCommentModCtlr()
{
    // After close the flag is already false, so nothing is unsubscribed twice.
    if (subscribed_ && domain()) unsubscribeToPropertyChange(kPropText);
}

void ZCCommentModCtlr::createBindings()
{
    // The module menu offers the comment editor beside the panel's own edit toggle: this panel
    // shows a copy of the shared menu with the editor's row added.
    if (ostrel_views::ZVMenuButton* menuBtn = moduleDetailMenu(); menuBtn && !hasEditorRow_) {
        auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(150, 15));
        if (const ostrel_views::ZVMenu* shared = menuBtn->getZVMenu())
            for (int32_t i = 0; i < shared->numItems(); ++i)
                if (const ostrel_views::ZVMenuItem* item = shared->itemAtIndex(i))
                    menu->addItemWithTitle(item->title(), item->tag());
        // The separator's tag is 23, so runModuleMenuItem does not take it for the editor's row,
        // 22.
        menu->addItemWithTitle(QStringLiteral("--"), kEditCommentItem + 1);
        menu->addItemWithTitle(QStringLiteral("Edit Comment..."), kEditCommentItem);
        menuBtn->setZVMenu(menu);
        // Keeps a repeated createBindings from adding the row a second time.
        hasEditorRow_ = true;
    }
    // Without a domain the flag stays false, so a later call can still subscribe.
    if (subscribed_ || !domain()) return;
    subscribeToPropertyChange(kPropText);
    subscribed_ = true;
    // Asked for after subscribing, so a change between the two calls is not missed.
    getProperty(kPropText);
}

void ZCCommentModCtlr::close()
{
    if (subscribed_ && domain()) unsubscribeToPropertyChange(kPropText);
    subscribed_ = false;
    ZCModuleCtlr::close();
}

void ZCCommentModCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (change && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged &&
        change->getPropertyId() == kPropText) {
        // No text (a new module) shows as an empty text.
        auto* text = dynamic_cast<ostrel_base::String*>(change->getValueObject());
        showStoredText(text && text->getChars() ? QString::fromUtf8(text->getChars()) : QString());
        return;
    }
    ZCModuleCtlr::handleEvent(event);
}

void ZCCommentModCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (tag != kTagEdit) {
        ZCModuleCtlr::viewChangedIndexIntValue(tag, 0, value, 0);
        return;
    }
    if (value == 1)
        startEditing();
    else
        endEditing();
}

// There is no separate editing flag: the view's read-only state is the state, and without a view
// the answer is false.
bool ZCCommentModCtlr::isEditing() const { return textView_ && !textView_->isReadOnly(); }

void ZCCommentModCtlr::runModuleMenuItem(int32_t itemTag)
{
    if (itemTag == kEditCommentItem) {
        editCommentInDialog();
        return;
    }
    ZCModuleCtlr::runModuleMenuItem(itemTag);
}

int32_t ZCCommentModCtlr::editCommentInDialog()
{
    if (!textView_) return 0;
    // An inline edit under way ends first, so the editor starts from the text as typed.
    if (isEditing()) {
        // Turns the toggle off to match the ended edit, so the next press starts a new one.
        if (editBtn_) editBtn_->setIntValue(0);
        endEditing();
    }
    const QString placeholder = QString::fromLatin1(kPlaceholder);
    const QString shown = textView_->toPlainText();
    ZCCommentCtlr editor;
    // Any result but 1 leaves the view and the module as they are, though an inline edit ended
    // above stays stored.
    if (editor.editComment(shown == placeholder ? QString() : shown) != 1) return 0;
    textView_->setPlainText(editor.commentString());
    saveTextToModule();
    return 1;
}

void ZCCommentModCtlr::startEditing()
{
    if (textView_) {
        textView_->setReadOnly(false);
        textView_->setFocus();
    }
    if (editBtn_) editBtn_->setLabel(QStringLiteral("save"));
}

void ZCCommentModCtlr::endEditing()
{
    if (textView_) textView_->setReadOnly(true);
    if (editBtn_) editBtn_->setLabel(QStringLiteral("edit"));
    // Runs even when nothing was typed; the comparison in saveTextToModule then keeps an empty
    // undo step out of the history.
    saveTextToModule();
}

void ZCCommentModCtlr::saveTextToModule()
{
    if (!textView_ || !memoryManager()) return;
    // Converted before comparing, because storedText_ holds the stored form: say "hi" is compared
    // as say ^phi^p.
    const QString stored = zcStoredPanelText(textView_->toPlainText());
    // Must come before storedText_ is overwritten, since the undo step needs the old text as well
    // as the new. Without a rack or group no step is registered, but the text is still stored.
    if (stored != storedText_)
        if (ZCRackCtlr* rack = rackCtlr(); rack && groupCtlr())
            rack->registerCommentEdit(groupCtlr()->groupEid(), moduleEid(), storedText_, stored);
    storedText_ = stored;
    const QByteArray text = stored.toUtf8();
    setProperty(kPropText, nullptr, ostrel_base::String::create(memoryManager(), text.constData()));
    setDocEdited(true);
}

void ZCCommentModCtlr::showStoredText(const QString& stored)
{
    // Renewed with the view, so that after an undo from B to A, saving A unchanged registers no
    // new step.
    storedText_ = stored;
    if (textView_) textView_->setPlainText(zcShownPanelText(stored));
}

void ZCCommentModCtlr::willBeSavedToPath(const QString& /*path*/)
{
    // The button stays on: its next press ends the edit once more and stores the text again.
    if (!isEditing()) return;
    textView_->setReadOnly(true);
    if (editBtn_) editBtn_->setLabel(QStringLiteral("EDIT"));
    saveTextToModule();
}

} // namespace ostrel_oc_ctl
