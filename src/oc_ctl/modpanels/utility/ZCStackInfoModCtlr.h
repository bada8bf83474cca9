// ZCStackInfoModCtlr: the panel of the "Stack Info" module. It shows the library information of
// the stack (group) the module sits in: the group's name, author, original tempo and
// description, read from the group's properties and followed by subscription for as long as the
// panel lives. It edits nothing; its edit button and the category stay hidden.
//
// Threads: main thread only.
#pragma once

#include "base/Entity.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"

class QPlainTextEdit;

namespace ostrel_views {
class ZVButton;
class ZVLabel;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCStackInfoModCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kTagEdit = -101;
    // The group's properties the panel shows.
    static constexpr uint32_t kPropGroupName = 4001;
    static constexpr uint32_t kPropGroupComment = 4002;
    static constexpr uint32_t kPropGroupCategory = 4012;
    static constexpr uint32_t kPropGroupAuthor = 4014;
    static constexpr uint32_t kPropGroupOrigBpm = 4017;
    static constexpr const char* kNamePlaceholder = "foo";
    static constexpr const char* kDescriptionPlaceholder =
        "Stack Info fields will be set once this stack has been exported...";

    ZCStackInfoModCtlr(const QString& name, const QString& title, const QString& refStr,
                       const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCStackInfoModCtlr() override;

    // Subscribes to the group's properties and asks for each once.
    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void close() override;
    bool supportsModuleSettings() override { return false; }
    QString moduleSettingsDirName() override { return QStringLiteral("StackInfo"); }

    // The group whose information is shown (none before the panel sits in a stack of a group).
    const ostrel_base::EntityId& shownGroupEid() const { return groupEid_; }
    ostrel_views::ZVButton* editBtn() const { return editBtn_; }
    ostrel_views::ZVLabel* grNameField() const { return grNameField_; }
    ostrel_views::ZVLabel* authorField() const { return authorField_; }
    ostrel_views::ZVLabel* categoryField() const { return categoryField_; }
    ostrel_views::ZVLabel* bpmField() const { return bpmField_; }
    QPlainTextEdit* descriptionView() const { return descriptionView_; }

private:
    void showDescription(const QString& stored);
    void dropGroupSubscriptions();

    ostrel_views::ZVButton* editBtn_ = nullptr;
    ostrel_views::ZVLabel* grNameField_ = nullptr;
    ostrel_views::ZVLabel* authorField_ = nullptr;
    ostrel_views::ZVLabel* categoryField_ = nullptr;
    ostrel_views::ZVLabel* bpmField_ = nullptr;
    QPlainTextEdit* descriptionView_ = nullptr;
    ostrel_base::EntityId groupEid_{};
    bool subscribed_ = false;
};

} // namespace ostrel_oc_ctl
