// ZCModulePresetCtlr: the module-settings window of one module panel: the module files of the
// panel's settings folder by name; choosing one (double click, or Load) hands its path without
// extension to the delegate's answer.
//
// Threads: main thread only.
#pragma once

#include "base/EntityId.h"
#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QListWidget;

namespace ostrel_oc_ctl {

class ZCModulePresetCtlr {
public:
    using Loader = std::function<void(const QString& pathWithoutExtension)>;

    ZCModulePresetCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, const QString& refStr);
    ~ZCModulePresetCtlr();
    ZCModulePresetCtlr(const ZCModulePresetCtlr&) = delete;
    ZCModulePresetCtlr& operator=(const ZCModulePresetCtlr&) = delete;

    void setTitle(const QString& title);
    void setDelegate(Loader loader) { loader_ = std::move(loader); }
    // Paths without extension; the window shows their file names.
    void setPresetList(const QStringList& paths);
    const QStringList& presetList() const { return paths_; }
    QStringList shownNames() const;
    void show();
    void hide();
    void close();
    bool isVisible() const;
    void clearSelectedSetting();
    // The entry at `row` chosen: the delegate loads it.
    void chooseSetting(int row);
    QWidget* window() const { return panel_; }
    QListWidget* list() const { return list_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    QWidget* panel_ = nullptr;
    QListWidget* list_ = nullptr;
    QStringList paths_;
    Loader loader_;
};

} // namespace ostrel_oc_ctl
