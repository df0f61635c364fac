// parse(source, filename, mode): the tokenizer and parser of py23c in C++,
// building the same ast23 nodes as the Python parser. Any input the Python
// side would reject or treat specially makes it return None instead.
#include "native.h"
#include "py_ref.h"
#include "literals.h"
#include "tokenizer.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace py23c {

namespace {

// Builds a syntax tree from source text by recursive descent without backtracking. parseSource has
// the text prepared, splits it into tokens, decodes the unicode literals and then runs a Parser,
// whose methods share one cursor, a depth count and caches of Python objects. A method starts at
// its first token and leaves the cursor just after what it used. Failures travel as two
// exceptions: Bail becomes a None result in parseSource, and PyFail becomes a null return in parse
// with the Python exception still set.
struct Bail {};   // the Python modules must handle this input
struct PyFail {}; // a Python exception is set

// Passes a result through, or turns null into PyFail. Use it just on calls that set an exception
// when they return null.
PyObject *check(PyObject *p)
{
    if (p == nullptr)
        throw PyFail{};
    return p;
}

void checkStatus(int status)
{
    if (status < 0)
        throw PyFail{};
}

using Ref = vantrel::PyRef;

// Node kinds and field names, interned once per call.
#define PY23C_STRINGS(X)                                                                          \
    X(kind) X(line) X(col) X(paren) X(stmts) X(tests) X(orelse) X(test) X(body) X(target)         \
    X(iter) X(final) X(final_line) X(handlers) X(type) X(name) X(args) X(bases) X(op) X(value)    \
    X(targets) X(dest) X(values) X(nl) X(id) X(text) X(ntokens) X(elts) X(items) X(attr) X(subs)  \
    X(tuple_form) X(lower) X(upper) X(stride) X(has_stride) X(func) X(keywords) X(star) X(dstar)  \
    X(exprs) X(names) X(globals) X(locals) X(msg) X(module) X(operand) X(left) X(ops)             \
    X(comparators) X(elt) X(clauses) X(right)                                                     \
    X(Simple) X(If) X(While) X(For) X(TryFinally) X(TryExcept) X(Handler) X(FunctionDef)          \
    X(ClassDef) X(AugAssign) X(Assign) X(ExprStmt) X(Print) X(Del) X(Pass) X(Break) X(Continue)   \
    X(Return) X(Yield) X(Raise) X(Global) X(Exec) X(Assert) X(Import) X(ImportFrom) X(Tuple)      \
    X(Lambda) X(BoolOp) X(Not) X(Compare) X(BinOp) X(UnaryOp) X(Attribute) X(Subscript)           \
    X(EllipsisItem) X(SliceItem) X(Call) X(Name) X(Num) X(Str) X(List) X(ListComp) X(ListFor)     \
    X(ListIf) X(Dict) X(Backquote) X(__debug__) X(__dict__) X(params) X(defaults) X(vararg) X(kwarg)

// Indexes strings_, shapes_ and stringTexts. Names and texts come from the same macro list, so
// they cannot drift apart. The last two entries stand outside it because their texts contain a
// space, and must keep the same order in both places.
enum S : int {
#define PY23C_ENUM(n) S_##n,
    PY23C_STRINGS(PY23C_ENUM)
#undef PY23C_ENUM
        S_NotIn,
    S_IsNot,
    S_Count
};

const char *const stringTexts[S_Count] = {
#define PY23C_TEXT(n) #n,
    PY23C_STRINGS(PY23C_TEXT)
#undef PY23C_TEXT
        "not in",
    "is not",
};

// Deeper nesting is left to the Python parser, which reports what 2.3 does;
// the limit keeps the C stack small wherever this runs.
constexpr int maxDepth = 200;

// Operators after an operand that make it part of a larger expression.
bool extendsAtom(uint8_t c)
{
    // test uses this to decide whether a lone name or number is already the whole expression. An
    // operator missing here would end `a + b` after `a`. KwIf is listed so that `a if b` takes the
    // long way and reaches the check for `if` at the end of test.
    switch (c) {
    case VBar: case Circumflex: case Amper: case LShift: case RShift: case Plus: case Minus:
    case Star: case Slash: case Percent: case FloorDiv:
    case Less: case Greater: case EqEq: case GreaterEq: case LessEq: case LtGt: case NotEq:
    case KwIn: case KwNot: case KwIs: case KwAnd: case KwOr: case KwIf:
    case LPar: case LSqb: case Dot: case Pow:
        return true;
    default:
        return false;
    }
}

bool isAugOp(uint8_t c)
{
    switch (c) {
    case AddEq: case SubEq: case MulEq: case DivEq: case FloorDivEq: case ModEq: case PowEq:
    case LShiftEq: case RShiftEq: case AndEq: case XorEq: case OrEq:
        return true;
    default:
        return false;
    }
}

// Looked up before parsing starts. parseSource checks that the first three are types, since node
// and arguments call tp_alloc on them directly.
struct Modules {
    Ref nodeType, argumentsType, parenNameType, decodeString;
};

// The value of a unicode literal, decoded by the Python side before parsing.
struct UnicodeLiteral {
    // Index into the token list. Entries are stored in rising token order, which the binary search
    // in strings relies on.
    size_t token;
    Ref value;
};


// One attribute for node to set. As the value is borrowed, whatever owns it must live until node
// returns; the node's dict then holds its own reference.
struct Field {
    int key;
    PyObject *value; // borrowed; null stands for None
};

// Keeps references to the caller's tokens, modules and decoded literals, and a view of the text,
// so those must outlive it. The finished tree holds its own references and survives the parser.
class Parser {
public:
    Parser(std::string_view text, std::vector<Token> &toks, const Modules &mods,
           const std::vector<UnicodeLiteral> &unicode)
        : text_(text), toks_(toks), mods_(mods), unicode_(unicode)
    {
        toks_.push_back(toks_.back()); // lets the parser look one token past the end
        for (int k = 0; k < S_Count; ++k)
            strings_[k] = Ref(check(PyUnicode_InternFromString(stringTexts[k])));
    }

    Ref parseFile();
    Ref parseEval();

private:
    class Deeper {
    public:
        // Raises the nesting count for as long as the guard lives; level 201 throws Bail. A
        // throwing constructor gets no destructor call, so the count then stays raised, which does
        // not matter because Bail ends the whole parse.
        explicit Deeper(Parser &p) : p_(p)
        {
            if (++p_.depth_ > maxDepth)
                throw Bail{};
        }
        ~Deeper() { --p_.depth_; }
        Deeper(const Deeper &) = delete;
        Deeper &operator=(const Deeper &) = delete;

    private:
        Parser &p_;
    };

    // -- tokens
    const Token &tok() const { return toks_[i_]; }
    // Clamped to the last token, so looking ahead near the end is always in range.
    const Token &peek(size_t k = 1) const { return toks_[std::min(i_ + k, toks_.size() - 1)]; }
    uint8_t code() const { return toks_[i_].code; }
    bool at(uint8_t c) const { return toks_[i_].code == c; }
    // Returns the index of the token just passed, which callers keep as a node's position or to
    // fetch its text.
    size_t advance() { return i_++; }
    void expect(uint8_t c)
    {
        if (!at(c))
            throw Bail{};
        ++i_;
    }
    size_t expectName()
    {
        // Keywords are Name tokens too, so the type alone does not tell an identifier.
        if (tok().type != Tk::Name || isKeyword(code()))
            throw Bail{};
        return i_++;
    }
    bool atStmtEnd() const { return tok().type == Tk::Newline || at(Semi); }
    bool startsTest() const;

    // -- objects
    PyObject *str(int k) const { return strings_[k].get(); }
    PyObject *intOf(uint32_t v);
    PyObject *textOf(size_t t);
    PyObject *spellingOf(uint8_t c);
    Ref node(int kind, size_t t, std::initializer_list<Field> fields);
    Ref arguments(PyObject *params, PyObject *defaults, PyObject *vararg, PyObject *kwarg);
    Ref newList() { return Ref(check(PyList_New(0))); }
    static void append(const Ref &list, const Ref &item) { checkStatus(PyList_Append(list.get(), item.get())); }
    // A null argument becomes None. The tuple takes its own references, so borrowed pointers may
    // be passed.
    static Ref pair(PyObject *a, PyObject *b) { return Ref(check(PyTuple_Pack(2, a ? a : Py_None, b ? b : Py_None))); }
    PyObject *field(PyObject *node, int key) const;
    // Comparing pointers is enough, because node stores the very object that str(kind) returns.
    bool isKind(PyObject *node, int kind) const { return field(node, S_kind) == str(kind); }
    void setParen(PyObject *node, bool on);

    // -- statements
    Ref statement();
    Ref simpleStmt();
    Ref suite();
    Ref stmtIf();
    Ref stmtWhile();
    Ref stmtFor();
    Ref elseClause();
    Ref stmtTry();
    Ref stmtDef();
    Ref stmtClass();
    Ref varargslist(uint8_t end);
    Ref fpdef(std::vector<std::string_view> &seen);
    PyObject *addName(size_t t, std::vector<std::string_view> &seen);
    Ref smallStmt();
    Ref exprStmt();
    Ref smallPrint();
    Ref smallDel();
    Ref smallReturn();
    Ref smallYield();
    Ref smallRaise();
    Ref smallGlobal();
    Ref smallExec();
    Ref smallAssert();
    Ref dottedName();
    PyObject *asName();
    Ref smallImport();
    Ref smallFrom();
    void checkAssign(PyObject *e, bool del);
    void checkAugTarget(PyObject *e);

    // -- expressions
    Ref testlist(bool noCond = false);
    Ref exprlist();
    Ref test(bool noCond = false);
    Ref lambdef(bool noCond);
    Ref boolChain(uint8_t keyword);
    Ref notTest();
    Ref comparison();
    Ref binary(int level, size_t first, Ref pre);
    Ref expr();
    Ref factor();
    Ref power();
    Ref trailer(Ref e, size_t first);
    Ref subscript();
    Ref call(Ref func, size_t first);
    Ref atom();
    Ref testlist1();
    Ref strings();
    Ref listmaker(size_t t);
    Ref testlistSafe();
    Ref dictmaker(size_t t);

    std::string_view textAt(size_t t) const { return text_.substr(toks_[t].start, toks_[t].end - toks_[t].start); }

    std::string_view text_;
    std::vector<Token> &toks_;
    const Modules &mods_;
    const std::vector<UnicodeLiteral> &unicode_;
    // Moves forward only; decisions are made by looking at the current token or a few ahead.
    size_t i_ = 0;
    int depth_ = 0;
    Ref strings_[S_Count];
    // A model dict per node kind, filled by node the first time that kind is built.
    Ref shapes_[S_Count];
    Ref spellings_[CodeCount];
    std::vector<Ref> ints_;
    // Keeps uncached large ints alive, since intOf returns borrowed pointers.
    std::vector<Ref> overflow_;
    // The keys are views into text_, so they stay valid without copying the spellings.
    std::unordered_map<std::string_view, Ref> texts_;
};

// ---------------------------------------------------------------- objects

PyObject *Parser::intOf(uint32_t v)
{
    if (v >= ints_.size()) {
        // Values up to 100000 get a slot in ints_, indexed by the value itself; 100001 and above
        // would stretch that vector too far and get a fresh object each time.
        if (v > 100000) { // a huge line or column: not worth a cache slot
            overflow_.push_back(Ref(check(PyLong_FromUnsignedLong(v))));
            return overflow_.back().get();
        }
        // Slots in between stay empty until asked for. Growing the vector moves the Refs but not
        // the Python objects, so pointers handed out earlier remain good.
        ints_.resize(v + 1);
    }
    if (!ints_[v])
        ints_[v] = Ref(check(PyLong_FromUnsignedLong(v)));
    return ints_[v].get();
}

// Names and numbers as str; one object per distinct spelling.
PyObject *Parser::textOf(size_t t)
{
    std::string_view s = textAt(t);
    auto it = texts_.find(s);
    if (it != texts_.end())
        return it->second.get();
    // Latin-1 maps each byte to one character, so no spelling can fail to decode.
    PyObject *o = check(PyUnicode_DecodeLatin1(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr));
    // May replace o with an equal string that was interned earlier. Equal names are therefore one
    // object, which lets call compare keyword names by pointer.
    PyUnicode_InternInPlace(&o);
    check(o);
    return texts_.emplace(s, Ref(o)).first->second.get();
}

PyObject *Parser::spellingOf(uint8_t c)
{
    if (!spellings_[c])
        spellings_[c] = Ref(check(PyUnicode_InternFromString(spelling(c))));
    return spellings_[c].get();
}

// A Node as Node(kind, line, col, **fields) makes it: the keyword dict,
// then kind, line and col, becomes the instance's __dict__. Each kind always
// has the same fields, so its dict is copied from a first one with those keys,
// which saves growing a fresh dict key by key. The dict is set through the
// class's __dict__ attribute: 3.13's PyObject_GenericSetDict leaves a new
// instance's inline values in front of it, hiding every field.
Ref Parser::node(int kind, size_t t, std::initializer_list<Field> fields)
{
    // A kind must be built with the same set of keys at each place that makes it, because the
    // first use fixes the model for the later ones.
    Ref &shape = shapes_[kind];
    if (!shape) {
        shape = Ref(check(PyDict_New()));
        // None is the placeholder, so a field whose value is null needs no store in the copy. An
        // absent else clause ends up as None this way.
        for (const Field &f : fields)
            checkStatus(PyDict_SetItem(shape.get(), str(f.key), Py_None));
        checkStatus(PyDict_SetItem(shape.get(), str(S_kind), str(kind)));
        checkStatus(PyDict_SetItem(shape.get(), str(S_line), Py_None));
        checkStatus(PyDict_SetItem(shape.get(), str(S_col), Py_None));
    }
    Ref d(check(PyDict_Copy(shape.get())));
    for (const Field &f : fields) {
        if (f.value != nullptr)
            checkStatus(PyDict_SetItem(d.get(), str(f.key), f.value));
    }
    // Token t gives the node its position. For binary operators and trailers the callers pass the
    // leftmost operand's token, not the operator's.
    checkStatus(PyDict_SetItem(d.get(), str(S_line), intOf(toks_[t].line)));
    checkStatus(PyDict_SetItem(d.get(), str(S_col), intOf(toks_[t].col)));
    auto *type = reinterpret_cast<PyTypeObject *>(mods_.nodeType.get());
    // tp_alloc makes the bare instance without running __init__.
    Ref obj(check(type->tp_alloc(type, 0)));
    checkStatus(PyObject_SetAttr(obj.get(), str(S___dict__), d.get()));
    return obj;
}

// An Arguments with the attributes its __init__ sets, without running Python
// code (which could let another thread in while the collector is paused).
Ref Parser::arguments(PyObject *params, PyObject *defaults, PyObject *vararg, PyObject *kwarg)
{
    Ref d(check(PyDict_New()));
    checkStatus(PyDict_SetItem(d.get(), str(S_params), params));
    checkStatus(PyDict_SetItem(d.get(), str(S_defaults), defaults));
    checkStatus(PyDict_SetItem(d.get(), str(S_vararg), vararg ? vararg : Py_None));
    checkStatus(PyDict_SetItem(d.get(), str(S_kwarg), kwarg ? kwarg : Py_None));
    auto *type = reinterpret_cast<PyTypeObject *>(mods_.argumentsType.get());
    Ref obj(check(type->tp_alloc(type, 0)));
    checkStatus(PyObject_SetAttr(obj.get(), str(S___dict__), d.get()));
    return obj;
}

PyObject *Parser::field(PyObject *node, int key) const
{
    Ref d(check(PyObject_GenericGetDict(node, nullptr)));
    // A missing key gives null with no exception set, so the two cases have to be told apart.
    // Callers use this: a node without a paren entry returns null, which counts as not
    // parenthesised.
    PyObject *v = PyDict_GetItemWithError(d.get(), str(key));
    if (v == nullptr && PyErr_Occurred())
        throw PyFail{};
    return v; // borrowed: the node's dict keeps it
}

void Parser::setParen(PyObject *node, bool on)
{
    // paren is not part of the model dicts; it is added to finished nodes by atom and power.
    Ref d(check(PyObject_GenericGetDict(node, nullptr)));
    checkStatus(PyDict_SetItem(d.get(), str(S_paren), on ? Py_True : Py_False));
}

// ---------------------------------------------------------------- top level

Ref Parser::parseFile()
{
    Ref body = newList();
    while (tok().type != Tk::End) {
        // A Newline where a statement could start is an empty line and is skipped.
        if (tok().type == Tk::Newline) {
            advance();
            continue;
        }
        append(body, statement());
    }
    return body;
}

Ref Parser::parseEval()
{
    while (tok().type == Tk::Newline)
        advance();
    Ref e = testlist();
    while (tok().type == Tk::Newline)
        advance();
    // After the expression and its newlines there must be nothing more, so a second expression
    // makes the parse bail.
    if (tok().type != Tk::End)
        throw Bail{};
    return e;
}

Ref Parser::statement()
{
    // Counts nested blocks, as each inner statement comes through here from suite.
    Deeper guard(*this);
    if (tok().type == Tk::Name) {
        switch (code()) {
        case KwIf: return stmtIf();
        case KwWhile: return stmtWhile();
        case KwFor: return stmtFor();
        case KwTry: return stmtTry();
        case KwDef: return stmtDef();
        case KwClass: return stmtClass();
        // These words are consumed by the if, loop and try methods that own them. One that turns
        // up at the start of a statement has no owner.
        case KwElif: case KwElse: case KwExcept: case KwFinally: throw Bail{};
        default: break;
        }
    }
    return simpleStmt();
}

Ref Parser::simpleStmt()
{
    size_t first = i_;
    Ref stmts = newList();
    append(stmts, smallStmt());
    while (at(Semi)) {
        advance();
        // Allows a closing semicolon: in `a; b;` the Newline after the last one ends the list
        // instead of starting another statement.
        if (tok().type == Tk::Newline)
            break;
        append(stmts, smallStmt());
    }
    if (tok().type != Tk::Newline)
        throw Bail{};
    advance();
    return node(S_Simple, first, {{S_stmts, stmts.get()}});
}

Ref Parser::suite()
{
    // Returns a list of statements in either form. For `if x: a; b` that list has one Simple node
    // holding both; a block has one entry per statement.
    if (tok().type != Tk::Newline) {
        Ref body = newList();
        append(body, simpleStmt());
        return body;
    }
    advance();
    if (tok().type != Tk::Indent)
        throw Bail{};
    advance();
    Ref body = newList();
    while (tok().type != Tk::Dedent) {
        if (tok().type == Tk::Newline) {
            advance();
            continue;
        }
        // Without this test the loop would hand the End token to statement instead of stopping at
        // the unclosed block.
        if (tok().type == Tk::End)
            throw Bail{};
        append(body, statement());
    }
    advance();
    return body;
}

// ---------------------------------------------------------------- compound statements

Ref Parser::stmtIf()
{
    size_t t = advance();
    Ref tests = newList();
    Ref orelse;
    // One round per condition: `if a: ... elif b: ...` gives tests two (condition, body) pairs,
    // and else goes to orelse. Without an else orelse stays null and is stored as None.
    for (;;) {
        Ref cond = test();
        expect(Colon);
        Ref body = suite();
        append(tests, pair(cond.get(), body.get()));
        if (!at(KwElif))
            break;
        advance();
    }
    if (at(KwElse)) {
        advance();
        expect(Colon);
        orelse = suite();
    }
    return node(S_If, t, {{S_tests, tests.get()}, {S_orelse, orelse.get()}});
}

Ref Parser::stmtWhile()
{
    size_t t = advance();
    Ref cond = test();
    expect(Colon);
    Ref body = suite();
    Ref orelse = elseClause();
    return node(S_While, t, {{S_test, cond.get()}, {S_body, body.get()}, {S_orelse, orelse.get()}});
}

Ref Parser::stmtFor()
{
    size_t t = advance();
    // exprlist stops before comparison operators. With testlist, `x in y` would be read as one
    // comparison and no `in` would be left for the loop.
    Ref target = exprlist();
    checkAssign(target.get(), false);
    expect(KwIn);
    Ref it = testlist();
    expect(Colon);
    Ref body = suite();
    Ref orelse = elseClause();
    return node(S_For, t, {{S_target, target.get()}, {S_iter, it.get()}, {S_body, body.get()},
                           {S_orelse, orelse.get()}});
}

Ref Parser::elseClause()
{
    // The empty Ref turns into None in the node, so a missing else differs from a list.
    if (!at(KwElse))
        return Ref();
    advance();
    expect(Colon);
    return suite();
}

Ref Parser::stmtTry()
{
    size_t t = advance();
    expect(Colon);
    Ref body = suite();
    // The finally and except forms are separate nodes here. A finally that follows except clauses
    // is refused further down.
    if (at(KwFinally)) {
        size_t f = advance();
        expect(Colon);
        Ref final = suite();
        return node(S_TryFinally, t, {{S_body, body.get()}, {S_final, final.get()},
                                      {S_final_line, intOf(toks_[f].line)}});
    }
    if (!at(KwExcept))
        throw Bail{};
    Ref handlers = newList();
    while (at(KwExcept)) {
        size_t e = advance();
        Ref type, target;
        if (!at(Colon)) {
            type = test();
            // In `except E, t:` the second expression is the target to assign to, not part of a
            // tuple of types.
            if (at(Comma)) {
                advance();
                target = test();
                checkAssign(target.get(), false);
            }
        }
        expect(Colon);
        Ref hbody = suite();
        append(handlers, node(S_Handler, e, {{S_type, type.get()}, {S_target, target.get()},
                                             {S_body, hbody.get()}}));
    }
    Ref orelse = elseClause();
    if (at(KwFinally))
        throw Bail{};
    return node(S_TryExcept, t, {{S_body, body.get()}, {S_handlers, handlers.get()},
                                 {S_orelse, orelse.get()}});
}

Ref Parser::stmtDef()
{
    size_t t = advance();
    size_t name = expectName();
    expect(LPar);
    Ref args = varargslist(RPar);
    expect(RPar);
    expect(Colon);
    Ref body = suite();
    return node(S_FunctionDef, t, {{S_name, textOf(name)}, {S_args, args.get()}, {S_body, body.get()}});
}

Ref Parser::stmtClass()
{
    size_t t = advance();
    size_t name = expectName();
    Ref bases = newList();
    if (at(LPar)) {
        advance();
        // `class C():` is left to the Python side, while `class C:` gives an empty base list.
        if (at(RPar))
            throw Bail{};
        append(bases, test());
        while (at(Comma)) {
            advance();
            if (at(RPar))
                break;
            append(bases, test());
        }
        expect(RPar);
    }
    expect(Colon);
    Ref body = suite();
    return node(S_ClassDef, t, {{S_name, textOf(name)}, {S_bases, bases.get()}, {S_body, body.get()}});
}

PyObject *Parser::addName(size_t t, std::vector<std::string_view> &seen)
{
    // Compares spellings against the parameter names gathered so far. The vector is shared with
    // nested fpdef calls, so `def f(a, (b, a))` is caught as well. The returned pointer is
    // borrowed from the texts_ cache.
    std::string_view s = textAt(t);
    for (std::string_view x : seen) {
        if (x == s)
            throw Bail{};
    }
    seen.push_back(s);
    return textOf(t);
}

Ref Parser::varargslist(uint8_t end)
{
    // Reads up to `end` but does not consume it: the caller expects the closing parenthesis of a
    // def or the colon of a lambda itself.
    Ref params = newList(), defaults = newList();
    PyObject *vararg = nullptr, *kwarg = nullptr;
    std::vector<std::string_view> seen;
    while (!at(end)) {
        if (at(Star)) {
            advance();
            vararg = addName(expectName(), seen);
            // After `*name` nothing but `**name` may follow, and then the list is over.
            if (at(Comma)) {
                advance();
                expect(Pow);
                kwarg = addName(expectName(), seen);
            }
            break;
        }
        if (at(Pow)) {
            advance();
            kwarg = addName(expectName(), seen);
            break;
        }
        append(params, fpdef(seen));
        // Once one parameter has a default, the later ones need one too: in `a=1, b` the list is
        // not empty when b arrives without `=`, so it bails. The defaults therefore belong to the
        // last parameters in the list.
        if (at(Equal)) {
            advance();
            append(defaults, test());
        } else if (PyList_GET_SIZE(defaults.get()) != 0) {
            throw Bail{};
        }
        if (!at(Comma))
            break;
        advance();
    }
    return arguments(params.get(), defaults.get(), vararg, kwarg);
}

Ref Parser::fpdef(std::vector<std::string_view> &seen)
{
    Deeper guard(*this);
    if (!at(LPar))
        return Ref::borrow(addName(expectName(), seen));
    advance();
    Ref items = newList();
    append(items, fpdef(seen));
    // The comma makes the tuple, not the parentheses: `(a,)` gives a one-item list, while `(a)`
    // gives a ParenName built from [a].
    bool isTuple = false;
    while (at(Comma)) {
        isTuple = true;
        advance();
        if (at(RPar))
            break;
        append(items, fpdef(seen));
    }
    expect(RPar);
    PyObject *parenName = mods_.parenNameType.get();
    if (!isTuple) {
        PyObject *inner = PyList_GET_ITEM(items.get(), 0);
        // Only a bare name is wrapped. For `((a))` or `((a, b))` the inner call has already made
        // the object, which is passed on unchanged.
        if (PyUnicode_Check(inner))
            return Ref(check(PyObject_CallOneArg(parenName, items.get())));
        return Ref::borrow(inner);
    }
    // Inside a tuple a parenthesised name is only that name.
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(items.get()); ++k) {
        PyObject *x = PyList_GET_ITEM(items.get(), k);
        // Replaces such a wrapper by its first item, so `(a, (b))` gives [a, b]. PyList_SetItem
        // takes over a reference and releases the wrapper, which is why the name needs a new
        // reference first.
        if (Py_TYPE(x) == reinterpret_cast<PyTypeObject *>(parenName))
            checkStatus(PyList_SetItem(items.get(), k, Py_NewRef(PyList_GET_ITEM(x, 0))));
    }
    return items;
}

// ---------------------------------------------------------------- simple statements

Ref Parser::smallStmt()
{
    size_t t = i_;
    switch (code()) {
    case KwPrint: return smallPrint();
    case KwDel: return smallDel();
    case KwPass: advance(); return node(S_Pass, t, {});
    case KwBreak: advance(); return node(S_Break, t, {});
    case KwContinue: advance(); return node(S_Continue, t, {});
    case KwReturn: return smallReturn();
    case KwYield: return smallYield();
    case KwRaise: return smallRaise();
    case KwGlobal: return smallGlobal();
    case KwExec: return smallExec();
    case KwAssert: return smallAssert();
    case KwImport: return smallImport();
    case KwFrom: return smallFrom();
    default: return exprStmt();
    }
}

Ref Parser::exprStmt()
{
    size_t first = i_;
    // The left side is read before it is known to be a target; the next token then decides between
    // augmented assignment, assignment and plain expression, and the checks follow.
    Ref e = testlist();
    if (tok().type == Tk::Op && isAugOp(code())) {
        PyObject *op = spellingOf(code());
        advance();
        checkAugTarget(e.get());
        if (at(KwYield))
            throw Bail{};
        Ref value = testlist();
        return node(S_AugAssign, first, {{S_target, e.get()}, {S_op, op}, {S_value, value.get()}});
    }
    if (at(Equal)) {
        Ref targets = newList();
        append(targets, e);
        while (at(Equal)) {
            advance();
            if (at(KwYield))
                throw Bail{};
            append(targets, testlist());
        }
        Py_ssize_t n = PyList_GET_SIZE(targets.get());
        // The parts between `=` signs were collected in one list, and the last is the value: `a =
        // b = c` leaves targets [a, b] and value c. Ref::borrow comes before the slice is cut off,
        // because the list may hold the last reference.
        Ref value = Ref::borrow(PyList_GET_ITEM(targets.get(), n - 1));
        checkStatus(PyList_SetSlice(targets.get(), n - 1, n, nullptr));
        for (Py_ssize_t k = 0; k < n - 1; ++k)
            checkAssign(PyList_GET_ITEM(targets.get(), k), false);
        return node(S_Assign, first, {{S_targets, targets.get()}, {S_value, value.get()}});
    }
    if (!atStmtEnd())
        throw Bail{};
    return node(S_ExprStmt, first, {{S_value, e.get()}});
}

Ref Parser::smallPrint()
{
    size_t t = advance();
    Ref dest;
    Ref values = newList();
    bool nl = true;
    // Set once a first value has been read. It keeps a bare `print` or `print >>f` out of the
    // loop.
    bool more = false;
    if (at(RShift)) {
        advance();
        dest = test();
        if (at(Comma)) {
            advance();
            append(values, test());
            more = true;
        }
    } else if (!atStmtEnd()) {
        append(values, test());
        more = true;
    }
    while (more && at(Comma)) {
        advance();
        // A comma at the end of the statement suppresses the newline: `print a, b,` gives two
        // values and nl False.
        if (atStmtEnd()) {
            nl = false;
            break;
        }
        append(values, test());
    }
    return node(S_Print, t, {{S_dest, dest.get()}, {S_values, values.get()}, {S_nl, nl ? Py_True : Py_False}});
}

Ref Parser::smallDel()
{
    size_t t = advance();
    Ref e = exprlist();
    Ref targets;
    // `del a, b` has two targets, while `del (a, b)` has one that is a tuple. They parse to the
    // same kind of node, so the paren mark set by atom tells them apart.
    PyObject *paren = field(e.get(), S_paren);
    if (isKind(e.get(), S_Tuple) && paren != Py_True)
        targets = Ref::borrow(field(e.get(), S_elts));
    else {
        targets = newList();
        append(targets, e);
    }
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(targets.get()); ++k)
        checkAssign(PyList_GET_ITEM(targets.get(), k), true);
    return node(S_Del, t, {{S_targets, targets.get()}});
}

Ref Parser::smallReturn()
{
    size_t t = advance();
    Ref value;
    if (!atStmtEnd())
        value = testlist();
    return node(S_Return, t, {{S_value, value.get()}});
}

Ref Parser::smallYield()
{
    size_t t = advance();
    // A yield without a value is left to the Python side.
    if (atStmtEnd())
        throw Bail{};
    Ref value = testlist();
    return node(S_Yield, t, {{S_value, value.get()}});
}

Ref Parser::smallRaise()
{
    size_t t = advance();
    Ref exprs = newList();
    if (!atStmtEnd()) {
        append(exprs, test());
        // At most three expressions in all. A further comma is not consumed, and simpleStmt then
        // bails because it finds no Newline.
        for (int k = 0; k < 2 && at(Comma); ++k) {
            advance();
            append(exprs, test());
        }
    }
    return node(S_Raise, t, {{S_exprs, exprs.get()}});
}

Ref Parser::smallGlobal()
{
    size_t t = advance();
    Ref names = newList();
    append(names, Ref::borrow(textOf(expectName())));
    while (at(Comma)) {
        advance();
        append(names, Ref::borrow(textOf(expectName())));
    }
    return node(S_Global, t, {{S_names, names.get()}});
}

Ref Parser::smallExec()
{
    size_t t = advance();
    // expr rather than test, so that `in` is left over to introduce the globals instead of being
    // read as a comparison.
    Ref body = expr();
    Ref g, l;
    if (at(KwIn)) {
        advance();
        g = test();
        if (at(Comma)) {
            advance();
            l = test();
        }
    }
    return node(S_Exec, t, {{S_body, body.get()}, {S_globals, g.get()}, {S_locals, l.get()}});
}

Ref Parser::smallAssert()
{
    size_t t = advance();
    Ref cond = test();
    Ref msg;
    if (at(Comma)) {
        advance();
        msg = test();
    }
    return node(S_Assert, t, {{S_test, cond.get()}, {S_msg, msg.get()}});
}

Ref Parser::dottedName()
{
    Ref parts = newList();
    append(parts, Ref::borrow(textOf(expectName())));
    while (at(Dot)) {
        advance();
        append(parts, Ref::borrow(textOf(expectName())));
    }
    return parts;
}

PyObject *Parser::asName()
{
    // `as` is matched by its own token code. Some other plain name standing here bails; a comma or
    // the end of the statement returns null, which pair stores as None.
    if (at(NameAs)) {
        advance();
        return textOf(expectName());
    }
    if (tok().type == Tk::Name && !isKeyword(code()))
        throw Bail{};
    return nullptr;
}

Ref Parser::smallImport()
{
    size_t t = advance();
    Ref names = newList();
    for (;;) {
        // Read in a statement of its own: C++ does not fix the order of function arguments, and
        // both dottedName and asName move the cursor. `import a.b as c` gives ([a, b], c).
        Ref dotted = dottedName();
        append(names, pair(dotted.get(), asName()));
        if (!at(Comma))
            break;
        advance();
    }
    return node(S_Import, t, {{S_names, names.get()}});
}

Ref Parser::smallFrom()
{
    size_t t = advance();
    Ref module = dottedName();
    expect(KwImport);
    Ref names;
    // The star form leaves names null, so the node holds None instead of a list.
    if (at(Star)) {
        advance();
    } else {
        names = newList();
        for (;;) {
            // Fetched before the call to pair for the sake of order, since asName must see the
            // token after this name.
            PyObject *name = textOf(expectName());
            append(names, pair(name, asName()));
            if (!at(Comma))
                break;
            advance();
        }
    }
    return node(S_ImportFrom, t, {{S_module, module.get()}, {S_names, names.get()}});
}

void Parser::checkAssign(PyObject *e, bool del)
{
    Deeper guard(*this);
    PyObject *k = field(e, S_kind);
    // Kinds are compared by pointer, as in isKind. Tuples and lists are checked item by item to
    // any depth, so `a, (b, c.d)` passes and `a, f()` bails at the call. An empty one bails too.
    if (k == str(S_Tuple) || k == str(S_List)) {
        PyObject *elts = field(e, S_elts);
        if (PyList_GET_SIZE(elts) == 0)
            throw Bail{};
        for (Py_ssize_t j = 0; j < PyList_GET_SIZE(elts); ++j)
            checkAssign(PyList_GET_ITEM(elts, j), del);
        return;
    }
    if (k == str(S_Name)) {
        if (PyUnicode_Compare(field(e, S_id), str(S___debug__)) == 0)
            throw Bail{};
        return;
    }
    // What remains may be an attribute or a subscript; calls, literals and operators end here.
    if (k != str(S_Attribute) && k != str(S_Subscript))
        throw Bail{};
}

void Parser::checkAugTarget(PyObject *e)
{
    // Tested first because checkAssign would accept these two, while `a, b += c` must not pass.
    if (isKind(e, S_Tuple) || isKind(e, S_List))
        throw Bail{};
    checkAssign(e, false);
}

// ---------------------------------------------------------------- expressions

bool Parser::startsTest() const
{
    // Tells whether an optional expression is present, as after a trailing comma or in a slice,
    // without consuming anything.
    const Token &t = tok();
    switch (t.type) {
    case Tk::Number: case Tk::String: return true;
    case Tk::Name: return !isKeyword(t.code) || t.code == KwNot || t.code == KwLambda;
    case Tk::Op:
        switch (t.code) {
        case LPar: case LSqb: case LBrace: case Backquote: case Minus: case Plus: case Tilde: return true;
        default: return false;
        }
    default: return false;
    }
}

Ref Parser::testlist(bool noCond)
{
    size_t first = i_;
    Ref e = test(noCond);
    // Without a comma the expression itself is returned, not a tuple of one: `a` gives a Name and
    // `a,` a Tuple with one element.
    if (!at(Comma))
        return e;
    Ref elts = newList();
    append(elts, e);
    while (at(Comma)) {
        advance();
        if (!startsTest())
            break;
        append(elts, test(noCond));
    }
    return node(S_Tuple, first, {{S_elts, elts.get()}});
}

Ref Parser::exprlist()
{
    size_t first = i_;
    Ref e = expr();
    if (!at(Comma))
        return e;
    Ref elts = newList();
    append(elts, e);
    while (at(Comma)) {
        advance();
        // Also ends `for x, in y`: `in` cannot start an expression, so the comma counts as
        // trailing and the target is a one-item tuple.
        if (!startsTest())
            break;
        append(elts, expr());
    }
    return node(S_Tuple, first, {{S_elts, elts.get()}});
}

Ref Parser::test(bool noCond)
{
    Deeper guard(*this);
    // The reference stays good after advance, since the token vector is not changed once the
    // constructor is done.
    const Token &t = tok();
    if (t.code == KwLambda)
        return lambdef(noCond);
    // A lone name or number is the commonest operand of all.
    if ((t.type == Tk::Name && !isKeyword(t.code)) || t.type == Tk::Number) {
        // Looks ahead without a bounds check, relying on the extra token the constructor appended.
        // If nothing extends the operand, its node is made here and the descent through the
        // precedence methods is skipped.
        if (!extendsAtom(toks_[i_ + 1].code)) {
            size_t k = advance();
            if (t.type == Tk::Name)
                return node(S_Name, k, {{S_id, textOf(k)}});
            return node(S_Num, k, {{S_text, textOf(k)}});
        }
    }
    Ref e = boolChain(KwOr);
    // An `if` after a complete expression is refused, except under noCond. Inside a list
    // comprehension that `if` starts the next clause, and listmaker must find it untouched.
    if (!noCond && at(KwIf))
        throw Bail{};
    return e;
}

Ref Parser::lambdef(bool noCond)
{
    size_t t = advance();
    Ref args = varargslist(Colon);
    expect(Colon);
    // noCond is handed on, so a lambda inside a comprehension clause also leaves a following `if`
    // alone.
    Ref body = test(noCond);
    return node(S_Lambda, t, {{S_args, args.get()}, {S_body, body.get()}});
}

Ref Parser::boolChain(uint8_t keyword)
{
    size_t first = i_;
    // `or` chains are made of `and` chains, and those of notTest results. `a or b and c` becomes
    // an or node with a and an and node of b and c. A run of the same keyword stays flat: `a or b
    // or c` is one node with three values.
    auto operand = [this, keyword]() { return keyword == KwOr ? boolChain(KwAnd) : notTest(); };
    Ref e = operand();
    if (!at(keyword))
        return e;
    Ref values = newList();
    append(values, e);
    while (at(keyword)) {
        advance();
        append(values, operand());
    }
    return node(S_BoolOp, first, {{S_op, spellingOf(keyword)}, {S_values, values.get()}});
}

Ref Parser::notTest()
{
    if (!at(KwNot))
        return comparison();
    // Guards just the recursive path, which a run of `not not ...` would otherwise deepen without
    // limit.
    Deeper guard(*this);
    size_t t = advance();
    Ref operand = notTest();
    return node(S_Not, t, {{S_operand, operand.get()}});
}

Ref Parser::comparison()
{
    size_t first = i_;
    Ref e = expr();
    Ref ops, comps;
    // Collects a whole chain in one node: `a < b < c` has left a, two operators and comparators
    // [b, c]. The two lists grow together, so they have equal length.
    for (;;) {
        PyObject *op;
        switch (code()) {
        case Less: case Greater: case EqEq: case GreaterEq: case LessEq: case NotEq:
        case KwIn:
            op = spellingOf(code());
            advance();
            break;
        case LtGt:
            // `<>` is stored with the spelling of NotEq, so later code sees one form.
            op = spellingOf(NotEq);
            advance();
            break;
        case KwNot:
            // `not` counts as an operator only in front of `in`. Otherwise it is left unread and
            // the chain ends.
            if (peek().code != KwIn)
                op = nullptr;
            else {
                op = str(S_NotIn);
                i_ += 2;
            }
            break;
        case KwIs:
            // After `is`, a `not` is taken as part of the operator, so `a is not b` is a single
            // test and not a comparison with `not b`.
            advance();
            if (at(KwNot)) {
                advance();
                op = str(S_IsNot);
            } else {
                op = spellingOf(KwIs);
            }
            break;
        default:
            op = nullptr;
        }
        if (op == nullptr)
            break;
        if (!ops) {
            ops = newList();
            comps = newList();
        }
        checkStatus(PyList_Append(ops.get(), op));
        append(comps, expr());
    }
    if (!ops)
        return e;
    return node(S_Compare, first, {{S_left, e.get()}, {S_ops, ops.get()}, {S_comparators, comps.get()}});
}

// Binary operators by precedence, loosest first; operands of the last level
// are factors. `pre` is the first factor when the caller has parsed it already,
// `first` the index of its first token.
Ref Parser::binary(int level, size_t first, Ref pre)
{
    // Must hold the same operators as isBinaryOp, which decides whether expr comes here at all.
    // Short rows are filled with zeros, and the test against Plain in isOp keeps that padding from
    // matching.
    static const uint8_t levels[6][4] = {
        {VBar}, {Circumflex}, {Amper}, {LShift, RShift}, {Plus, Minus}, {Star, Slash, Percent, FloorDiv},
    };
    // Hands the factor that expr has already read to the leftmost, innermost place; other operands
    // are read here.
    if (level == 6)
        return pre ? std::move(pre) : factor();
    auto isOp = [level](uint8_t c) {
        for (uint8_t op : levels[level]) {
            if (op != Plain && op == c)
                return true;
        }
        return false;
    };
    Ref e = binary(level + 1, first, std::move(pre));
    while (isOp(code())) {
        PyObject *op = spellingOf(code());
        advance();
        // The right operand takes tighter operators only, so equal ones group to the left: `a - b
        // - c` becomes (a - b) - c. In `a + b * c` the + is found at level 4, and its right side,
        // read at level 5, takes `b * c` whole.
        Ref right = binary(level + 1, i_, Ref());
        e = node(S_BinOp, first, {{S_op, op}, {S_left, e.get()}, {S_right, right.get()}});
    }
    return e;
}

// Lets expr return early. An operator added to the table in binary but not here would never be
// reached after a first factor.
bool isBinaryOp(uint8_t c)
{
    switch (c) {
    case VBar: case Circumflex: case Amper: case LShift: case RShift: case Plus: case Minus:
    case Star: case Slash: case Percent: case FloorDiv:
        return true;
    default:
        return false;
    }
}

// Most operands stand alone: only an operator after the first factor needs the
// precedence levels.
Ref Parser::expr()
{
    // Saved before the factor is read, as binary needs it to position the nodes it builds.
    size_t first = i_;
    Ref e = factor();
    if (!isBinaryOp(code()))
        return e;
    return binary(0, first, std::move(e));
}

Ref Parser::factor()
{
    const Token &t = tok();
    // A sign binds looser than a power to its right: `-a ** b` negates the result of `a ** b`,
    // because factor calls power for what follows the sign.
    if (t.type == Tk::Op && (t.code == Plus || t.code == Minus || t.code == Tilde)) {
        Deeper guard(*this);
        size_t k = advance();
        Ref operand = factor();
        return node(S_UnaryOp, k, {{S_op, spellingOf(toks_[k].code)}, {S_operand, operand.get()}});
    }
    return power();
}

Ref Parser::power()
{
    size_t first = i_;
    Ref e = atom();
    bool trailed = false;
    // Calls, subscripts and attributes apply from left to right, each wrapping the node so far:
    // `a.b(c)` is a call whose function is the attribute.
    while (at(LPar) || at(LSqb) || at(Dot)) {
        trailed = true;
        e = trailer(std::move(e), first);
    }
    if (at(Pow)) {
        advance();
        // factor rather than atom, so `a ** -b` is accepted and `a ** b ** c` groups to the right
        // as a ** (b ** c).
        Ref right = factor();
        e = node(S_BinOp, first, {{S_op, spellingOf(Pow)}, {S_left, e.get()}, {S_right, right.get()}});
        trailed = true;
    }
    // Marks the new outer node as not parenthesised. In `(a).b` the mark set by atom stays on a,
    // and the attribute gets False.
    if (trailed)
        setParen(e.get(), false);
    return e;
}

Ref Parser::trailer(Ref e, size_t first)
{
    // Read before the cursor moves, as it selects the kind of trailer below.
    uint8_t c = code();
    advance();
    if (c == Dot) {
        size_t name = expectName();
        return node(S_Attribute, first, {{S_value, e.get()}, {S_attr, textOf(name)}});
    }
    if (c == LPar)
        return call(std::move(e), first);
    Ref subs = newList();
    append(subs, subscript());
    // Records the comma, not the count: `x[1,]` has one subscript like `x[1]` but is in tuple
    // form.
    bool tupleForm = false;
    while (at(Comma)) {
        advance();
        tupleForm = true;
        if (at(RSqb))
            break;
        append(subs, subscript());
    }
    expect(RSqb);
    return node(S_Subscript, first, {{S_value, e.get()}, {S_subs, subs.get()},
                                     {S_tuple_form, tupleForm ? Py_True : Py_False}});
}

Ref Parser::subscript()
{
    size_t t = i_;
    // `...` arrives as three separate Dot tokens, so two of them have to be looked up ahead.
    if (at(Dot) && peek(1).code == Dot && peek(2).code == Dot) {
        i_ += 3;
        return node(S_EllipsisItem, t, {});
    }
    Ref lower, upper, stride;
    if (!at(Colon)) {
        lower = test();
        // With no colon this is an ordinary index, returned without a SliceItem around it.
        if (!at(Colon))
            return lower;
    }
    advance();
    if (startsTest())
        upper = test();
    // Tells `x[a:b:]` from `x[a:b]`: stride is None in both, but has_stride is True only with the
    // second colon.
    bool hasStride = false;
    if (at(Colon)) {
        advance();
        hasStride = true;
        if (startsTest())
            stride = test();
    }
    return node(S_SliceItem, t, {{S_lower, lower.get()}, {S_upper, upper.get()}, {S_stride, stride.get()},
                                 {S_has_stride, hasStride ? Py_True : Py_False}});
}

Ref Parser::call(Ref func, size_t first)
{
    Ref args = newList(), keywords = newList();
    Ref star, dstar;
    // Borrowed pointers, kept alive by the texts_ cache for as long as the parser exists.
    std::vector<PyObject *> kwnames;
    while (!at(RPar)) {
        if (at(Star)) {
            advance();
            star = test();
            // After `*args` a comma must lead to `**kwargs`; in either case the argument list is
            // over.
            if (at(Comma)) {
                advance();
                expect(Pow);
                dstar = test();
            }
            break;
        }
        if (at(Pow)) {
            advance();
            dstar = test();
            break;
        }
        Ref a = test();
        // Refuses a generator expression such as `f(x for x in y)`.
        if (at(KwFor))
            throw Bail{};
        if (at(Equal)) {
            advance();
            // A keyword was first read as an ordinary expression, so it must now prove to be a
            // bare name: `f(a=1)` passes, `f((a)=1)` and `f(a.b=1)` bail. The pair keeps the Name
            // node, not just its text.
            PyObject *paren = field(a.get(), S_paren);
            if (!isKind(a.get(), S_Name) || paren == Py_True)
                throw Bail{};
            PyObject *id = field(a.get(), S_id);
            for (PyObject *k : kwnames) {
                if (k == id) // names are interned
                    throw Bail{};
            }
            kwnames.push_back(id);
            Ref value = test();
            append(keywords, pair(a.get(), value.get()));
        } else {
            // A positional argument after a keyword one bails.
            if (PyList_GET_SIZE(keywords.get()) != 0)
                throw Bail{};
            append(args, a);
        }
        if (!at(Comma))
            break;
        advance();
    }
    expect(RPar);
    // Positional and keyword arguments are counted separately, each with a limit of 255.
    if (PyList_GET_SIZE(args.get()) > 255 || PyList_GET_SIZE(keywords.get()) > 255)
        throw Bail{};
    return node(S_Call, first, {{S_func, func.get()}, {S_args, args.get()}, {S_keywords, keywords.get()},
                                {S_star, star.get()}, {S_dstar, dstar.get()}});
}

Ref Parser::atom()
{
    size_t t = i_;
    switch (tok().type) {
    case Tk::Name:
        if (isKeyword(code()))
            throw Bail{};
        advance();
        return node(S_Name, t, {{S_id, textOf(t)}});
    case Tk::Number:
        advance();
        return node(S_Num, t, {{S_text, textOf(t)}});
    case Tk::String:
        return strings();
    case Tk::Op:
        break;
    default:
        throw Bail{};
    }
    switch (code()) {
    case LPar: {
        advance();
        if (at(RPar)) {
            advance();
            return node(S_Tuple, t, {{S_elts, newList().get()}});
        }
        Ref e = test();
        if (at(Comma)) {
            Ref elts = newList();
            append(elts, e);
            while (at(Comma)) {
                advance();
                if (at(RPar))
                    break;
                append(elts, test());
            }
            e = node(S_Tuple, t, {{S_elts, elts.get()}});
        }
        expect(RPar);
        // Set on whatever stood between the parentheses, be it a tuple or a single expression.
        // smallDel and call read the mark later.
        setParen(e.get(), true);
        return e;
    }
    case LSqb:
        advance();
        return listmaker(t);
    case LBrace:
        advance();
        return dictmaker(t);
    case Backquote: {
        advance();
        Ref e = testlist1();
        expect(Backquote);
        return node(S_Backquote, t, {{S_value, e.get()}});
    }
    default:
        throw Bail{};
    }
}

Ref Parser::testlist1()
{
    size_t first = i_;
    Ref e = test();
    if (!at(Comma))
        return e;
    Ref elts = newList();
    append(elts, e);
    // Unlike testlist, each comma here must be followed by another expression; there is no way out
    // for a trailing one.
    while (at(Comma)) {
        advance();
        append(elts, test());
    }
    return node(S_Tuple, first, {{S_elts, elts.get()}});
}

Ref Parser::strings()
{
    size_t first = i_;
    struct Part {
        Ref unicode; // set for a unicode literal
        std::string bytes;
    };
    std::vector<Part> parts;
    bool anyUnicode = false;
    while (tok().type == Tk::String) {
        std::string_view s = textAt(advance());
        Part part;
        bool uni = isUnicodeLiteral(s);
        if (uni) {
            // Finds the value decoded before parsing. The cursor has already moved past the
            // literal, hence i_ - 1.
            auto found = std::lower_bound(unicode_.begin(), unicode_.end(), i_ - 1,
                                          [](const UnicodeLiteral &u, size_t t) { return u.token < t; });
            if (found == unicode_.end() || found->token != i_ - 1)
                throw Bail{};
            part.unicode = found->value;
            anyUnicode = true;
        } else if (!decodeStrLiteral(s, part.bytes)) {
            throw Bail{};
        }
        parts.push_back(std::move(part));
    }
    Ref value;
    if (!anyUnicode) {
        // Adjacent plain literals are joined as bytes. There is a first part to start from, since
        // atom calls this while standing on a String token.
        std::string all = std::move(parts[0].bytes);
        for (size_t k = 1; k < parts.size(); ++k)
            all += parts[k].bytes;
        value = Ref(check(PyBytes_FromStringAndSize(all.data(), static_cast<Py_ssize_t>(all.size()))));
    } else if (parts.size() == 1) {
        value = parts[0].unicode;
    } else {
        Ref list = newList();
        for (Part &p : parts) {
            // In a mixture such as `u"a" "b"` the plain parts become text too, but only if they
            // are pure ASCII. A byte of 0x80 or more bails, while running out of memory stays a
            // real error.
            if (!p.unicode) {
                p.unicode = Ref(PyUnicode_DecodeASCII(p.bytes.data(), static_cast<Py_ssize_t>(p.bytes.size()), nullptr));
                if (!p.unicode) {
                    if (PyErr_ExceptionMatches(PyExc_MemoryError))
                        throw PyFail{};
                    PyErr_Clear();
                    throw Bail{};
                }
            }
            append(list, p.unicode);
        }
        Ref empty(check(PyUnicode_FromString("")));
        value = Ref(check(PyUnicode_Join(empty.get(), list.get())));
    }
    // ntokens counts the literals in the source, so `"a" "b"` gives 2 although the value is one
    // string.
    return node(S_Str, first, {{S_value, value.get()}, {S_ntokens, intOf(static_cast<uint32_t>(parts.size()))}});
}

// The opening bracket is already consumed, and t is its index, which becomes the node's position.
Ref Parser::listmaker(size_t t)
{
    if (at(RSqb)) {
        advance();
        return node(S_List, t, {{S_elts, newList().get()}});
    }
    Ref e = test();
    if (at(KwFor)) {
        Ref clauses = newList();
        // Clauses go into one flat list in source order: `[x for y in z if c for x in y]` gives
        // ListFor, ListIf, ListFor.
        for (;;) {
            if (at(KwFor)) {
                size_t f = advance();
                Ref target = exprlist();
                checkAssign(target.get(), false);
                expect(KwIn);
                // Must not swallow a following `if`, which belongs to the next round of this loop.
                Ref it = testlistSafe();
                append(clauses, node(S_ListFor, f, {{S_target, target.get()}, {S_iter, it.get()}}));
            } else if (at(KwIf)) {
                size_t f = advance();
                Ref cond = test(true);
                append(clauses, node(S_ListIf, f, {{S_test, cond.get()}}));
            } else {
                break;
            }
        }
        expect(RSqb);
        return node(S_ListComp, t, {{S_elt, e.get()}, {S_clauses, clauses.get()}});
    }
    Ref elts = newList();
    append(elts, e);
    while (at(Comma)) {
        advance();
        if (at(RSqb))
            break;
        append(elts, test());
    }
    expect(RSqb);
    return node(S_List, t, {{S_elts, elts.get()}});
}

Ref Parser::testlistSafe()
{
    size_t first = i_;
    Ref e = test(true);
    if (!at(Comma))
        return e;
    Ref elts = newList();
    append(elts, e);
    while (at(Comma)) {
        advance();
        if (!startsTest()) {
            // A trailing comma needs at least two elements before it: `[x for x in a, b,]` is
            // accepted and `[x for x in a,]` bails.
            if (PyList_GET_SIZE(elts.get()) == 1)
                throw Bail{};
            break;
        }
        append(elts, test(true));
    }
    return node(S_Tuple, first, {{S_elts, elts.get()}});
}

Ref Parser::dictmaker(size_t t)
{
    Ref items = newList();
    // Testing for the brace first covers both `{}` and a trailing comma.
    while (!at(RBrace)) {
        Ref k = test();
        expect(Colon);
        Ref v = test();
        if (at(KwFor))
            throw Bail{};
        append(items, pair(k.get(), v.get()));
        if (!at(Comma))
            break;
        advance();
    }
    expect(RBrace);
    return node(S_Dict, t, {{S_items, items.get()}});
}

// ---------------------------------------------------------------- entry

Ref attribute(const char *module, const char *name)
{
    // Uses the module if it is already loaded and imports it otherwise. A null without an
    // exception just means it was not there.
    Ref m(PyImport_GetModule(Ref(check(PyUnicode_FromString(module))).get()));
    if (!m) {
        if (PyErr_Occurred())
            throw PyFail{};
        m = Ref(check(PyImport_ImportModule(module)));
    }
    return Ref(check(PyObject_GetAttrString(m.get(), name)));
}

// (text, encoding) from the Python source preparation, which knows the codecs;
// empty where it reports a syntax error.
Ref prepare(PyObject *source, PyObject *filename)
{
    Ref fn = attribute("py23c.tokenizer", "prepare_source");
    Ref r(PyObject_CallFunctionObjArgs(fn.get(), source, filename, nullptr));
    if (!r) {
        // A syntax error is cleared and becomes the empty Ref, so parse returns None; other
        // exceptions go on to the caller.
        if (!PyErr_ExceptionMatches(PyExc_SyntaxError))
            throw PyFail{};
        PyErr_Clear();
        return Ref();
    }
    // parseSource reads the tuple with unchecked macros, so its shape is settled here.
    if (!PyTuple_Check(r.get()) || PyTuple_GET_SIZE(r.get()) != 2 || !PyUnicode_Check(PyTuple_GET_ITEM(r.get(), 0)))
        return Ref();
    return r;
}

// The tree holds no cycles: collecting while it grows only walks it again and
// again, so the collector waits until it is built.
class GcPause {
public:
    // PyGC_Disable returns the former state, so a collector that the program had switched off
    // stays off afterwards.
    GcPause() : wasEnabled_(PyGC_Disable()) {}
    ~GcPause()
    {
        if (wasEnabled_)
            PyGC_Enable();
    }
    GcPause(const GcPause &) = delete;
    GcPause &operator=(const GcPause &) = delete;

private:
    int wasEnabled_;
};

// Unicode literals go through the Python decoder, which knows the codecs and
// the escapes; done before parsing so no Python code runs while the collector
// is paused. False where one is bad: Python reports it.
bool decodeUnicode(std::string_view data, const std::vector<Token> &toks, PyObject *decode, PyObject *encoding,
                   std::vector<UnicodeLiteral> &out)
{
    // Walking the tokens in order leaves `out` sorted by token index, as strings needs it.
    for (size_t t = 0; t < toks.size(); ++t) {
        std::string_view s = data.substr(toks[t].start, toks[t].end - toks[t].start);
        if (toks[t].type != Tk::String || !isUnicodeLiteral(s))
            continue;
        Ref text(check(PyUnicode_DecodeLatin1(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr)));
        Ref r(PyObject_CallFunctionObjArgs(decode, text.get(), encoding, nullptr));
        if (!r) {
            if (PyErr_ExceptionMatches(PyExc_MemoryError))
                throw PyFail{};
            PyErr_Clear();
            return false;
        }
        if (!PyTuple_Check(r.get()) || PyTuple_GET_SIZE(r.get()) != 2 || !PyUnicode_Check(PyTuple_GET_ITEM(r.get(), 1)))
            return false;
        // Item 1 of the pair is the text. It needs a reference of its own because the pair is
        // released at the end of this round.
        out.push_back(UnicodeLiteral{t, Ref::borrow(PyTuple_GET_ITEM(r.get(), 1))});
    }
    return true;
}

PyObject *parseSource(PyObject *source, PyObject *filename, bool evalMode)
{
    Ref prepared = prepare(source, filename);
    if (!prepared)
        Py_RETURN_NONE;
    PyObject *text = PyTuple_GET_ITEM(prepared.get(), 0);
    PyObject *encoding = PyTuple_GET_ITEM(prepared.get(), 1);
    // The tokens hold byte offsets into the text, which match character positions only when each
    // character takes one byte.
    if (PyUnicode_KIND(text) != PyUnicode_1BYTE_KIND)
        Py_RETURN_NONE;
    // A view of the string's own memory, without a copy; `prepared` keeps that string alive until
    // the function returns.
    std::string_view data(reinterpret_cast<const char *>(PyUnicode_1BYTE_DATA(text)),
                          static_cast<size_t>(PyUnicode_GET_LENGTH(text)));
    std::vector<Token> toks;
    if (!tokenize(data, toks))
        Py_RETURN_NONE;
    Modules mods{attribute("py23c.ast23", "Node"), attribute("py23c.ast23", "Arguments"),
                 attribute("py23c.ast23", "ParenName"), attribute("py23c.literals", "decode_string")};
    if (!PyType_Check(mods.nodeType.get()) || !PyType_Check(mods.argumentsType.get()) ||
        !PyType_Check(mods.parenNameType.get()))
        Py_RETURN_NONE;
    std::vector<UnicodeLiteral> unicode;
    if (!decodeUnicode(data, toks, mods.decodeString.get(), encoding, unicode))
        Py_RETURN_NONE;
    Ref tree;
    // Placed after the calls into Python above. Its destructor switches the collector back on at
    // each exit, whether by return or by exception.
    GcPause pause;
    try {
        // Lives just inside the try block, so its caches are released before the result is put
        // together. A Bail raised at any depth unwinds to this point with no Python exception set.
        Parser parser(data, toks, mods, unicode);
        tree = evalMode ? parser.parseEval() : parser.parseFile();
    } catch (const Bail &) {
        Py_RETURN_NONE;
    }
    Ref sep(check(PyUnicode_FromString("\n")));
    // The split is by "\n" alone, so text that ends in a newline gives an empty last item.
    Ref lines(check(PyUnicode_Split(text, sep.get(), -1)));
    return check(PyTuple_Pack(3, tree.get(), encoding, lines.get()));
}

} // namespace

PyObject *parse(PyObject *, PyObject *const *args, Py_ssize_t nargs)
{
    if (nargs != 3) {
        PyErr_SetString(PyExc_TypeError, "parse() takes 3 arguments");
        return nullptr;
    }
    PyObject *mode = args[2];
    if (!PyUnicode_Check(mode))
        Py_RETURN_NONE;
    // The mode picks the entry point: "eval" reads one expression, "exec" and "single" both read a
    // list of statements. Another mode gives None.
    bool evalMode = PyUnicode_CompareWithASCIIString(mode, "eval") == 0;
    if (!evalMode && PyUnicode_CompareWithASCIIString(mode, "exec") != 0 &&
        PyUnicode_CompareWithASCIIString(mode, "single") != 0)
        Py_RETURN_NONE;
    // The caller is the C interpreter, which C++ exceptions must not reach, so they are turned
    // into a null return with a Python exception set.
    try {
        return parseSource(args[0], args[1], evalMode);
    } catch (const PyFail &) {
        return nullptr;
    } catch (const std::bad_alloc &) {
        return PyErr_NoMemory();
    }
}

} // namespace py23c
