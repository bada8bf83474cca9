/*
 * Turns a class name into a new controller by looking up its factory in one of two separate
 * tables, one for panels and one for routing boxes. Each table starts with its built-in entries on
 * first use, and a name registered in one is unknown to the other.
 */
#include "oc_ctl/panel/ZCPanelClasses.h"

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

std::map<QString, ZCPanelFactory>& ZCPanelClasses::registry()
{
    // Built on first access, so a registration made from another file's static initialiser still
    // lands on top of the built-ins. addBuiltInPanelClasses must fill the table it is given:
    // calling registry() from there would re-enter this initialisation.
    static std::map<QString, ZCPanelFactory> factories = [] {
        std::map<QString, ZCPanelFactory> table;
        addBuiltInPanelClasses(table);
        return table;
    }();
    return factories;
}

void ZCPanelClasses::registerPanelClass(const QString& className, ZCPanelFactory factory)
{
    // An empty factory is dropped and an earlier entry stays, since calling an empty std::function
    // throws.
    if (factory) registry()[className] = std::move(factory);
}

bool ZCPanelClasses::hasPanelClass(const QString& className) { return registry().count(className) != 0; }

QStringList ZCPanelClasses::panelClassNames()
{
    QStringList names;
    for (const auto& [name, factory] : registry())
        names.append(name);
    return names;
}

std::unique_ptr<ZCModuleCtlr> ZCPanelClasses::make(const QString& className, const ZCPanelArgs& args)
{
    auto it = registry().find(className);
    if (it == registry().end()) return nullptr;
    return it->second(args);
}

std::unique_ptr<ZCModuleCtlr> ZCPanelClasses::makeBlank(const ZCPanelArgs& args)
{
    // Null when the table has no entry under kBlankClass.
    return make(QString::fromLatin1(kBlankClass), args);
}

std::map<QString, ZCPanelFactory>& ZCPanelClasses::routingRegistry()
{
    static std::map<QString, ZCPanelFactory> factories = [] {
        std::map<QString, ZCPanelFactory> table;
        addBuiltInRoutingClasses(table);
        return table;
    }();
    return factories;
}

void ZCPanelClasses::registerRoutingClass(const QString& className, ZCPanelFactory factory)
{
    if (factory) routingRegistry()[className] = std::move(factory);
}

bool ZCPanelClasses::hasRoutingClass(const QString& className) { return routingRegistry().count(className) != 0; }

std::unique_ptr<ZCModuleCtlr> ZCPanelClasses::makeRouting(const QString& className, const ZCPanelArgs& args)
{
    auto it = routingRegistry().find(className);
    if (it == routingRegistry().end()) return nullptr;
    return it->second(args);
}

} // namespace ostrel_oc_ctl
