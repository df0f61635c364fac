// The code generator: the same instruction templates, stack depth tracking,
// line table and constant numbering as the Python one, which stays the
// reference and takes over (generate returns None) wherever that one would
// report an error or a warning.
#include "codegen_support.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace py23c {

namespace {

// A 2.3 frame has room for 20 nested blocks; push_block falls back instead of emitting code that
// needs more.
constexpr int kMaxBlocks = 20;
// Nested expressions and statements deeper than this go to the Python side,
// which has the recursion limit and the error message for them.
constexpr int kMaxNesting = 400;

// What encloses the current statement, innermost last in Unit::blocks. B_END_FINALLY stands for
// the suite after finally, where continue is refused but yield is allowed, the reverse of
// B_FINALLY.
enum Block : char { B_LOOP, B_EXCEPT, B_FINALLY, B_END_FINALLY };
enum ScopeKind { S_MODULE, S_CLASS, S_FUNCTION };
// How a name is reached; the value is also the row to use in kHowOps.
enum How { H_FAST, H_DEREF, H_GLOBAL, H_NAME };
// The columns are the what argument of name_op: 0 loads, 1 stores, 2 deletes. There is no
// instruction to delete a cell variable, so -1 makes name_op fall back.
constexpr int kHowOps[4][3] = {
    {LOAD_FAST, STORE_FAST, DELETE_FAST},
    {LOAD_DEREF, STORE_DEREF, -1},
    {LOAD_GLOBAL, STORE_GLOBAL, DELETE_GLOBAL},
    {LOAD_NAME, STORE_NAME, DELETE_NAME},
};
// Stack effect by the same column: a load pushes one, a store pops one, a delete leaves the depth
// alone.
constexpr int kNameEffect[3] = {1, -1, 0};

// A row of an operator table; a null text marks the end, so the tables need no separate length.
struct OpName {
    const char *text;
    int op;
};
constexpr OpName kBinOps[] = {
    {"+", BINARY_ADD}, {"-", BINARY_SUBTRACT}, {"*", BINARY_MULTIPLY}, {"/", BINARY_DIVIDE},
    {"//", BINARY_FLOOR_DIVIDE}, {"%", BINARY_MODULO}, {"**", BINARY_POWER},
    {"<<", BINARY_LSHIFT}, {">>", BINARY_RSHIFT}, {"&", BINARY_AND}, {"^", BINARY_XOR},
    {"|", BINARY_OR}, {nullptr, 0},
};
constexpr OpName kAugOps[] = {
    {"+=", INPLACE_ADD}, {"-=", INPLACE_SUBTRACT}, {"*=", INPLACE_MULTIPLY},
    {"/=", INPLACE_DIVIDE}, {"//=", INPLACE_FLOOR_DIVIDE}, {"%=", INPLACE_MODULO},
    {"**=", INPLACE_POWER}, {"<<=", INPLACE_LSHIFT}, {">>=", INPLACE_RSHIFT},
    {"&=", INPLACE_AND}, {"^=", INPLACE_XOR}, {"|=", INPLACE_OR}, {nullptr, 0},
};
constexpr OpName kUnOps[] = {
    {"+", UNARY_POSITIVE}, {"-", UNARY_NEGATIVE}, {"~", UNARY_INVERT}, {nullptr, 0},
};
// These numbers are arguments of COMPARE_OP and not opcodes.
constexpr OpName kCmpOps[] = {
    {"<", 0}, {"<=", 1}, {"==", 2}, {"!=", 3}, {">", 4}, {">=", 5}, {"in", 6},
    {"not in", 7}, {"is", 8}, {"is not", 9}, {nullptr, 0},
};
// The COMPARE_OP argument that tests an exception against the type in an except clause.
constexpr int kExceptionMatch = 10;

int lookup_op(const OpName *table, PyObject *text)
{
    if (!PyUnicode_Check(text))
        throw Fallback{};
    const char *s = PyUnicode_AsUTF8(text);
    if (!s)
        throw PyFailure{};
    // Operator text that is not in the table leads to the fallback below, so callers get a valid
    // opcode or do not return.
    for (; table->text; ++table) {
        if (std::strcmp(table->text, s) == 0)
            return table->op;
    }
    throw Fallback{};
}

// Plain decimal literals that are 2.3 ints (32-bit), the common case; the
// rest goes through the Python literal parser.
bool decimal_int(PyObject *text, bool negate, long &out)
{
    Py_ssize_t n = 0;
    const char *s = PyUnicode_Check(text) ? PyUnicode_AsUTF8AndSize(text, &n) : nullptr;
    if (!s) {
        PyErr_Clear();
        return false;
    }
    // More than ten digits cannot fit 32 bits. A leading zero means octal or hex and is left to
    // the parser, while a lone 0 is fine.
    if (n == 0 || n > 10 || (s[0] == '0' && n > 1))
        return false;
    long long v = 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    if (negate)
        v = -v;
    // The sign has been applied already, so 2147483648 is accepted with negate, as -2147483648,
    // and refused without it.
    if (v > 2147483647LL || v < -2147483648LL)
        return false;
    out = long(v);
    return true;
}

// Plain decimal float literals ('1.5', '.5e-3'), read as float() reads them.
bool decimal_float(PyObject *text, bool negate, double &out)
{
    Py_ssize_t n = 0;
    const char *s = PyUnicode_Check(text) ? PyUnicode_AsUTF8AndSize(text, &n) : nullptr;
    if (!s) {
        PyErr_Clear();
        return false;
    }
    // Without a point or an exponent it is an integer and none of this function's business. Both
    // scans stop at a zero byte, so a text with one inside fails the length comparison.
    if (n == 0 || std::strpbrk(s, ".eE") == nullptr || std::strspn(s, "0123456789.eE+-") != size_t(n))
        return false;
    char *end = nullptr;
    double v = PyOS_string_to_double(s, &end, nullptr);
    // -1.0 is the error result of the conversion, so the pending exception decides whether it is
    // one.
    if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    // The character filter lets 1.5.2 through; the conversion stops after 1.5, and the leftover
    // text rejects it.
    if (end != s + n)
        return false;
    out = negate ? -v : v;
    return true;
}

// 2.3 does not fold '-' into a float written as zero without a leading 0.
bool is_float_zero(PyObject *text)
{
    Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    for (Py_ssize_t i = 0; i < n; ++i) {
        // Looks at the digits before an exponent: .0 and 0e5 count as zero, while .5 stops at the
        // 5 and does not.
        Py_UCS4 c = PyUnicode_READ_CHAR(text, i);
        if (c == 'e' || c == 'E')
            return true;
        if (c != '0' && c != '.')
            return false;
    }
    return true;
}

// Gives the byte string that 2.3 would hold for a name. A character beyond Latin-1, or an object
// that is no string, leads to the fallback.
Ref latin1(PyObject *s)
{
    PyObject *b = PyUnicode_Check(s) ? PyUnicode_AsLatin1String(s) : nullptr;
    if (!b) {
        PyErr_Clear();
        throw Fallback{};
    }
    return Ref(b);
}

Ref long_obj(long v)
{
    return checked(PyLong_FromLong(v));
}

bool contains(PyObject *container, PyObject *item)
{
    // The result is three-way: negative means that the comparison raised, and the exception is
    // passed on.
    int r = PySequence_Contains(container, item);
    if (r < 0)
        throw PyFailure{};
    return r != 0;
}

// -1 may be a real value, a conversion error or the mark for a non-integer. A pending exception
// means failure, a non-integer means fallback, and a plain -1 is returned.
long as_long(PyObject *o)
{
    long v = PyLong_Check(o) ? PyLong_AsLong(o) : -1;
    if (v == -1) {
        if (PyErr_Occurred())
            throw PyFailure{};
        if (!PyLong_Check(o))
            throw Fallback{};
    }
    return v;
}

// Index of item in a list, or -1.
long index_of(PyObject *list, PyObject *item)
{
    Py_ssize_t i = PySequence_Index(list, item);
    if (i < 0) {
        // PySequence_Index reports a missing item with ValueError. That one is cleared and becomes
        // -1; anything else raised by a comparison goes on as a failure.
        if (!PyErr_ExceptionMatches(PyExc_ValueError))
            throw PyFailure{};
        PyErr_Clear();
    }
    return long(i);
}

// What one call of generate shares between its code units.
struct Shared {
    // A reference, so the Names object has to outlive this one; run declares its holder first for
    // that reason.
    const Names &N;
    const Attrs &a;
    Ref code_type, const_key, parse_number, paren_name;
    // scopes and future_nodes are keyed by a node's address as an integer.
    Ref filename, scopes, future_nodes;
    // ctx.warnings (a Warnings, or None), and what this compile has to tell it:
    // told only once the whole compile has succeeded, so that a fallback to
    // the Python generator cannot tell it twice.
    Ref warnings;
    // Message and line of each queued warning, added by Unit::number and sent by run.
    std::vector<std::pair<Ref, long>> future_warnings;
    long optimize = 0;
    bool division = false;
    bool interactive = false;
    // Shared by nested units, so a lambda inside a deep expression goes on counting from the depth
    // around it.
    int nesting = 0;
    Fields fields;

    Shared(const Names &names, PyObject *ctx);
    int kind(PyObject *node);
    // Returns a borrowed reference that the scopes dictionary keeps alive.
    PyObject *scope_of(PyObject *node) const;
};

Ref attr(PyObject *o, PyObject *name)
{
    return checked(PyObject_GetAttr(o, name));
}

Shared::Shared(const Names &names, PyObject *ctx) : N(names), a(names.a), fields(names.kinds.get())
{
    // The Python code generator's module holds every helper used here.
    Ref modname = checked(PyObject_GetAttrString(reinterpret_cast<PyObject *>(Py_TYPE(ctx)),
                                                 "__module__"));
    Ref mod = checked(PyImport_Import(modname.get()));
    code_type = checked(PyObject_GetAttrString(mod.get(), "Code"));
    const_key = checked(PyObject_GetAttrString(mod.get(), "const_key"));
    parse_number = checked(PyObject_GetAttrString(mod.get(), "parse_number"));
    paren_name = checked(PyObject_GetAttrString(mod.get(), "ParenName"));
    // assemble allocates through code_type and unpack_param tests against paren_name, both cast to
    // PyTypeObject, so they have to be real types.
    if (!PyType_Check(code_type.get()) || !PyType_Check(paren_name.get()))
        throw Fallback{};
    filename = attr(ctx, a.filename.get());
    optimize = as_long(attr(ctx, a.optimize.get()).get());
    division = truth(attr(ctx, a.division.get()).get());
    interactive = truth(attr(ctx, a.interactive.get()).get());
    scopes = attr(attr(ctx, a.symtable.get()).get(), a.scopes.get());
    future_nodes = attr(ctx, a.future_nodes.get());
    warnings = attr(ctx, a.warnings.get());
    // scope_of uses the dictionary calls directly and needs an exact kind of container.
    if (!PyDict_Check(scopes.get()))
        throw Fallback{};
}

int Shared::kind(PyObject *node)
{
    return fields.kind(node, a.kind.get());
}

PyObject *Shared::scope_of(PyObject *node) const
{
    // Builds the same number id(node) gives in Python. A node without an entry leads to the
    // fallback.
    Ref key = checked(PyLong_FromVoidPtr(node));
    PyObject *s = PyDict_GetItemWithError(scopes.get(), key.get());
    if (!s) {
        if (PyErr_Occurred())
            throw PyFailure{};
        throw Fallback{};
    }
    return s;
}

// Counts one level of nesting for as long as it lives. The recursive methods create one on entry,
// so the count also comes down when an exception unwinds through them.
class Nest {
public:
    explicit Nest(Shared &s) : s_(s)
    {
        if (++s_.nesting > kMaxNesting) {
            // The destructor does not run for an object whose constructor throws, so the count is
            // taken back here first.
            --s_.nesting;
            throw Fallback{};
        }
    }
    ~Nest() { --s_.nesting; }
    Nest(const Nest &) = delete;
    Nest &operator=(const Nest &) = delete;

private:
    Shared &s_;
};

// A finished code unit, with the key 2.3 deduplicates it under (the shape of
// code23.const_key's, with the common constants standing for themselves).
struct Built {
    // freevars is the tuple of names make_function must supply cells for, in the order the inner
    // code numbers them.
    Ref code, key, freevars;
};

// arg is an index into varnames for H_FAST, into the cell and free variables together for H_DEREF,
// and into names otherwise.
struct NameEntry {
    How how;
    long arg;
};

// One code unit: module, def, lambda or class body.
class Unit {
public:
    // Reads the scope and sets up empty tables. One of the five public methods below then
    // generates the body and ends in assemble, which consumes the tables, so a unit serves for a
    // single code object.
    Unit(Shared &s, PyObject *scope);
    Built module(PyObject *body);
    Built interactive(PyObject *body);
    Built eval(PyObject *e);
    Built function(PyObject *node, PyObject *name, PyObject *args, PyObject *body, PyObject *e);
    Built klass(PyObject *node);

private:
    Shared &S;
    const Attrs &A;
    // Class name used for mangling, or empty where no mangling applies.
    Ref private_;
    ScopeKind skind = S_MODULE;
    bool generator = false;
    bool optimized = false;
    Ref varnames, cellvars, freevars, explicit_globals, bound, params, tuple_names, vararg,
        kwarg, cellset, free;
    // consts and keys run in parallel, and const_index maps a key to its position in both.
    // name_ops maps a name as written, before mangling, to its position in entries.
    Ref consts, keys, const_index, names, name_index, name_ops;
    std::vector<NameEntry> entries;
    std::vector<unsigned char> code, lnotab;
    std::vector<Block> blocks;
    // Offsets the peephole pass will visit, in ascending order.
    std::vector<long> peep_at;
    // The running estimate of the stack depth and its highest value, which becomes the stack size
    // of the code object.
    long depth = 0, maxdepth = 0;
    // A firstlineno of 0 means that no line has been set yet. last_addr and last_line are the
    // point the last line-table entry led up to.
    long firstlineno = 0, last_addr = 0, last_line = 0;
    // loops counts open loops for break, begin is the offset continue jumps to, tmpname numbers
    // nested list comprehensions, and last_const is the offset of the latest short LOAD_CONST, -1
    // before the first.
    long loops = 0, begin = 0, tmpname = 0, last_const = -1;
    // Set once an EXTENDED_ARG has been written; assemble then skips the peephole pass.
    bool has_ext_arg = false;

    // These hand out borrowed references; code that keeps a value beyond the node wraps it with
    // Ref::borrow.
    PyObject *field(PyObject *node, PyObject *name) { return S.fields.get(node, name); }
    PyObject *opt_field(PyObject *node, PyObject *name) { return S.fields.opt(node, name); }
    long int_field(PyObject *node, PyObject *name) { return S.fields.integer(node, name); }
    bool flag_field(PyObject *node, PyObject *name) { return S.fields.flag(node, name); }

    // emission
    long pos() const { return long(code.size()); }
    void put3(int op, long arg);
    void adjust(long effect);
    void emit(int op, long arg = 0, int nfree = 0);
    void set_depth(long d);
    long emit_jump(int op);
    void patch(long at);
    void set_lineno(long line);
    Ref const_key(PyObject *v);
    long add_const(PyObject *v, PyObject *key = nullptr);
    void load_const(PyObject *v);
    long add_name(PyObject *name);
    void emit_name(int op, PyObject *name);
    void push_block(Block b);
    Built assemble(PyObject *name, int flags, long argcount = 0);
    void read_scope(PyObject *scope);
    Ref all_params() const;
    Ref cell_list(PyObject *all) const;
    Ref local_list(Ref all) const;
    void peephole();

    // names
    Ref mangle(PyObject *name) const;
    void name_op(int what, PyObject *name);
    NameEntry name_entry(PyObject *name);
    How kind_of(PyObject *name);
    bool is_local(PyObject *name);
    long deref_index(PyObject *name);

    // statements
    void stmts(PyObject *body);
    void stmt(PyObject *s);
    void expr_stmt(PyObject *s);
    void assign_stmt(PyObject *s);
    void aug_assign(PyObject *s);
    void aug_slice(PyObject *t, PyObject *value, int op);
    void print(PyObject *s);
    void continue_stmt();
    void return_stmt(PyObject *s);
    void yield_stmt(PyObject *s);
    void raise(PyObject *s);
    void exec(PyObject *s);
    void assert_stmt(PyObject *s);
    void import(PyObject *s);
    void import_from(PyObject *s);
    void if_stmt(PyObject *s);
    void check_return_in_generator(PyObject *body);
    void while_stmt(PyObject *s);
    void for_stmt(PyObject *s);
    void try_except(PyObject *s);
    void try_finally(PyObject *s);
    void function_def(PyObject *s);
    void class_def(PyObject *s);
    void make_function(const Built &fn, long ndefaults);
    void unpack_param(PyObject *p);
    void assign(PyObject *t);
    void del(PyObject *t);
    void orelse(PyObject *s);

    // expressions
    void expr(PyObject *e);
    Ref number(PyObject *e, bool negate);
    bool is_constant_false(PyObject *test);
    void build(PyObject *e, int op);
    void dict(PyObject *e);
    void subscript(PyObject *e);
    bool is_simple_slice(PyObject *e);
    int slice_bounds(PyObject *sl);
    void subscript_index(PyObject *e);
    void call(PyObject *e);
    void lambda(PyObject *e);
    void binop(PyObject *e);
    void unaryop(PyObject *e);
    void boolop(PyObject *e);
    void compare(PyObject *e);
    void listcomp(PyObject *e);
    void list_iter(PyObject *e, Py_ssize_t i, PyObject *tmp);
    PyObject *docstring(PyObject *body);
};

Unit::Unit(Shared &s, PyObject *scope) : S(s), A(s.a)
{
    read_scope(scope);
    consts = checked(PyList_New(0));
    keys = checked(PyList_New(0));
    const_index = checked(PyDict_New());
    names = checked(PyList_New(0));
    name_index = checked(PyDict_New());
    name_ops = checked(PyDict_New());
}

// The symbol table's results for one scope; the derived lists are worked out
// as its Scope properties do.
void Unit::read_scope(PyObject *scope)
{
    private_ = Ref::borrow(field(scope, A.private_.get()));
    if (private_.get() == Py_None)
        private_ = Ref();
    else if (!PyUnicode_Check(private_.get()))
        throw Fallback{};
    Ref kind = Ref::borrow(field(scope, A.kind.get()));
    // Any kind other than function or class is treated as a module.
    skind = is_str(kind.get(), "function") ? S_FUNCTION
          : is_str(kind.get(), "class")    ? S_CLASS
                                           : S_MODULE;
    generator = truth(Ref::borrow(field(scope, A.generator.get())).get());
    // A function with exec or import * can gain names at run time, so its unknown names must be
    // looked up by name and not straight in the globals; see kind_of.
    optimized = skind == S_FUNCTION && !truth(Ref::borrow(field(scope, A.bare_exec.get())).get()) &&
                !truth(Ref::borrow(field(scope, A.exec_in.get())).get()) &&
                !truth(Ref::borrow(field(scope, A.import_star.get())).get());
    explicit_globals = Ref::borrow(field(scope, A.explicit_globals.get()));
    bound = Ref::borrow(field(scope, A.bound.get()));
    params = Ref::borrow(field(scope, A.params.get()));
    tuple_names = Ref::borrow(field(scope, A.tuple_names.get()));
    vararg = Ref::borrow(field(scope, A.vararg.get()));
    kwarg = Ref::borrow(field(scope, A.kwarg.get()));
    cellset = Ref::borrow(field(scope, A.cellset.get()));
    free = Ref::borrow(field(scope, A.free.get()));
    // The list macros used later do no type check of their own, so wrong types are turned away
    // here.
    if (!PyList_Check(params.get()) || !PyList_Check(tuple_names.get()))
        throw Fallback{};
    if (!PyDict_Check(bound.get()) || !PyDict_Check(explicit_globals.get()))
        throw Fallback{};
    // A copy, whose order fixes the index of each free variable in deref_index.
    freevars = checked(PySequence_List(free.get()));
    Ref all = all_params();
    // Has to come before local_list, which takes over the parameter list.
    cellvars = cell_list(all.get());
    varnames = local_list(std::move(all));
}

// Whether name equals one of the first n items of list.
bool in_prefix(PyObject *list, Py_ssize_t n, PyObject *name)
{
    for (Py_ssize_t i = 0; i < n; ++i) {
        int r = PyObject_RichCompareBool(PyList_GET_ITEM(list, i), name, Py_EQ);
        if (r < 0)
            throw PyFailure{};
        if (r)
            return true;
    }
    return false;
}

// Parameters first, in their order, then the other cell variables.
Ref Unit::cell_list(PyObject *all) const
{
    // With parameters a and b and the cell set {b, x} the result is b, x: the loop over the
    // parameters adds b, and the second loop adds what is left.
    Ref cells = checked(PySequence_List(cellset.get()));
    Ref out = checked(PyList_New(0));
    if (PyList_GET_SIZE(cells.get()) == 0)
        return out;
    for (PyObject *p : Seq(all)) {
        if (contains(cellset.get(), p) && PyList_Append(out.get(), p) < 0)
            throw PyFailure{};
    }
    // Fixed before the second loop, because only parameters can already be in the list; the names
    // in cells do not repeat.
    Py_ssize_t nparams = PyList_GET_SIZE(out.get());
    for (PyObject *n : Seq(cells.get())) {
        if (!in_prefix(out.get(), nparams, n) && PyList_Append(out.get(), n) < 0)
            throw PyFailure{};
    }
    return out;
}

// Cell variables keep a fast slot of their own too, unused, as in 2.3.
Ref Unit::local_list(Ref all) const
{
    // A class body keeps its names in a dictionary and has no fast slots.
    if (skind == S_CLASS)
        return checked(PyList_New(0));
    // For a function the parameters come first and the other bound names follow: def f(a) with b =
    // 1 inside gives a, b.
    Ref out = skind == S_FUNCTION ? std::move(all) : checked(PyList_New(0));
    Py_ssize_t nparams = PyList_GET_SIZE(out.get());
    bool globals = PyDict_GET_SIZE(explicit_globals.get()) > 0;
    Py_ssize_t pos = 0;
    PyObject *n, *value;
    while (PyDict_Next(bound.get(), &pos, &n, &value)) {
        if (in_prefix(out.get(), nparams, n))
            continue;
        // A name declared global is bound here too, but it must not get a local slot.
        if (globals && contains(explicit_globals.get(), n))
            continue;
        if (PyList_Append(out.get(), n) < 0)
            throw PyFailure{};
    }
    return out;
}

Ref Unit::all_params() const
{
    // A copy, since names are appended. The order is the positional parameters, then the star and
    // double-star names if present, then the names inside tuple parameters, so the first argcount
    // slots are the positional ones.
    Ref out = checked(PyList_GetSlice(params.get(), 0, PY_SSIZE_T_MAX));
    for (PyObject *extra : {vararg.get(), kwarg.get()}) {
        if (truth(extra) && PyList_Append(out.get(), extra) < 0)
            throw PyFailure{};
    }
    for (PyObject *n : Seq(tuple_names.get())) {
        if (PyList_Append(out.get(), n) < 0)
            throw PyFailure{};
    }
    return out;
}

// -- emission ---------------------------------------------------------------

void Unit::put3(int op, long arg)
{
    // Writes the opcode and the low 16 bits of the argument, low byte first. Depth tracking and
    // larger arguments are up to the caller.
    code.push_back(static_cast<unsigned char>(op));
    code.push_back(static_cast<unsigned char>(arg & 0xFF));
    code.push_back(static_cast<unsigned char>((arg >> 8) & 0xFF));
}

void Unit::adjust(long effect)
{
    long d = depth + effect;
    if (d > maxdepth)
        maxdepth = d;
    // The estimate is held at zero when the count would drop below it, for example in code after a
    // jump; set_depth then gives the right value at the next label.
    depth = d > 0 ? d : 0;
}

void Unit::emit(int op, long arg, int nfree)
{
    // Opcodes below HAVE_ARGUMENT are a single byte, and the argument passed is ignored.
    if (op < HAVE_ARGUMENT) {
        code.push_back(static_cast<unsigned char>(op));
        adjust(fixed_effect(op));
        return;
    }
    // Worked out from the full argument, before the high half is cut off below.
    long effect = stack_effect(op, arg, nfree);
    // The prefix carries the upper 16 bits: 0x12345 becomes EXTENDED_ARG 1 followed by the
    // instruction with 0x2345.
    if (arg > 0xFFFF) {
        has_ext_arg = true;
        code.push_back(EXTENDED_ARG);
        code.push_back(static_cast<unsigned char>((arg >> 16) & 0xFF));
        code.push_back(static_cast<unsigned char>((arg >> 24) & 0xFF));
        arg &= 0xFFFF;
    }
    if (is_jump(op)) {
        // The optimizer pass only looks at jumps and at a constant loaded
        // right before a conditional jump.
        long p = pos();
        // Equality means that the LOAD_CONST stands directly before this jump. Its offset goes in
        // ahead of the jump's, which keeps peep_at ascending.
        if (op == JUMP_IF_FALSE && last_const == p - 3)
            peep_at.push_back(p - 3);
        peep_at.push_back(p);
    }
    put3(op, arg);
    adjust(effect);
}

// Sets the depth outright at a jump target, where the running count describes the path that falls
// through and not the one that jumps in.
void Unit::set_depth(long d)
{
    depth = d;
    if (d > maxdepth)
        maxdepth = d;
}

// Writes the jump with a zero argument and returns its offset; patch fills in the distance once
// the target is reached.
long Unit::emit_jump(int op)
{
    long p = pos();
    emit(op, 0);
    return p;
}

void Unit::patch(long at)
{
    // Relative jumps count from the next instruction: a jump at 10 patched at position 40 gets 27.
    long delta = pos() - (at + 3);
    // Two bytes were reserved when the jump was written, so a longer distance cannot be stored.
    if (delta > 0xFFFF)
        throw Fallback{};
    code[at + 1] = static_cast<unsigned char>(delta & 0xFF);
    code[at + 2] = static_cast<unsigned char>(delta >> 8);
}

void Unit::set_lineno(long line)
{
    // The first call sets the starting line and adds no table entry.
    if (firstlineno == 0) {
        firstlineno = last_line = line;
        return;
    }
    long da = pos() - last_addr;
    long dl = line - last_line;
    // An address step of 300 with a line step of 2 becomes the pairs (255, 0) and (45, 2).
    while (da > 255) {
        lnotab.push_back(255);
        lnotab.push_back(0);
        da -= 255;
    }
    // A line step of 300 after 4 bytes becomes (4, 255) and (0, 45); the address step is used up
    // by the first pair.
    while (dl > 255) {
        lnotab.push_back(static_cast<unsigned char>(da));
        lnotab.push_back(255);
        da = 0;
        dl -= 255;
    }
    if (da || dl) {
        if (da < 0)
            throw Fallback{};
        lnotab.push_back(static_cast<unsigned char>(da));
        // A step back to an earlier line is stored as its low byte, so going from 12 to 10 writes
        // 0xFE.
        lnotab.push_back(static_cast<unsigned char>(dl & 0xFF));
    }
    last_addr = pos();
    last_line = line;
}

// Keys shaped as code23.const_key's, equal exactly where those are equal: the
// common kinds of constant are their own key, which cannot equal another
// kind's key; NaN keys stay with the Python function.
Ref Unit::const_key(PyObject *v)
{
    if (v == Py_None || v == Py_Ellipsis || PyBytes_CheckExact(v) || PyUnicode_CheckExact(v) ||
        PyLong_CheckExact(v))
        return Ref::borrow(v);
    // The items get keys of their own, so (1,) and (1.0,) stay apart although Python calls them
    // equal.
    if (PyTuple_Check(v)) {
        Py_ssize_t n = PyTuple_GET_SIZE(v);
        Ref items = checked(PyTuple_New(n));
        // PyTuple_SET_ITEM takes over the reference, hence the release.
        for (Py_ssize_t i = 0; i < n; ++i)
            PyTuple_SET_ITEM(items.get(), i, const_key(PyTuple_GET_ITEM(v, i)).release());
        return checked(PyTuple_Pack(2, S.N.s_tuple_tag.get(), items.get()));
    }
    if (PyComplex_Check(v)) {
        Ref re = checked(PyFloat_FromDouble(PyComplex_RealAsDouble(v)));
        Ref im = checked(PyFloat_FromDouble(PyComplex_ImagAsDouble(v)));
        return checked(PyTuple_Pack(3, reinterpret_cast<PyObject *>(&PyComplex_Type), re.get(),
                                    im.get()));
    }
    // Only a NaN differs from itself.
    bool nan = PyFloat_Check(v) && PyFloat_AS_DOUBLE(v) != PyFloat_AS_DOUBLE(v);
    if (nan || PyObject_TypeCheck(v, reinterpret_cast<PyTypeObject *>(S.code_type.get())))
        return checked(PyObject_CallOneArg(S.const_key.get(), v));
    // The type is part of the key, or 1.0 and True would share a slot with the integer 1, to which
    // they compare equal.
    return checked(PyTuple_Pack(2, reinterpret_cast<PyObject *>(Py_TYPE(v)), v));
}

long Unit::add_const(PyObject *v, PyObject *key)
{
    // A code object comes with the key assemble has built for it; other constants get theirs here.
    Ref k = key ? Ref::borrow(key) : const_key(v);
    PyObject *i = PyDict_GetItemWithError(const_index.get(), k.get());
    // An equal constant is in the list already, and its index is used again.
    if (i)
        return PyLong_AsLong(i);
    if (PyErr_Occurred())
        throw PyFailure{};
    long n = long(PyList_GET_SIZE(consts.get()));
    // The three tables grow together, so that index n means the same constant in each.
    if (PyDict_SetItem(const_index.get(), k.get(), long_obj(n).get()) < 0 ||
        PyList_Append(consts.get(), v) < 0 || PyList_Append(keys.get(), k.get()) < 0)
        throw PyFailure{};
    return n;
}

void Unit::load_const(PyObject *v)
{
    long i = add_const(v);
    // The long form goes through emit and leaves last_const alone, so the peephole logic, which
    // expects a three-byte load, does not pick it up.
    if (i > 0xFFFF) {
        emit(LOAD_CONST, i);
        return;
    }
    // Remembered so that emit can tell when a JUMP_IF_FALSE follows directly.
    last_const = pos();
    put3(LOAD_CONST, i);
    set_depth(depth + 1);
}

// Numbers names in order of first use; the same name gives the same index again.
long Unit::add_name(PyObject *name)
{
    PyObject *i = PyDict_GetItemWithError(name_index.get(), name);
    if (i)
        return PyLong_AsLong(i);
    if (PyErr_Occurred())
        throw PyFailure{};
    long n = long(PyList_GET_SIZE(names.get()));
    if (PyDict_SetItem(name_index.get(), name, long_obj(n).get()) < 0 ||
        PyList_Append(names.get(), name) < 0)
        throw PyFailure{};
    return n;
}

void Unit::emit_name(int op, PyObject *name)
{
    // Mangled here, so callers pass attribute and global names as they stand in the source.
    Ref m = mangle(name);
    long i = add_name(m.get());
    if (i > 0xFFFF) {
        emit(op, i);
        return;
    }
    put3(op, i);
    adjust(fixed_effect(op));
}

void Unit::push_block(Block b)
{
    // Checked before the push, so a unit holds at most kMaxBlocks open blocks.
    if (blocks.size() >= kMaxBlocks)
        throw Fallback{};
    blocks.push_back(b);
}

Built Unit::assemble(PyObject *name, int flags, long argcount)
{
    // The peephole pass reads every argument as two bytes and would misread one that has a prefix.
    if (!has_ext_arg)
        peephole();
    if (S.division)
        flags |= F_FUTURE_DIVISION;
    // Set when the code neither shares variables with inner functions nor takes any from outside.
    if (PyList_GET_SIZE(freevars.get()) == 0 && PyList_GET_SIZE(cellvars.get()) == 0)
        flags |= F_NOFREE;
    long nlocals = skind == S_FUNCTION ? long(PyList_GET_SIZE(varnames.get())) : 0;
    Ref bytecode = checked(PyBytes_FromStringAndSize(reinterpret_cast<const char *>(code.data()),
                                                     Py_ssize_t(code.size())));
    Ref tab = checked(PyBytes_FromStringAndSize(reinterpret_cast<const char *>(lnotab.data()),
                                                Py_ssize_t(lnotab.size())));
    Ref cs = checked(PyList_AsTuple(consts.get())), ns = checked(PyList_AsTuple(names.get())),
        vs = checked(PyList_AsTuple(varnames.get())), fs = checked(PyList_AsTuple(freevars.get())),
        cv = checked(PyList_AsTuple(cellvars.get())), ks = checked(PyList_AsTuple(keys.get()));
    Ref argc = long_obj(argcount), nloc = long_obj(nlocals), fl = long_obj(flags),
        stack = long_obj(maxdepth), first = long_obj(firstlineno);
    // The fields Code.__init__ would store, already in their final types.
    Ref d = checked(PyDict_New());
    const std::pair<PyObject *, PyObject *> fields[] = {
        {A.argcount.get(), argc.get()}, {A.nlocals.get(), nloc.get()},
        {A.stacksize.get(), stack.get()}, {A.flags.get(), fl.get()},
        {A.code.get(), bytecode.get()}, {A.consts.get(), cs.get()}, {A.names.get(), ns.get()},
        {A.varnames.get(), vs.get()}, {A.freevars.get(), fs.get()}, {A.cellvars.get(), cv.get()},
        {A.filename.get(), S.filename.get()}, {A.name.get(), name},
        {A.firstlineno.get(), first.get()}, {A.lnotab.get(), tab.get()},
    };
    for (const auto &[k, v] : fields) {
        if (PyDict_SetItem(d.get(), k, v) < 0)
            throw PyFailure{};
    }
    // The object is allocated bare and then given its attribute dictionary, so neither the
    // constructor nor its conversions run.
    auto *type = reinterpret_cast<PyTypeObject *>(S.code_type.get());
    Ref obj = checked(type->tp_alloc(type, 0));
    if (PyObject_SetAttr(obj.get(), S.N.s_dict.get(), d.get()) < 0)
        throw PyFailure{};
    // The key uses the keys of the constants instead of their values, and leaves out file name,
    // lines and stack size. Two lambdas with the same body on different lines therefore share one
    // constant, the first one compiled.
    Ref key = checked(PyTuple_Pack(11, S.N.s_code_tag.get(), name, argc.get(), nloc.get(), fl.get(),
                                   bytecode.get(), ks.get(), ns.get(), vs.get(), fs.get(),
                                   cv.get()));
    return {std::move(obj), std::move(key), std::move(fs)};
}

// 2.3's optimizer pass: skip constant-true tests and retarget jumps to
// unconditional jumps, one hop, at the recorded offsets only.
void Unit::peephole()
{
    long n = pos();
    // With at most 65000 bytes any offset in the code fits the two-byte argument of a retargeted
    // jump.
    if (n > 65000 || peep_at.empty())
        return;
    unsigned char *c = code.data();
    auto arg = [c](long i) { return long(c[i + 1] | (c[i + 2] << 8)); };
    // Absolute jumps hold the target itself; the others hold a distance from the next instruction.
    auto target = [c, &arg](long i) {
        return c[i] == JUMP_ABSOLUTE || c[i] == CONTINUE_LOOP ? arg(i) : i + 3 + arg(i);
    };
    for (long i : peep_at) {
        // Keeps the look ahead to i + 6 inside the code. Stopping here instead of skipping relies
        // on the offsets being in ascending order.
        if (i >= n - 7)
            break;
        int op = c[i];
        if (op == LOAD_CONST) {
            long ci = arg(i);
            if (ci >= PyList_GET_SIZE(consts.get()))
                throw Fallback{};
            // The pattern of while 1: a three-byte load, a three-byte jump and POP_TOP.
            if (c[i + 3] == JUMP_IF_FALSE && c[i + 6] == POP_TOP &&
                truth(PyList_GET_ITEM(consts.get(), ci))) {
                // The load turns into a jump over the four bytes behind it, from i + 3 to i + 7.
                // The length stays the same, so other jumps and the line table remain valid.
                c[i] = JUMP_FORWARD;
                c[i + 1] = 4;
                c[i + 2] = 0;
            }
            continue;
        }
        long tgt = target(i);
        if (tgt < n && (c[tgt] == JUMP_ABSOLUTE || c[tgt] == JUMP_FORWARD)) {
            if (tgt + 2 >= n)
                throw Fallback{};
            long tt = target(tgt);
            // The final target may lie before this jump, which a relative instruction cannot
            // reach.
            if (op == JUMP_FORWARD)
                op = JUMP_ABSOLUTE;
            // The remaining jumps stay relative. A JUMP_IF_FALSE at 10 whose target jumps on to 60
            // gets 60 - 13 = 47.
            if (op != JUMP_ABSOLUTE && op != CONTINUE_LOOP)
                tt -= i + 3;
            // Negative means that a relative jump would have to go backwards; it is left as it
            // was.
            if (tt >= 0) {
                c[i] = static_cast<unsigned char>(op);
                c[i + 1] = static_cast<unsigned char>(tt & 0xFF);
                c[i + 2] = static_cast<unsigned char>(tt >> 8);
            }
        }
    }
}

// -- names --------------------------------------------------------------------

Ref Unit::mangle(PyObject *name) const
{
    if (!private_ || !PyUnicode_Check(name))
        return Ref::borrow(name);
    Py_ssize_t n = PyUnicode_GET_LENGTH(name);
    auto ch = [name](Py_ssize_t i) { return PyUnicode_READ_CHAR(name, i); };
    // Names of the form __x__ and dotted module names stay as they are.
    if (n < 2 || ch(0) != '_' || ch(1) != '_' || (ch(n - 1) == '_' && ch(n - 2) == '_') ||
        PyUnicode_FindChar(name, '.', 0, n, 1) >= 0)
        return Ref::borrow(name);
    PyObject *p = private_.get();
    Py_ssize_t pn = PyUnicode_GET_LENGTH(p), k = 0;
    // Leading underscores of the class name are dropped: __x in class _Foo becomes _Foo__x. A
    // class name of nothing but underscores mangles nothing.
    while (k < pn && PyUnicode_READ_CHAR(p, k) == '_')
        ++k;
    if (k == pn)
        return Ref::borrow(name);
    Ref stripped = checked(PyUnicode_Substring(p, k, pn));
    return checked(PyUnicode_FromFormat("_%U%U", stripped.get(), name));
}

void Unit::name_op(int what, PyObject *name)
{
    // A code unit names the same few variables over and over: how a name is
    // reached is worked out on its first use.
    PyObject *e = PyDict_GetItemWithError(name_ops.get(), name);
    long idx;
    if (e) {
        idx = PyLong_AsLong(e);
    } else {
        if (PyErr_Occurred())
            throw PyFailure{};
        idx = long(entries.size());
        // Looked up by the name as written, so the mangling is also done just once per name.
        entries.push_back(name_entry(name));
        if (PyDict_SetItem(name_ops.get(), name, long_obj(idx).get()) < 0)
            throw PyFailure{};
    }
    const NameEntry &ent = entries[size_t(idx)];
    int op = kHowOps[ent.how][what];
    // Only deleting a cell variable gets here.
    if (op < 0)
        throw Fallback{};
    if (ent.arg > 0xFFFF) {
        emit(op, ent.arg);
        return;
    }
    put3(op, ent.arg);
    adjust(kNameEffect[what]);
}

NameEntry Unit::name_entry(PyObject *raw)
{
    if (!PyUnicode_Check(raw))
        throw Fallback{};
    Ref name = mangle(raw);
    // The name is entered in names even if it turns out to be a fast local or a cell, so it takes
    // up an index there, which the constant numbering of later names depends on.
    long ni = add_name(name.get());
    How how = kind_of(name.get());
    if (how == H_FAST) {
        long i = index_of(varnames.get(), name.get());
        // A local without a slot means that the scope data does not fit together.
        if (i < 0)
            throw Fallback{};
        return {how, i};
    }
    if (how == H_DEREF)
        return {how, deref_index(name.get())};
    return {how, ni};
}

How Unit::kind_of(PyObject *name)
{
    // Tested first because a name that is declared global and then assigned is in bound as well.
    if (contains(explicit_globals.get(), name))
        return H_GLOBAL;
    if (skind == S_FUNCTION) {
        if (is_local(name))
            return contains(cellset.get(), name) ? H_DEREF : H_FAST;
        if (contains(free.get(), name))
            return H_DEREF;
        // Without the optimized flag an unknown name may have been put into the locals at run
        // time, so it is looked up by name.
        return optimized ? H_GLOBAL : H_NAME;
    }
    if (skind == S_CLASS) {
        // A name the class binds itself wins over one of the same spelling from an enclosing
        // function.
        if (is_local(name))
            return H_NAME;
        if (contains(free.get(), name))
            return H_DEREF;
    }
    return H_NAME;
}

bool Unit::is_local(PyObject *name)
{
    // Covers all the ways a name becomes local: assignment, positional parameters, names inside
    // tuple parameters, and below the star and double-star names, which may be None.
    if (contains(bound.get(), name) || contains(params.get(), name) ||
        contains(tuple_names.get(), name))
        return true;
    return (PyUnicode_Check(vararg.get()) && PyUnicode_Compare(vararg.get(), name) == 0) ||
           (PyUnicode_Check(kwarg.get()) && PyUnicode_Compare(kwarg.get(), name) == 0);
}

long Unit::deref_index(PyObject *name)
{
    long i = index_of(cellvars.get(), name);
    if (i >= 0)
        return i;
    i = index_of(freevars.get(), name);
    if (i < 0)
        throw Fallback{};
    // Cells come first and free variables follow: with cells a, b and free variable c, c has index
    // 2.
    return long(PyList_GET_SIZE(cellvars.get())) + i;
}

// -- code units -----------------------------------------------------------------

PyObject *Unit::docstring(PyObject *body)
{
    // Returns the borrowed text of a docstring, or null. It has to be the first small statement of
    // a simple statement and a string without parentheses.
    Seq b(body);
    if (b.size == 0 || S.kind(b[0]) != K_Simple)
        return nullptr;
    Seq small(field(b[0], A.stmts.get()));
    if (small.size == 0 || S.kind(small[0]) != K_ExprStmt)
        return nullptr;
    PyObject *v = field(small[0], A.value.get());
    if (S.kind(v) != K_Str || flag_field(v, A.paren.get()))
        return nullptr;
    return field(v, A.value.get());
}

Built Unit::module(PyObject *body)
{
    // As in 2.3, the first statement's line is taken after the docstring's
    // code, so the first line-table step covers that code too.
    PyObject *doc = S.optimize >= 2 ? nullptr : docstring(body);
    if (doc) {
        // The docstring gets its code here; expr_stmt later passes over the same statement without
        // emitting anything.
        load_const(doc);
        emit_name(STORE_NAME, S.N.s_doc.get());
    }
    stmts(body);
    // The closing return None is added even if the body's last statement returned already.
    load_const(Py_None);
    emit(RETURN_VALUE);
    return assemble(S.N.s_module_name.get(), 0);
}

Built Unit::interactive(PyObject *body)
{
    Seq b(body);
    // Sets the line before any code, unlike module. There is also no docstring: a string typed at
    // the prompt is an expression to print.
    if (b.size)
        set_lineno(int_field(b[0], A.line.get()));
    stmts(body);
    load_const(Py_None);
    emit(RETURN_VALUE);
    return assemble(S.N.s_module_name.get(), 0);
}

Built Unit::eval(PyObject *e)
{
    // A lone expression: its value is what the code returns, and no statement line is set before
    // it.
    expr(e);
    emit(RETURN_VALUE);
    return assemble(S.N.s_module_name.get(), 0);
}

Built Unit::function(PyObject *node, PyObject *name, PyObject *args, PyObject *body, PyObject *e)
{
    set_lineno(int_field(node, A.line.get()));
    PyObject *doc = body && S.optimize < 2 ? docstring(body) : nullptr;
    // Constant 0 is where a function object finds its docstring. None takes the place if there is
    // none, or else the first string used in the body would pass for it.
    add_const(doc ? doc : Py_None);
    Seq ps(field(args, A.params.get()));
    Py_ssize_t ndefaults = Seq(field(args, A.defaults.get())).size;
    for (Py_ssize_t k = 0; k < ps.size; ++k) {
        if (!PyList_Check(ps[k]))
            continue;
        // 2.3's name for a tuple parameter: the index of its node in the list.
        Py_ssize_t before = k - (ps.size - ndefaults);
        // Each earlier parameter takes two nodes, name and comma, and one with a default two more,
        // for = and the value. In f(a, b=1, (c, d)=x) the tuple has k = 2 and before = 1, giving
        // .6.
        Ref hidden = checked(PyUnicode_FromFormat(".%zd", 2 * k + 2 * (before > 0 ? before : 0)));
        long slot = index_of(varnames.get(), hidden.get());
        if (slot < 0)
            throw Fallback{};
        // The caller passes a tuple parameter as one hidden argument, which is unpacked into its
        // names before the body runs.
        emit(LOAD_FAST, slot);
        unpack_param(ps[k]);
    }
    // A lambda passes an expression and no body, a def a body and no expression.
    if (e) {
        expr(e);
        emit(RETURN_VALUE);
    } else {
        stmts(body);
        load_const(Py_None);
        emit(RETURN_VALUE);
    }
    int flags = F_NEWLOCALS;
    if (optimized)
        flags |= F_OPTIMIZED;
    if (truth(field(args, A.vararg.get())))
        flags |= F_VARARGS;
    if (truth(field(args, A.kwarg.get())))
        flags |= F_VARKEYWORDS;
    if (generator)
        flags |= F_GENERATOR;
    // A tuple parameter counts as one argument; the star parameters are reported by flags and not
    // counted.
    return assemble(name, flags, long(ps.size));
}

void Unit::unpack_param(PyObject *p)
{
    Nest guard(S);
    Seq items(p);
    // A name in parentheses is still a plain parameter: the value is stored as it is, without
    // unpacking.
    if (PyObject_TypeCheck(p, reinterpret_cast<PyTypeObject *>(S.paren_name.get()))) {
        if (items.size < 1)
            throw Fallback{};
        name_op(1, items[0]);
        return;
    }
    // Unpacking leaves the first item on top, so the names are stored from left to right.
    emit(UNPACK_SEQUENCE, long(items.size));
    for (PyObject *x : items) {
        if (PyList_Check(x))
            unpack_param(x);
        else
            name_op(1, x);
    }
}

Built Unit::klass(PyObject *node)
{
    set_lineno(int_field(node, A.line.get()));
    // These two instructions come before the docstring and the body, which fixes the first entries
    // in names.
    emit_name(LOAD_GLOBAL, S.N.s_name.get());
    emit_name(STORE_NAME, S.N.s_module.get());
    PyObject *body = field(node, A.body.get());
    PyObject *doc = S.optimize >= 2 ? nullptr : docstring(body);
    if (doc) {
        load_const(doc);
        emit_name(STORE_NAME, S.N.s_doc.get());
    } else {
        // Keeps None at constant 0, as a function without a docstring has it.
        add_const(Py_None);
    }
    stmts(body);
    // The body returns its namespace, which BUILD_CLASS in the enclosing unit turns into the
    // class.
    emit(LOAD_LOCALS);
    emit(RETURN_VALUE);
    return assemble(field(node, A.name.get()), F_NEWLOCALS);
}

// -- statements -------------------------------------------------------------------

void Unit::stmts(PyObject *body)
{
    for (PyObject *s : Seq(body)) {
        // The line is set before any code of the statement, so that the address step ends exactly
        // where the statement begins.
        set_lineno(int_field(s, A.line.get()));
        stmt(s);
    }
}

void Unit::orelse(PyObject *s)
{
    // An else part may be absent or an empty list; neither produces code.
    PyObject *o = opt_field(s, A.orelse.get());
    if (o && truth(o))
        stmts(o);
}

void Unit::stmt(PyObject *s)
{
    // Leaves the stack at the depth it had before the statement.
    Nest guard(S);
    switch (S.kind(s)) {
    case K_Simple:
        // Several small statements on one line: they share the line set by stmts.
        for (PyObject *x : Seq(field(s, A.stmts.get())))
            stmt(x);
        break;
    case K_ExprStmt: expr_stmt(s); break;
    case K_Assign: assign_stmt(s); break;
    case K_AugAssign: aug_assign(s); break;
    case K_Print: print(s); break;
    case K_Del:
        for (PyObject *t : Seq(field(s, A.targets.get())))
            del(t);
        break;
    case K_Pass:
    case K_Global: break;
    case K_Break:
        // A break outside any loop is an error for the Python side to report.
        if (loops == 0)
            throw Fallback{};
        emit(BREAK_LOOP);
        break;
    case K_Continue: continue_stmt(); break;
    case K_Return: return_stmt(s); break;
    case K_Yield: yield_stmt(s); break;
    case K_Raise: raise(s); break;
    case K_Exec: exec(s); break;
    case K_Assert: assert_stmt(s); break;
    case K_Import: import(s); break;
    case K_ImportFrom: import_from(s); break;
    case K_If: if_stmt(s); break;
    case K_While: while_stmt(s); break;
    case K_For: for_stmt(s); break;
    case K_TryExcept: try_except(s); break;
    case K_TryFinally: try_finally(s); break;
    case K_FunctionDef: function_def(s); break;
    case K_ClassDef: class_def(s); break;
    default: throw Fallback{};
    }
}

void Unit::expr_stmt(PyObject *s)
{
    PyObject *v = field(s, A.value.get());
    // Only expressions at the prompt itself are printed, not those inside a function or class
    // typed there.
    if (S.interactive && skind == S_MODULE) {
        expr(v);
        emit(PRINT_EXPR);
        return;
    }
    // A string standing alone has no effect and gets no code; a docstring has been dealt with by
    // then.
    if (S.kind(v) == K_Str && !flag_field(v, A.paren.get()))
        return;
    expr(v);
    emit(POP_TOP);
}

void Unit::assign_stmt(PyObject *s)
{
    expr(field(s, A.value.get()));
    Seq targets(field(s, A.targets.get()));
    for (Py_ssize_t i = 0; i < targets.size; ++i) {
        // In a = b = v the value is copied for each target but the last, which uses up the
        // original, and the targets are assigned from left to right.
        if (i < targets.size - 1)
            emit(DUP_TOP);
        assign(targets[i]);
    }
}

void Unit::aug_assign(PyObject *s)
{
    PyObject *t = field(s, A.target.get());
    PyObject *value = field(s, A.value.get());
    // Looked up before anything is emitted; the division switch below applies to /= just as binop
    // applies it to /.
    int op = lookup_op(kAugOps, field(s, A.op.get()));
    if (op == INPLACE_DIVIDE && S.division)
        op = INPLACE_TRUE_DIVIDE;
    switch (S.kind(t)) {
    case K_Name:
        name_op(0, field(t, A.id.get()));
        expr(value);
        emit(op);
        name_op(1, field(t, A.id.get()));
        return;
    case K_Attribute:
        expr(field(t, A.value.get()));
        // The object is evaluated once: one copy is used up by the load, the other waits for the
        // store.
        emit(DUP_TOP);
        emit_name(LOAD_ATTR, field(t, A.attr.get()));
        expr(value);
        emit(op);
        // The store wants the object on top and the new value below it.
        emit(ROT_TWO);
        emit_name(STORE_ATTR, field(t, A.attr.get()));
        return;
    case K_Subscript:
        if (is_simple_slice(t)) {
            aug_slice(t, value, op);
            return;
        }
        expr(field(t, A.value.get()));
        subscript_index(t);
        // Copies the container and the index as a pair, so that neither expression runs twice.
        emit(DUP_TOPX, 2);
        emit(BINARY_SUBSCR);
        expr(value);
        emit(op);
        // Moves the result below the container and the index, the order STORE_SUBSCR takes.
        emit(ROT_THREE);
        emit(STORE_SUBSCR);
        return;
    default: throw Fallback{};
    }
}

void Unit::aug_slice(PyObject *t, PyObject *value, int op)
{
    // Indexed by the bits from slice_bounds. The result has to sink below the object and its
    // bounds, so two bounds need ROT_FOUR and one needs ROT_THREE.
    static constexpr int rot[4] = {ROT_TWO, ROT_THREE, ROT_THREE, ROT_FOUR};
    expr(field(t, A.value.get()));
    int n = slice_bounds(Seq(field(t, A.subs.get()))[0]);
    if (n == 0)
        emit(DUP_TOP);
    else
        emit(DUP_TOPX, n == 3 ? 3 : 2);
    // The four slice opcodes are consecutive, in the order of the same bits.
    emit(SLICE_0 + n);
    expr(value);
    emit(op);
    emit(rot[n]);
    emit(STORE_SLICE_0 + n);
}

void Unit::print(PyObject *s)
{
    PyObject *dest = opt_field(s, A.dest.get());
    Seq values(field(s, A.values.get()));
    bool nl = truth(field(s, A.nl.get()));
    if (dest) {
        expr(dest);
        // The stream stays on the stack through all the values. Each round copies it and swaps the
        // copy above the value, and PRINT_ITEM_TO takes both.
        for (PyObject *v : values) {
            emit(DUP_TOP);
            expr(v);
            emit(ROT_TWO);
            emit(PRINT_ITEM_TO);
        }
        // Uses up the stream itself, either by writing the newline or, after a trailing comma, by
        // dropping it.
        emit(nl ? PRINT_NEWLINE_TO : POP_TOP);
        return;
    }
    for (PyObject *v : values) {
        expr(v);
        emit(PRINT_ITEM);
    }
    if (nl)
        emit(PRINT_NEWLINE);
}

void Unit::continue_stmt()
{
    long i = long(blocks.size()) - 1;
    // Directly inside the loop a plain jump is enough.
    if (i >= 0 && blocks[size_t(i)] == B_LOOP) {
        emit(JUMP_ABSOLUTE, begin);
        return;
    }
    // Looks outwards for the loop. With a try block in between, CONTINUE_LOOP is needed because it
    // unwinds that block before jumping; inside a finally suite the statement is refused.
    if (i > 0) {
        long j = i - 1;
        while (j >= 0 && blocks[size_t(j)] != B_LOOP)
            --j;
        if (j >= 0) {
            for (; i > j; --i) {
                Block b = blocks[size_t(i)];
                if (b == B_EXCEPT || b == B_FINALLY) {
                    emit(CONTINUE_LOOP, begin);
                    return;
                }
                if (b == B_END_FINALLY)
                    throw Fallback{};
            }
        }
    }
    throw Fallback{};
}

void Unit::return_stmt(PyObject *s)
{
    PyObject *v = opt_field(s, A.value.get());
    if (!v) {
        load_const(Py_None);
    } else {
        // A generator in 2.3 may return, but not with a value.
        if (generator)
            throw Fallback{};
        expr(v);
    }
    emit(RETURN_VALUE);
}

void Unit::yield_stmt(PyObject *s)
{
    // A yield is refused in the body of try/finally, at any depth in this unit. It is allowed in
    // the finally suite and in try/except.
    for (Block b : blocks) {
        if (b == B_FINALLY)
            throw Fallback{};
    }
    expr(field(s, A.value.get()));
    emit(YIELD_VALUE);
}

void Unit::raise(PyObject *s)
{
    Seq es(field(s, A.exprs.get()));
    for (PyObject *e : es)
        expr(e);
    // The argument is the number of expressions on the stack, zero for a bare raise.
    emit(RAISE_VARARGS, long(es.size));
}

void Unit::exec(PyObject *s)
{
    expr(field(s, A.body.get()));
    PyObject *g = opt_field(s, A.globals.get());
    PyObject *l = opt_field(s, A.locals.get());
    // Without globals None is pushed, and without locals the entry on top is copied, so a bare
    // exec has None twice and exec ... in g uses g for both.
    if (g)
        expr(g);
    else
        load_const(Py_None);
    if (l)
        expr(l);
    else
        emit(DUP_TOP);
    emit(EXEC_STMT);
}

void Unit::assert_stmt(PyObject *s)
{
    // Under optimization the test is not evaluated at all.
    if (S.optimize)
        return;
    expr(field(s, A.test.get()));
    // Conditional jumps leave the tested value on the stack, so both paths begin by popping it.
    long j = emit_jump(JUMP_IF_TRUE);
    emit(POP_TOP);
    long d = depth;
    emit_name(LOAD_GLOBAL, S.N.s_assertion.get());
    PyObject *msg = opt_field(s, A.msg.get());
    if (msg)
        expr(msg);
    emit(RAISE_VARARGS, msg ? 2 : 1);
    patch(j);
    // The jump arrives with the test value still there, one more than the depth d taken after the
    // pop.
    set_depth(d + 1);
    emit(POP_TOP);
}

void Unit::import(PyObject *s)
{
    for (PyObject *item : Seq(field(s, A.names.get()))) {
        Seq pair(item);
        if (pair.size != 2)
            throw Fallback{};
        Seq dotted(pair[0]);
        if (dotted.size == 0)
            throw Fallback{};
        // None stands for the empty list of names a plain import asks for.
        load_const(Py_None);
        Ref joined = checked(PyUnicode_Join(S.N.s_dot.get(), pair[0]));
        emit_name(IMPORT_NAME, joined.get());
        if (pair[1] != Py_None) {
            // Importing a.b.c yields the top package a. With an as name the code walks down
            // through b and c to store the last module; without one it stores a.
            for (Py_ssize_t i = 1; i < dotted.size; ++i)
                emit_name(LOAD_ATTR, dotted[i]);
            name_op(1, pair[1]);
        } else {
            name_op(1, dotted[0]);
        }
    }
}

void Unit::import_from(PyObject *s)
{
    PyObject *module = field(s, A.module.get());
    Seq parts(module);
    if (parts.size == 1 && is_str(parts[0], "__future__")) {
        Ref key = checked(PyLong_FromVoidPtr(s));
        // A __future__ import counts only if it was recorded beforehand; one found elsewhere goes
        // to the Python side.
        if (!contains(S.future_nodes.get(), key.get()))
            throw Fallback{};
    }
    Ref joined = checked(PyUnicode_Join(S.N.s_dot.get(), module));
    PyObject *names_ = opt_field(s, A.names.get());
    if (!names_) {
        // IMPORT_STAR uses up the module, so no POP_TOP follows here.
        load_const(S.N.star_tuple.get());
        emit_name(IMPORT_NAME, joined.get());
        emit(IMPORT_STAR);
        return;
    }
    Seq items(names_);
    Ref fromlist = checked(PyTuple_New(items.size));
    for (Py_ssize_t i = 0; i < items.size; ++i) {
        Seq pair(items[i]);
        if (pair.size != 2)
            throw Fallback{};
        // The names are byte strings, as they would be in 2.3.
        PyTuple_SET_ITEM(fromlist.get(), i, latin1(pair[0]).release());
    }
    load_const(fromlist.get());
    emit_name(IMPORT_NAME, joined.get());
    for (PyObject *item : items) {
        Seq pair(item);
        emit_name(IMPORT_FROM, pair[0]);
        // IMPORT_FROM leaves the module below the value it fetches, which is then stored under the
        // as name or, lacking one, its own.
        name_op(1, pair[1] != Py_None && truth(pair[1]) ? pair[1] : pair[0]);
    }
    // Drops the module after the last name.
    emit(POP_TOP);
}

void Unit::if_stmt(PyObject *s)
{
    // Jumps from the end of each clause, patched to one common place behind the else suite.
    std::vector<long> ends;
    Seq tests(field(s, A.tests.get()));
    for (Py_ssize_t i = 0; i < tests.size; ++i) {
        Seq pair(tests[i]);
        if (pair.size != 2)
            throw Fallback{};
        PyObject *test = pair[0];
        // A clause that can never run gets neither code nor a line entry.
        if (is_constant_false(test)) {
            if (generator)
                check_return_in_generator(pair[1]);
            continue;
        }
        // The first test is on the line stmts has set; an elif may be on a later one.
        if (i > 0)
            set_lineno(int_field(test, A.line.get()));
        expr(test);
        long j = emit_jump(JUMP_IF_FALSE);
        emit(POP_TOP);
        long d = depth;
        stmts(pair[1]);
        ends.push_back(emit_jump(JUMP_FORWARD));
        patch(j);
        // A failed test arrives here with its value still on the stack.
        set_depth(d + 1);
        emit(POP_TOP);
    }
    orelse(s);
    for (long j : ends)
        patch(j);
}

// Code dropped as constant-false still may not return a value in a generator.
void Unit::check_return_in_generator(PyObject *body)
{
    Nest guard(S);
    if (body == Py_None)
        return;
    for (PyObject *st : Seq(body)) {
        // Goes into nested compound statements. Functions and classes fall under default, since a
        // return in there belongs to another unit.
        switch (S.kind(st)) {
        case K_Simple:
            for (PyObject *x : Seq(field(st, A.stmts.get()))) {
                if (S.kind(x) == K_Return && opt_field(x, A.value.get()))
                    throw Fallback{};
            }
            break;
        case K_If:
            for (PyObject *t : Seq(field(st, A.tests.get())))
                check_return_in_generator(Seq(t)[1]);
            check_return_in_generator(field(st, A.orelse.get()));
            break;
        case K_While:
        case K_For:
            check_return_in_generator(field(st, A.body.get()));
            check_return_in_generator(field(st, A.orelse.get()));
            break;
        case K_TryExcept:
            check_return_in_generator(field(st, A.body.get()));
            for (PyObject *h : Seq(field(st, A.handlers.get())))
                check_return_in_generator(field(h, A.body.get()));
            check_return_in_generator(field(st, A.orelse.get()));
            break;
        case K_TryFinally:
            check_return_in_generator(field(st, A.body.get()));
            check_return_in_generator(field(st, A.final.get()));
            break;
        default: break;
        }
    }
}

void Unit::while_stmt(PyObject *s)
{
    // Patched behind the else suite, so that a break also skips the else.
    long setup = emit_jump(SETUP_LOOP);
    push_block(B_LOOP);
    // An inner loop overwrites begin, so the outer value is saved and put back after the body.
    long save = begin;
    begin = pos();
    // Set after begin is taken, so the entry starts right at the loop head, where each round comes
    // back to.
    set_lineno(int_field(s, A.line.get()));
    expr(field(s, A.test.get()));
    long j = emit_jump(JUMP_IF_FALSE);
    emit(POP_TOP);
    long d = depth;
    ++loops;
    stmts(field(s, A.body.get()));
    --loops;
    emit(JUMP_ABSOLUTE, begin);
    begin = save;
    patch(j);
    // At loop exit the false test value is still on the stack.
    set_depth(d + 1);
    emit(POP_TOP);
    emit(POP_BLOCK);
    // Popped before the else suite, where break and continue refer to the loop outside.
    blocks.pop_back();
    orelse(s);
    patch(setup);
}

void Unit::for_stmt(PyObject *s)
{
    long setup = emit_jump(SETUP_LOOP);
    push_block(B_LOOP);
    expr(field(s, A.iter.get()));
    emit(GET_ITER);
    long d = depth;
    long save = begin;
    begin = pos();
    // Keeps the line but gives the loop head an entry of its own, with a line step of zero.
    set_lineno(last_line);
    long j = emit_jump(FOR_ITER);
    assign(field(s, A.target.get()));
    ++loops;
    stmts(field(s, A.body.get()));
    --loops;
    emit(JUMP_ABSOLUTE, begin);
    begin = save;
    patch(j);
    // FOR_ITER drops the iterator when it is exhausted, so the depth is one less than with the
    // iterator in place.
    set_depth(d - 1);
    emit(POP_BLOCK);
    blocks.pop_back();
    orelse(s);
    patch(setup);
}

void Unit::try_except(PyObject *s)
{
    long setup = emit_jump(SETUP_EXCEPT);
    push_block(B_EXCEPT);
    // The depth outside the statement, from which the depths at the handlers are counted.
    long level = depth;
    stmts(field(s, A.body.get()));
    emit(POP_BLOCK);
    blocks.pop_back();
    // A body that ends normally skips the handlers and goes to the else suite.
    long to_else = emit_jump(JUMP_FORWARD);
    patch(setup);
    std::vector<long> ends;
    bool prev_bare = false;
    for (PyObject *h : Seq(field(s, A.handlers.get()))) {
        // A bare except has to be the last handler; a further one is an error for the Python side.
        if (prev_bare)
            throw Fallback{};
        // The interpreter enters a handler with three entries pushed: type on top, then value,
        // then traceback.
        set_depth(level + 3);
        set_lineno(int_field(h, A.line.get()));
        long next = -1;
        PyObject *type = opt_field(h, A.type.get());
        if (type) {
            // The type is copied for the comparison, since a failed match has to leave all three
            // for the next handler.
            emit(DUP_TOP);
            expr(type);
            emit(COMPARE_OP, kExceptionMatch);
            next = emit_jump(JUMP_IF_FALSE);
            emit(POP_TOP);
        } else {
            prev_bare = true;
        }
        emit(POP_TOP);
        PyObject *target = opt_field(h, A.target.get());
        // By now the type has been popped, so the value is on top for the target, and the
        // traceback goes last.
        if (target)
            assign(target);
        else
            emit(POP_TOP);
        emit(POP_TOP);
        stmts(field(h, A.body.get()));
        ends.push_back(emit_jump(JUMP_FORWARD));
        if (next >= 0) {
            patch(next);
            // A failed match arrives with the comparison result on top of the three exception
            // entries.
            set_depth(level + 4);
            emit(POP_TOP);
        }
    }
    // Reached when no handler matched; it raises the exception again.
    emit(END_FINALLY);
    set_depth(level);
    patch(to_else);
    orelse(s);
    for (long j : ends)
        patch(j);
}

void Unit::try_finally(PyObject *s)
{
    long setup = emit_jump(SETUP_FINALLY);
    push_block(B_FINALLY);
    long level = depth;
    stmts(field(s, A.body.get()));
    emit(POP_BLOCK);
    blocks.pop_back();
    // The block of the try body ends here, and the finally suite gets a mark of its own because
    // other rules hold for continue and yield in it.
    push_block(B_END_FINALLY);
    // On the normal path None tells END_FINALLY that nothing is pending. An exception enters just
    // behind this load, with its own three entries.
    load_const(Py_None);
    patch(setup);
    // The depth on the exception path, which is the larger of the two.
    set_depth(level + 3);
    set_lineno(int_field(s, A.final_line.get()));
    stmts(field(s, A.final.get()));
    emit(END_FINALLY);
    blocks.pop_back();
    set_depth(level);
}

void Unit::function_def(PyObject *s)
{
    PyObject *args = field(s, A.args.get());
    Seq defaults(field(args, A.defaults.get()));
    // Defaults are evaluated in the enclosing unit and stay on the stack until MAKE_FUNCTION or
    // MAKE_CLOSURE collects them.
    for (PyObject *d : defaults)
        expr(d);
    PyObject *name = field(s, A.name.get());
    // The inner unit has tables of its own but shares S, and with it the nesting count and the
    // queued warnings.
    Built fn = Unit(S, S.scope_of(s)).function(s, name, args, field(s, A.body.get()), nullptr);
    make_function(fn, long(defaults.size));
    name_op(1, name);
}

void Unit::make_function(const Built &fn, long ndefaults)
{
    Seq free_names(fn.freevars.get());
    // The inner code finds its free variables by position, so the cells are pushed in its order.
    // In this unit a cell may be its own or one passed in from further out; a name that is neither
    // leads to the fallback.
    for (PyObject *name : free_names)
        emit(LOAD_CLOSURE, deref_index(name));
    // Passes on the key from assemble, so that equal code objects share one constant.
    long i = add_const(fn.code.get(), fn.key.get());
    if (i > 0xFFFF) {
        emit(LOAD_CONST, i);
    } else {
        last_const = pos();
        put3(LOAD_CONST, i);
        set_depth(depth + 1);
    }
    if (free_names.size)
        emit(MAKE_CLOSURE, ndefaults, int(free_names.size));
    else
        emit(MAKE_FUNCTION, ndefaults);
}

void Unit::class_def(PyObject *s)
{
    PyObject *name = field(s, A.name.get());
    // Name, tuple of bases and the namespace returned by the body are the three things BUILD_CLASS
    // takes, in this order.
    load_const(latin1(name).get());
    Seq bases(field(s, A.bases.get()));
    for (PyObject *b : bases)
        expr(b);
    emit(BUILD_TUPLE, long(bases.size));
    Built fn = Unit(S, S.scope_of(s)).klass(s);
    make_function(fn, 0);
    // Runs the class body as a function without arguments; it returns its namespace.
    emit(CALL_FUNCTION, 0);
    emit(BUILD_CLASS);
    name_op(1, name);
}

// -- assignment targets ---------------------------------------------------------

void Unit::assign(PyObject *t)
{
    // Expects the value to store on top of the stack and uses it up.
    Nest guard(S);
    switch (S.kind(t)) {
    case K_Name: name_op(1, field(t, A.id.get())); return;
    case K_Attribute:
        expr(field(t, A.value.get()));
        emit_name(STORE_ATTR, field(t, A.attr.get()));
        return;
    case K_Subscript:
        expr(field(t, A.value.get()));
        if (is_simple_slice(t)) {
            // slice_bounds emits the code for the bounds first, and its result then picks the
            // opcode.
            emit(STORE_SLICE_0 + slice_bounds(Seq(field(t, A.subs.get()))[0]));
        } else {
            subscript_index(t);
            emit(STORE_SUBSCR);
        }
        return;
    case K_Tuple:
    case K_List: {
        Seq elts(field(t, A.elts.get()));
        // The items come out with the first on top, so the targets are filled from left to right,
        // nested ones by recursion.
        emit(UNPACK_SEQUENCE, long(elts.size));
        for (PyObject *e : elts)
            assign(e);
        return;
    }
    default: throw Fallback{};
    }
}

void Unit::del(PyObject *t)
{
    Nest guard(S);
    switch (S.kind(t)) {
    case K_Name: name_op(2, field(t, A.id.get())); return;
    case K_Attribute:
        expr(field(t, A.value.get()));
        emit_name(DELETE_ATTR, field(t, A.attr.get()));
        return;
    case K_Subscript:
        expr(field(t, A.value.get()));
        if (is_simple_slice(t)) {
            emit(DELETE_SLICE_0 + slice_bounds(Seq(field(t, A.subs.get()))[0]));
        } else {
            subscript_index(t);
            emit(DELETE_SUBSCR);
        }
        return;
    case K_Tuple:
    case K_List:
        // Unlike assign there is no value on the stack, so a list of targets is deleted one by one
        // without unpacking.
        for (PyObject *e : Seq(field(t, A.elts.get())))
            del(e);
        return;
    default: throw Fallback{};
    }
}

// -- expressions ------------------------------------------------------------------

void Unit::expr(PyObject *e)
{
    // Each case leaves exactly one value on the stack; the callers' depth tracking and jump
    // targets depend on it.
    Nest guard(S);
    switch (S.kind(e)) {
    case K_Name: name_op(0, field(e, A.id.get())); break;
    case K_Num: load_const(number(e, false).get()); break;
    case K_Str: load_const(field(e, A.value.get())); break;
    case K_Tuple: build(e, BUILD_TUPLE); break;
    case K_List: build(e, BUILD_LIST); break;
    case K_Dict: dict(e); break;
    case K_Backquote:
        expr(field(e, A.value.get()));
        emit(UNARY_CONVERT);
        break;
    case K_Attribute:
        expr(field(e, A.value.get()));
        emit_name(LOAD_ATTR, field(e, A.attr.get()));
        break;
    case K_Subscript: subscript(e); break;
    case K_Call: call(e); break;
    case K_Lambda: lambda(e); break;
    case K_BinOp: binop(e); break;
    case K_UnaryOp: unaryop(e); break;
    case K_Not:
        expr(field(e, A.operand.get()));
        emit(UNARY_NOT);
        break;
    case K_BoolOp: boolop(e); break;
    case K_Compare: compare(e); break;
    case K_ListComp: listcomp(e); break;
    default: throw Fallback{};
    }
}

// The value of a number literal (its warning kept for the end), or a
// fallback where the Python side would reject it.
Ref Unit::number(PyObject *e, bool negate)
{
    PyObject *text = field(e, A.text.get());
    long v = 0;
    if (decimal_int(text, negate, v))
        return long_obj(v);
    double d = 0;
    if (decimal_float(text, negate, d))
        return checked(PyFloat_FromDouble(d));
    // parse_number gives a pair: the value, and a warning message or None.
    Ref r(PyObject_CallFunctionObjArgs(S.parse_number.get(), text, negate ? Py_True : Py_False,
                                       nullptr));
    if (!r) {
        // These two exceptions mean a literal the parser rejects, so the Python side reports it;
        // others are genuine failures.
        if (!PyErr_ExceptionMatches(PyExc_ValueError) &&
            !PyErr_ExceptionMatches(PyExc_OverflowError))
            throw PyFailure{};
        PyErr_Clear();
        throw Fallback{};
    }
    Seq pair(r.get());
    if (pair.size != 2)
        throw Fallback{};
    // Queued with its line, and only if there is somebody to tell.
    if (pair[1] != Py_None && S.warnings.get() != Py_None)
        S.future_warnings.emplace_back(Ref::borrow(pair[1]), as_long(field(e, A.line.get())));
    return Ref::borrow(pair[0]);
}

// 2.3 drops an if/elif clause whose test is a lone zero number, a lone empty
// string token, or __debug__ under -O.
bool Unit::is_constant_false(PyObject *test)
{
    if (flag_field(test, A.paren.get()))
        return false;
    switch (S.kind(test)) {
    case K_Num: {
        PyObject *text = field(test, A.text.get());
        long v = 0;
        if (decimal_int(text, false, v))
            return v == 0;
        // Only the value is of interest here; a warning in the pair is not queued.
        Ref r(PyObject_CallFunctionObjArgs(S.parse_number.get(), text, Py_False, nullptr));
        if (!r) {
            if (!PyErr_ExceptionMatches(PyExc_ValueError) &&
                !PyErr_ExceptionMatches(PyExc_OverflowError))
                throw PyFailure{};
            PyErr_Clear();
            // A bad literal does not count as false, so the clause is compiled, and number meets
            // the error again and falls back.
            return false;
        }
        return !truth(Seq(r.get())[0]);
    }
    case K_Str:
        // Two adjacent empty strings are more than one token and do not count.
        return as_long(field(test, A.ntokens.get())) == 1 && !truth(field(test, A.value.get()));
    case K_Name:
        return S.optimize && is_str(field(test, A.id.get()), "__debug__");
    default:
        return false;
    }
}

void Unit::build(PyObject *e, int op)
{
    Seq elts(field(e, A.elts.get()));
    for (PyObject *x : elts)
        expr(x);
    emit(op, long(elts.size));
}

void Unit::dict(PyObject *e)
{
    // The dictionary starts out empty and is filled item by item, so its size is not given.
    emit(BUILD_MAP, 0);
    for (PyObject *item : Seq(field(e, A.items.get()))) {
        Seq kv(item);
        if (kv.size != 2)
            throw Fallback{};
        emit(DUP_TOP);
        expr(kv[0]);
        expr(kv[1]);
        // The stack holds the dictionary, its copy, key and value. Moving the value below the copy
        // and the key gives STORE_SUBSCR its order and leaves the dictionary for the next item.
        emit(ROT_THREE);
        emit(STORE_SUBSCR);
    }
}

void Unit::subscript(PyObject *e)
{
    expr(field(e, A.value.get()));
    if (is_simple_slice(e)) {
        emit(SLICE_0 + slice_bounds(Seq(field(e, A.subs.get()))[0]));
    } else {
        subscript_index(e);
        emit(BINARY_SUBSCR);
    }
}

bool Unit::is_simple_slice(PyObject *e)
{
    // True for x[a:b] and its shorter forms, which have opcodes of their own. A second colon, even
    // with nothing after it, or a comma makes it a general subscript.
    Seq subs(field(e, A.subs.get()));
    return subs.size == 1 && !truth(field(e, A.tuple_form.get())) &&
           S.kind(subs[0]) == K_SliceItem && !truth(field(subs[0], A.has_stride.get()));
}

int Unit::slice_bounds(PyObject *sl)
{
    // Pushes the bounds that are present and returns them as bits, 1 for lower and 2 for upper, so
    // x[a:] gives 1 and x[:b] gives 2.
    int n = 0;
    if (PyObject *lower = opt_field(sl, A.lower.get())) {
        expr(lower);
        n |= 1;
    }
    if (PyObject *upper = opt_field(sl, A.upper.get())) {
        expr(upper);
        n |= 2;
    }
    return n;
}

void Unit::subscript_index(PyObject *e)
{
    // Pushes a single index object. Bounds left out of a slice become None, as does an empty
    // stride after a second colon.
    Seq subs(field(e, A.subs.get()));
    for (PyObject *s : subs) {
        int k = S.kind(s);
        if (k == K_SliceItem) {
            for (PyObject *name : {A.lower.get(), A.upper.get()}) {
                PyObject *part = opt_field(s, name);
                if (part)
                    expr(part);
                else
                    load_const(Py_None);
            }
            if (truth(field(s, A.has_stride.get()))) {
                PyObject *stride = opt_field(s, A.stride.get());
                if (stride)
                    expr(stride);
                else
                    load_const(Py_None);
                emit(BUILD_SLICE, 3);
            } else {
                emit(BUILD_SLICE, 2);
            }
        } else if (k == K_EllipsisItem) {
            load_const(Py_Ellipsis);
        } else {
            expr(s);
        }
    }
    // A trailing comma makes a tuple even of one item.
    if (subs.size > 1 || truth(field(e, A.tuple_form.get())))
        emit(BUILD_TUPLE, long(subs.size));
}

void Unit::call(PyObject *e)
{
    expr(field(e, A.func.get()));
    bool have_line = false;
    long line = 0;
    // Arguments on a later line than the one before them get a line-table entry.
    auto follow = [&](PyObject *node) {
        long l = int_field(node, A.line.get());
        // The first argument only sets the line to compare with; it adds no entry.
        if (!have_line) {
            have_line = true;
            line = l;
        } else if (l != line) {
            line = l;
            set_lineno(line);
        }
    };
    Seq args(field(e, A.args.get()));
    for (PyObject *a : args) {
        follow(a);
        expr(a);
    }
    Seq keywords(field(e, A.keywords.get()));
    for (PyObject *item : keywords) {
        Seq kv(item);
        if (kv.size != 2)
            throw Fallback{};
        follow(kv[0]);
        // Keyword names go on the stack as byte strings, each followed by its value.
        load_const(latin1(field(kv[0], A.id.get())).get());
        expr(kv[1]);
    }
    int op = CALL_FUNCTION;
    if (PyObject *star = opt_field(e, A.star.get())) {
        expr(star);
        op = CALL_FUNCTION_VAR;
    }
    if (PyObject *dstar = opt_field(e, A.dstar.get())) {
        expr(dstar);
        op = op == CALL_FUNCTION ? CALL_FUNCTION_KW : CALL_FUNCTION_VAR_KW;
    }
    // Positional arguments are counted in the low byte and keywords in the next: two and one give
    // 0x0102. The star arguments are not counted but shown by the opcode.
    emit(op, long(args.size) | (long(keywords.size) << 8));
}

void Unit::lambda(PyObject *e)
{
    PyObject *args = field(e, A.args.get());
    Seq defaults(field(args, A.defaults.get()));
    for (PyObject *d : defaults)
        expr(d);
    // The expression goes in the last parameter and the body is null, so function emits a return
    // of its value.
    Built fn = Unit(S, S.scope_of(e))
                   .function(e, S.N.s_lambda.get(), args, nullptr, field(e, A.body.get()));
    make_function(fn, long(defaults.size));
}

void Unit::binop(PyObject *e)
{
    expr(field(e, A.left.get()));
    expr(field(e, A.right.get()));
    int op = lookup_op(kBinOps, field(e, A.op.get()));
    // Under the division import / becomes true division; // has its own opcode and is not
    // affected.
    if (op == BINARY_DIVIDE && S.division)
        op = BINARY_TRUE_DIVIDE;
    emit(op);
}

void Unit::unaryop(PyObject *e)
{
    PyObject *x = field(e, A.operand.get());
    int op = lookup_op(kUnOps, field(e, A.op.get()));
    // A number in parentheses is not folded, so -(5) negates at run time.
    if (S.kind(x) == K_Num && !flag_field(x, A.paren.get())) {
        if (op == UNARY_POSITIVE) {
            load_const(number(x, false).get());
            return;
        }
        PyObject *text = field(x, A.text.get());
        if (!PyUnicode_Check(text) || PyUnicode_GET_LENGTH(text) == 0)
            throw Fallback{};
        // -5 becomes one constant. A literal starting with 0, such as 0.5, or a zero like .0 is
        // loaded positive and negated at run time by the code at the end.
        if (op == UNARY_NEGATIVE && PyUnicode_READ_CHAR(text, 0) != '0' && !is_float_zero(text)) {
            load_const(number(x, true).get());
            return;
        }
        if (op == UNARY_INVERT) {
            Ref v = number(x, false);
            // ~5 is stored as -6. For other numbers the instruction is emitted, and the error is
            // left to run time.
            if (PyLong_Check(v.get())) {
                load_const(checked(PyNumber_Invert(v.get())).get());
                return;
            }
            load_const(v.get());
            emit(UNARY_INVERT);
            return;
        }
    }
    expr(x);
    emit(op);
}

void Unit::boolop(PyObject *e)
{
    // The jump leaves the deciding operand on the stack as the result; if it is not taken, the
    // operand is popped before the next one. So both ways reach the end with one value.
    int op = is_str(field(e, A.op.get()), "and") ? JUMP_IF_FALSE : JUMP_IF_TRUE;
    std::vector<long> jumps;
    Seq values(field(e, A.values.get()));
    for (Py_ssize_t i = 0; i < values.size; ++i) {
        expr(values[i]);
        if (i < values.size - 1) {
            jumps.push_back(emit_jump(op));
            emit(POP_TOP);
        }
    }
    for (long j : jumps)
        patch(j);
}

void Unit::compare(PyObject *e)
{
    expr(field(e, A.left.get()));
    Seq ops(field(e, A.ops.get()));
    Seq comparators(field(e, A.comparators.get()));
    if (ops.size != comparators.size || ops.size == 0)
        throw Fallback{};
    if (ops.size == 1) {
        expr(comparators[0]);
        emit(COMPARE_OP, lookup_op(kCmpOps, ops[0]));
        return;
    }
    std::vector<long> jumps;
    for (Py_ssize_t i = 0; i < ops.size; ++i) {
        bool last = i == ops.size - 1;
        expr(comparators[i]);
        if (!last) {
            // In a < b < c the stack a, b becomes b, a, b: the comparison takes the upper two, and
            // b waits for the next round without being evaluated twice.
            emit(DUP_TOP);
            emit(ROT_THREE);
        }
        emit(COMPARE_OP, lookup_op(kCmpOps, ops[i]));
        if (!last) {
            jumps.push_back(emit_jump(JUMP_IF_FALSE));
            emit(POP_TOP);
        }
    }
    // The depth after the last comparison, with a single result on the stack.
    long d = depth;
    long end = emit_jump(JUMP_FORWARD);
    for (long j : jumps)
        patch(j);
    // A chain that breaks off arrives with the waiting operand below the false result; the swap
    // and the pop remove that operand.
    set_depth(d + 1);
    emit(ROT_TWO);
    emit(POP_TOP);
    patch(end);
}

void Unit::listcomp(PyObject *e)
{
    // The hidden name is numbered by nesting depth: a comprehension inside another uses _[2],
    // while one after the other both use _[1].
    ++tmpname;
    Ref tmp = checked(PyUnicode_FromFormat("_[%ld]", tmpname));
    emit(BUILD_LIST, 0);
    // One reference stays on the stack as the result; the copy gives up its append method, which
    // is kept under the hidden name.
    emit(DUP_TOP);
    emit_name(LOAD_ATTR, S.N.s_append.get());
    name_op(1, tmp.get());
    list_iter(e, 0, tmp.get());
    // Removes the hidden name again, so that it does not stay behind in the namespace.
    name_op(2, tmp.get());
    --tmpname;
}

void Unit::list_iter(PyObject *e, Py_ssize_t i, PyObject *tmp)
{
    Nest guard(S);
    Seq clauses(field(e, A.clauses.get()));
    // Past the last clause the innermost step is reached: call the stored append with the element
    // and drop its result.
    if (i == clauses.size) {
        name_op(0, tmp);
        expr(field(e, A.elt.get()));
        emit(CALL_FUNCTION, 1);
        emit(POP_TOP);
        return;
    }
    PyObject *c = clauses[i];
    if (S.kind(c) == K_ListFor) {
        // No SETUP_LOOP is needed, since no break can occur inside an expression.
        expr(field(c, A.iter.get()));
        emit(GET_ITER);
        long d = depth;
        long save = begin;
        begin = pos();
        long j = emit_jump(FOR_ITER);
        assign(field(c, A.target.get()));
        ++loops;
        list_iter(e, i + 1, tmp);
        --loops;
        emit(JUMP_ABSOLUTE, begin);
        begin = save;
        patch(j);
        // The exhausted iterator is gone.
        set_depth(d - 1);
        return;
    }
    expr(field(c, A.test.get()));
    long a = emit_jump(JUMP_IF_FALSE);
    emit(POP_TOP);
    long d = depth;
    list_iter(e, i + 1, tmp);
    long end = emit_jump(JUMP_FORWARD);
    patch(a);
    set_depth(d + 1);
    // A failed condition arrives with its value on the stack; the path that appended has popped it
    // already and jumps over this pop.
    emit(POP_TOP);
    patch(end);
}

Ref run(PyObject *module, PyObject *ctx, PyObject *root, PyObject *tree, PyObject *mode)
{
    // Declared before shared and so destroyed after it, because Shared keeps a reference to the
    // Names it is given.
    std::unique_ptr<Names> local;
    Shared shared(names_for(module, local), ctx);
    Unit unit(shared, root);
    Ref code;
    if (is_str(mode, "eval"))
        code = unit.eval(tree).code;
    else if (is_str(mode, "single"))
        code = unit.interactive(tree).code;
    else if (is_str(mode, "exec"))
        code = unit.module(tree).code;
    else
        throw Fallback{};
    // From here on the code is complete and no fallback follows. If warn raises, the exception
    // goes to the caller as a failure.
    for (const auto &[message, line] : shared.future_warnings) {
        checked(PyObject_CallMethod(shared.warnings.get(), "warn", "sOOl", "FutureWarning", message.get(),
                                    shared.filename.get(), line));
    }
    return code;
}

} // namespace

// Entry point for Python, with the arguments context, root scope, tree and mode. C++ exceptions
// are turned into Python results here and must not reach the interpreter.
PyObject *generate(PyObject *module, PyObject *const *args, Py_ssize_t nargs)
{
    if (nargs != 4) {
        PyErr_SetString(PyExc_TypeError, "generate() takes 4 arguments");
        return nullptr;
    }
    try {
        return run(module, args[0], args[1], args[2], args[3]).release();
    } catch (const Fallback &) {
        // Clears any exception left pending, since None is an ordinary result that asks the caller
        // to use the Python generator.
        PyErr_Clear();
        Py_RETURN_NONE;
    } catch (const PyFailure &) {
        // The Python exception is already set; returning null passes it on.
        return nullptr;
    } catch (const std::bad_alloc &) {
        return PyErr_NoMemory();
    }
}

} // namespace py23c
