/*
 * Runs short Python snippets against the GameBase module and compares the text of each result, or
 * of the error raised, with an expected string. The fixture first defines a list `calls`, two
 * handlers that append to it and a helper that steps one object through a list, so C++ can see
 * whether a handler ran. State left by one snippet is there for the next, so the order of steps
 * and of table rows matters.
 */
#include "game_fixture.h"

using namespace vantrel::test;

namespace {

class ObjectsTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // The method appends a pair and the plain function a bare number, so an entry in `calls`
        // also tells which handler ran. cycle puts the object in a new list, steps it `times`
        // times and takes it out again, so no list holds it between calls.
        run("calls = []\n"
            "class Gem(ObjBaseType):\n"
            "    def record(self, o):\n"
            "        calls.append((o is self, o.fX))\n"
            "def record(o):\n"
            "    calls.append(o.fX)\n"
            "def cycle(o, n, times=1):\n"
            "    L = ObjListType()\n"
            "    L.ObjAdd(o)\n"
            "    for i in range(times):\n"
            "        L.ListCycle(n)\n"
            "    L.ObjDel(o)\n");
    }
};

TEST_F(ObjectsTest, ModuleContentsInOrder)
{
    // vars keeps the order in which names were added, so these lists pin the order of registration
    // as well as the names. Types are callable too, hence the extra isinstance test.
    EXPECT_EQ(eval("[n for n, v in vars(GameBase).items() if callable(v) and not isinstance(v, type)]"),
              "['FloatWeight', 'FloatTrim', 'Float2IntNear', 'Float2IntUp', 'Float2IntDown', 'StiffCalc', "
              "'VecMakeLen', 'VecRotate']");
    EXPECT_EQ(eval("[n for n, v in vars(GameBase).items() if isinstance(v, type)]"),
              "['QueueType', 'QueueTypeIterType', 'Array2DType', 'ObjBaseType', 'ObjListType', "
              "'ObjListIterType', 'CoinFieldType']");
    EXPECT_EQ(eval("[(n, v) for n, v in vars(GameBase).items() if isinstance(v, int)]"),
              "[('EvAnimEnd', 0), ('EvOnKill', 1), ('EvOutLeft', 2), ('EvOutTop', 3), ('EvOutRight', 4), "
              "('EvOutBottom', 5), ('EvTimeEnd', 6), ('EvTimeOut', 7)]");
}

TEST_F(ObjectsTest, ModuleFunctionsFromScripts)
{
    // Rows run in order and depend on each other through the rounding mode. At first 7.0 / 2.0 =
    // 3.5 is cut to 3, giving 6.0; once Float2IntNear has run, 3.5 goes to the even 4, giving 8.0,
    // and 2.5 goes to 2, giving 4.0. 16777217 is 2**24 + 1, which a 32-bit float cannot hold, so
    // it comes back as 16777216. Adding 0.0 in the VecRotate row turns a -0.0 into 0.0 before the
    // text is compared.
    const struct {
        const char *expression, *expected;
    } cases[] = {
        {"FloatTrim(7.0, 2.0), FloatTrim(-7.0, 2.0)", "(6.0, -6.0)"}, // the frame's mode, toward zero
        {"Float2IntNear(2.5), Float2IntNear(3.5), Float2IntUp(2.1), Float2IntDown(-2.1)", "(2, 4, 3, -3)"},
        {"Float2IntNear(16777217.0)", "16777216"},
        {"Float2IntDown('x')", "TypeError: a float is required"},
        {"Float2IntUp()", "TypeError: Float2IntNear() takes exactly 1 argument (0 given)"},
        {"Float2IntNear(0), FloatTrim(7.0, 2.0), FloatTrim(5.0, 2.0)", "(0, 8.0, 4.0)"}, // the mode stays set
        {"round(FloatWeight(10.0, 3.0, 1.0), 3)", "22.0"},
        {"StiffCalc(10, 0, 0, 2, 0.5, 0, 100, 0)", "(10.0, 5.0)"},
        {"VecMakeLen((3, 4), 10), VecMakeLen([3, 4], 10)", "((6.0, 8.0), (6.0, 8.0))"},
        {"VecMakeLen((0, 0), 1)", "ValueError: vector has no length"},
        {"VecMakeLen(5, 1)", "TypeError: VecMakeLen() argument 1 must be 2-item sequence, not int"},
        {"[round(c, 6) + 0.0 for c in VecRotate((1, 0), 3.14159265 / 2)]", "[0.0, -1.0]"},
    };
    for (const auto &c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

TEST_F(ObjectsTest, Members)
{
    // The constructor accepts these arguments without storing them: the first row still finds fX
    // at 0.0.
    run("o = Gem(1, 2, x=3)\n");
    // The rows share one object and run from top to bottom, so `del o.APage` removes the 5 set
    // just before it. The ul members take values up to 2**32 - 1 but read back as signed, so 2**31
    // becomes -2147483648, while the lO members already refuse 2**31. Floats are kept in 32 bits,
    // which is why 0.1 reads back as a slightly different number.
    const struct {
        const char *statement, *expression, *expected;
    } cases[] = {
        {"", "o.fX, o.fASpeed, o.APage, o.OPage, o.ulOInd, o.lOBottom", "(0.0, 0.0, None, None, 0, 0)"},
        {"o.fX = 0.1", "o.fX == struct.unpack('f', struct.pack('f', 0.1))[0], o.fX != 0.1", "(True, True)"},
        {"o.fY = 3", "o.fY", "3.0"},
        {"o.fY = 'a'", "", "TypeError: must be real number, not str"},
        {"o.ulOInd = 2**31", "o.ulOInd", "-2147483648"},
        {"o.ulInX = 0xFFFFFFFF", "o.ulInX", "-1"},
        {"o.ulInY = -2", "o.ulInY", "-2"},
        {"o.ulInY = 2**32", "", "OverflowError: long int too large to convert to int"},
        {"o.lOLeft = -2**31", "o.lOLeft", "-2147483648"},
        {"o.lOLeft = 2**31", "", "OverflowError: long int too large to convert to int"},
        {"o.lOTop = 1.5", "", "TypeError: an integer is required"},
        {"o.lOTop = True", "o.lOTop", "1"},
        {"del o.lORight", "", "TypeError: can't delete numeric/char attribute"},
        {"del o.fX", "", "TypeError: can't delete numeric/char attribute"},
        {"o.APage = 5", "o.APage", "5"},
        {"del o.APage", "o.APage", "None"},
        {"o.extra = 1", "o.extra", "1"},
    };
    run("import struct\n");
    for (const auto &c : cases) {
        // An empty string from ns->run means success. On an error its text is compared in place of
        // the expression, so rows that expect a failure can leave the expression empty.
        std::string ran = *c.statement ? ns->run(c.statement) : "";
        std::string got = ran.empty() ? eval(c.expression) : ran;
        EXPECT_EQ(got, c.expected) << c.statement;
    }
}

TEST_F(ObjectsTest, InitResetsWhatItShould)
{
    // Each member gets a value other than its default before __init__ is called a second time, so
    // the checks can tell a reset member from one left alone.
    run("o = Gem()\n"
        "for name in ('fX', 'fY', 'fSX', 'fSY', 'fAX', 'fAY', 'fAInd', 'fASpeed'):\n"
        "    setattr(o, name, 2)\n"
        "for name in ('ulOInd', 'ulInX', 'ulInY', 'lOLeft', 'lOTop', 'lORight', 'lOBottom'):\n"
        "    setattr(o, name, 3)\n"
        "o.APage = o.AInds = o.OPage = 'page'\n"
        "o.EvSet(EvOutLeft, record, 40)\n"
        "o.StateKill()\n"
        "o.__init__()\n");
    EXPECT_EQ(eval("o.fX, o.fY, o.fSX, o.fSY, o.fAInd, o.fASpeed"), "(0.0, 0.0, 0.0, 0.0, 0.0, 0.0)");
    // These keep their values through a second __init__: code that reuses an object has to clear
    // them itself.
    EXPECT_EQ(eval("o.fAX, o.fAY, o.ulOInd, o.ulInX, o.ulInY, o.lOLeft, o.lOTop, o.lORight, o.lOBottom"),
              "(2.0, 2.0, 3, 3, 3, 3, 3, 3, 3)");
    EXPECT_EQ(eval("o.APage, o.AInds, o.OPage, o.EvDataGet(EvOutLeft)"), "(None, None, None, 40)");
    // Neither killed nor holding a handler any more: it moves, and crossing
    // its old bound calls nothing.
    run("o.fSX = -1\no.fAX = 0\ncycle(o, 5)\n");
    // Five steps at -1 take fX from 0 to -5. fAX had to be zeroed by hand above because __init__
    // left it at 2, which would have disturbed that sum.
    EXPECT_EQ(eval("o.fX, calls"), "(-5.0, [])");
}

TEST_F(ObjectsTest, EvSetAcceptsFunctionsAndMethodsOnly)
{
    run("class Callable:\n"
        "    def __call__(self, o): pass\n"
        "o = Gem()\n");
    // EvFixGeom moves the data of set slots only: it tells whether one was kept.
    const struct {
        const char *handler, *expected;
        int dataAfter;
    } cases[] = {
        {"record", "", 10},
        {"o.record", "", 10},
        {"lambda o: None", "", 10},
        {"None", "", 9},
        {"len", "ValueError: event should be None or method\\function", 9},
        {"Gem", "ValueError: event should be None or method\\function", 9},
        {"Callable()", "ValueError: event should be None or method\\function", 9},
        {"5", "ValueError: event should be None or method\\function", 9},
    };
    for (const auto &c : cases) {
        // Puts a known handler and data back before each row, so a refused handler must really
        // empty the slot for the row to pass.
        run("o.EvSet(EvOutLeft, record, 1)\n");
        EXPECT_EQ(ns->run(std::string("o.EvSet(EvOutLeft, ") + c.handler + ", 9)"), c.expected) << c.handler;
        // Shifts x by 1: data 9 becomes 10 if the slot holds a handler and stays 9 if it is empty.
        // The refused rows also end at 9, since the new data is stored even when the handler is
        // rejected.
        run("o.EvFixGeom(1, 0)\n");
        EXPECT_EQ(eval("o.EvDataGet(EvOutLeft)"), std::to_string(c.dataAfter)) << c.handler;
    }
    // Valid ids run from 0 to 7, so 8 and -1 are the nearest values outside on either side.
    EXPECT_EQ(ns->run("o.EvSet(8, None)"), "ValueError: not valid event id");
    EXPECT_EQ(ns->run("o.EvSet(-1, None)"), "ValueError: not valid event id");
    EXPECT_EQ(ns->run("o.EvDataGet(8)"), "ValueError: ev number are not valid");
    EXPECT_EQ(ns->run("o.EvSet(2)"), "TypeError: EvSet() takes at least 2 arguments (1 given)");
    // A refused handler leaves the slot empty with the new data.
    run("o2 = Gem()\no2.fX = -5\no2.EvSet(EvOutLeft, record)\n");
    EXPECT_EQ(ns->run("o2.EvSet(2, 5)"), "ValueError: event should be None or method\\function");
    run("cycle(o2, 1)\n");
    // o2 stands at -5, left of the bound 0 that EvSet stores when no data is given; an empty list
    // shows that the earlier handler was dropped too.
    EXPECT_EQ(eval("calls, o2.EvDataGet(2)"), "([], 0)");
}

TEST_F(ObjectsTest, FixGeomShiftsOnlySetOutBounds)
{
    run("o = Gem()\n"
        "o.EvSet(EvOutLeft, record, 0)\n"
        "o.EvSet(EvOutTop, None, 50)\n"
        "o.EvSet(EvOutBottom, record, 2**31 - 1)\n"
        "o.EvSet(EvTimeOut, record, 7)\n"
        "o.EvFixGeom(10, -20)\n"
        "o.EvFixGeom(0, 21)\n");
    // Entries are in event id order. Left gets 0 + 10 + 0 = 10; top stays at 50 because its
    // handler is None; bottom gets 2**31 - 1 - 20 + 21 = 2**31, which wraps to -2147483648; the
    // time event keeps 7 because it is no bound.
    EXPECT_EQ(eval("[o.EvDataGet(e) for e in range(8)]"), "[0, 0, 10, 50, 0, -2147483648, 0, 7]");
}

} // namespace
