// An owning reference to a script object: every exit path releases it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace vantrel {

class PyRef {
public:
    PyRef() = default;
    // Takes over a new reference (may be null after a failed call).
    explicit PyRef(PyObject *owned) : p_(owned) {}
    static PyRef borrow(PyObject *borrowed)
    {
        Py_XINCREF(borrowed);
        return PyRef(borrowed);
    }
    PyRef(const PyRef &o) : p_(o.p_) { Py_XINCREF(p_); }
    PyRef(PyRef &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    PyRef &operator=(PyRef o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~PyRef() { Py_XDECREF(p_); }

    PyObject *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands the reference to the caller (for returning from a native function).
    PyObject *release() { return std::exchange(p_, nullptr); }
    void reset() { Py_CLEAR(p_); }

private:
    PyObject *p_ = nullptr;
};

} // namespace vantrel
