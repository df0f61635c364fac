// Objects, lists, the gem field and particles drawn by the software driver.
#include "draw_fixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

class DrawingTest : public DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // Gems: 10 x 10 blocks of the sprite page, as rectangles or as frames.
        run("def gem(x, y, colour):\n"
            "    o = ObjBaseType()\n"
            "    o.APage = spr\n"
            "    o.ulInX = 'rgby'.index(colour) * 10\n"
            "    o.lORight = o.lOBottom = 10\n"
            "    o.fX, o.fY = x, y\n"
            "    return o\n"
            "L = ObjListType()\n");
    }
};

TEST_F(DrawingTest, ListRenderDrawsFrontToBack)
{
    run("a, b, c = gem(100, 100, 'r'), gem(105, 100, 'g'), gem(110, 100, 'b')\n"
        "L.ObjAdd(a)\nL.ObjAdd(b)\nL.ObjAdd(c, 0)\n"
        "a.StateKill()\n");
    // c, then a, then b on top; the killed a is drawn until flushed.
    frame("L.ListRender()\n");
    EXPECT_EQ(row(105, 100, 5, 5), "red green green blue black");
    frame("L.ListRender(0, 0, 0, 0, 800, 600, 2)\n");
    EXPECT_EQ(row(105, 100, 5, 5), "red red blue blue black");
    // Offset and clip: the right half of the clip box only.
    frame("L.ListRender(100, 50, 207, 0, 800, 600)\n");
    EXPECT_EQ(row(155, 200, 3, 6), "black black black green green blue");
    frame("L.ListFlushKilled()\nL.ListRender(0, 0, 0, 0, 800, 600, -1)\n");
    EXPECT_EQ(row(105, 100, 5, 5), "black green green blue black");
}

TEST_F(DrawingTest, PositionsRoundInTheCurrentMode)
{
    run("o = gem(0.5, 0.5, 'y')\nL.ObjAdd(o)\nq = gem(-0.5, 0, 'r')\n");
    // Toward zero: ObjRender rounds x + fX, ListRender rounds fX then adds dx.
    frame("o.ObjRender(10, 20)\nq.ObjRender(-3, 40)\nL.ListRender(200, 0)\n");
    EXPECT_EQ(at(10, 20), "yellow");
    EXPECT_EQ(at(9, 20), "black");
    EXPECT_EQ(at(200, 0), "yellow");
    EXPECT_EQ(at(0, 40), "red"); // -3.5 toward zero is -3: columns -3..6
    EXPECT_EQ(at(7, 40), "black");
    // Ties to even after Float2IntNear: 10.5 -> 10, 0.5 -> 0, -3.5 -> -4.
    frame("Float2IntNear(0)\no.fX = o.fY = 1.5\no.ObjRender(10, 20)\nq.ObjRender(-3, 40)\n");
    EXPECT_EQ(at(11, 21), "black");
    EXPECT_EQ(at(12, 22), "yellow");
    EXPECT_EQ(at(5, 40), "red");
    EXPECT_EQ(at(6, 40), "black");
}

TEST_F(DrawingTest, AnimationFramesAndOverlay)
{
    run("anim = spr.AnimMake(['r', 'g', 'b', 'y'])\n"
        "o = ObjBaseType()\no.APage = spr\no.AInds = anim\no.fX, o.fY = 300, 300\nL.ObjAdd(o)\n"
        "wraps = []\n"
        "o.EvSet(EvAnimEnd, lambda o: wraps.append(round(o.fAInd, 3)))\n");
    frame("o.fAInd = 2.9\nL.ListRender()\n");
    EXPECT_EQ(at(305, 305), "blue");
    frame("o.fAInd = 3.6\nFloat2IntNear(0)\nL.ListRender()\n");
    EXPECT_EQ(at(305, 305), "red");
    frame("o.fAInd = 5\nL.ListRender()\n");
    EXPECT_EQ(at(305, 305), "green");
    // Wrapping: 3.9 + 0.2 over 4 entries is about 0.1, one EvAnimEnd, entry 0.
    run("o.fAInd, o.fASpeed = 3.9, 0.2\nL.ListCycle(1)\n");
    EXPECT_EQ(eval("wraps, L.ListHaveAnim(), L.ListHaveMove()"), "([0.1], True, False)");
    // A downward cursor never wraps; no handler, no wrap flag.
    run("o.fASpeed = -1\nL.ListCycle(3)\n");
    EXPECT_EQ(eval("len(wraps), L.ListHaveAnim(), o.fAInd < 0"), "(1, False, True)");
    // The overlay frame goes on top of the base image.
    frame("o.fAInd = 0\no.OPage = spr\no.ulOInd = 3\nL.ListRender()\no.OPage = None\no.ObjRender(100, 0)\n");
    EXPECT_EQ(at(305, 305), "yellow");
    EXPECT_EQ(at(405, 305), "red");
    // Members holding no page or no usable anim draw nothing and never fail.
    frame("o.APage = 5\nL.ListRender()\no.APage = spr\no.AInds = spr.AnimMake([])\nL.ListRender()\nL.ListCycle(1)\n");
    EXPECT_EQ(at(305, 305), "black");
}

TEST_F(DrawingTest, CoinRenderShiftsColumns)
{
    run("f = CoinFieldType(3)\n"
        "for x, c in enumerate('rgb'):\n"
        "    f.ObjSet(x, 0, gem(0, 0, c))\n"
        "    f.ObjSet(x, 1, gem(0, 0.5, 'y'))\n");
    // Column x at 100 + 50x; rows 20 apart upward from 300.
    const char *draw = "f.CoinRender(100, 300, 50, -20, shifts)\n";
    frame(std::string("shifts = [2.5, 3.5, -2.5]\n") + draw);
    // Toward zero: 2, 3, -2.
    EXPECT_EQ(at(105, 301), "black");
    EXPECT_EQ(at(105, 302), "red");
    EXPECT_EQ(at(155, 302), "black");
    EXPECT_EQ(at(155, 303), "green");
    EXPECT_EQ(at(205, 297), "black");
    EXPECT_EQ(at(205, 298), "blue");
    EXPECT_EQ(at(105, 282), "yellow"); // row 1: 300 + 2 - 20 + 0.5 rounded to 282
    frame(std::string("Float2IntNear(0)\nshifts = [2.5, 3.5, True]\n") + draw);
    EXPECT_EQ(at(105, 302), "red");   // 2.5 -> 2
    EXPECT_EQ(at(155, 303), "black"); // 3.5 -> 4
    EXPECT_EQ(at(155, 304), "green");
    EXPECT_EQ(at(205, 300), "black"); // True is 1
    EXPECT_EQ(at(205, 301), "blue");
    // A bad entry stops the drawing after the columns before it.
    frame(std::string("shifts = [0, 'x', 0]\ntry:\n    ") + draw + "except ValueError:\n    pass\n");
    EXPECT_EQ(at(105, 305), "red");
    EXPECT_EQ(at(155, 305), "black");
}

class PartsTest : public DrawFixture {
protected:
    Parts *parts() { return reinterpret_cast<Parts *>(ns->get("P")); }
    std::string kinds()
    {
        std::string out;
        for (Particle *p = parts()->head; p; p = p->next) out += char('0' + p->kind);
        return out;
    }
};

TEST_F(PartsTest, CapacityEvictsTheOldestNonText)
{
    run("P = DDraw.PartsType(0, 0, 800, 600, 2)\n"
        "for i in range(3): P.AddFRect(1, 1, i, 10, 10)\n");
    EXPECT_EQ(kinds(), "333");
    run("P.AddFRect(1, 1, 3, 10, 10)\n");
    EXPECT_EQ(parts()->count, 3u);
    EXPECT_EQ(parts()->head->rect.colour, 1u);
    run("P = DDraw.PartsType(0, 0, 800, 600, 0)\n"
        "P.AddText(fnt, 'A', 10, 10)\nP.AddFRect(1, 1, 1, 10, 10)\nP.AddFRect(1, 1, 2, 10, 10)\n");
    EXPECT_EQ(kinds(), "53");
    EXPECT_EQ(parts()->tail->rect.colour, 2u);
    run("P.FlushAll()\nfor i in range(3): P.AddText(fnt, 'A', 10, 10)\n");
    EXPECT_EQ(kinds(), "555");
    EXPECT_EQ(eval("P.AddSeq(spr, spr, 1, 0, 0)"), "TypeError: AddSeq() argument 2 must be DDraw.DDrawAnim, not DDrawPage");
    EXPECT_EQ(eval("P.AddImg(5, 0, 0, 0)"), "TypeError: AddImg() argument 1 must be DDrawPage, not int");
    // Checked in order, as "O!" would be: the page before any later argument,
    // and the argument count before the page.
    const char *const order[][2] = {
        {"P.AddSeq(5, spr, 'x', 0, 0)", "TypeError: AddSeq() argument 1 must be DDrawPage, not int"},
        {"P.AddAnim(spr, 5, 'x', 0, 0)", "TypeError: AddAnim() argument 2 must be DDraw.DDrawAnim, not int"},
        {"P.AddText(5, 7, 0, 0)", "TypeError: AddText() argument 1 must be DDrawPage, not int"},
        {"P.AddImg(5, 'x', 0, 0)", "TypeError: AddImg() argument 1 must be DDrawPage, not int"},
        {"P.AddImg(5)", "TypeError: AddImg() takes at least 4 arguments (1 given)"},
    };
    for (const auto &[call, message] : order) EXPECT_EQ(eval(call), message) << call;
    EXPECT_EQ(eval("P.AddFRect(1, 1, 1, 'x', 0)"), "TypeError: a float is required");
    EXPECT_EQ(parts()->count, 3u);
}

TEST_F(PartsTest, LifetimesByKind)
{
    run("P = DDraw.PartsType(-1000, -1000, 1000, 1000)\n"
        "three = spr.AnimMake(['r', 'g', 'b'])\n"
        "P.AddSeq(spr, three, 2, 0, 0)\nP.AddAnim(spr, three, 258, 0, 0)\n"
        "P.AddImg(spr, 0, 0, 0, 0, 0, 0, 0, 5)\nP.AddImg(spr, 0, 0, 0)\n");
    Particle *seq = parts()->head, *anim = seq->next, *img = anim->next, *forever = img->next;
    EXPECT_EQ(anim->seq.duration, 2); // 258 keeps its low byte
    EXPECT_EQ(forever->img.life, 4294967295u);
    std::string cursors;
    for (int call = 1; call <= 10; ++call) {
        run("P.Cycle(1)\n");
        const bool seqAlive = parts()->head == seq;
        cursors += seqAlive ? char('0' + seq->seq.cursor) : '-';
        cursors += char('0' + anim->seq.cursor);
        cursors += ' ';
    }
    // The sequence advances on calls 3 and 6 and dies on 9; the loop goes back
    // to 0 on 9 and advances again on 10 (frame 0 shown for one cycle).
    EXPECT_EQ(cursors, "00 00 11 11 11 22 22 22 -0 -1 ");
    EXPECT_EQ(kinds(), "12"); // the image with life 5 died in the third call
    run("P.FlushAll()\nP.AddImg(spr, 0, 0, 0, 0, 0, 0, 0, 5)\nP.Cycle(2)\nP.Cycle(2)\n");
    EXPECT_EQ(parts()->head->img.life, 1u);
    run("P.Cycle(2)\n");
    EXPECT_EQ(parts()->count, 0u);
    // Empty anims: a sequence ends at once, a loop stays at 0 and draws nothing.
    run("none = spr.AnimMake([])\nP.AddSeq(spr, none, 0, 0, 0)\nP.AddAnim(spr, none, 0, 0, 0)\nP.Cycle(1)\n");
    EXPECT_EQ(kinds(), "1");
    // Zero durations: the timed rectangle dies in its first cycle, even of 0 ticks.
    run("P.AddFRectTime(4, 4, 0, -1, 0, 50, 50)\n");
    frame("P.Render()\n");
    EXPECT_EQ(at(50, 50), "black"); // drawn in its start colour
    run("P.Cycle(0)\n");
    EXPECT_EQ(kinds(), "1");
}

// Rectangles of particles at the ends of the 32-bit range draw nothing (and
// compute their corners without overflow).
TEST_F(PartsTest, RectanglesFarOffTheScreenDrawNothing)
{
    run("red = DDraw.RGBA(255, 0, 0, 255)\n"
        "red = red - 2 ** 32 if red > 2147483647 else red\n");
    for (const char *where : {"2.147e9, 10", "-2.147e9, 10", "10, 2.147e9", "10, -2.147e9", "2.1474836e9, 2.1474836e9"}) {
        SCOPED_TRACE(where);
        run(std::string("P = DDraw.PartsType(-2147483648, -2147483648, 2147483647, 2147483647)\n"
                        "P.AddFRect(200, 200, red, ") + where + ")\nP.AddFRect(4, 4, red, 50, 50)\n");
        frame("P.Render()\n");
        EXPECT_EQ(at(50, 50), "red");
        for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {0, 599}, {799, 599}, {0, 50}, {50, 0}})
            EXPECT_EQ(at(x, y), "black") << x << "," << y;
    }
}

TEST_F(PartsTest, MotionBoxAndAir)
{
    run("P = DDraw.PartsType(10, 0, 800, 600)\n"
        "P.AddFRect(1, 1, 0, 5, 5, 1)\nP.AddFRect(1, 1, 0, 5, 5)\n"
        "P.AddFRect(1, 1, 0, 100, 100, 2, 0, 1, 0, 2)\n"
        "P.Cycle(1)\n");
    // Left of the box: moving right it lives, standing still it dies.
    EXPECT_EQ(parts()->count, 2u);
    EXPECT_FLOAT_EQ(parts()->head->x, 6);
    Particle *fast = parts()->tail;
    EXPECT_FLOAT_EQ(fast->x, 102.5f); // 100 + 0.5 * 1 + 1 * 2
    EXPECT_FLOAT_EQ(fast->vx, 3);
    run("P.FlushAll()\n"
        "P.AddFRect(1, 1, 0, 99.4, 0, 0, 0, 0, 0, 2)\nP.AddFRect(1, 1, 0, 99.6, 0, 0, 0, 0, 0, 2)\n"
        "P.AddFRect(1, 1, 0, 50, 50)\n"
        "Float2IntNear(0)\nP.AirMotion(0, 0, 100, 100, 1, 0)\n");
    EXPECT_FLOAT_EQ(parts()->head->vx, 2);
    EXPECT_FLOAT_EQ(parts()->head->next->vx, 0);
    EXPECT_FLOAT_EQ(parts()->tail->vx, 0); // no air
}

TEST_F(PartsTest, RenderByKind)
{
    run("P = DDraw.PartsType(-1000, -1000, 1000, 1000)\n"
        "P.AddFRect(4, 260, DDraw.RGBA(0, 255, 0, 255), 100, 100)\n"        // height keeps 4
        "P.AddFRectTime(6, 6, DDraw.RGBA(0, 0, 0, 255), DDraw.RGBA(255, 0, 0, 255), 10, 200, 100)\n"
        "P.AddImg(spr, 2, 300, 100)\n"
        "P.AddSeq(spr, spr.AnimMake(['y', 'r']), 5, 400, 100)\n"
        "P.AddText(fnt, 'A' * 25, 500, 100)\n");
    frame("P.Render()\n");
    EXPECT_EQ(row(100, 98, 1, 4), "green green green green"); // 98..101
    EXPECT_EQ(at(102, 100), "black");
    EXPECT_EQ(at(100, 97), "black");
    EXPECT_EQ(at(200, 100), "black"); // the fade starts black
    EXPECT_EQ(at(305, 105), "red"); // frames are numbered in name order: b, g, r, y
    EXPECT_EQ(at(405, 105), "yellow");
    // 20 glyphs of 7 pixels: 139 wide, 8 high, centred on (500, 100).
    EXPECT_EQ(at(431, 96), "white");
    EXPECT_EQ(at(430, 96), "black");
    EXPECT_EQ(at(569, 96), "white");
    EXPECT_EQ(at(570, 96), "black");
    EXPECT_EQ(at(500, 95), "black");
    run("P.Cycle(5)\n");
    frame("P.Render(0, 50)\n");
    EXPECT_EQ(raw(200, 150), rgb(127, 0, 0));
    EXPECT_EQ(at(200, 100), "black");
    run("P.Cycle(5)\n");
    frame("P.Render(0, 50)\n");
    EXPECT_EQ(at(200, 150), "black");
}

TEST_F(PartsTest, PagesWithoutFontOrSequenceDrawNothing)
{
    run("P = DDraw.PartsType(-1000, -1000, 1000, 1000)\n"
        "P.AddText(spr, 'AB', 100, 100)\n"
        "P.AddImg(fnt, 0, 200, 100)\n"
        "P.AddSeq(fnt, spr.AnimMake(['r']), 1, 300, 100)\n"
        "P.AddImg(spr, 99, 400, 100)\n");
    EXPECT_FLOAT_EQ(parts()->head->x, 100); // an empty measure moves nothing
    frame("P.Render()\nP.Cycle(1)\nP.Render()\n");
    EXPECT_EQ(row(100, 100, 100, 4) + " " + row(105, 100, 100, 4), "black black black black black black black black");
    EXPECT_EQ(kinds(), "5202");
}

} // namespace
