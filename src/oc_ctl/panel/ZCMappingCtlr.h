// ZCMappingCtlr: the MIDI and OSC mapping window of one module panel, in its plain form: one row
// per mapping row of the panel (parameter name, index, and the parameter value's MIDI and OSC
// assignment as text). It asks the panel for the rows and for each row's detail, and follows
// single details as the module reports them.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCPanelRef.h"

#include <QString>
#include <QWidget>

#include <memory>

class QListWidget;

namespace ostrel_model {
class ParamDetail;
}

namespace ostrel_oc_ctl {

class ZCController;
class ZCMainCtlr;

class ZCMappingCtlr {
public:
    explicit ZCMappingCtlr(ZCMainCtlr* mainCtlr);
    ~ZCMappingCtlr();
    ZCMappingCtlr(const ZCMappingCtlr&) = delete;
    ZCMappingCtlr& operator=(const ZCMappingCtlr&) = delete;

    void setTitle(const QString& title);
    void setDelegate(ZCController* delegate) { delegate_ = delegate; }
    void setModuleCtlr(ZCPanelRef panel);
    void show();
    void hide();
    void reload();
    void updateParamDetail(ostrel_model::ParamDetail* detail);

    QListWidget* listView() const { return list_; }
    QWidget* window() const { return window_.get(); }
    // The text of one row (empty past the end).
    QString rowText(int row) const;
    int rowCount() const;
    // The text a row shows for a parameter value and its detail (none: nothing assigned).
    static QString rowTextFor(const QString& name, int32_t index, const ostrel_model::ParamDetail* detail);

private:
    ZCMainCtlr* mainCtlr_;
    ZCController* delegate_ = nullptr;
    ZCPanelRef panel_;
    std::unique_ptr<QWidget> window_;
    QListWidget* list_ = nullptr;
};

} // namespace ostrel_oc_ctl
