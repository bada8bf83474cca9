// ZCItemDetailCtlr: the modal dialog that edits a name and a colour (layout "ItemDetailProto"):
// a titled name field and a colour well on the module ground; 1 for OK, 0 for Cancel or the
// close box. The sampler's panel keeps one and lends it to its buffer and zone panels, which fill
// it, run it and take both values back only after OK; after Cancel the edited values stay in the
// fields unread.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"
#include "views/ZVViewDelegate.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>

class QDialog;
class QLabel;
class QLineEdit;

namespace ostrel_views {
class ZVBox;
class ZVColorWell;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCItemDetailCtlr : public ostrel_views::ZVViewDelegate {
public:
    static constexpr const char* kLayoutName = "ItemDetailProto";

    ZCItemDetailCtlr();
    ~ZCItemDetailCtlr() override;
    ZCItemDetailCtlr(const ZCItemDetailCtlr&) = delete;
    ZCItemDetailCtlr& operator=(const ZCItemDetailCtlr&) = delete;

    QString name() const;
    void setName(const QString& name);
    // The text in front of the name field ("Name:" at first).
    void setNameFieldTitle(const QString& title);
    QString nameFieldTitle() const;
    QColor color() const;
    void setColor(const QColor& color);

    // Runs the dialog modally; answers result().
    int32_t runModal();
    void okAction();
    void cancelAction();
    uint32_t result() const { return result_; }
    void viewChangedIntValue(int32_t /*tag*/, int32_t /*value*/) override {}

    QDialog* panel() const;
    ostrel_views::ZVColorWell* colorWell() const { return colorWell_; }
    QLineEdit* nameField() const { return nameField_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    ostrel_views::ZVBox* boxView_ = nullptr;
    QLabel* nameTitleField_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    ostrel_views::ZVColorWell* colorWell_ = nullptr;
    uint32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
