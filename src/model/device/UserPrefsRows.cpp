// The class-record row of the user preferences. The order number and short tag are constants
// of every stream the system writes: they never change.

#include "model/device/ModelRows.h"
#include "model/files/UserPrefs.h"

namespace ostrel_model {

namespace {

constexpr ostrel_base::ClassRow kUserPrefsRows[] = {
    ostrel_base::streamableRow<UserPrefs>(42, "UserPrefs"),
};

} // namespace

ostrel_base::ClassRowList userPrefsRows()
{
    return ostrel_base::ClassRowList{kUserPrefsRows, sizeof kUserPrefsRows / sizeof kUserPrefsRows[0]};
}

} // namespace ostrel_model
