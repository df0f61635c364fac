// The symbol table's walk over the tree, building the Python Scope objects
// that symtable.SymbolTable.build would: scopes in the same order, names added
// to their sets in the same order. Resolving free and cell names stays in
// Python; it works per scope, not per node. Whatever would warn or raise
// hands the walk back to Python.
#include "native.h"

#include <cstdint>
#include <string>
#include <vector>

namespace py23c {

namespace {

enum Kind {
    kName, kNum, kStr, kTuple, kList, kDict, kBackquote, kAttribute, kSubscript, kSliceItem,
    kEllipsisItem, kCall, kLambda, kBinOp, kUnaryOp, kNot, kBoolOp, kCompare, kListComp,
    kListFor, kListIf, kSimple, kExprStmt, kAssign, kAugAssign, kPrint, kDel, kPass, kBreak, kContinue,
    kReturn, kYield, kRaise, kGlobal, kExec, kAssert, kImport, kImportFrom, kIf, kWhile, kFor,
    kTryExcept, kTryFinally, kFunctionDef, kClassDef, kKindCount
};

const char *const kKindNames[kKindCount] = {
    "Name", "Num", "Str", "Tuple", "List", "Dict", "Backquote", "Attribute", "Subscript", "SliceItem",
    "EllipsisItem", "Call", "Lambda", "BinOp", "UnaryOp", "Not", "BoolOp", "Compare", "ListComp",
    "ListFor", "ListIf", "Simple", "ExprStmt", "Assign", "AugAssign", "Print", "Del", "Pass", "Break", "Continue",
    "Return", "Yield", "Raise", "Global", "Exec", "Assert", "Import", "ImportFrom", "If", "While", "For",
    "TryExcept", "TryFinally", "FunctionDef", "ClassDef",
};

// Node fields and Scope attributes read or written here.
#define PY23C_NAMES(X)                                                                                          \
    X(kind) X(line) X(id) X(value) X(elts) X(items) X(subs) X(lower) X(upper) X(stride) X(func) X(args)        \
    X(keywords) X(star) X(dstar) X(body) X(left) X(right) X(operand) X(values) X(comparators) X(elt)           \
    X(clauses) X(iter) X(target) X(test) X(stmts) X(targets) X(dest) X(exprs) X(names) X(globals) X(locals)   \
    X(msg) X(tests) X(orelse) X(handlers) X(type) X(final) X(name) X(bases) X(params) X(defaults) X(vararg)  \
    X(kwarg) X(text) X(paren) X(ntokens) X(bound) X(used) X(explicit_globals) X(children) X(tuple_names)     \
    X(generator) X(bare_exec) X(exec_in) X(import_star) X(scopes) X(root) X(optimize)

struct Names {
#define PY23C_FIELD(n) PyObject *n = nullptr;
    PY23C_NAMES(PY23C_FIELD)
#undef PY23C_FIELD
    PyObject *kinds = nullptr; // str -> Kind
    PyObject *lambdaName = nullptr, *moduleName = nullptr;

    bool make()
    {
#define PY23C_MAKE(n) if (!(n = PyUnicode_InternFromString(#n))) return false;
        PY23C_NAMES(PY23C_MAKE)
#undef PY23C_MAKE
        if (!(lambdaName = PyUnicode_InternFromString("<lambda>"))) return false;
        if (!(moduleName = PyUnicode_InternFromString("?"))) return false;
        if (!(kinds = PyDict_New())) return false;
        for (int k = 0; k < kKindCount; ++k) {
            PyObject *key = PyUnicode_InternFromString(kKindNames[k]);
            PyObject *v = key ? PyLong_FromLong(k) : nullptr;
            int rc = v ? PyDict_SetItem(kinds, key, v) : -1;
            Py_XDECREF(key);
            Py_XDECREF(v);
            if (rc < 0) return false;
        }
        return true;
    }

    ~Names()
    {
#define PY23C_FREE(n) Py_XDECREF(n);
        PY23C_NAMES(PY23C_FREE)
#undef PY23C_FREE
        Py_XDECREF(kinds);
        Py_XDECREF(lambdaName);
        Py_XDECREF(moduleName);
    }
};

// A scope being filled: the Python object and borrowed views of its sets.
struct Open {
    PyObject *scope;     // owned by its parent's children list (the root by the caller)
    PyObject *bound, *used, *explicitGlobals, *params, *tupleNames, *children;
    PyObject *priv;      // class name for mangling, or None
    enum { kModule, kClass, kFunction } kind;
    int tmpname = 0;
    bool generator = false, bareExec = false, execIn = false, importStar = false;
};

// Three outcomes: done, hand back to Python (no error set), failed (error set).
class Scanner {
public:
    Scanner(Names &n, PyObject *symtable, PyObject *scopeClass, PyObject *nodeClass, PyObject *st)
        : n(n), symtableModule(symtable), scopeClass(scopeClass), nodeClass(nodeClass), st(st)
    {
    }

    PyObject *build(PyObject *tree, bool evalMode);

private:
    static constexpr int kMaxDepth = 200;

    Names &n;
    PyObject *symtableModule, *scopeClass, *nodeClass, *st;
    PyObject *stScopes = nullptr, *rootScope = nullptr;
    std::vector<Open> open;
    struct KindSlot {
        PyObject *name = nullptr; // borrowed: the tree holds it for the walk
        int kind = -1;
    };
    static constexpr int kKindSlots = 64;
    KindSlot kindSlots[kKindSlots];
    long optimize = 0;
    int depth = 0;

    Open &cur() { return open.back(); }

    // A field of a node: borrowed, nullptr when absent (error set only on failure).
    PyObject *field(PyObject *node, PyObject *name)
    {
        PyObject **dict = _PyObject_GetDictPtr(node);
        if (!dict || !*dict) return nullptr;
        return PyDict_GetItemWithError(*dict, name);
    }
    PyObject *need(PyObject *node, PyObject *name)
    {
        PyObject *v = field(node, name);
        if (!v && !PyErr_Occurred()) PyErr_Format(PyExc_AttributeError, "node has no field %U", name);
        return v;
    }
    int kindOf(PyObject *node);

    bool pushScope(int kind, PyObject *name, PyObject *node, PyObject *priv);
    bool popScope();
    PyObject *mangled(PyObject *name); // new reference
    bool bind(PyObject *name);
    bool use(PyObject *name);
    bool addTo(PyObject *set, PyObject *name) { return PyDict_SetDefault(set, name, Py_None) != nullptr; }

    bool stmts(PyObject *body);
    bool stmt(PyObject *s);
    bool expr(PyObject *e);
    bool optExpr(PyObject *e) { return e == Py_None || expr(e); }
    bool exprList(PyObject *list);
    bool target(PyObject *t, bool del);
    bool function(PyObject *node, PyObject *name, PyObject *args, PyObject *body, PyObject *lambdaBody);
    bool param(PyObject *list, PyObject *name);
    bool tupleParams(PyObject *list, PyObject *nested);
    bool ifStmt(PyObject *s);
    bool global(PyObject *s);
    bool importNames(PyObject *s, bool from);
    int constantFalse(PyObject *test);
    int containsYield(PyObject *body);
};

int Scanner::kindOf(PyObject *node)
{
    PyObject *k = need(node, n.kind);
    if (!k) return -1;
    // The parser shares a few kind strings between all nodes: remember them by address.
    KindSlot &slot = kindSlots[(reinterpret_cast<uintptr_t>(k) >> 4) % kKindSlots];
    if (slot.name == k) return slot.kind;
    PyObject *v = PyDict_GetItemWithError(n.kinds, k);
    if (!v) {
        if (!PyErr_Occurred()) PyErr_Format(PyExc_ValueError, "unknown node kind %R", k);
        return -1;
    }
    slot.name = k;
    slot.kind = int(PyLong_AsLong(v));
    return slot.kind;
}

PyObject *Scanner::mangled(PyObject *name)
{
    PyObject *priv = cur().priv;
    Py_ssize_t len = 0;
    const char *s = priv == Py_None ? nullptr : PyUnicode_AsUTF8AndSize(name, &len);
    if (!s || len < 2 || s[0] != '_' || s[1] != '_' || (s[len - 1] == '_' && s[len - 2] == '_') ||
        std::string_view(s, size_t(len)).find('.') != std::string_view::npos) {
        if (priv != Py_None && !s) return nullptr;
        Py_INCREF(name);
        return name;
    }
    const char *p = PyUnicode_AsUTF8(priv);
    if (!p) return nullptr;
    while (*p == '_') ++p;
    if (!*p) {
        Py_INCREF(name);
        return name;
    }
    return PyUnicode_FromFormat("_%s%U", p, name);
}

bool Scanner::bind(PyObject *name)
{
    PyObject *m = mangled(name);
    if (!m) return false;
    // "assignment to None" warns: Python says it.
    bool ok = PyUnicode_CompareWithASCIIString(m, "None") != 0 && addTo(cur().bound, m);
    Py_DECREF(m);
    return ok;
}

bool Scanner::use(PyObject *name)
{
    PyObject *m = mangled(name);
    if (!m) return false;
    bool ok = addTo(cur().used, m);
    Py_DECREF(m);
    return ok;
}

bool Scanner::pushScope(int kind, PyObject *name, PyObject *node, PyObject *priv)
{
    static const char *const kinds[] = {"module", "class", "function"};
    PyObject *parent = open.empty() ? Py_None : cur().scope;
    PyObject *scope = PyObject_CallFunction(scopeClass, "sOOOO", kinds[kind], name, parent, node, priv);
    if (!scope) return false;
    if (!open.empty()) {
        int rc = PyList_Append(cur().children, scope);
        Py_DECREF(scope); // the children list holds it
        if (rc < 0) return false;
        PyObject *key = PyLong_FromVoidPtr(node);
        rc = key ? PyDict_SetItem(stScopes, key, scope) : -1;
        Py_XDECREF(key);
        if (rc < 0) return false;
    } else {
        rootScope = scope;
    }
    Open o{};
    o.scope = scope;
    o.kind = decltype(o.kind)(kind);
    o.priv = priv;
    PyObject **fields[] = {&o.bound, &o.used, &o.explicitGlobals, &o.params, &o.tupleNames, &o.children};
    PyObject *attrs[] = {n.bound, n.used, n.explicit_globals, n.params, n.tuple_names, n.children};
    for (size_t i = 0; i < 6; ++i) {
        PyObject *v = PyObject_GetAttr(scope, attrs[i]);
        if (!v) return false;
        *fields[i] = v; // the scope keeps it alive
        Py_DECREF(v);
    }
    open.push_back(o);
    return true;
}

bool Scanner::popScope()
{
    Open &o = cur();
    const std::pair<PyObject *, bool> flags[] = {
        {n.generator, o.generator}, {n.bare_exec, o.bareExec}, {n.exec_in, o.execIn}, {n.import_star, o.importStar}};
    for (auto &[attr, value] : flags) {
        if (value && PyObject_SetAttr(o.scope, attr, Py_True) < 0) return false;
    }
    open.pop_back();
    return true;
}

PyObject *Scanner::build(PyObject *tree, bool evalMode)
{
    PyObject *opt = PyObject_GetAttr(st, n.optimize);
    if (!opt) return nullptr;
    optimize = PyObject_IsTrue(opt);
    Py_DECREF(opt);
    stScopes = PyObject_GetAttr(st, n.scopes);
    if (!stScopes) return nullptr;
    Py_DECREF(stScopes); // st keeps it
    PyObject *moduleNode = PyObject_CallFunction(nodeClass, "sii", "Module", 1, 0);
    if (!moduleNode) return nullptr;
    bool ok = pushScope(Open::kModule, n.moduleName, moduleNode, Py_None);
    Py_DECREF(moduleNode); // the scope holds it
    if (!ok) return nullptr;
    if (PyObject_SetAttr(st, n.root, rootScope) < 0) ok = false;
    if (ok) ok = evalMode ? expr(tree) : stmts(tree);
    if (ok) ok = PyObject_SetAttrString(st, "cur", rootScope) == 0;
    if (!ok) {
        Py_DECREF(rootScope);
        if (PyErr_Occurred()) return nullptr;
        Py_RETURN_NONE;
    }
    return rootScope;
}

bool Scanner::stmts(PyObject *body)
{
    if (body == Py_None) return true; // an absent else clause
    if (!PyList_Check(body)) {
        PyErr_SetString(PyExc_TypeError, "statement list expected");
        return false;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(body); ++i) {
        if (!stmt(PyList_GET_ITEM(body, i))) return false;
    }
    return true;
}

bool Scanner::exprList(PyObject *list)
{
    PyObject *fast = PySequence_Fast(list, "expression list expected");
    if (!fast) return false;
    bool ok = true;
    for (Py_ssize_t i = 0; ok && i < PySequence_Fast_GET_SIZE(fast); ++i) {
        ok = expr(PySequence_Fast_GET_ITEM(fast, i));
    }
    Py_DECREF(fast);
    return ok;
}

bool Scanner::stmt(PyObject *s)
{
    if (++depth > kMaxDepth) return false;
    struct Leave {
        int &d;
        ~Leave() { --d; }
    } leave{depth};
    PyObject *a, *b, *c;
    switch (kindOf(s)) {
    case kSimple:
        return (a = need(s, n.stmts)) && stmts(a);
    case kExprStmt:
        return (a = need(s, n.value)) && expr(a);
    case kAssign: {
        if (!(a = need(s, n.value)) || !expr(a) || !(b = need(s, n.targets))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(b); ++i) {
            if (!target(PyList_GET_ITEM(b, i), false)) return false;
        }
        return true;
    }
    case kAugAssign: {
        if (!(a = need(s, n.target)) || !(b = need(s, n.value))) return false;
        int k = kindOf(a);
        if (k < 0) return false;
        if (k == kName) {
            if (!(c = need(a, n.id)) || !use(c) || !bind(c)) return false;
        } else if (!expr(a)) {
            return false;
        }
        return expr(b);
    }
    case kPrint:
        return (a = need(s, n.dest)) && optExpr(a) && (b = need(s, n.values)) && exprList(b);
    case kDel: {
        if (!(a = need(s, n.targets))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(a); ++i) {
            if (!target(PyList_GET_ITEM(a, i), true)) return false;
        }
        return true;
    }
    case kPass:
    case kBreak:
    case kContinue:
        return true;
    case kReturn: // outside a function: Python raises the error
        return cur().kind == Open::kFunction && (a = need(s, n.value)) && optExpr(a);
    case kYield:
        if (cur().kind != Open::kFunction) return false;
        cur().generator = true;
        return (a = need(s, n.value)) && expr(a);
    case kRaise:
        return (a = need(s, n.exprs)) && exprList(a);
    case kGlobal:
        return global(s);
    case kExec:
        if (!(a = need(s, n.body)) || !expr(a) || !(b = need(s, n.globals))) return false;
        if (b == Py_None) {
            cur().bareExec = true;
            return true;
        }
        cur().execIn = true;
        return expr(b) && (c = need(s, n.locals)) && optExpr(c);
    case kAssert:
        if (optimize) return true;
        return (a = need(s, n.test)) && expr(a) && (b = need(s, n.msg)) && optExpr(b);
    case kImport:
        return importNames(s, false);
    case kImportFrom:
        return importNames(s, true);
    case kIf:
        return ifStmt(s);
    case kWhile:
        return (a = need(s, n.test)) && expr(a) && (b = need(s, n.body)) && stmts(b) &&
               (c = need(s, n.orelse)) && stmts(c);
    case kFor:
        return (a = need(s, n.iter)) && expr(a) && (b = need(s, n.target)) && target(b, false) &&
               (b = need(s, n.body)) && stmts(b) && (c = need(s, n.orelse)) && stmts(c);
    case kTryExcept: {
        if (!(a = need(s, n.body)) || !stmts(a) || !(b = need(s, n.handlers))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(b); ++i) {
            PyObject *h = PyList_GET_ITEM(b, i), *t, *x, *body;
            if (!(t = need(h, n.type)) || !optExpr(t) || !(x = need(h, n.target))) return false;
            if (x != Py_None && !target(x, false)) return false;
            if (!(body = need(h, n.body)) || !stmts(body)) return false;
        }
        return (c = need(s, n.orelse)) && stmts(c);
    }
    case kTryFinally:
        return (a = need(s, n.body)) && stmts(a) && (b = need(s, n.final)) && stmts(b);
    case kFunctionDef:
        if (!(a = need(s, n.args)) || !(b = need(s, n.name))) return false;
        {
            PyObject *defaults = PyObject_GetAttr(a, n.defaults);
            bool ok = defaults && exprList(defaults);
            Py_XDECREF(defaults);
            if (!ok || !bind(b)) return false;
        }
        return (c = need(s, n.body)) && function(s, b, a, c, nullptr);
    case kClassDef: {
        PyObject *name, *body;
        if (!(a = need(s, n.bases)) || !exprList(a) || !(name = need(s, n.name)) || !bind(name)) return false;
        if (!(body = need(s, n.body)) || !pushScope(Open::kClass, name, s, name)) return false;
        return stmts(body) && popScope();
    }
    default:
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "not a statement node");
        return false;
    }
}

bool Scanner::importNames(PyObject *s, bool from)
{
    PyObject *names = need(s, n.names);
    if (!names) return false;
    if (names == Py_None) { // import *
        if (cur().kind == Open::kFunction) return false; // warns
        if (cur().kind != Open::kModule) cur().importStar = true;
        return true;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names); ++i) {
        PyObject *pair = PyList_GET_ITEM(names, i);
        PyObject *name = PyTuple_GET_ITEM(pair, 0), *asname = PyTuple_GET_ITEM(pair, 1);
        if (asname == Py_None) asname = from ? name : PyList_GET_ITEM(name, 0);
        if (!bind(asname)) return false;
    }
    return true;
}

bool Scanner::global(PyObject *s)
{
    PyObject *names = need(s, n.names);
    if (!names) return false;
    Open &sc = cur();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names); ++i) {
        PyObject *name = mangled(PyList_GET_ITEM(names, i));
        if (!name) return false;
        // Parameters declared global, and declarations after a use, are
        // errors and warnings: Python reports them.
        int clash = 0;
        if (sc.kind == Open::kFunction) {
            PyObject *all = PyObject_CallMethod(sc.scope, "all_params", nullptr);
            clash = all ? PySequence_Contains(all, name) : -1;
            Py_XDECREF(all);
        }
        if (clash == 0) clash = PyDict_Contains(sc.bound, name);
        if (clash == 0) clash = PyDict_Contains(sc.used, name);
        bool ok = clash == 0 && addTo(sc.explicitGlobals, name);
        if (ok && sc.kind != Open::kModule) ok = addTo(open.front().explicitGlobals, name);
        Py_DECREF(name);
        if (!ok) return false;
    }
    return true;
}

bool Scanner::ifStmt(PyObject *s)
{
    PyObject *tests = need(s, n.tests), *orelse;
    if (!tests) return false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(tests); ++i) {
        PyObject *pair = PyList_GET_ITEM(tests, i);
        PyObject *test = PyTuple_GET_ITEM(pair, 0), *body = PyTuple_GET_ITEM(pair, 1);
        int dead = constantFalse(test);
        if (dead < 0) return false;
        if (dead) {
            if (cur().kind == Open::kFunction && !cur().generator) {
                int y = containsYield(body);
                if (y < 0) return false;
                cur().generator = y;
            }
            continue;
        }
        if (!expr(test) || !stmts(body)) return false;
    }
    return (orelse = need(s, n.orelse)) && stmts(orelse);
}

// 2.3 drops an if/elif clause whose test is a lone zero, a lone empty string
// token or, under -O, __debug__; numbers and strings are judged by the Python
// test, with its literal code.
int Scanner::constantFalse(PyObject *test)
{
    int k = kindOf(test);
    if (k < 0) return -1;
    if (k != kNum && k != kStr && k != kName) return 0;
    PyObject *paren = field(test, n.paren);
    if (paren == Py_True) return 0;
    if (k == kName) {
        PyObject *id = need(test, n.id);
        return id ? optimize && PyUnicode_CompareWithASCIIString(id, "__debug__") == 0 : -1;
    }
    PyObject *r = PyObject_CallMethod(symtableModule, "is_constant_false", "Ol", test, optimize);
    if (!r) return -1;
    int dead = PyObject_IsTrue(r);
    Py_DECREF(r);
    return dead;
}

// Whether a yield statement occurs in body outside nested defs and classes.
int Scanner::containsYield(PyObject *body)
{
    PyObject *a, *b;
    if (body == Py_None) return 0;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(body); ++i) {
        PyObject *s = PyList_GET_ITEM(body, i);
        int found = 0;
        switch (kindOf(s)) {
        case -1:
            return -1;
        case kSimple:
            if (!(a = need(s, n.stmts))) return -1;
            for (Py_ssize_t j = 0; !found && j < PyList_GET_SIZE(a); ++j) {
                found = kindOf(PyList_GET_ITEM(a, j));
                if (found < 0) return -1;
                found = found == kYield;
            }
            break;
        case kIf:
            if (!(a = need(s, n.tests)) || !(b = need(s, n.orelse))) return -1;
            for (Py_ssize_t j = 0; !found && j < PyList_GET_SIZE(a); ++j) {
                found = containsYield(PyTuple_GET_ITEM(PyList_GET_ITEM(a, j), 1));
            }
            if (!found) found = containsYield(b);
            break;
        case kWhile:
        case kFor:
            if (!(a = need(s, n.body)) || !(b = need(s, n.orelse))) return -1;
            found = containsYield(a);
            if (!found) found = containsYield(b);
            break;
        case kTryExcept:
            if (!(a = need(s, n.body)) || !(b = need(s, n.handlers))) return -1;
            found = containsYield(a);
            for (Py_ssize_t j = 0; !found && j < PyList_GET_SIZE(b); ++j) {
                PyObject *body = need(PyList_GET_ITEM(b, j), n.body);
                found = body ? containsYield(body) : -1;
            }
            if (!found) found = (a = need(s, n.orelse)) ? containsYield(a) : -1;
            break;
        case kTryFinally:
            if (!(a = need(s, n.body)) || !(b = need(s, n.final))) return -1;
            found = containsYield(a);
            if (!found) found = containsYield(b);
            break;
        default:
            break;
        }
        if (found) return found;
    }
    return 0;
}

bool Scanner::target(PyObject *t, bool del)
{
    int k = kindOf(t);
    if (k < 0) return false;
    if (k == kName) {
        PyObject *id = need(t, n.id);
        if (!id) return false;
        if (del && PyUnicode_CompareWithASCIIString(id, "None") == 0) return false; // warns
        return bind(id);
    }
    if (k == kTuple || k == kList) {
        PyObject *elts = need(t, n.elts);
        if (!elts) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(elts); ++i) {
            if (!target(PyList_GET_ITEM(elts, i), del)) return false;
        }
        return true;
    }
    return expr(t);
}

bool Scanner::function(PyObject *node, PyObject *name, PyObject *args, PyObject *body, PyObject *lambdaBody)
{
    PyObject *params = PyObject_GetAttr(args, n.params);
    PyObject *defaults = params ? PyObject_GetAttr(args, n.defaults) : nullptr;
    PyObject *vararg = defaults ? PyObject_GetAttr(args, n.vararg) : nullptr;
    PyObject *kwarg = vararg ? PyObject_GetAttr(args, n.kwarg) : nullptr;
    bool ok = kwarg && PyList_Check(params) && pushScope(Open::kFunction, name, node, cur().priv);
    if (ok) {
        Py_ssize_t np = PyList_GET_SIZE(params), nd = PySequence_Size(defaults);
        for (Py_ssize_t k = 0; ok && k < np; ++k) {
            PyObject *p = PyList_GET_ITEM(params, k);
            if (PyList_Check(p)) {
                Py_ssize_t before = k - (np - nd);
                PyObject *hidden = PyUnicode_FromFormat(".%zd", 2 * k + 2 * (before > 0 ? before : 0));
                ok = hidden && PyList_Append(cur().params, hidden) == 0;
                Py_XDECREF(hidden);
            } else {
                ok = param(cur().params, p);
            }
        }
        const std::pair<PyObject *, PyObject *> extra[] = {{n.vararg, vararg}, {n.kwarg, kwarg}};
        for (auto &[attr, value] : extra) {
            if (!ok || value == Py_None || !PyObject_IsTrue(value)) continue;
            PyObject *m = mangled(value);
            ok = m && PyUnicode_CompareWithASCIIString(value, "None") != 0 &&
                 PyObject_SetAttr(cur().scope, attr, m) == 0;
            Py_XDECREF(m);
        }
        for (Py_ssize_t k = 0; ok && k < np; ++k) {
            PyObject *p = PyList_GET_ITEM(params, k);
            if (PyList_Check(p)) ok = tupleParams(cur().tupleNames, p);
        }
        if (ok) ok = lambdaBody ? expr(lambdaBody) : stmts(body);
        if (ok) ok = popScope();
    }
    Py_XDECREF(params);
    Py_XDECREF(defaults);
    Py_XDECREF(vararg);
    Py_XDECREF(kwarg);
    return ok;
}

// "argument named None" warns: Python says it.
bool Scanner::param(PyObject *list, PyObject *name)
{
    if (PyUnicode_CompareWithASCIIString(name, "None") == 0) return false;
    PyObject *m = mangled(name);
    bool ok = m && PyList_Append(list, m) == 0;
    Py_XDECREF(m);
    return ok;
}

bool Scanner::tupleParams(PyObject *list, PyObject *nested)
{
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(nested); ++i) {
        PyObject *p = PyList_GET_ITEM(nested, i);
        if (!(PyList_Check(p) ? tupleParams(list, p) : param(list, p))) return false;
    }
    return true;
}

bool Scanner::expr(PyObject *e)
{
    if (++depth > kMaxDepth) return false;
    struct Leave {
        int &d;
        ~Leave() { --d; }
    } leave{depth};
    PyObject *a, *b;
    switch (kindOf(e)) {
    case kName:
        return (a = need(e, n.id)) && use(a);
    case kNum:
    case kStr:
    case kEllipsisItem:
        return true;
    case kTuple:
    case kList:
        return (a = need(e, n.elts)) && exprList(a);
    case kDict: {
        if (!(a = need(e, n.items))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(a); ++i) {
            PyObject *pair = PyList_GET_ITEM(a, i);
            if (!expr(PyTuple_GET_ITEM(pair, 0)) || !expr(PyTuple_GET_ITEM(pair, 1))) return false;
        }
        return true;
    }
    case kBackquote:
    case kAttribute:
        return (a = need(e, n.value)) && expr(a);
    case kSubscript:
        return (a = need(e, n.value)) && expr(a) && (b = need(e, n.subs)) && exprList(b);
    case kSliceItem:
        return (a = need(e, n.lower)) && optExpr(a) && (a = need(e, n.upper)) && optExpr(a) &&
               (b = need(e, n.stride)) && optExpr(b);
    case kCall: {
        if (!(a = need(e, n.func)) || !expr(a) || !(a = need(e, n.args)) || !exprList(a)) return false;
        if (!(b = need(e, n.keywords))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(b); ++i) {
            if (!expr(PyTuple_GET_ITEM(PyList_GET_ITEM(b, i), 1))) return false;
        }
        return (a = need(e, n.star)) && optExpr(a) && (b = need(e, n.dstar)) && optExpr(b);
    }
    case kLambda: {
        if (!(a = need(e, n.args)) || !(b = need(e, n.body))) return false;
        PyObject *defaults = PyObject_GetAttr(a, n.defaults);
        bool ok = defaults && exprList(defaults);
        Py_XDECREF(defaults);
        return ok && function(e, n.lambdaName, a, nullptr, b);
    }
    case kBinOp:
        return (a = need(e, n.left)) && expr(a) && (b = need(e, n.right)) && expr(b);
    case kUnaryOp:
    case kNot:
        return (a = need(e, n.operand)) && expr(a);
    case kBoolOp:
        return (a = need(e, n.values)) && exprList(a);
    case kCompare:
        return (a = need(e, n.left)) && expr(a) && (b = need(e, n.comparators)) && exprList(b);
    case kListComp: {
        Open &sc = cur();
        PyObject *tmp = PyUnicode_FromFormat("_[%d]", ++sc.tmpname);
        bool ok = tmp && addTo(sc.bound, tmp);
        Py_XDECREF(tmp);
        if (!ok || !(a = need(e, n.clauses))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(a); ++i) {
            PyObject *c = PyList_GET_ITEM(a, i), *x;
            int k = kindOf(c);
            if (k < 0) return false;
            if (k == kListFor) {
                if (!(x = need(c, n.iter)) || !expr(x) || !(x = need(c, n.target)) || !target(x, false)) return false;
            } else if (!(x = need(c, n.test)) || !expr(x)) {
                return false;
            }
        }
        if (!(b = need(e, n.elt)) || !expr(b)) return false;
        --cur().tmpname;
        return true;
    }
    default:
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "not an expression node");
        return false;
    }
}

} // namespace

PyObject *scan(PyObject *, PyObject *const *args, Py_ssize_t nargs)
{
    if (nargs != 3 || !PyUnicode_Check(args[2])) {
        PyErr_SetString(PyExc_TypeError, "scan() takes a symbol table, a tree and a mode");
        return nullptr;
    }
    PyObject *st = args[0], *tree = args[1];
    bool evalMode = PyUnicode_CompareWithASCIIString(args[2], "eval") == 0;
    if (!evalMode && !PyList_Check(tree)) {
        PyErr_SetString(PyExc_TypeError, "scan() needs a statement list");
        return nullptr;
    }
    Names names;
    if (!names.make()) return nullptr;
    PyObject *symtable = PyImport_ImportModule("py23c.symtable");
    PyObject *ast = symtable ? PyImport_ImportModule("py23c.ast23") : nullptr;
    PyObject *scopeClass = ast ? PyObject_GetAttrString(symtable, "Scope") : nullptr;
    PyObject *nodeClass = scopeClass ? PyObject_GetAttrString(ast, "Node") : nullptr;
    PyObject *root = nullptr;
    if (nodeClass) root = Scanner(names, symtable, scopeClass, nodeClass, st).build(tree, evalMode);
    Py_XDECREF(symtable);
    Py_XDECREF(ast);
    Py_XDECREF(scopeClass);
    Py_XDECREF(nodeClass);
    return root;
}

} // namespace py23c
