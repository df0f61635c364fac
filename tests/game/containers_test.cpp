// QueueType with its iterator gaps, the node pool, Array2DType and CoinFieldType.
#include "game_fixture.h"
#include "legacy/world.h"
#include "queue.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

using ContainersTest = GameFixture;

// One row of a scripted test. An empty statement goes straight to the expression; a row whose
// statement should raise leaves the expression empty, because it is never evaluated once the
// statement has failed.
struct Step {
    const char *statement, *expression, *expected;
};

// Runs the rows in order in one namespace, so a row depends on the names and contents left by
// those before it, and reordering or removing a row can change later results.
void runSteps(ContainersTest &t, Namespace &ns, const Step *steps, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Step &s = steps[i];
        std::string ran = *s.statement ? ns.run(s.statement) : "";
        // An empty `ran` means the statement succeeded or there was none, so the expression's
        // value is compared. Otherwise the error text itself is compared with `expected`, which
        // lets one column hold both values and messages.
        EXPECT_EQ(ran.empty() ? ns.eval(s.expression) : ran, s.expected) << s.statement;
    }
    (void)t;
}

TEST_F(ContainersTest, Queue)
{
    // Tuple items are evaluated left to right, so in the second row BackPop takes 2 off [0, 1, 2]
    // before FrontGet and BackGet see 0 and 1. Copy appends to what the queue already holds, and
    // copying a queue onto itself must stop at its original end: three items become six.
    const Step steps[] = {
        {"q = QueueType(1, x=2)\nq.FrontPush(1)\nq.BackPush(2)\nq.FrontPush(0)", "list(q), q.CountCalc()", "([0, 1, 2], 3)"},
        {"", "q.BackPop(), q.FrontGet(), q.BackGet(), q.IsEmptyCheck()", "(2, 0, 1, False)"},
        {"q.BackPush()", "", "TypeError: FrontPush() takes exactly 1 argument (0 given)"},
        {"q.FlushAll()", "q.IsEmptyCheck(), q.CountCalc()", "(True, 0)"},
        {"q.FrontPop()", "", "IndexError: list are empty"},
        {"q.BackGet()", "", "IndexError: list are empty"},
        {"q2 = QueueType()\nq.BackPush('z')\nq2.BackPush('a')\nq2.BackPush('b')\nq.Copy(q2)", "list(q), list(q2)",
         "(['z', 'a', 'b'], ['a', 'b'])"},
        {"q.Copy(q)", "list(q)", "['z', 'a', 'b', 'z', 'a', 'b']"},
        {"q.Copy([1])", "", "TypeError: Copy() argument 1 must be GameBase.QueueType, not list"},
        {"it = iter(q2)", "q.IterInsAfter(it, 1)", "ValueError: iter not from this collection"},
        {"", "q.IterDelAndNext(it)" , "AttributeError: 'GameBase.QueueType' object has no attribute 'IterDelAndNext'"},
        {"", "q.__IterDelAndNext(QueueTypeIterType())", "ValueError: iter not from this collection"},
    };
    runSteps(*this, *ns, steps, std::size(steps));
}

// The iterator stands in the gap between what it returned last and what it returns next.
TEST_F(ContainersTest, QueueIteratorGaps)
{
    // With 1 returned, the gap lies between 1 and 2. IterInsAfter fills it just before the next
    // item, so 9 and then 7 give 1, 9, 7, 2, while IterInsBefore goes in front of the item
    // returned last. When nothing has been returned yet, both add at the back. __IterDelAndNext
    // removes and returns the item that next() would have given.
    const struct {
        const char *ops, *expected; // after the queue 1, 2, 3 and `it`
    } cases[] = {
        {"next(it); q.IterInsAfter(it, 9)", "[1, 9, 2, 3] 2 []"},
        {"next(it); q.IterInsAfter(it, 9); q.IterInsAfter(it, 7)", "[1, 9, 7, 2, 3] 2 []"},
        {"next(it); q.IterInsBefore(it, 8)", "[8, 1, 2, 3] 2 []"},
        {"next(it); next(it); q.IterInsBefore(it, 8)", "[1, 8, 2, 3] 3 []"},
        {"q.IterInsAfter(it, 9)", "[1, 2, 3, 9] 1 []"},
        {"q.IterInsBefore(it, 9)", "[1, 2, 3, 9] 1 []"},
        {"list(it); q.IterInsAfter(it, 9)", "[1, 2, 3, 9] end []"},
        {"removed.extend(q.__IterDelAndNext(it) for i in range(3))", "[] end [1, 2, 3]"},
        {"next(it); removed.append(q.__IterDelAndNext(it))", "[1, 3] 3 [2]"},
        // Nodes removed behind the iterator's back: it moves on, never reads a recycled node.
        {"next(it); q.BackPop(); q.BackPop(); q.BackPush(5)", "[1, 5] end []"},
        {"q.FrontPop(); q.BackPush(5)", "[2, 3, 5] 2 []"},
        {"next(it); other = iter(q); next(other); q.__IterDelAndNext(other)", "[1, 3] 3 []"},
        {"q.FlushAll(); q.BackPush(5); q.BackPush(6)", "[5, 6] end []"},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh queue, iterator and `removed` list, so unlike the Step tables
        // these rows are independent of each other.
        run(std::string("removed = []\nq = QueueType()\nfor v in (1, 2, 3): q.BackPush(v)\nit = iter(q)\n") + c.ops + "\n");
        // The queue is listed first, then the iterator is advanced once to show where it stood;
        // 'end' stands for an exhausted iterator.
        EXPECT_EQ(eval("'%s %s %s' % (list(q), next(it, 'end'), removed)"), c.expected) << c.ops;
    }
    EXPECT_EQ(ns->run("q = QueueType()\nq.__IterDelAndNext(iter(q))"), "IndexError: iter at the end");
    // After next(it) returns 1, the deletion takes 2 and leaves [1, 3]. Each new iterator then
    // stands before the first item, so the two further deletions empty the queue from the front.
    run("q = QueueType()\nfor v in (1, 2, 3): q.BackPush(v)\nit = iter(q)\nnext(it)\nq.__IterDelAndNext(it)\n"
        "removed = [q.__IterDelAndNext(iter(q)) for i in range(2)]\n");
    EXPECT_EQ(eval("removed, list(q)"), "([1, 3], [])");
}

TEST_F(ContainersTest, NodePoolReusesItsBlocks)
{
    run("q = QueueType()\n"
        "for i in range(25): q.BackPush(i)\n");
    // The baseline is taken after the first fill. The pool is reached without naming a queue, so
    // its count is not tied to this one, and the check below asks only for a minimum.
    const size_t blocks = queueNodePool().blockCount();
    EXPECT_GE(blocks, 2u);
    // No more than 25 items are held at a time, yet 25000 are pushed in total. The block count can
    // stay level only if flushed nodes are handed out again.
    run("for round in range(1000):\n"
        "    q.FlushAll()\n"
        "    for i in range(25): q.FrontPush(i)\n");
    EXPECT_EQ(queueNodePool().blockCount(), blocks);
    EXPECT_EQ(eval("q.CountCalc(), q.FrontGet(), q.BackGet()"), "(25, 24, 0)");
}

TEST_F(ContainersTest, Array2D)
{
    // The valid cells of the 3 by 2 array are x 0 to 2 and y 0 to 1, so (2, 1) is the last one.
    // 65536 * 65536 is 2^32, one more than 32 bits can hold, and must be refused rather than wrap
    // to a small size. A zero dimension is accepted but leaves no valid index.
    const Step steps[] = {
        {"a = Array2DType(3, 2)", "a.ulSizeX, a.ulSizeY, a.ObjGet(2, 1)", "(3, 2, None)"},
        {"a.ObjSet(2, 1, 'x')", "a.ObjGet(2, 1), a.ObjGet(1, 2) if False else a.ObjGet(0, 0)", "('x', None)"},
        {"", "a.ObjGet(3, 0)", "ValueError: not valid get inds"},
        {"", "a.ObjGet(0, -1)", "ValueError: not valid get inds"},
        {"a.ObjSet(0, 2, 1)", "", "ValueError: not valid get inds"},
        {"a.ulSizeX = 5", "", "AttributeError: readonly attribute"},
        {"a.FlushAll()", "a.ObjGet(2, 1)", "None"},
        {"b = Array2DType(-1, 2)", "", "MemoryError"},
        {"b = Array2DType(65536, 65536)", "", "MemoryError"},
        {"b = Array2DType(0, 5)", "b.ulSizeX, b.ulSizeY", "(0, 5)"},
        {"", "b.ObjGet(0, 0)", "ValueError: not valid get inds"},
        {"Array2DType()", "", "TypeError: Array2D::__init__() takes exactly 2 arguments (0 given)"},
        // A failed re-initialisation leaves an empty array, never sizes beyond its cells.
        {"a.ObjSet(1, 1, 'y')\ntry:\n    a.__init__(-1, -1)\nexcept MemoryError:\n    pass", "a.ulSizeX, a.ulSizeY",
         "(0, 0)"},
    };
    runSteps(*this, *ns, steps, std::size(steps));
}

// A long chain of containers holding each other is freed without
// recursing once per link on the C stack.
TEST_F(ContainersTest, LongChainsAreFreed)
{
    // The second line of each snippet carries its own indentation because the text is pasted into
    // the body of the Python loop below.
    for (const char *make : {"a = Array2DType(1, 1)\n    a.ObjSet(0, 0, head)",
                             "a = QueueType()\n    a.BackPush(head)"}) {
        SCOPED_TRACE(make);
        // Each new container holds the previous one, so `head` ends up owning all 300000 links.
        // `a` also refers to the newest container, so both names must let go before the chain
        // starts to be freed.
        EXPECT_EQ(ns->run(std::string("head = None\nfor i in range(300000):\n    ") + make +
                          "\n    head = a\ndel a\nhead = None\n"),
                  "");
        EXPECT_EQ(ns->eval("head"), "None");
    }
}

TEST_F(ContainersTest, CoinField)
{
    run("o = ObjBaseType()\n");
    // Columns start with no cells and grow on ObjSet: row 4 needs 5 cells, and clearing it keeps
    // the size. The optional last argument of FlagGet is the answer outside the cells, true by
    // default, and FlagSet returns the previous flag. Row 10 in a column of 10 grows it to 10 + 5
    // = 15, and row 20 then to 15 + 7 = 22. The reference count of 6 is the name `o`, the call's
    // argument and four occupied cells; after FlushAll only the first two remain, while sizes and
    // flags stay.
    const Step steps[] = {
        {"f = CoinFieldType(8)", "f.ColSizeYGet(0), f.ObjGet(0, 0), f.NotEmptyAllFind(), f.FlagGet(0, 0), f.FlagGet(0, 0, 0)",
         "(0, None, -1, True, False)"},
        {"f.FlagSet(0, 0)", "", "ValueError: not valid y"},
        {"f.ObjSet(2, 4, o)", "f.ColSizeYGet(2), f.NotEmptyColFind(2), f.NotEmptyAllFind(), f.ObjGet(2, 4) is o",
         "(5, 4, 4, True)"},
        {"f.ObjSet(2, 4, None)", "f.ColSizeYGet(2), f.NotEmptyColFind(2), f.NotEmptyAllFind()", "(5, -1, -1)"},
        {"f.ObjSet(-1, 0, o)", "", "ValueError: not valid x"},
        {"", "f.ColSizeYGet(8)", "ValueError: not valid x"},
        {"", "f.NotEmptyColFind(8)", "ValueError: not valid x"},
        {"f.ObjSet(9, 0, 5)", "", "ValueError: obj should be ObjBase or None"},
        {"", "f.ObjGet(9, 0), f.ObjGet(0, 99), f.FlagGet(9, 0), f.FlagGet(2, 99, 0)", "(None, None, True, False)"},
        {"", "f.FlagSet(1, 1, 1)", "ValueError: not valid y"},
        {"f.ObjSet(1, 1, o)", "f.FlagSet(1, 1, 1), f.FlagSet(1, 1, 0), f.FlagGet(1, 1)", "(False, True, False)"},
        // Growth: at least by half, flags carried over, new cells start at 0.
        {"f.FlagSetAll(1)\nf.ObjSet(3, 9, o)\nf.FlagSetAll(1)\nf.ObjSet(3, 10, o)",
         "f.ColSizeYGet(3), f.FlagGet(3, 9), f.FlagGet(3, 10), f.FlagGet(3, 14)", "(15, True, False, False)"},
        {"f.ObjSet(3, 20, o)", "f.ColSizeYGet(3), f.NotEmptyAllFind(), sys.getrefcount(o)", "(22, 20, 6)"},
        {"f.FlushAll()", "f.NotEmptyAllFind(), f.ColSizeYGet(3), f.FlagGet(3, 9), sys.getrefcount(o)", "(-1, 22, True, 2)"},
        {"f.FlagSetAll(256)", "", "OverflowError: unsigned byte integer is greater than maximum"},
        {"f.ObjSet(0, -1, o)", "", "MemoryError"},
        {"f.ObjSet(0, 2**30, o)", "", "MemoryError"},
        {"", "f.ColSizeYGet(0)", "0"},
        {"g = CoinFieldType(-1)", "", "ValueError: not valid column count"},
        {"g = CoinFieldType(0)", "g.NotEmptyAllFind(), g.ObjGet(0, 0)", "(-1, None)"},
    };
    runSteps(*this, *ns, steps, std::size(steps));
}

TEST_F(ContainersTest, CoinRenderChecksItsShifts)
{
    run("f = CoinFieldType(2)\n");
    // The field has two columns, so the shift list must have exactly two entries. Bools and floats
    // are accepted; that row has no result to inspect, so its expression is a constant 1 that
    // shows only that the call did not raise.
    const Step steps[] = {
        {"f.CoinRender(0, 0, 50, -50, [0] * 7)", "", "ValueError: not valid vshift list size"},
        {"f.CoinRender(0, 0, 50, -50, (0, 0))", "", "TypeError: CoinRender() argument 5 must be list, not tuple"},
        {"f.CoinRender(0, 0, 50, -50, [0, 'x'])", "", "ValueError: vert shift should be int or float type"},
        {"f.CoinRender(0, 0, 50, -50, [True, 2.5], 0, 0, 10, 10)", "1", "1"},
        // a 2.3 long is no int to the field, as to 2.3's own int check
        {"f.CoinRender(0, 0, 50, -50, [0, long23(3)])", "", "ValueError: vert shift should be int or float type"},
    };
    // The fixture's storage holds no 2.3 module, so no world was built for it.
    ASSERT_TRUE(legacy::world() || legacy::startWorld(legacy::WorldOptions{}));
    // This must come before runSteps, since the last row calls long23(3) to make its shift value.
    ns->set("long23", reinterpret_cast<PyObject *>(legacy::world()->longType));
    runSteps(*this, *ns, steps, std::size(steps));
}

TEST_F(ContainersTest, CollectorClearsCycles)
{
    // The Python subclasses give their instances an attribute dictionary and weak reference
    // support, which `q.me`, `g.field` and the `refs` list rely on. The queue and the array
    // contain themselves, and the field and the gem hold each other, so after the `del` only these
    // cycles keep the objects alive.
    run("import weakref\n"
        "class Box(QueueType): pass\n"
        "class Grid(Array2DType): pass\n"
        "class Field(CoinFieldType): pass\n"
        "class Gem(ObjBaseType): pass\n"
        "q = Box(); q.BackPush(q); q.me = q\n"
        "a = Grid(1, 1); a.ObjSet(0, 0, a)\n"
        "f = Field(1); g = Gem(); g.field = f; f.ObjSet(0, 0, g)\n"
        "refs = [weakref.ref(x) for x in (q, a, f, g)]\n"
        "del q, a, f, g\n"
        "gc.collect()\n");
    // A weak reference yields None only once its object is gone, so each type must have shown its
    // contents to the collector and let them be cleared.
    EXPECT_EQ(eval("[r() for r in refs]"), "[None, None, None, None]");
}

} // namespace
