// ObjListType: order, membership, flushes, and walks whose handlers change the list.
#include "game_fixture.h"

using namespace vantrel::test;

namespace {

class ListsTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        run("log = []\n"
            "class Gem(ObjBaseType):\n"
            "    def __init__(self, name):\n"
            "        ObjBaseType.__init__(self)\n"
            "        self.name = name\n"
            "    def __repr__(self):\n"
            "        return self.name\n"
            "    def killed(self, o):\n"
            "        log.append('kill ' + o.name)\n"
            "L = ObjListType()\n"
            "a, b, c, d = Gem('a'), Gem('b'), Gem('c'), Gem('d')\n");
    }
};

TEST_F(ListsTest, AddOrderAndAccess)
{
    run("L.ObjAdd(a)\nL.ObjAdd(b)\nL.ObjAdd(c, 0)\n");
    EXPECT_EQ(eval("list(L), L.ListLenCalc(), L.ObjFrontGet(), L.ObjBackGet(), L.IsEmptyCheck()"),
              "([c, a, b], 3, c, b, False)");
    EXPECT_EQ(eval("L.ObjBackPop(), L.ObjFrontPop(), list(L)"), "(b, c, [a])");
    EXPECT_EQ(eval("L.ObjFrontPop(), L.IsEmptyCheck(), list(L), sys.getrefcount(a)"), "(a, True, [], 3)");
    const struct {
        const char *statement, *expected;
    } errors[] = {
        {"L.ObjFrontGet()", "IndexError: list are empty"},
        {"L.ObjBackPop()", "IndexError: list are empty"},
        {"L.ObjAdd(5)", "TypeError: ObjAdd() argument 1 must be GameBase.ObjBaseType, not int"},
        {"L.ObjAdd(a, 256)", "OverflowError: unsigned byte integer is greater than maximum"},
        {"L.ObjDel(a)", "ValueError: object is not in this list"},
        {"L.ObjDel(None)", "TypeError: ObjDel() argument 1 must be GameBase.ObjBaseType, not None"},
        {"L.ListCycle('x')", "TypeError: an integer is required"},
        {"L.ListRender(1, 2, 3, 4, 5, 6, 7, 8)", "TypeError: ListRender() takes at most 7 arguments (8 given)"},
    };
    for (const auto &e : errors) EXPECT_EQ(ns->run(e.statement), e.expected) << e.statement;
}

TEST_F(ListsTest, MembershipIsOneListAtATime)
{
    run("M = ObjListType()\nL.ObjAdd(a)\n");
    EXPECT_EQ(ns->run("M.ObjAdd(a)"), "ValueError: object is already in a list");
    EXPECT_EQ(ns->run("L.ObjAdd(a, 0)"), "ValueError: object is already in a list");
    EXPECT_EQ(ns->run("M.ObjDel(a)"), "ValueError: object is not in this list");
    run("L.ObjDel(a)\nM.ObjAdd(a)\n");
    EXPECT_EQ(eval("list(L), list(M), sys.getrefcount(a)"), "([], [a], 4)");
}

TEST_F(ListsTest, FlushKilledFiresInListOrder)
{
    run("for o in (a, b, c):\n"
        "    L.ObjAdd(o)\n"
        "    o.EvSet(EvOnKill, o.killed)\n"
        "    o.APage = 'page'\n"
        "    o.OPage = 'overlay'\n"
        "a.StateKill()\nc.StateKill()\n");
    EXPECT_EQ(eval("L.ListFlushKilled(), log, L.ListLenCalc(), L.ListFlushKilled()"),
              "(True, ['kill a', 'kill c'], 1, False)");
    // The dropped objects lost their page and handlers, not their overlay.
    EXPECT_EQ(eval("a.APage, a.OPage, b.APage, sys.getrefcount(a)"), "(None, 'overlay', 'page', 2)");
}

// The list counts its killed members to start and end its flush early;
// every way in and out of the count must leave the flush dropping exactly
// what a walk over the whole list drops.
TEST_F(ListsTest, FlushKilledDropsWhatAWholeWalkWould)
{
    const struct {
        const char *before; // run with a..d in L, then L.ListFlushKilled() twice
        const char *flushes, *members, *log;
    } cases[] = {
        {"", "(False, False)", "[a, b, c, d]", "[]"},
        {"objs['d'].StateKill(); objs['d'].StateKill()", "(True, False)", "[a, b, c]", "['kill d']"},
        // Killed before it joined the list.
        {"e = Gem('e'); e.EvSet(EvOnKill, e.killed); e.StateKill(); L.ObjAdd(e, 0); del e", "(True, False)",
         "[a, b, c, d]", "['kill e']"},
        // Killed, then left: nothing to flush here, and the object is gone.
        {"L.ObjDel(objs['b']); objs['b'].StateKill(); del objs['b']", "(False, False)", "[a, c, d]", "[]"},
        {"objs['b'].StateKill(); L.ObjDel(objs['b']); del objs['b']", "(False, False)", "[a, c, d]", "[]"},
        // Two killed and one taken out: the other is still dropped.
        {"objs['b'].StateKill(); objs['d'].StateKill(); L.ObjDel(objs['d'])", "(True, False)", "[a, c]",
         "['kill b']"},
        {"objs['d'].StateKill(); objs['b'].StateKill(); L.ObjDel(objs['d'])", "(True, False)", "[a, c]",
         "['kill b']"},
        // Initialised again: alive, and no longer counted.
        {"objs['c'].StateKill(); objs['c'].__init__('c')", "(False, False)", "[a, b, c, d]", "[]"},
        {"objs['c'].StateKill(); objs['c'].__init__('c'); L.ObjDel(objs['c']); del objs['c']", "(False, False)",
         "[a, b, d]", "[]"},
        // A handler kills one member ahead of the walk and one behind it:
        // the one behind waits for the next flush.
        {"objs['b'].EvSet(EvOnKill, lambda o: (log.append('b'), objs['d'].StateKill(), objs['a'].StateKill()))\n"
         "objs['b'].StateKill()",
         "(True, True)", "[c]", "['b', 'kill d', 'kill a']"},
    };
    for (const auto &c : cases) {
        run(std::string("L.FlushAll()\nlog[:] = []\n"
                        "objs = {n: Gem(n) for n in 'abcd'}\n"
                        "for n in 'abcd':\n"
                        "    L.ObjAdd(objs[n])\n"
                        "    objs[n].EvSet(EvOnKill, objs[n].killed)\n"
                        "log[:] = []\n") +
            c.before + "\nflushes = L.ListFlushKilled(), L.ListFlushKilled()\n");
        EXPECT_EQ(eval("flushes"), c.flushes) << c.before;
        EXPECT_EQ(eval("list(L)"), c.members) << c.before;
        EXPECT_EQ(eval("log"), c.log) << c.before;
    }
}

TEST_F(ListsTest, FlushAllAndDestructionFireForEveryMember)
{
    run("for o in (a, b):\n"
        "    L.ObjAdd(o)\n"
        "    o.EvSet(EvOnKill, o.killed)\n"
        "L.FlushAll()\n");
    EXPECT_EQ(eval("log, L.IsEmptyCheck()"), "(['kill a', 'kill b'], True)");
    run("log[:] = []\n"
        "M = ObjListType()\n"
        "for o in (c, d):\n"
        "    M.ObjAdd(o)\n"
        "    o.EvSet(EvOnKill, o.killed)\n"
        "del M\n");
    EXPECT_EQ(eval("log"), "['kill c', 'kill d']");
    // A list and its member in a reference cycle are collected.
    run("import weakref\n"
        "M = ObjListType()\ne = Gem('e')\nM.ObjAdd(e)\ne.me = M\ngone = weakref.ref(e)\n"
        "del M, e\ngc.collect()\n");
    EXPECT_EQ(eval("gone()"), "None");
}

// A garbage cycle through a handler's own globals: the handlers run before
// the collector clears anything they need (it empties functions' globals).
TEST_F(ListsTest, CollectedCycleFiresHandlersBeforeClearing)
{
    run("kills = []\n"
        "body = ('def handler(o):\\n'\n"
        "        '    kills.append(o.name)\\n'\n"
        "        'M = ObjListType()\\n'\n"
        "        'for k in range(3):\\n'\n"
        "        '    o = Gem(str(k))\\n'\n"
        "        '    M.ObjAdd(o)\\n'\n"
        "        '    o.EvSet(EvOnKill, handler)\\n')\n"
        "for n in range(20):\n"
        "    exec(body, {'kills': kills, 'Gem': Gem, 'ObjListType': ObjListType, 'EvOnKill': EvOnKill})\n"
        "gc.collect()\n");
    EXPECT_EQ(eval("len(kills), sorted(set(kills))"), "(60, ['0', '1', '2'])");
}

TEST_F(ListsTest, FlushAllReadsTheFrontAfterEachHandler)
{
    // Each handler adds the next object until d: all four are dropped.
    run("chain = {'a': b, 'b': c, 'c': d}\n"
        "def grow(o):\n"
        "    log.append(o.name)\n"
        "    if o.name in chain:\n"
        "        n = chain[o.name]\n"
        "        n.EvSet(EvOnKill, grow)\n"
        "        L.ObjAdd(n)\n"
        "a.EvSet(EvOnKill, grow)\nL.ObjAdd(a)\nL.FlushAll()\n");
    EXPECT_EQ(eval("log, L.IsEmptyCheck()"), "(['a', 'b', 'c', 'd'], True)");
}

// Handlers that remove, kill and re-add members while ListCycle walks.
TEST_F(ListsTest, CycleWalksSafelyWhileHandlersChangeTheList)
{
    const struct {
        const char *handler; // runs in a's EvTimeOut, on the first cycle
        const char *visited; // objects whose EvTimeOut ran
        const char *members;
    } cases[] = {
        // The next member is removed and freed: the walk goes on after it.
        {"L.ObjDel(objs['b']); del objs['b']", "['a', 'c', 'd']", "[a, c, d]"},
        {"L.ObjDel(objs['b']); L.ObjDel(objs['c']); del objs['b'], objs['c']", "['a', 'd']", "[a, d]"},
        // Removed and added at the back: visited there.
        {"L.ObjDel(objs['b']); L.ObjAdd(objs['b'])", "['a', 'c', 'd', 'b']", "[a, c, d, b]"},
        // The member itself leaves, and comes back at the front: not visited again.
        {"L.ObjDel(o); L.ObjAdd(o, 0)", "['a', 'b', 'c', 'd']", "[a, b, c, d]"},
        {"L.FlushAll(); objs.clear()", "['a']", "[]"},
        {"L.ObjFrontPop(); L.ObjBackPop()", "['a', 'b', 'c']", "[b, c]"},
        // Killed and flushed from inside the walk.
        {"objs['b'].StateKill(); objs['c'].StateKill(); L.ListFlushKilled(); objs.clear()", "['a', 'd']", "[a, d]"},
        // A nested cycle of the same list.
        {"o.EvSet(EvTimeOut, None); L.ListCycle(0)", "['a', 'b', 'c', 'd', 'b', 'c', 'd']", "[a, b, c, d]"},
    };
    for (const auto &c : cases) {
        run(std::string("L.FlushAll()\nvisited = []\n"
                        "objs = {n: Gem(n) for n in 'abcd'}\n"
                        "a, b, c, d = (objs[n] for n in 'abcd')\n"
                        "def visit(o):\n"
                        "    visited.append(o.name)\n"
                        "def first(o):\n"
                        "    visited.append(o.name)\n"
                        "    ") +
            c.handler +
            "\n"
            "for o in (a, b, c, d):\n"
            "    L.ObjAdd(o)\n"
            "    o.EvSet(EvTimeOut, visit, -1)\n"
            "a.EvSet(EvTimeOut, first, -1)\n"
            "del a, b, c, d, o\n"
            "L.ListCycle(1)\n");
        EXPECT_EQ(eval("visited"), c.visited) << c.handler;
        EXPECT_EQ(eval("list(L)"), c.members) << c.handler;
    }
}

TEST_F(ListsTest, IteratorSurvivesRemovalOfItsNextMember)
{
    run("for o in (a, b, c):\n"
        "    L.ObjAdd(o)\n"
        "it = iter(L)\n"
        "first = next(it)\n"
        "L.ObjDel(b)\n"
        "del b\n");
    EXPECT_EQ(eval("first, list(it), iter(it) is it"), "(a, [c], True)");
    // A list dropped by its iterator's holder lives on while the iterator does.
    run("M = ObjListType()\nM.ObjAdd(d)\nit = iter(M)\ndel M\n");
    EXPECT_EQ(eval("list(it)"), "[d]");
    EXPECT_EQ(eval("list(ObjListIterType())"), "[]");
    // Removing every member behind an iterator's back ends it.
    run("it = None\nL.ObjAdd(d)\nit = iter(L)\nL.FlushAll()\n");
    EXPECT_EQ(eval("list(it)"), "[]");
}

TEST_F(ListsTest, SubclassedListsAndIterators)
{
    run("class Layer(ObjListType):\n"
        "    def __init__(self, name):\n"
        "        self.name = name\n"
        "S = Layer('top')\nS.ObjAdd(a)\nS.ObjAdd(b, 0)\n");
    EXPECT_EQ(eval("S.name, list(S), [o for o in S]"), "('top', [b, a], [b, a])");
}

} // namespace
