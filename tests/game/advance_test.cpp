// ObjBase::advance through ListCycle: motion, sub-steps, timers and out events.
#include "game_fixture.h"

using namespace vantrel::test;

namespace {

// Steps game objects from Python and compares the results as printed text. Each test places
// objects in the list L, arms event handlers with EvSet, runs ListCycle(n) and evaluates
// positions, recorded calls or timer values. One cycle may be split into several steps by the
// one-shot timer EvTimeEnd, with the out-of-bounds events tested in each step, whereas the
// repeating EvTimeOut is counted per cycle. L and calls live as long as the test, so most cases
// empty them first.
class AdvanceTest : public GameFixture {
protected:
    void SetUp() override
    {
        // The base class comes first because the script below needs the namespace it prepares.
        GameFixture::SetUp();
        // obj sets its fields before adding the object to L, so the list never holds a
        // half-configured one. returning builds a handler that logs its value and returns it, to
        // test how the result is treated.
        run("calls = []\n"
            "L = ObjListType()\n"
            "def obj(**fields):\n"
            "    o = ObjBaseType()\n"
            "    for k, v in fields.items():\n"
            "        setattr(o, k, v)\n"
            "    L.ObjAdd(o)\n"
            "    return o\n"
            "def record(o):\n"
            "    calls.append((round(o.fX, 4), round(o.fY, 4)))\n"
            "def returning(value):\n"
            "    def handler(o):\n"
            "        calls.append(value)\n"
            "        return value\n"
            "    return handler\n");
    }
};

TEST_F(AdvanceTest, Motion)
{
    // Position grows by speed times n plus half the acceleration times n squared: 2 * 4 + 1 * 16 /
    // 2 = 16, with speed 2 + 4 = 6. An object with speed counts as moved even for n = 0. For n =
    // -1 the count is 4294967295, and the next float toward zero is 4294967040.
    const struct {
        const char *fields;
        int n;
        const char *expected; // fX, fY, fSX, fSY, moved
    } cases[] = {
        {"fSX=2, fAX=1", 4, "(16.0, 0.0, 6.0, 0.0, True)"},
        {"fSY=-0.5", 3, "(0.0, -1.5, 0.0, -0.5, True)"},
        {"fAY=2", 2, "(0.0, 4.0, 0.0, 4.0, True)"},
        {"fX=5, fY=5", 10, "(5.0, 5.0, 0.0, 0.0, False)"}, // placed by a script, not moved
        {"fSX=1", 0, "(0.0, 0.0, 1.0, 0.0, True)"},
        {"fSX=1", -1, "(4294967040.0, 0.0, 1.0, 0.0, True)"}, // n is unsigned (and converted toward zero)
    };
    for (const auto &c : cases) {
        run(std::string("L.FlushAll()\no = obj(") + c.fields + ")\nL.ListCycle(" + std::to_string(c.n) + ")\n");
        EXPECT_EQ(eval("o.fX, o.fY, o.fSX, o.fSY, L.ListHaveMove()"), c.expected) << c.fields << " n=" << c.n;
        EXPECT_EQ(eval("L.ListHaveAnim()"), "False");
    }
}

TEST_F(AdvanceTest, OneShotTimerSplitsTheStep)
{
    // At speed 1 the x position equals the ticks elapsed, so it tells when the handler ran. Timers
    // of 0 or less fire after one tick, 10 fires at the very end of the cycle, and 11 not at all.
    const struct {
        int data;
        const char *calls;
    } cases[] = {
        {3, "[(3.0, 0.0)]"},
        {0, "[(1.0, 0.0)]"},
        {-4, "[(1.0, 0.0)]"},
        {10, "[(10.0, 0.0)]"},
        {11, "[]"},
    };
    for (const auto &c : cases) {
        run("L.FlushAll()\ncalls[:] = []\no = obj(fSX=1)\no.EvSet(EvTimeEnd, record, " + std::to_string(c.data) +
            ")\nL.ListCycle(10)\n");
        EXPECT_EQ(eval("calls"), c.calls) << c.data;
        EXPECT_EQ(eval("o.fX"), "10.0") << c.data; // the whole cycle is still covered
    }
    // The handler is out of its slot while it runs, so it may arm it again:
    // every 3 ticks a call, and 1 tick left over.
    run("L.FlushAll()\ncalls[:] = []\n"
        "def again(o):\n"
        "    record(o)\n"
        "    o.EvSet(EvTimeEnd, again, 3)\n"
        "o = obj(fSX=1)\no.EvSet(EvTimeEnd, again, 3)\nL.ListCycle(10)\n");
    // The last arming at tick 9 sets 3, and the remaining tick brings it to 2.
    EXPECT_EQ(eval("calls, o.EvDataGet(EvTimeEnd)"), "([(3.0, 0.0), (6.0, 0.0), (9.0, 0.0)], 2)");
    // The rest of the cycle re-reads the motion the handler changed.
    run("L.FlushAll()\n"
        "def stop(o):\n"
        "    o.fSX = 0\n"
        "o = obj(fSX=1)\no.EvSet(EvTimeEnd, stop, 3)\nL.ListCycle(10)\n");
    // The seven ticks after the handler add nothing, as the speed is now 0.
    EXPECT_EQ(eval("o.fX"), "3.0");
}

TEST_F(AdvanceTest, RepeatingTimerFiresWhileNegative)
{
    // Each cycle subtracts 4: 5, 1, -3, -7, -11. The timer isn't reset when it fires, so from the
    // second cycle on it fires once in every cycle.
    run("o = obj()\no.EvSet(EvTimeOut, returning(None), 5)\n"
        "fired = []\n"
        "for i in range(4):\n"
        "    L.ListCycle(4)\n"
        "    fired.append((len(calls), o.EvDataGet(EvTimeOut)))\n");
    EXPECT_EQ(eval("fired"), "[(0, 1), (1, -3), (2, -7), (3, -11)]");
}

TEST_F(AdvanceTest, ReturningTrueRemovesTheHandler)
{
    // Only the object True removes a handler; 1 is merely truthy and keeps it. The object rests
    // left of the bound 7, so a kept handler fires in each of the three cycles. The event's data
    // stays readable after removal.
    const struct {
        const char *value;
        int calls;
    } cases[] = {{"True", 1}, {"None", 3}, {"False", 3}, {"1", 3}};
    for (const auto &c : cases) {
        run(std::string("L.FlushAll()\ncalls[:] = []\no = obj(fX=-5)\no.EvSet(EvOutLeft, returning(") + c.value +
            "), 7)\nfor i in range(3): L.ListCycle(1)\n");
        EXPECT_EQ(eval("len(calls), o.EvDataGet(EvOutLeft)"), "(" + std::to_string(c.calls) + ", 7)") << c.value;
    }
}

TEST_F(AdvanceTest, OutEventsAreLevels)
{
    // Events 2 to 5 are left, top, right and bottom. One fires while the object is beyond its
    // bound and neither speed nor acceleration points back in: at fX=-5 with speed -1, an
    // acceleration of 0.5 is enough to silence it. Comparisons with NaN are false, so such an
    // object is never out.
    const struct {
        const char *fields;
        int ev;
        int bound;
        bool fires;
    } cases[] = {
        {"fX=-5, fSX=-1", 2, 0, true},
        {"fX=-5", 2, 0, true}, // zero speed counts as not moving back in
        {"fX=-5, fSX=1", 2, -100, false},
        {"fX=-5, fSX=1", 2, 0, false},
        {"fX=-5, fSX=-1, fAX=0.5", 2, 0, false},
        {"fX=0, fSX=0", 2, 0, false}, // on the bound is not out
        {"fY=-1", 3, 0, true},
        {"fX=801, fSX=2", 4, 800, true},
        {"fX=801, fSX=-2", 4, 800, false},
        {"fY=601, fAY=1", 5, 600, true},
        {"fY=601, fSY=-1", 5, 600, false},
        {"fX=float('nan')", 2, 0, false},
        {"fX=float('nan')", 4, 0, false},
    };
    for (const auto &c : cases) {
        // Two cycles tell a level from an edge: an event tied to crossing the bound would give at
        // most one call.
        run(std::string("L.FlushAll()\ncalls[:] = []\no = obj(") + c.fields + ")\no.EvSet(" + std::to_string(c.ev) +
            ", returning(None), " + std::to_string(c.bound) + ")\nL.ListCycle(1)\nL.ListCycle(1)\n");
        EXPECT_EQ(eval("len(calls)"), c.fires ? "2" : "0") << c.fields << " ev " << c.ev;
    }
}

TEST_F(AdvanceTest, OutEventsEveryStepInOrderUntilKilled)
{
    // Left and top of the bounds, with a one-shot timer splitting 4 ticks in two.
    run("o = obj(fX=-5, fY=-5, fSX=-1, fSY=-1)\n"
        "o.EvSet(EvOutLeft, lambda o: calls.append('left'), 0)\n"
        "o.EvSet(EvOutTop, lambda o: calls.append('top'), 0)\n"
        "o.EvSet(EvTimeEnd, lambda o: calls.append('time'), 2)\n"
        "L.ListCycle(4)\n");
    // Each two-tick step tests left, then top, and the timer fires after the out tests of the step
    // it ends.
    EXPECT_EQ(eval("calls"), "['left', 'top', 'time', 'left', 'top']");
    // A handler that kills the object ends the out tests and the motion at once.
    run("L.FlushAll()\ncalls[:] = []\n"
        "o = obj(fX=-5, fY=-5, fSX=-1, fSY=-1)\n"
        "o.EvSet(EvOutLeft, lambda o: (calls.append('left'), o.StateKill()), 0)\n"
        "o.EvSet(EvOutTop, lambda o: calls.append('top'), 0)\n"
        "o.EvSet(EvTimeEnd, lambda o: calls.append('time'), 2)\n"
        "o.EvSet(EvTimeOut, lambda o: calls.append('timeout'), 1)\n"
        "L.ListCycle(4)\nL.ListCycle(4)\n");
    // The first step moves the object from -5 to -7 before left kills it. Top is skipped and the
    // other two ticks move nothing, but timers keep running: the one-shot still fires, and the
    // repeating one fires in both cycles.
    EXPECT_EQ(eval("calls, o.fX"), "(['left', 'time', 'timeout', 'timeout'], -7.0)");
}

TEST_F(AdvanceTest, RaisingHandlersArePrintedAndTheCycleGoesOn)
{
    // a is stepped before b, so an error escaping from a's handler would keep b from being called.
    run("def boom(o):\n"
        "    raise RuntimeError('boom')\n"
        "a = obj(fX=-5)\na.EvSet(EvOutLeft, boom, 0)\n"
        "b = obj(fX=-5)\nb.EvSet(EvOutLeft, record, 0)\n"
        "L.ListCycle(1)\n");
    EXPECT_EQ(eval("calls"), "[(-5.0, 0.0)]");
    EXPECT_EQ(eval("err.getvalue().splitlines()[-1]"), "RuntimeError: boom");
    EXPECT_EQ(eval("'Traceback' in err.getvalue()"), "True");
}

TEST_F(AdvanceTest, HandlerThatDropsTheLastReferenceToItsObject)
{
    // The list holds the only reference; the handler removes it mid-step.
    run("def leave(o):\n"
        "    L.ObjDel(o)\n"
        "    o.EvSet(EvTimeEnd, None)\n"
        "o = obj(fSX=1)\no.EvSet(EvTimeEnd, leave, 2)\no.EvSet(EvTimeOut, record, 0)\n"
        "del o\n"
        "L.ListCycle(5)\n");
    // The object has to survive until its step is over, although the list drops it at tick 2. The
    // remaining three ticks still move it to 5, and EvTimeOut still fires there.
    EXPECT_EQ(eval("calls, L.IsEmptyCheck()"), "([(5.0, 0.0)], True)");
}

} // namespace
