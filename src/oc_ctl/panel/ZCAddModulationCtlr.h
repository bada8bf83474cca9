// ZCAddModulationCtlr: the modal dialog that adds a modulation to one parameter of a module, in
// its plain form: it names the module and parameter, lets the user choose the parameter's value
// index (for an indexed parameter) and answers 1 after OK. ZCModulationInserter is what the rack
// window offers to insert the chosen modulation.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QDialog;
class QLabel;
class QSpinBox;
class QWidget;

namespace ostrel_model {
class ParamMeta;
}

namespace ostrel_oc_ctl {

class ZCAddModulationCtlr;
class ZCModuleCtlr;

class ZCModulationInserter {
public:
    virtual ~ZCModulationInserter() = default;
    virtual void insertModulationWithModCtlr(ZCAddModulationCtlr* dialog, uint32_t modId, uint32_t paramId,
                                             uint32_t index) = 0;
};

class ZCAddModulationCtlr {
public:
    ZCAddModulationCtlr();
    ~ZCAddModulationCtlr();
    ZCAddModulationCtlr(const ZCAddModulationCtlr&) = delete;
    ZCAddModulationCtlr& operator=(const ZCAddModulationCtlr&) = delete;

    // Runs the dialog modally over the group window; answers result().
    int32_t run(QWidget* groupWindow, ZCModuleCtlr* panel, ostrel_model::ParamMeta* meta, uint32_t index,
                const QString& moduleName);
    // 1 after OK, 0 otherwise.
    int32_t result() const { return result_; }
    uint32_t targetParamIndex() const { return targetIndex_; }
    QDialog* dialog() const { return dialog_.get(); }
    QSpinBox* indexBox() const { return indexBox_; }

private:
    std::unique_ptr<QDialog> dialog_;
    QLabel* title_ = nullptr;
    QSpinBox* indexBox_ = nullptr;
    int32_t result_ = 0;
    uint32_t targetIndex_ = 0;
};

} // namespace ostrel_oc_ctl
