// ZCPanelClasses: the module panel classes by the name a module type's metadata gives its
// controller class ("ZCMonoNoteCtlr"). The stack makes each module's panel through it; a name
// with no class here gives the blank panel, so every module keeps a panel at its place in the
// column. A new panel class registers its factory once, before the first stack asks for it
// (the built-in classes are in ZCPanelClassTable.cpp).
//
// Threads: main thread only.
#pragma once

#include "base/EntityId.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace ostrel_oc_ctl {

class ZCController;
class ZCModuleCtlr;

// What a stack knows of a module when it makes its panel.
struct ZCPanelArgs {
    QString name;     // the module's own name ("Mono 1")
    QString title;    // the module type's name ("MonoNote")
    QString refStr;   // the module type identifier ("Ostl_MonoNote")
    ostrel_base::EntityId eid{};
    QString nibFile;  // the body layout the metadata names ("MonoNoteProto")
    ZCController* parent = nullptr;
};

using ZCPanelFactory = std::function<std::unique_ptr<ZCModuleCtlr>(const ZCPanelArgs&)>;

class ZCPanelClasses {
public:
    static constexpr const char* kBlankClass = "ZCBlankCtlr";

    // Registers (or replaces) the factory of a class name.
    static void registerPanelClass(const QString& className, ZCPanelFactory factory);
    // The typed form: `T` is made with (name, title, refStr, eid, nibFile, parent).
    template <class T> static void registerPanelClass(const QString& className)
    {
        registerPanelClass(className, [](const ZCPanelArgs& a) -> std::unique_ptr<ZCModuleCtlr> {
            return std::make_unique<T>(a.name, a.title, a.refStr, a.eid, a.nibFile, a.parent);
        });
    }
    static bool hasPanelClass(const QString& className);
    static QStringList panelClassNames();
    // The panel of that class, or null for a name without a class.
    static std::unique_ptr<ZCModuleCtlr> make(const QString& className, const ZCPanelArgs& args);
    // The blank panel for the module (its body shows the module's name and type).
    static std::unique_ptr<ZCModuleCtlr> makeBlank(const ZCPanelArgs& args);

    // The second table: the routing boxes by the class name items 6 of a module-added message
    // carries ("ZCModRoutingCtlr"), made the same way.
    static void registerRoutingClass(const QString& className, ZCPanelFactory factory);
    static bool hasRoutingClass(const QString& className);
    static std::unique_ptr<ZCModuleCtlr> makeRouting(const QString& className, const ZCPanelArgs& args);

private:
    static std::map<QString, ZCPanelFactory>& registry();
    static std::map<QString, ZCPanelFactory>& routingRegistry();
};

// The classes of the tree's own panels (ZCPanelClassTable.cpp).
void addBuiltInPanelClasses(std::map<QString, ZCPanelFactory>& table);
// The routing box classes of the tree (windows/routing/ZCRoutingClassTable.cpp).
void addBuiltInRoutingClasses(std::map<QString, ZCPanelFactory>& table);

} // namespace ostrel_oc_ctl
