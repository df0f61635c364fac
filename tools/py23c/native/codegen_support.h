// Pieces the code generator and the symbol table's walk share: references,
// the bail-out signals, the 2.3 instruction set and read access to the Python
// syntax tree.
#pragma once

#include "native.h"
#include "py_ref.h"

#include <cstdint>
#include <memory>
#include <vector>
#include <utility>

namespace py23c {

// Thrown where the Python code generator must redo the whole compilation:
// anything it would report (an error or a warning) and anything unusual.
struct Fallback {};
// Thrown where a Python error is set that the caller must see.
struct PyFailure {};

using Ref = vantrel::PyRef;

// A new reference from a call that signals failure with null.
inline Ref checked(PyObject *owned)
{
    if (!owned)
        throw PyFailure{};
    return Ref(owned);
}

enum Op : int {
    POP_TOP = 1, ROT_TWO = 2, ROT_THREE = 3, DUP_TOP = 4, ROT_FOUR = 5,
    UNARY_POSITIVE = 10, UNARY_NEGATIVE = 11, UNARY_NOT = 12, UNARY_CONVERT = 13,
    UNARY_INVERT = 15, BINARY_POWER = 19, BINARY_MULTIPLY = 20, BINARY_DIVIDE = 21,
    BINARY_MODULO = 22, BINARY_ADD = 23, BINARY_SUBTRACT = 24, BINARY_SUBSCR = 25,
    BINARY_FLOOR_DIVIDE = 26, BINARY_TRUE_DIVIDE = 27, INPLACE_FLOOR_DIVIDE = 28,
    INPLACE_TRUE_DIVIDE = 29, SLICE_0 = 30, STORE_SLICE_0 = 40, DELETE_SLICE_0 = 50,
    INPLACE_ADD = 55, INPLACE_SUBTRACT = 56, INPLACE_MULTIPLY = 57, INPLACE_DIVIDE = 58,
    INPLACE_MODULO = 59, STORE_SUBSCR = 60, DELETE_SUBSCR = 61, BINARY_LSHIFT = 62,
    BINARY_RSHIFT = 63, BINARY_AND = 64, BINARY_XOR = 65, BINARY_OR = 66,
    INPLACE_POWER = 67, GET_ITER = 68, PRINT_EXPR = 70, PRINT_ITEM = 71,
    PRINT_NEWLINE = 72, PRINT_ITEM_TO = 73, PRINT_NEWLINE_TO = 74, INPLACE_LSHIFT = 75,
    INPLACE_RSHIFT = 76, INPLACE_AND = 77, INPLACE_XOR = 78, INPLACE_OR = 79,
    BREAK_LOOP = 80, LOAD_LOCALS = 82, RETURN_VALUE = 83, IMPORT_STAR = 84,
    EXEC_STMT = 85, YIELD_VALUE = 86, POP_BLOCK = 87, END_FINALLY = 88, BUILD_CLASS = 89,
    HAVE_ARGUMENT = 90,
    STORE_NAME = 90, DELETE_NAME = 91, UNPACK_SEQUENCE = 92, FOR_ITER = 93,
    STORE_ATTR = 95, DELETE_ATTR = 96, STORE_GLOBAL = 97, DELETE_GLOBAL = 98,
    DUP_TOPX = 99, LOAD_CONST = 100, LOAD_NAME = 101, BUILD_TUPLE = 102,
    BUILD_LIST = 103, BUILD_MAP = 104, LOAD_ATTR = 105, COMPARE_OP = 106,
    IMPORT_NAME = 107, IMPORT_FROM = 108, JUMP_FORWARD = 110, JUMP_IF_FALSE = 111,
    JUMP_IF_TRUE = 112, JUMP_ABSOLUTE = 113, LOAD_GLOBAL = 116, CONTINUE_LOOP = 119,
    SETUP_LOOP = 120, SETUP_EXCEPT = 121, SETUP_FINALLY = 122, LOAD_FAST = 124,
    STORE_FAST = 125, DELETE_FAST = 126, RAISE_VARARGS = 130, CALL_FUNCTION = 131,
    MAKE_FUNCTION = 132, BUILD_SLICE = 133, MAKE_CLOSURE = 134, LOAD_CLOSURE = 135,
    LOAD_DEREF = 136, STORE_DEREF = 137, CALL_FUNCTION_VAR = 140, CALL_FUNCTION_KW = 141,
    CALL_FUNCTION_VAR_KW = 142, EXTENDED_ARG = 143,
};

enum CodeFlag : int {
    F_OPTIMIZED = 0x1, F_NEWLOCALS = 0x2, F_VARARGS = 0x4, F_VARKEYWORDS = 0x8,
    F_GENERATOR = 0x20, F_NOFREE = 0x40, F_FUTURE_DIVISION = 0x2000,
};

// Net stack effect of an instruction, or kVariable where the argument decides.
constexpr int kVariable = 127;
int fixed_effect(int op);
int stack_effect(int op, long arg, int nfree);
bool is_jump(int op);

// Syntax tree kinds: the strings of Node.kind.
enum Kind : int {
    K_Simple, K_ExprStmt, K_Assign, K_AugAssign, K_Print, K_Del, K_Pass, K_Break,
    K_Continue, K_Return, K_Yield, K_Raise, K_Global, K_Exec, K_Assert, K_Import,
    K_ImportFrom, K_If, K_While, K_For, K_TryExcept, K_TryFinally, K_FunctionDef,
    K_ClassDef,
    K_Name, K_Num, K_Str, K_Tuple, K_List, K_Dict, K_Backquote, K_Attribute, K_Subscript,
    K_SliceItem, K_EllipsisItem, K_Call, K_Lambda, K_BinOp, K_UnaryOp, K_Not, K_BoolOp,
    K_Compare, K_ListComp, K_ListFor, K_ListIf, K_Handler,
    K_Count
};
extern const char *const kKindNames[K_Count];

// The attribute names looked up on nodes, scopes and the context, interned once per call.
#define PY23C_ATTRS(X)                                                                        \
    X(kind) X(line) X(paren) X(stmts) X(value) X(targets) X(target) X(op) X(dest) X(values)   \
    X(nl) X(exprs) X(body) X(globals) X(locals) X(test) X(msg) X(names) X(module) X(tests)    \
    X(orelse) X(iter) X(handlers) X(type) X(final) X(final_line) X(args) X(name) X(bases)     \
    X(id) X(text) X(elts) X(items) X(attr) X(subs) X(tuple_form) X(lower) X(upper) X(stride)  \
    X(has_stride) X(func) X(keywords) X(star) X(dstar) X(left) X(right) X(operand) X(ops)     \
    X(comparators) X(elt) X(clauses) X(ntokens) X(params) X(defaults) X(vararg) X(kwarg)      \
    X(private_) X(varnames) X(cellvars) X(freevars) X(generator) X(optimized)                 \
    X(explicit_globals) X(bound) X(tuple_names) X(cellset) X(free) X(filename) X(optimize)    \
    X(division) X(symtable) X(interactive) X(future_nodes) X(scopes) X(bare_exec) X(exec_in)   \
    X(import_star) X(argcount) X(nlocals) X(stacksize) X(flags) X(code) X(consts)             \
    X(firstlineno) X(lnotab) X(warnings) X(used) X(children) X(root) X(cur) X(opt_line)

struct Attrs {
#define PY23C_FIELD(n) Ref n;
    PY23C_ATTRS(PY23C_FIELD)
#undef PY23C_FIELD
    Attrs();
};

// The names and constants every call uses, made once and kept on the module.
struct Names {
    Attrs a;
    Ref kinds; // kind string -> Kind
    Ref s_name, s_module, s_doc, s_dict, s_append, s_assertion, s_module_name, s_lambda, s_dot,
        s_code_tag, s_tuple_tag, star_tuple;
    Names();
};

// The module's Names, made on first use; a private one where there is no module.
const Names &names_for(PyObject *module, std::unique_ptr<Names> &local);

// A list's or tuple's items, borrowed.
struct Seq {
    PyObject *const *items = nullptr;
    Py_ssize_t size = 0;
    explicit Seq(PyObject *o);
    PyObject *operator[](Py_ssize_t i) const { return items[i]; }
    PyObject *const *begin() const { return items; }
    PyObject *const *end() const { return items + size; }
};

// Reads the fields of syntax tree nodes (their instance dicts) and their kinds.
class Fields {
public:
    // kinds: a dict of kind name -> number.
    explicit Fields(PyObject *kinds) : kinds_(kinds) {}
    // Borrowed; a missing field is something this code does not know.
    PyObject *get(PyObject *node, PyObject *name);
    // The same, with None given as null.
    PyObject *opt(PyObject *node, PyObject *name);
    long integer(PyObject *node, PyObject *name);
    // Absent means False: the parser sets `paren` only where it is true.
    bool flag(PyObject *node, PyObject *name);
    int kind(PyObject *node, PyObject *kind_name);

private:
    // The parser's kind strings are a few shared objects: their numbers are
    // remembered by address, for the length of one call.
    struct KindSlot {
        PyObject *name = nullptr;
        int kind = -1;
    };
    static constexpr int kSlots = 64;
    PyObject *kinds_;
    KindSlot slots_[kSlots];
    static PyObject *find(PyObject *node, PyObject *name);
};

bool truth(PyObject *o);
bool is_str(PyObject *o, const char *ascii);

} // namespace py23c
