#pragma once
// The golden-copy check of catalogued prototypes: a test writes down what the prototype of a
// module type must hold (class, names, ports and parameters in order) and the check compares
// it with what the dispatcher built at start-up from its library. The fixture is a dispatcher
// with every class registered and the library read.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/BaseFixture.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/framework/StandardModule.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_engine_test {

// A port of the definition; -1 leaves a field unchecked.
struct WantPort {
    std::string name;
    uint32_t portId, type, direction, index;
    int64_t channels = -1;
    int64_t flags = -1;
};

// A parameter; kind is the value kind (0 float, 1 int, 2 port reference); a null key name
// means the key is not checked, "=" that it is the name.
struct WantParam {
    uint32_t id;
    std::string name;
    uint32_t flags, array, kind;
    float min, max, dflt;
    const char* keyName = nullptr;
};

struct WantPrototype {
    std::string refStr;
    uint32_t typeCode = 0;
    std::string label; // the library's, which names the prototype
    std::string name, shortName, protoName, ctlrClassName; // "<none>" for an absent one
    std::vector<WantPort> ports;
    std::vector<WantParam> params; // all of them, in order
    int busPorts = -1;             // 1: every port a bus port, 0: none, -1: unchecked
    bool offsets = false;          // each parameter's offset is its position
    bool registeredByRef = false;  // the prototype's definition is the one registered for its ref
};

// The Bypass parameter most module types put first.
WantParam bypassParam();

class CatalogueFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The catalogued prototype of `refStr`, or null.
    ostrel_model::StandardModule* proto(const std::string& refStr);
    // Compares the prototype of `want.refStr` with the golden copy.
    void expectPrototype(const WantPrototype& want);

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
};

} // namespace ostrel_engine_test
