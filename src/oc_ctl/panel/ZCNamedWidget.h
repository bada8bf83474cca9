#pragma once

#include <QString>
#include <QWidget>

namespace ostrel_oc_ctl {

// The widget of that name and class inside `root` (a panel's body or detail view, whose layouts
// name their widgets), or null.
template <class T>
T* zcNamedWidget(const QWidget* root, const QString& role)
{
    return root ? root->findChild<T*>(role) : nullptr;
}

template <class T>
T* zcNamedWidget(const QWidget* root, const char* role)
{
    return role ? zcNamedWidget<T>(root, QString::fromLatin1(role)) : nullptr;
}

} // namespace ostrel_oc_ctl
