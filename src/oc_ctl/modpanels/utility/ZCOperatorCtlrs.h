// The panels of the arithmetic modules: the unary and binary operators (inputs, the operation
// as a menu the panel builds itself, the output) and the ternary conditional (condition, the two
// values and the output; its operator menu stays unbound). Every box shows four decimals and
// takes -9999999 to 9999999, wider than the parameters themselves, so the module's own limits
// decide.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <memory>

namespace ostrel_views {
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCOperatorCtlrBase : public ZCModuleCtlr {
public:
    static constexpr int32_t kParamUnaryOp = 505;
    static constexpr int32_t kParamBinaryOp = 506;
    static constexpr int32_t kParamInputA = 507;
    static constexpr int32_t kParamInputB = 508;
    static constexpr int32_t kParamOutput = 509;
    static constexpr int32_t kParamInputC = 510;

    bool supportsModuleSettings() override { return true; }

    ostrel_views::ZVLabel* inputALbl() const { return inputALbl_; }
    ostrel_views::ZVNumberBox* inputANumBox() const { return inputANumBox_; }
    ostrel_views::ZVLabel* inputBLbl() const { return inputBLbl_; }
    ostrel_views::ZVNumberBox* inputBNumBox() const { return inputBNumBox_; }
    ostrel_views::ZVLabel* inputCLbl() const { return inputCLbl_; }
    ostrel_views::ZVNumberBox* inputCNumBox() const { return inputCNumBox_; }
    ostrel_views::ZVLabel* opLbl() const { return opLbl_; }
    ostrel_views::ZVMenuButton* opMenu() const { return opMenu_; }
    ostrel_views::ZVLabel* outputLbl() const { return outputLbl_; }
    ostrel_views::ZVNumberBox* outputNumBox() const { return outputNumBox_; }

    // The operation menus, (title, tag) in menu order.
    static std::shared_ptr<ostrel_views::ZVMenu> unaryOpMenu();
    static std::shared_ptr<ostrel_views::ZVMenu> binaryOpMenu();

protected:
    ZCOperatorCtlrBase(const QString& name, const QString& title, const QString& refStr,
                       const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent);
    void opLabel(ostrel_views::ZVLabel* label, const char* text);
    void opBox(ostrel_views::ZVNumberBox* box, int32_t paramId);
    void opMenuOn(int32_t paramId, std::shared_ptr<ostrel_views::ZVMenu> menu);
    // Four decimals on every box the panel has.
    void showFourDecimals();

    ostrel_views::ZVLabel* inputALbl_ = nullptr;
    ostrel_views::ZVNumberBox* inputANumBox_ = nullptr;
    ostrel_views::ZVLabel* inputBLbl_ = nullptr;
    ostrel_views::ZVNumberBox* inputBNumBox_ = nullptr;
    ostrel_views::ZVLabel* inputCLbl_ = nullptr;
    ostrel_views::ZVNumberBox* inputCNumBox_ = nullptr;
    ostrel_views::ZVLabel* opLbl_ = nullptr;
    ostrel_views::ZVMenuButton* opMenu_ = nullptr;
    ostrel_views::ZVLabel* outputLbl_ = nullptr;
    ostrel_views::ZVNumberBox* outputNumBox_ = nullptr;
};

class ZCUnaryOpCtlr : public ZCOperatorCtlrBase {
public:
    ZCUnaryOpCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  const QString& nibFile, ZCController* parent);
    void createBindings() override;
    QString moduleSettingsDirName() override { return QStringLiteral("UnaryOp"); }
};

class ZCBinaryOpCtlr : public ZCOperatorCtlrBase {
public:
    ZCBinaryOpCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
    void createBindings() override;
    QString moduleSettingsDirName() override { return QStringLiteral("BinaryOp"); }
};

class ZCTernaryCondCtlr : public ZCOperatorCtlrBase {
public:
    ZCTernaryCondCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    QString moduleSettingsDirName() override { return QStringLiteral("TernaryConditional"); }
};

} // namespace ostrel_oc_ctl
