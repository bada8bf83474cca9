// The class-record rows of the generator library: its steps, its algorithms and the library
// itself. The Library base has no row: no stream holds a bare library. The order numbers and
// short tags are constants of every stream the system writes: they never change.

#include "model/device/ModelRows.h"
#include "model/framework/EvoTrans.h"
#include "model/framework/GeneratorAlg.h"
#include "model/framework/GeneratorLib.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kGeneratorLibRows[] = {
    streamableRow<EvoTrans>(174, "EvoTrans"),
    streamableRow<GeneratorAlg>(175, "GeneratorAlg"),
    streamableRow<GeneratorLib>(176, "GeneratorLib"),
};

} // namespace

ostrel_base::ClassRowList generatorLibRows()
{
    return ostrel_base::ClassRowList{kGeneratorLibRows, sizeof kGeneratorLibRows / sizeof kGeneratorLibRows[0]};
}

} // namespace ostrel_model
