// ZCAddModulationCtlr: the modal sheet that makes a new modulation source already aimed at a
// parameter. Its free form ("Add Modulation") lets the user choose the target module of the
// stack, its parameter and the parameter's value index; its parameter form ("Add Modulation To
// Parameter") is run from a module panel for one of its own parameters and only names it. Both
// ask for the kind of source (LFO, sequencer, envelope with or without a trigger sequencer) and
// the range the source is scaled onto. The sheet only answers: the rack, which owns one sheet
// and implements ZCModulationInserter, inserts the modules.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace ostrel_model {
class ParamMeta;
}

namespace ostrel_views {
class ZVBlock;
class ZVLabel;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCAddModulationCtlr;
class ZCGroupCtlr;
class ZCLayout;
class ZCLayoutPanel;
class ZCModuleCtlr;
class ZCParamModHelper;

// What a module panel needs of the window that inserts modulations: the one sheet, and the
// insertion of the sheet's answer aimed at a module number, parameter and one-based index.
class ZCModulationInserter {
public:
    virtual ~ZCModulationInserter() = default;
    virtual ZCAddModulationCtlr* addModulationCtlr() = 0;
    virtual void insertModulationWithModCtlr(ZCAddModulationCtlr* dialog, uint32_t modId, uint32_t paramId,
                                             uint32_t index) = 0;
};

class ZCAddModulationCtlr : public ZCController {
public:
    // The tags of the sheet's widgets; the sheet is their delegate.
    static constexpr int32_t kTagType = -100;
    static constexpr int32_t kTagMinValue = -101;
    static constexpr int32_t kTagMaxValue = -102;
    static constexpr int32_t kTagModule = -103;
    static constexpr int32_t kTagParam = -104;
    static constexpr int32_t kTagParamIndex = -105;
    // The type menu's items.
    enum ModType : int32_t { kTypeLfo = 0, kTypeSequencer = 1, kTypeEnvelopeSeqTrigger = 2, kTypeEnvelope = 3 };
    static constexpr int32_t kMaxParamIndex = 128;

    explicit ZCAddModulationCtlr(ZCMainCtlr* mainCtlr);
    ~ZCAddModulationCtlr() override;
    QString name() const override { return QStringLiteral("ZCAddModulationCtlr"); }

    // The free form for the group's stack; answers result(). A stack without a module panel
    // answers 0 without showing the sheet.
    int32_t runModalForGroup(ZCGroupCtlr* group);
    // The parameter form for the panel's own parameter at the zero-based index.
    int32_t runModalForGroup(ZCGroupCtlr* group, ZCModuleCtlr* modCtlr, ostrel_model::ParamMeta* meta, int32_t index,
                             const QString& moduleName);

    // 1 after OK, 0 after Cancel (kept until the next run).
    int32_t result() const { return result_; }
    int32_t targetModId() const;
    int32_t targetParamId() const;
    // One-based, within 1 to 128.
    int32_t targetParamIndex() const;
    float minParamValue() const;
    float maxParamValue() const;
    // The module types the chosen kind of source is made of, the source first.
    QStringList modRefStringArray() const;

    void okAction();
    void cancelAction();
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    // The range boxes are read when the sheet closes.
    void viewChangedFloatValue(int32_t, float) override {}

    // ---- the sheet's parts ----
    ZCLayoutPanel* panel() const { return panel_; }
    ostrel_views::ZVLabel* promptLbl() const { return promptLbl_; }
    ostrel_views::ZVMenuButton* modMenu() const { return modMenu_; }
    ostrel_views::ZVMenuButton* paramMenu() const { return paramMenu_; }
    ostrel_views::ZVMenuButton* typeMenu() const { return typeMenu_; }
    ostrel_views::ZVNumberBox* paramIndexNumBox() const { return paramIndexNumBox_; }
    ostrel_views::ZVNumberBox* minValueNumBox() const { return minValueNumBox_; }
    ostrel_views::ZVNumberBox* maxValueNumBox() const { return maxValueNumBox_; }
    ostrel_views::ZVLabel* paramIndexLbl() const { return paramIndexLbl_; }
    ZCParamModHelper* paramModHelper() const { return paramModHelper_.get(); }

private:
    void applyColors();
    void setupWidgets();
    void setFreeFormShown(bool shown);
    void showIndexWidgets(bool shown);
    int32_t runPanel(const QString& title);
    void finish(int32_t result);

    std::unique_ptr<ZCLayout> layout_;
    ZCLayoutPanel* panel_ = nullptr;
    const ostrel_model::ParamMeta* paramMetaPtr_ = nullptr;
    int32_t result_ = 0;
    ostrel_views::ZVLabel* promptLbl_ = nullptr;
    ostrel_views::ZVLabel* modLbl_ = nullptr;
    ostrel_views::ZVMenuButton* modMenu_ = nullptr;
    ostrel_views::ZVLabel* paramLbl_ = nullptr;
    ostrel_views::ZVMenuButton* paramMenu_ = nullptr;
    ostrel_views::ZVLabel* typeLbl_ = nullptr;
    ostrel_views::ZVMenuButton* typeMenu_ = nullptr;
    ostrel_views::ZVLabel* paramIndexLbl_ = nullptr;
    ostrel_views::ZVNumberBox* paramIndexNumBox_ = nullptr;
    ostrel_views::ZVLabel* minValueLbl_ = nullptr;
    ostrel_views::ZVNumberBox* minValueNumBox_ = nullptr;
    ostrel_views::ZVLabel* maxValueLbl_ = nullptr;
    ostrel_views::ZVNumberBox* maxValueNumBox_ = nullptr;
    ostrel_views::ZVBlock* bgBlock_ = nullptr;
    ZCGroupCtlr* groupCtlr_ = nullptr;
    std::unique_ptr<ZCParamModHelper> paramModHelper_;
    // The module the free form was last aimed at: a parameter chosen for it means nothing for
    // another module.
    int32_t lastFreeModId_ = 0;
};

} // namespace ostrel_oc_ctl
