// A started interpreter with the GameBase module, for tests that drive the
// game types from script code; errors that handlers print land in `err`.
#pragma once

#include "gamebase_module.h"
#include "script_host.h"
#include "script_test_util.h"

#include <cfenv>
#include <optional>

namespace vantrel::test {

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptHost::start(storage);
        module = PyRef(registerGameBaseModule());
        ASSERT_TRUE(module);
        ns.emplace();
        ASSERT_EQ(ns->run("import io, sys, gc\n"
                          "err = sys.stderr = io.StringIO()\n"
                          "import GameBase\n"
                          "from GameBase import *\n"),
                  "");
        std::fesetround(FE_TOWARDZERO); // as inside a frame
    }
    void TearDown() override
    {
        std::fesetround(FE_TONEAREST);
        ns.reset();
        module.reset();
        ScriptHost::stop();
    }
    void run(const std::string &code) { ASSERT_EQ(ns->run(code), "") << code; }
    std::string eval(const std::string &expression) { return ns->eval(expression); }

    StorageSet storage;
    PyRef module;
    std::optional<Namespace> ns;
};

} // namespace vantrel::test
