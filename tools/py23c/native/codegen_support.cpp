/*
 * Answers stack-effect and jump questions about 2.3 opcodes, and reads Python syntax tree nodes
 * through the C API. Names holds the interned attribute strings and the dict from kind string to
 * number; names_for builds it once per module and keeps it there in a capsule. Fields takes such a
 * dict and looks attributes up by those strings, caching kind numbers by address. Unfamiliar input
 * raises Fallback with no Python error pending, while PyFailure leaves the error set for the
 * caller.
 */
#include "codegen_support.h"

#include <string>

namespace py23c {

namespace {

// 2.3's fixed stack effects by opcode; kVariable where the argument decides.
constexpr signed char kEffect[144] = {
    127, -1, 0, 0, 1, 0, 127, 127, 127, 127, 0, 0, 0, 0, 127, 0, 127, 127, 127, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -2, 127, 127, 127, 127, 127, 127,
    -2, -3, -3, -4, 127, 127, 127, 127, 127, 127, -1, -2, -2, -3, 127, -1, -1, -1, -1, -1,
    -3, -2, -1, -1, -1, -1, -1, -1, 0, 127, -1, -1, 0, -2, -1, -1, -1, -1, -1, -1,
    0, 127, 1, -1, -1, -3, -1, 0, -1, -2, -1, 0, 127, 1, 127, -2, -1, -1, 0, 127,
    1, 1, 127, 127, 1, 0, -1, 0, 1, 127, 0, 0, 0, 0, 127, 127, 1, 127, 127, 0,
    0, 0, 0, 127, 1, -1, 0, 127, 127, 127, 127, 127, 127, 127, 127, 1, 1, -1, 127, 127,
    127, 127, 127, 127,
};

// Keeps the text exactly as given; intern() below would turn "__name__" into "__name_".
Ref interned(const char *s)
{
    return checked(PyUnicode_InternFromString(s));
}

// An attribute name: C++ keywords carry a trailing underscore.
Ref intern(const char *name)
{
    std::string s(name);
    // Drops one underscore at most, so private_ looks up "private".
    if (!s.empty() && s.back() == '_')
        s.pop_back();
    return checked(PyUnicode_InternFromString(s.c_str()));
}

} // namespace

// Order must match enum Kind, since Names stores each string's index as its number: "Simple" is 0,
// "ExprStmt" is 1.
const char *const kKindNames[K_Count] = {
    "Simple", "ExprStmt", "Assign", "AugAssign", "Print", "Del", "Pass", "Break",
    "Continue", "Return", "Yield", "Raise", "Global", "Exec", "Assert", "Import",
    "ImportFrom", "If", "While", "For", "TryExcept", "TryFinally", "FunctionDef",
    "ClassDef",
    "Name", "Num", "Str", "Tuple", "List", "Dict", "Backquote", "Attribute", "Subscript",
    "SliceItem", "EllipsisItem", "Call", "Lambda", "BinOp", "UnaryOp", "Not", "BoolOp",
    "Compare", "ListComp", "ListFor", "ListIf", "Handler",
};

// An opcode outside the table gives kVariable, which stack_effect turns into a Fallback.
// FOR_ITER's +1 holds for the fall-through path; when the iterator is exhausted it is popped
// instead.
int fixed_effect(int op)
{
    return op >= 0 && op < 144 ? kEffect[op] : kVariable;
}

int stack_effect(int op, long arg, int nfree)
{
    int e = fixed_effect(op);
    if (e != kVariable)
        return e;
    switch (op) {
    // Pops the sequence and pushes arg items: 3 targets give +2.
    case UNPACK_SEQUENCE: return int(arg - 1);
    case DUP_TOPX: return int(arg);
    case BUILD_TUPLE:
    case BUILD_LIST:
    // Pops arg items and pushes one result, so an empty tuple gives +1.
    case BUILD_SLICE: return int(1 - arg);
    case RAISE_VARARGS:
    case MAKE_FUNCTION: return int(-arg);
    // The free variables' cells lie on the stack one by one beside the defaults, so each counts.
    case MAKE_CLOSURE: return int(-arg - nfree);
    case CALL_FUNCTION:
    case CALL_FUNCTION_VAR:
    case CALL_FUNCTION_KW:
    case CALL_FUNCTION_VAR_KW: {
        // The low byte counts positional arguments and the bits above it keyword pairs, two slots
        // each: 0x0102 gives 2 + 2 = 4, an effect of -4. The result takes the callable's slot.
        long n = (arg & 0xFF) + 2 * (arg >> 8);
        int extra = op == CALL_FUNCTION ? 0 : op == CALL_FUNCTION_VAR_KW ? 2 : 1;
        return int(-n - extra);
    }
    default: throw Fallback{};
    }
}

bool is_jump(int op)
{
    switch (op) {
    case FOR_ITER: case JUMP_FORWARD: case JUMP_IF_FALSE: case JUMP_IF_TRUE:
    case JUMP_ABSOLUTE: case CONTINUE_LOOP: case SETUP_LOOP: case SETUP_EXCEPT:
    case SETUP_FINALLY:
        return true;
    default:
        return false;
    }
}

Attrs::Attrs()
{
#define PY23C_INIT(n) n = intern(#n);
    PY23C_ATTRS(PY23C_INIT)
#undef PY23C_INIT
}

// Holds bare pointers into the object's storage, so the list or tuple must stay alive and must not
// be resized while this is in use.
Seq::Seq(PyObject *o)
{
    if (PyList_Check(o)) {
        items = PySequence_Fast_ITEMS(o);
        size = PyList_GET_SIZE(o);
    } else if (PyTuple_Check(o)) {
        items = PySequence_Fast_ITEMS(o);
        size = PyTuple_GET_SIZE(o);
    } else {
        throw Fallback{};
    }
}

PyObject *Fields::find(PyObject *node, PyObject *name)
{
    // Nodes keep their dict, so the borrowed value outlives this reference.
    Ref d(Py_TYPE(node)->tp_dictoffset ? PyObject_GenericGetDict(node, nullptr) : nullptr);
    if (!d || !PyDict_Check(d.get())) {
        PyErr_Clear();
        throw Fallback{};
    }
    // Only the instance dict is searched, so class attributes and properties count as missing.
    PyObject *r = PyDict_GetItemWithError(d.get(), name);
    if (!r && PyErr_Occurred())
        throw PyFailure{};
    return r;
}

PyObject *Fields::get(PyObject *node, PyObject *name)
{
    PyObject *r = find(node, name);
    if (!r)
        throw Fallback{};
    return r;
}

PyObject *Fields::opt(PyObject *node, PyObject *name)
{
    PyObject *v = get(node, name);
    return v == Py_None ? nullptr : v;
}

long Fields::integer(PyObject *node, PyObject *name)
{
    PyObject *v = get(node, name);
    if (!PyLong_Check(v))
        throw Fallback{};
    long n = PyLong_AsLong(v);
    // -1 is also a valid value; only a pending error marks overflow.
    if (n == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        throw Fallback{};
    }
    return n;
}

bool Fields::flag(PyObject *node, PyObject *name)
{
    PyObject *v = find(node, name);
    return v && truth(v);
}

int Fields::kind(PyObject *node, PyObject *kind_name)
{
    PyObject *k = get(node, kind_name);
    // Addresses 1024 bytes apart share a slot (16 * 64), and the later one simply replaces the
    // earlier. No reference is held, so kind strings must outlive this object, or a reused address
    // could match a stale entry.
    KindSlot &slot = slots_[(reinterpret_cast<std::uintptr_t>(k) >> 4) % kSlots];
    if (slot.name == k)
        return slot.kind;
    // Lookup here is by equality, so an equal string at another address still resolves.
    PyObject *n = PyDict_GetItemWithError(kinds_, k);
    if (!n) {
        if (PyErr_Occurred())
            throw PyFailure{};
        throw Fallback{};
    }
    slot.name = k;
    slot.kind = int(PyLong_AsLong(n));
    return slot.kind;
}

bool truth(PyObject *o)
{
    int r = PyObject_IsTrue(o);
    if (r < 0)
        throw PyFailure{};
    return r != 0;
}

bool is_str(PyObject *o, const char *ascii)
{
    return PyUnicode_Check(o) && PyUnicode_CompareWithASCIIString(o, ascii) == 0;
}

Names::Names()
{
    kinds = checked(PyDict_New());
    for (int i = 0; i < K_Count; ++i) {
        // The dict takes its own references, so these temporaries may die here.
        if (PyDict_SetItem(kinds.get(), interned(kKindNames[i]).get(), checked(PyLong_FromLong(i)).get()) < 0)
            throw PyFailure{};
    }
    s_name = interned("__name__");
    s_module = interned("__module__");
    s_doc = interned("__doc__");
    s_dict = interned("__dict__");
    s_append = interned("append");
    s_assertion = interned("AssertionError");
    s_module_name = interned("?");
    s_lambda = interned("<lambda>");
    s_dot = interned(".");
    s_code_tag = interned("code");
    s_tuple_tag = interned("tuple");
    star_tuple = checked(Py_BuildValue("(y)", "*"));
}

constexpr const char *kNamesCapsule = "_py23c.names";

void free_names(PyObject *capsule)
{
    delete static_cast<Names *>(PyCapsule_GetPointer(capsule, kNamesCapsule));
}

// The module's Names, made on first use; a private one where there is no module.
const Names &names_for(PyObject *module, std::unique_ptr<Names> &local)
{
    if (!module || !PyModule_Check(module)) {
        local = std::make_unique<Names>();
        return *local;
    }
    PyObject *dict = PyModule_GetDict(module);
    PyObject *cap = PyDict_GetItemString(dict, "_names");
    // The name check keeps an unrelated object under this key from being read as Names.
    if (cap && PyCapsule_IsValid(cap, kNamesCapsule))
        return *static_cast<Names *>(PyCapsule_GetPointer(cap, kNamesCapsule));
    auto made = std::make_unique<Names>();
    Ref capsule = checked(PyCapsule_New(made.get(), kNamesCapsule, free_names));
    // The capsule now owns the Names: if storing it fails, dropping the capsule frees them. On
    // success the module's dict keeps them alive, so the entry must stay while the returned
    // reference is used.
    Names *names = made.release();
    if (PyDict_SetItemString(dict, "_names", capsule.get()) < 0)
        throw PyFailure{};
    return *names;
}

} // namespace py23c
