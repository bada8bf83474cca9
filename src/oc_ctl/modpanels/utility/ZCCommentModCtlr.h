// ZCCommentModCtlr: the panel of the "Commentary" module, whose only content is a free text
// kept in the module (property 1021) and saved with the project. The panel shows the text and
// lets the user edit it in place: the edit button is a toggle, on while editing (it reads
// "save"), and turning it off stores the text in the module and marks the project edited.
// Before a project save an edit under way is stored first.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

class QPlainTextEdit;

namespace ostrel_views {
class ZVButton;
}

namespace ostrel_oc_ctl {

class ZCCommentModCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kTagEdit = -101;
    static constexpr uint32_t kPropText = 1021;
    static constexpr const char* kDetailNib = "CommentModDetail";
    static constexpr const char* kPlaceholder = "Click the EDIT button to enter comments!";

    ZCCommentModCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCCommentModCtlr() override;

    // Subscribes to the module's text and asks for it once.
    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    // The edit button's report: on starts editing, off ends it; other tags go to the base.
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void close() override;
    void willBeSavedToPath(const QString& path) override;
    bool supportsModuleSettings() override { return false; }
    QString moduleSettingsDirName() override { return QStringLiteral("Comment"); }

    // The module menu's "Edit Comment..." row: the text in the comment editor; OK stores it.
    static constexpr int32_t kEditCommentItem = 22;
    void runModuleMenuItem(int32_t itemTag) override;
    int32_t editCommentInDialog();

    void startEditing();
    void endEditing();
    // Sends the text, double quotes written as "^p", to the module and marks the project edited;
    // a changed text is one undo step in the rack's history.
    void saveTextToModule();
    // Shows a text the module was given by an undo or redo (stored form), registering nothing.
    void showStoredText(const QString& stored);
    // The module's text as last stored or heard from it, in the stored form.
    const QString& storedText() const { return storedText_; }

    bool isEditing() const;
    ostrel_views::ZVButton* editBtn() const { return editBtn_; }
    QPlainTextEdit* textView() const { return textView_; }

private:
    ostrel_views::ZVButton* editBtn_ = nullptr;
    QPlainTextEdit* textView_ = nullptr;
    bool subscribed_ = false;
    bool hasEditorRow_ = false;
    QString storedText_;
};

} // namespace ostrel_oc_ctl
