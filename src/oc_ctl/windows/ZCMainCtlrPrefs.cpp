// The preference store of the interface: single values of the application's defaults domain
// (and, for a few keys, of another application's), the recent lists, and the answers derived
// from preferences. Every write reads the domain's file afresh, changes the one key and writes
// the file back at once, so two controllers never overwrite each other's keys.
#include "oc_ctl/windows/ZCMainCtlr.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "model/device/CadmoDomain.h"
#include "model/files/UserPrefs.h"
#include "plat/UserDefaults.h"
#include "views/ZCMainPrefs.h"

#include <functional>

namespace ostrel_oc_ctl {

using ostrel_plat::UserDefaults;

namespace {

std::string prefKey(const QString& key) { return key.toStdString(); }

// Another application's domain is another file of the same folder: a name that could leave the
// folder is refused.
bool usableDomainName(const QString& app)
{
    return !app.isEmpty() && !app.contains(QLatin1Char('/')) && !app.startsWith(QLatin1Char('.'));
}

void writePref(const QString& domain, const std::function<void(UserDefaults&)>& change)
{
    if (!usableDomainName(domain)) return;
    UserDefaults store(domain.toStdString());
    change(store);
    store.synchronize();
}

std::optional<QString> readStringPref(const QString& domain, const QString& key)
{
    if (!usableDomainName(domain)) return std::nullopt;
    UserDefaults store(domain.toStdString());
    const nlohmann::json value = store.getValue(prefKey(key));
    if (!value.is_string()) return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

bool readBooleanPref(const QString& domain, const QString& key, bool defaultValue)
{
    if (!usableDomainName(domain)) return defaultValue;
    UserDefaults store(domain.toStdString());
    const nlohmann::json value = store.getValue(prefKey(key));
    // Booleans are the texts "YES" and "NO"; any other text reads as NO, anything not a text
    // as absent.
    if (!value.is_string()) return defaultValue;
    return value.get<std::string>() == "YES";
}

} // namespace

QString ZCMainCtlr::prefsBundleId() { return QString::fromLatin1(UserDefaults::kDefaultDomain); }

std::optional<QString> ZCMainCtlr::getStringPref(const QString& key) { return readStringPref(prefsBundleId(), key); }

std::optional<QString> ZCMainCtlr::getStringPref(const QString& key, const QString& app)
{
    return readStringPref(app, key);
}

std::optional<QStringList> ZCMainCtlr::getArrayPref(const QString& key)
{
    UserDefaults store(UserDefaults::kDefaultDomain);
    std::optional<std::vector<std::string>> items = store.getStringArray(prefKey(key));
    if (!items) return std::nullopt;
    QStringList list;
    for (const std::string& item : *items)
        list.append(QString::fromStdString(item));
    return list;
}

std::optional<double> ZCMainCtlr::getDatePref(const QString& key)
{
    UserDefaults store(UserDefaults::kDefaultDomain);
    return store.getDate(prefKey(key));
}

void ZCMainCtlr::setStringPref(const QString& value, const QString& key)
{
    writePref(prefsBundleId(), [&](UserDefaults& store) { store.setString(prefKey(key), value.toStdString()); });
}

void ZCMainCtlr::setDatePref(double secondsSince1970, const QString& key)
{
    writePref(prefsBundleId(), [&](UserDefaults& store) { store.setDate(prefKey(key), secondsSince1970); });
}

void ZCMainCtlr::setArrayPref(const std::optional<QStringList>& value, const QString& key)
{
    if (!value) {
        ostrel_base::outPrintf("ZCMainCtlr setArrayPref, attempt to save nil value for key: %s\n",
                               key.toUtf8().constData());
        return;
    }
    std::vector<std::string> items;
    for (const QString& item : *value)
        items.push_back(item.toStdString());
    writePref(prefsBundleId(), [&](UserDefaults& store) { store.setStringArray(prefKey(key), items); });
}

int32_t ZCMainCtlr::getIntegerPref(const QString& key, int32_t defaultValue)
{
    return ostrel_views::getIntegerPref(prefKey(key), defaultValue);
}

void ZCMainCtlr::setIntegerPref(int32_t value, const QString& key)
{
    writePref(prefsBundleId(), [&](UserDefaults& store) { store.setInt(prefKey(key), value); });
}

bool ZCMainCtlr::getBooleanPref(const QString& key, bool defaultValue)
{
    return readBooleanPref(prefsBundleId(), key, defaultValue);
}

void ZCMainCtlr::setBooleanPref(bool value, const QString& key) { setBooleanPref(value, key, prefsBundleId()); }

bool ZCMainCtlr::getBooleanPref(const QString& key, bool defaultValue, const QString& app)
{
    return readBooleanPref(app, key, defaultValue);
}

void ZCMainCtlr::setBooleanPref(bool value, const QString& key, const QString& app)
{
    writePref(app, [&](UserDefaults& store) { store.setBool(prefKey(key), value); });
}

void ZCMainCtlr::deletePref(const QString& key)
{
    ostrel_base::outPrintf("ZCMainCtlr deletePref: %s\n", key.toUtf8().constData());
    writePref(prefsBundleId(), [&](UserDefaults& store) { store.remove(prefKey(key)); });
}

int32_t ZCMainCtlr::getLogLevelFromPrefs() { return ostrel_views::getLogLevelFromPrefs(); }

QString ZCMainCtlr::sanitizeFileName(const QString& name) { return ostrel_views::sanitizeFileName(name); }

// ---------------- recent lists ----------------

std::optional<QStringList> ZCMainCtlr::getRecentProjectPaths() const { return getArrayPref(QStringLiteral("RecentProjects")); }

void ZCMainCtlr::addRecentProjectPath(const QString& path) { addRecentPath("RecentProjects", path, true); }

std::optional<QStringList> ZCMainCtlr::getRecentStackPaths() const { return getArrayPref(QStringLiteral("RecentStacks")); }

// Nothing calls the stack list yet: it is only kept once a list exists.
void ZCMainCtlr::addRecentStackPath(const QString& path) { addRecentPath("RecentStacks", path, false); }

void ZCMainCtlr::addRecentPath(const char* key, const QString& path, bool createList)
{
    const QString listKey = QString::fromLatin1(key);
    std::optional<QStringList> list = getArrayPref(listKey);
    if (!list && !createList) return;
    if (list && !list->isEmpty() && list->front() == path) return;
    QStringList paths = list.value_or(QStringList());
    const int oldIndex = int(paths.indexOf(path));
    info("ZCMainCtlr addRecentProjectPath: %s insert: %d\n", path.toUtf8().constData(), oldIndex);
    if (oldIndex >= 0) paths.removeAt(oldIndex);
    paths.prepend(path);
    // Rewritten at every open and save: the list keeps the newest only.
    while (paths.size() > kMaxRecentPaths) paths.removeLast();
    setArrayPref(paths, listKey);
}

bool ZCMainCtlr::getAutoRoutePref()
{
    auto* cadmo = dynamic_cast<ostrel_model::CadmoDomain*>(interface_);
    ostrel_model::UserPrefs* prefs = cadmo ? cadmo->getUserPrefs() : nullptr;
    if (!prefs) return true;
    const bool autoRoute = prefs->getDisableAutoRouting() == 0;
    info("ZCMainCtlr getAutoRoutePref: %d\n", int(autoRoute));
    return autoRoute;
}

} // namespace ostrel_oc_ctl
