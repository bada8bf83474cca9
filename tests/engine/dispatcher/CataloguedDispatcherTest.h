#pragma once
// A dispatcher with every class registered and its library read, as the application builds its
// catalogue at start-up: the fixture of the tests that check a module type's catalogued
// prototype.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace ostrel_engine_test {

class CataloguedDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel_model::installAllLayers();
        dut.bind();
        registrar = ostrel_model::CadmoObjectRegistrar::create(dut.mm);
        registrar->retain();
        registrar->registerAll(0);
        dut.d->addObjectMetas(registrar->getMetas());
        dut.d->readLibrary();
    }
    void TearDown() override
    {
        dut.bind();
        registrar->release();
    }
    // The catalogued prototype of `refStr` when it is of class T, else null.
    template <class T>
    T* catalogued(const char* refStr)
    {
        return dynamic_cast<T*>(dut.d->getProtoModule(ostrel_base::String::create(dut.mm, refStr)));
    }

    ostrel_test::ScopedHome home;
    DispatcherUnderTest dut;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
};

} // namespace ostrel_engine_test
