// The symbol table's walk over the tree, building the Python Scope objects
// that symtable.SymbolTable.build would: scopes in the same order, names added
// to their sets in the same order. Resolving free and cell names stays in
// Python; it works per scope, not per node. Whatever would warn or raise
// hands the walk back to Python.
#include "codegen_support.h"

#include <string>
#include <vector>

namespace py23c {

namespace {

// A scope being filled: the Python object and borrowed views of its sets.
struct Open {
    PyObject *scope;     // owned by its parent's children list (the root by the caller)
    // bound, used and explicitGlobals are dicts used as ordered sets, while params, tupleNames and
    // children are lists. The pointers hold no reference of their own, so they last only while the
    // scope's attributes still name the same objects. Code that rebinds one of those attributes
    // during the walk would leave a dangling pointer here.
    PyObject *bound, *used, *explicitGlobals, *params, *tupleNames, *children;
    // Also borrowed. A class scope gets its own name here, a function takes over the value of the
    // scope around it, and the module has None, so methods and the functions inside them mangle
    // with the nearest enclosing class.
    PyObject *priv;      // class name for mangling, or None
    enum { kModule, kClass, kFunction } kind;
    // Counts the list comprehensions open at this moment in this scope, not the total met; expr()
    // raises it on entry and lowers it on the way out.
    int tmpname = 0;
    bool generator = false, bareExec = false, execIn = false, importStar = false;
    PyObject *optLine = nullptr; // borrowed: the line of the last bare exec
};

// Three outcomes: done, hand back to Python (no error set), failed (error set).
class Scanner {
public:
    // Takes no references: the names table, the two classes, the module and the symbol table must
    // all outlive the scanner.
    Scanner(const Names &names, PyObject *symtable, PyObject *scopeClass, PyObject *nodeClass, PyObject *st)
        : names(names), at(names.a), fields(names.kinds.get()), symtableModule(symtable), scopeClass(scopeClass),
          nodeClass(nodeClass), st(st)
    {
    }

    // Returns a new reference to the root scope when the walk is done, None when Python must redo
    // it, and nullptr with an error set on failure. The bool methods below report the last two
    // both as false; the pending error, or its absence, tells them apart, so a method that wants
    // to hand back must return false with no error set.
    PyObject *build(PyObject *tree, bool evalMode);

private:
    // One count covers nested statements and expressions together, since each level of either
    // takes native stack.
    static constexpr int kMaxDepth = 200;

    const Names &names;
    const Attrs &at; // node fields and scope attributes
    Fields fields;
    PyObject *symtableModule, *scopeClass, *nodeClass, *st;
    // stScopes is borrowed from the symbol table. rootScope is an owned reference, which build()
    // either returns or drops.
    PyObject *stScopes = nullptr, *rootScope = nullptr;
    // The innermost scope is last and the module is first. The module stays in place for the whole
    // walk, which global() relies on when it reaches for open.front().
    std::vector<Open> open;
    long optimize = 0;
    int depth = 0;

    // The reference holds only until the next pushScope(), which may move the vector's storage.
    // Call cur() again after walking any child that could open a scope.
    Open &cur() { return open.back(); }

    // A field of a node: borrowed, nullptr when absent (error set only on failure).
    PyObject *field(PyObject *node, PyObject *name)
    {
        // The node keeps its dict, so the field can be borrowed from it.
        PyObject *dict = PyObject_GenericGetDict(node, nullptr);
        if (!dict) return nullptr;
        PyObject *v = PyDict_GetItemWithError(dict, name);
        Py_DECREF(dict);
        return v;
    }
    // Turns an absent field into an AttributeError, so callers can treat nullptr as a failure with
    // an error set. Use field() where absence is acceptable. The result is borrowed from the node.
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
    // SetDefault leaves an existing key where it is, so a name keeps the position of its first
    // appearance however often it is seen again. That is what keeps the order of the sets stable.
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

// -1 with no error set for a kind this walk does not know: Python's walk says what is wrong.
int Scanner::kindOf(PyObject *node)
{
    // C++ exceptions stop here, because the callers are plain chains of bool tests that hold
    // Python references by hand and would leak them if an exception passed through.
    try {
        return fields.kind(node, at.kind.get());
    } catch (const Fallback &) {
        PyErr_Clear();
    } catch (const PyFailure &) {
    }
    return -1;
}

// Applies private-name mangling: inside class _Foo, __x becomes _Foo__x, as the class name loses
// its leading underscores and gets one back. Names that do not start with two underscores, that
// end with two, or that contain a dot come back unchanged, and so does everything outside a class.
PyObject *Scanner::mangled(PyObject *name)
{
    PyObject *priv = cur().priv;
    Py_ssize_t len = 0;
    const char *s = priv == Py_None ? nullptr : PyUnicode_AsUTF8AndSize(name, &len);
    if (!s || len < 2 || s[0] != '_' || s[1] != '_' || (s[len - 1] == '_' && s[len - 2] == '_') ||
        std::string_view(s, size_t(len)).find('.') != std::string_view::npos) {
        // A null s has two causes. With no class name it was never asked for and the name is
        // returned as it is; with one, the UTF-8 conversion failed and its error is pending.
        if (priv != Py_None && !s) return nullptr;
        Py_INCREF(name);
        return name;
    }
    const char *p = PyUnicode_AsUTF8(priv);
    if (!p) return nullptr;
    while (*p == '_') ++p;
    // A class name made up only of underscores leaves nothing to prefix, so the name stays as
    // written.
    if (!*p) {
        Py_INCREF(name);
        return name;
    }
    return PyUnicode_FromFormat("_%s%U", p, name);
}

// Records the mangled name as assigned in the innermost scope. A false result with no error set
// means the name was None.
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
    // The dict takes its own reference to the key, so the one from mangled() is dropped whether or
    // not the insertion worked.
    bool ok = addTo(cur().used, m);
    Py_DECREF(m);
    return ok;
}

// Creates the Python Scope, links it to its parent and makes it the current one. The kind indexes
// the string table below, so the enum and that table must keep the same order. The new entry is
// pushed last, so a failure on the way leaves the open stack as it was.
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
        // The scope is filed under the address of its node, which in CPython equals id(node). The
        // key says nothing once the node has died, so the tree must live as long as the table is
        // used.
        PyObject *key = PyLong_FromVoidPtr(node);
        rc = key ? PyDict_SetItem(stScopes, key, scope) : -1;
        Py_XDECREF(key);
        if (rc < 0) return false;
    } else {
        // The root has no parent list to own it, so the reference from the constructor is kept,
        // and it gets no entry in stScopes.
        rootScope = scope;
    }
    Open o{};
    o.scope = scope;
    o.kind = decltype(o.kind)(kind);
    o.priv = priv;
    PyObject **fields[] = {&o.bound, &o.used, &o.explicitGlobals, &o.params, &o.tupleNames, &o.children};
    PyObject *attrs[] = {at.bound.get(),  at.used.get(),        at.explicit_globals.get(),
                         at.params.get(), at.tuple_names.get(), at.children.get()};
    for (size_t i = 0; i < 6; ++i) {
        PyObject *v = PyObject_GetAttr(scope, attrs[i]);
        if (!v) return false;
        *fields[i] = v; // the scope keeps it alive
        Py_DECREF(v);
    }
    open.push_back(o);
    return true;
}

// Copies what the walk learned about the scope onto the Python object in one go. Only flags that
// are true are written; the others keep whatever the Scope constructor gave them. Nothing is
// pushed here, so the reference to the entry stays good until pop_back().
bool Scanner::popScope()
{
    Open &o = cur();
    const std::pair<PyObject *, bool> flags[] = {
        {at.generator.get(), o.generator}, {at.bare_exec.get(), o.bareExec}, {at.exec_in.get(), o.execIn}, {at.import_star.get(), o.importStar}};
    for (auto &[attr, value] : flags) {
        if (value && PyObject_SetAttr(o.scope, attr, Py_True) < 0) return false;
    }
    if (o.optLine && PyObject_SetAttr(o.scope, at.opt_line.get(), o.optLine) < 0) return false;
    open.pop_back();
    return true;
}

PyObject *Scanner::build(PyObject *tree, bool evalMode)
{
    // Read once and kept as a truth value, since it decides whether asserts are walked and whether
    // __debug__ counts as false.
    PyObject *opt = PyObject_GetAttr(st, at.optimize.get());
    if (!opt) return nullptr;
    optimize = PyObject_IsTrue(opt);
    Py_DECREF(opt);
    stScopes = PyObject_GetAttr(st, at.scopes.get());
    if (!stScopes) return nullptr;
    Py_DECREF(stScopes); // st keeps it
    PyObject *moduleNode = PyObject_CallFunction(nodeClass, "sii", "Module", 1, 0);
    if (!moduleNode) return nullptr;
    bool ok = pushScope(Open::kModule, names.s_module_name.get(), moduleNode, Py_None);
    Py_DECREF(moduleNode); // the scope holds it
    if (!ok) return nullptr;
    // The root is attached before the walk starts, and the current scope is set back to it only
    // after the walk has succeeded.
    if (PyObject_SetAttr(st, at.root.get(), rootScope) < 0) ok = false;
    // In eval mode the tree is a single expression node; otherwise it is a list of statements.
    if (ok) ok = evalMode ? expr(tree) : stmts(tree);
    if (ok) ok = PyObject_SetAttrString(st, "cur", rootScope) == 0;
    // Both kinds of false end here. The root is released, taking with it the child scopes that
    // nothing else holds, and then a pending error becomes nullptr while a clean stop becomes
    // None.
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

// PySequence_Fast lets the same loop take lists and tuples. It returns a new reference, so the
// loop ends through ok rather than by returning early.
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

// Walks one statement, visiting children in the order that fixes how names and scopes are listed.
// Reordering the tests in a case would change the result even if the same names were found.
bool Scanner::stmt(PyObject *s)
{
    // Past the limit the walk stops with no error set, so Python takes over. A false result
    // unwinds all the way to build(), so the count need not be restored here.
    if (++depth > kMaxDepth) return false;
    struct Leave {
        int &d;
        ~Leave() { --d; }
    } leave{depth};
    PyObject *a, *b, *c;
    switch (kindOf(s)) {
    case K_Simple:
        return (a = need(s, at.stmts.get())) && stmts(a);
    case K_ExprStmt:
        return (a = need(s, at.value.get())) && expr(a);
    case K_Assign: {
        // The value goes before the targets: for a = b, b enters used before a enters bound, and a
        // lambda on the right opens its scope before anything in the targets does.
        if (!(a = need(s, at.value.get())) || !expr(a) || !(b = need(s, at.targets.get()))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(b); ++i) {
            if (!target(PyList_GET_ITEM(b, i), false)) return false;
        }
        return true;
    }
    case K_AugAssign: {
        if (!(a = need(s, at.target.get())) || !(b = need(s, at.value.get()))) return false;
        int k = kindOf(a);
        if (k < 0) return false;
        // A plain name is both read and written, so x += 1 puts x in used and in bound. For a.b +=
        // 1 only the names inside the target are read, and nothing is bound.
        if (k == K_Name) {
            if (!(c = need(a, at.id.get())) || !use(c) || !bind(c)) return false;
        } else if (!expr(a)) {
            return false;
        }
        return expr(b);
    }
    case K_Print:
        return (a = need(s, at.dest.get())) && optExpr(a) && (b = need(s, at.values.get())) && exprList(b);
    case K_Del: {
        if (!(a = need(s, at.targets.get()))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(a); ++i) {
            // Deleting a name counts as binding it, so del x makes x local to the scope just as an
            // assignment would.
            if (!target(PyList_GET_ITEM(a, i), true)) return false;
        }
        return true;
    }
    case K_Pass:
    case K_Break:
    case K_Continue:
        return true;
    case K_Return: // outside a function: Python raises the error
        return cur().kind == Open::kFunction && (a = need(s, at.value.get())) && optExpr(a);
    case K_Yield:
        if (cur().kind != Open::kFunction) return false;
        cur().generator = true;
        return (a = need(s, at.value.get())) && expr(a);
    case K_Raise:
        return (a = need(s, at.exprs.get())) && exprList(a);
    case K_Global:
        return global(s);
    case K_Exec:
        if (!(a = need(s, at.body.get())) || !expr(a) || !(b = need(s, at.globals.get()))) return false;
        // Without an "in" part the exec is bare and its line is remembered, a later one replacing
        // an earlier. With one, execIn is set and the globals and optional locals are walked as
        // ordinary expressions.
        if (b == Py_None) {
            cur().bareExec = true;
            return (cur().optLine = need(s, at.line.get())) != nullptr;
        }
        cur().execIn = true;
        return expr(b) && (c = need(s, at.locals.get())) && optExpr(c);
    case K_Assert:
        // Under optimize the whole statement is skipped, so names that appear only in asserts are
        // not recorded and lambdas in them get no scope.
        if (optimize) return true;
        return (a = need(s, at.test.get())) && expr(a) && (b = need(s, at.msg.get())) && optExpr(b);
    case K_Import:
        return importNames(s, false);
    case K_ImportFrom:
        return importNames(s, true);
    case K_If:
        return ifStmt(s);
    case K_While:
        return (a = need(s, at.test.get())) && expr(a) && (b = need(s, at.body.get())) && stmts(b) &&
               (c = need(s, at.orelse.get())) && stmts(c);
    case K_For:
        // The iterable is read before the loop variable is bound, then come the body and the else
        // clause.
        return (a = need(s, at.iter.get())) && expr(a) && (b = need(s, at.target.get())) && target(b, false) &&
               (b = need(s, at.body.get())) && stmts(b) && (c = need(s, at.orelse.get())) && stmts(c);
    case K_TryExcept: {
        if (!(a = need(s, at.body.get())) || !stmts(a) || !(b = need(s, at.handlers.get()))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(b); ++i) {
            PyObject *h = PyList_GET_ITEM(b, i), *t, *x, *body;
            if (!(t = need(h, at.type.get())) || !optExpr(t) || !(x = need(h, at.target.get()))) return false;
            if (x != Py_None && !target(x, false)) return false;
            if (!(body = need(h, at.body.get())) || !stmts(body)) return false;
        }
        return (c = need(s, at.orelse.get())) && stmts(c);
    }
    case K_TryFinally:
        return (a = need(s, at.body.get())) && stmts(a) && (b = need(s, at.final.get())) && stmts(b);
    case K_FunctionDef:
        if (!(a = need(s, at.args.get())) || !(b = need(s, at.name.get()))) return false;
        {
            // Defaults belong to the enclosing scope and are walked before the name is bound. For
            // def f(a=x), x is used outside, then f is bound outside, and only then is the
            // function's scope opened.
            PyObject *defaults = PyObject_GetAttr(a, at.defaults.get());
            bool ok = defaults && exprList(defaults);
            Py_XDECREF(defaults);
            if (!ok || !bind(b)) return false;
        }
        return (c = need(s, at.body.get())) && function(s, b, a, c, nullptr);
    case K_ClassDef: {
        PyObject *name, *body;
        // The bases and the binding of the class name belong to the enclosing scope. The name is
        // mangled there if that scope is itself in a class, but the new scope receives it as
        // written, both as its name and as the prefix for mangling inside.
        if (!(a = need(s, at.bases.get())) || !exprList(a) || !(name = need(s, at.name.get())) || !bind(name)) return false;
        if (!(body = need(s, at.body.get())) || !pushScope(Open::kClass, name, s, name)) return false;
        return stmts(body) && popScope();
    }
    default:
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "not a statement node");
        return false;
    }
}

bool Scanner::importNames(PyObject *s, bool from)
{
    PyObject *names = need(s, at.names.get());
    if (!names) return false;
    if (names == Py_None) { // import *
        if (cur().kind == Open::kFunction) return false; // warns
        // A star import is noted for a class scope only; at module level nothing is recorded.
        if (cur().kind != Open::kModule) cur().importStar = true;
        return true;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names); ++i) {
        PyObject *pair = PyList_GET_ITEM(names, i);
        PyObject *name = PyTuple_GET_ITEM(pair, 0), *asname = PyTuple_GET_ITEM(pair, 1);
        // In a plain import the name is a list of its dotted parts, and only the first is bound:
        // import a.b.c binds a, while import a.b as c binds c. In a from import the name is a
        // single string.
        if (asname == Py_None) asname = from ? name : PyList_GET_ITEM(name, 0);
        if (!bind(asname)) return false;
    }
    return true;
}

// Each name is mangled first, so the checks compare the same spelling that bind() and use()
// stored.
bool Scanner::global(PyObject *s)
{
    PyObject *names = need(s, at.names.get());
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
        // The module's set gets the name too, however deep the declaration sits. In the module
        // itself the line above has already done it.
        if (ok && sc.kind != Open::kModule) ok = addTo(open.front().explicitGlobals, name);
        Py_DECREF(name);
        if (!ok) return false;
    }
    return true;
}

bool Scanner::ifStmt(PyObject *s)
{
    PyObject *tests = need(s, at.tests.get()), *orelse;
    if (!tests) return false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(tests); ++i) {
        PyObject *pair = PyList_GET_ITEM(tests, i);
        PyObject *test = PyTuple_GET_ITEM(pair, 0), *body = PyTuple_GET_ITEM(pair, 1);
        int dead = constantFalse(test);
        if (dead < 0) return false;
        // A dead clause adds no names and opens no scopes, but a yield in it still makes the
        // function a generator: with if 0: yield 1 the flag is set although the body is never
        // walked. The search is skipped once the flag is set.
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
    return (orelse = need(s, at.orelse.get())) && stmts(orelse);
}

// 2.3 drops an if/elif clause whose test is a lone zero, a lone empty string
// token or, under -O, __debug__; numbers and strings are judged by the Python
// test, with its literal code.
int Scanner::constantFalse(PyObject *test)
{
    int k = kindOf(test);
    if (k < 0) return -1;
    if (k != K_Num && k != K_Str && k != K_Name) return 0;
    PyObject *paren = field(test, at.paren.get());
    // Parentheses turn the folding off: if 0 is dropped, but if (0) is walked like any other test.
    if (paren == Py_True) return 0;
    if (k == K_Name) {
        PyObject *id = need(test, at.id.get());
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
        case K_Simple:
            if (!(a = need(s, at.stmts.get()))) return -1;
            for (Py_ssize_t j = 0; !found && j < PyList_GET_SIZE(a); ++j) {
                // found briefly holds the node kind, so that a failed lookup can be told apart,
                // and is then reduced to 0 or 1.
                found = kindOf(PyList_GET_ITEM(a, j));
                if (found < 0) return -1;
                found = found == K_Yield;
            }
            break;
        case K_If:
            if (!(a = need(s, at.tests.get())) || !(b = need(s, at.orelse.get()))) return -1;
            for (Py_ssize_t j = 0; !found && j < PyList_GET_SIZE(a); ++j) {
                found = containsYield(PyTuple_GET_ITEM(PyList_GET_ITEM(a, j), 1));
            }
            if (!found) found = containsYield(b);
            break;
        case K_While:
        case K_For:
            if (!(a = need(s, at.body.get())) || !(b = need(s, at.orelse.get()))) return -1;
            found = containsYield(a);
            if (!found) found = containsYield(b);
            break;
        case K_TryExcept:
            if (!(a = need(s, at.body.get())) || !(b = need(s, at.handlers.get()))) return -1;
            found = containsYield(a);
            for (Py_ssize_t j = 0; !found && j < PyList_GET_SIZE(b); ++j) {
                PyObject *body = need(PyList_GET_ITEM(b, j), at.body.get());
                found = body ? containsYield(body) : -1;
            }
            if (!found) found = (a = need(s, at.orelse.get())) ? containsYield(a) : -1;
            break;
        case K_TryFinally:
            if (!(a = need(s, at.body.get())) || !(b = need(s, at.final.get()))) return -1;
            found = containsYield(a);
            if (!found) found = containsYield(b);
            break;
        // Nested defs and classes land here and are not entered, because a yield inside them
        // belongs to their own scope.
        default:
            break;
        }
        if (found) return found;
    }
    return 0;
}

// Names are bound, tuples and lists are taken apart element by element, and anything else is only
// read: a[i] = v binds nothing but uses a and i.
bool Scanner::target(PyObject *t, bool del)
{
    int k = kindOf(t);
    if (k < 0) return false;
    if (k == K_Name) {
        PyObject *id = need(t, at.id.get());
        if (!id) return false;
        if (del && PyUnicode_CompareWithASCIIString(id, "None") == 0) return false; // warns
        return bind(id);
    }
    if (k == K_Tuple || k == K_List) {
        PyObject *elts = need(t, at.elts.get());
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
    // Each fetch runs only if the one before it worked, so one test of kwarg covers all four.
    // These are owned references, released at the end on every path, which is why nothing in
    // between returns early.
    PyObject *params = PyObject_GetAttr(args, at.params.get());
    PyObject *defaults = params ? PyObject_GetAttr(args, at.defaults.get()) : nullptr;
    PyObject *vararg = defaults ? PyObject_GetAttr(args, at.vararg.get()) : nullptr;
    PyObject *kwarg = vararg ? PyObject_GetAttr(args, at.kwarg.get()) : nullptr;
    // The enclosing scope's class name is passed on, so mangling still works inside methods and
    // lambdas.
    bool ok = kwarg && PyList_Check(params) && pushScope(Open::kFunction, name, node, cur().priv);
    if (ok) {
        Py_ssize_t np = PyList_GET_SIZE(params), nd = PySequence_Size(defaults);
        for (Py_ssize_t k = 0; ok && k < np; ++k) {
            PyObject *p = PyList_GET_ITEM(params, k);
            if (PyList_Check(p)) {
                // A tuple parameter gets a hidden positional name. Its number is twice its index
                // plus twice the number of defaults before it. In def f(a, (b, c)) the tuple has k
                // = 1 and no defaults before it, giving .2; in def f(a=1, (b, c)=t) one default
                // precedes it, giving .4.
                Py_ssize_t before = k - (np - nd);
                PyObject *hidden = PyUnicode_FromFormat(".%zd", 2 * k + 2 * (before > 0 ? before : 0));
                ok = hidden && PyList_Append(cur().params, hidden) == 0;
                Py_XDECREF(hidden);
            } else {
                ok = param(cur().params, p);
            }
        }
        const std::pair<PyObject *, PyObject *> extra[] = {{at.vararg.get(), vararg}, {at.kwarg.get(), kwarg}};
        for (auto &[attr, value] : extra) {
            // An absent or empty name is skipped. The star names are stored as attributes of the
            // scope and are not added to params.
            if (!ok || value == Py_None || !PyObject_IsTrue(value)) continue;
            PyObject *m = mangled(value);
            ok = m && PyUnicode_CompareWithASCIIString(value, "None") != 0 &&
                 PyObject_SetAttr(cur().scope, attr, m) == 0;
            Py_XDECREF(m);
        }
        // The names inside tuple parameters wait for a second pass and go into tupleNames, so
        // params keeps exactly one entry for each positional parameter.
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

// Flattens nested tuples from left to right: ((a, b), c) adds a, b and c.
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
    case K_Name:
        return (a = need(e, at.id.get())) && use(a);
    case K_Num:
    case K_Str:
    case K_EllipsisItem:
        return true;
    case K_Tuple:
    case K_List:
        return (a = need(e, at.elts.get())) && exprList(a);
    case K_Dict: {
        if (!(a = need(e, at.items.get()))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(a); ++i) {
            PyObject *pair = PyList_GET_ITEM(a, i);
            // The key is visited before its value.
            if (!expr(PyTuple_GET_ITEM(pair, 0)) || !expr(PyTuple_GET_ITEM(pair, 1))) return false;
        }
        return true;
    }
    case K_Backquote:
    case K_Attribute:
        // For an attribute only the object is walked; the attribute's own name is not looked up in
        // a scope.
        return (a = need(e, at.value.get())) && expr(a);
    case K_Subscript:
        return (a = need(e, at.value.get())) && expr(a) && (b = need(e, at.subs.get())) && exprList(b);
    case K_SliceItem:
        return (a = need(e, at.lower.get())) && optExpr(a) && (a = need(e, at.upper.get())) && optExpr(a) &&
               (b = need(e, at.stride.get())) && optExpr(b);
    case K_Call: {
        if (!(a = need(e, at.func.get())) || !expr(a) || !(a = need(e, at.args.get())) || !exprList(a)) return false;
        if (!(b = need(e, at.keywords.get()))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(b); ++i) {
            // Only the value of a keyword argument is walked. The keyword itself names a parameter
            // of the callee, not a variable here.
            if (!expr(PyTuple_GET_ITEM(PyList_GET_ITEM(b, i), 1))) return false;
        }
        return (a = need(e, at.star.get())) && optExpr(a) && (b = need(e, at.dstar.get())) && optExpr(b);
    }
    case K_Lambda: {
        if (!(a = need(e, at.args.get())) || !(b = need(e, at.body.get()))) return false;
        PyObject *defaults = PyObject_GetAttr(a, at.defaults.get());
        bool ok = defaults && exprList(defaults);
        Py_XDECREF(defaults);
        // As with def, the defaults are walked in the enclosing scope first, but no name is bound
        // there.
        return ok && function(e, names.s_lambda.get(), a, nullptr, b);
    }
    case K_BinOp:
        return (a = need(e, at.left.get())) && expr(a) && (b = need(e, at.right.get())) && expr(b);
    case K_UnaryOp:
    case K_Not:
        return (a = need(e, at.operand.get())) && expr(a);
    case K_BoolOp:
        return (a = need(e, at.values.get())) && exprList(a);
    case K_Compare:
        return (a = need(e, at.left.get())) && expr(a) && (b = need(e, at.comparators.get())) && exprList(b);
    case K_ListComp: {
        Open &sc = cur();
        // Each open comprehension binds a hidden name numbered by nesting. In [x for x in [y for y
        // in z]] the outer one takes _[1] and the inner _[2], while two comprehensions side by
        // side both use _[1]. It skips bind() because it is never mangled.
        PyObject *tmp = PyUnicode_FromFormat("_[%d]", ++sc.tmpname);
        bool ok = tmp && addTo(sc.bound, tmp);
        Py_XDECREF(tmp);
        if (!ok || !(a = need(e, at.clauses.get()))) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(a); ++i) {
            PyObject *c = PyList_GET_ITEM(a, i), *x;
            int k = kindOf(c);
            if (k < 0) return false;
            if (k == K_ListFor) {
                if (!(x = need(c, at.iter.get())) || !expr(x) || !(x = need(c, at.target.get())) || !target(x, false)) return false;
            } else if (!(x = need(c, at.test.get())) || !expr(x)) {
                return false;
            }
        }
        // The element comes first in the source but is walked last, after the clauses have bound
        // their variables.
        if (!(b = need(e, at.elt.get())) || !expr(b)) return false;
        // sc must not be used here: a lambda inside the comprehension may have grown the open
        // stack and moved the entries.
        --cur().tmpname;
        return true;
    }
    default:
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "not an expression node");
        return false;
    }
}

} // namespace

// Entry point called from Python with the symbol table, the tree and the mode. A None result is
// not a failure; it tells the caller to run the Python walk instead.
PyObject *scan(PyObject *module, PyObject *const *args, Py_ssize_t nargs)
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
    // Declared outside the try block so that anything names_for() stores in it lives until the
    // scanner, which keeps a reference to the names, has finished.
    std::unique_ptr<Names> local;
    const Names *names = nullptr;
    try {
        names = &names_for(module, local);
    } catch (const PyFailure &) {
        return nullptr;
    }
    // Each step runs only if the previous one succeeded, so a failed import or lookup leaves its
    // error pending, root stays null, and the releases below cope with the nulls.
    PyObject *symtable = PyImport_ImportModule("py23c.symtable");
    PyObject *ast = symtable ? PyImport_ImportModule("py23c.ast23") : nullptr;
    PyObject *scopeClass = ast ? PyObject_GetAttrString(symtable, "Scope") : nullptr;
    PyObject *nodeClass = scopeClass ? PyObject_GetAttrString(ast, "Node") : nullptr;
    PyObject *root = nullptr;
    if (nodeClass) root = Scanner(*names, symtable, scopeClass, nodeClass, st).build(tree, evalMode);
    Py_XDECREF(symtable);
    Py_XDECREF(ast);
    Py_XDECREF(scopeClass);
    Py_XDECREF(nodeClass);
    return root;
}

} // namespace py23c
