// PartsType: the particle systems of the DDraw module.
#pragma once

#include "node_pool.h"
#include "py_ref.h"

#include <cstddef>
#include <cstdint>

namespace vantrel {

enum ParticleKind : uint8_t { PartSeq, PartAnim, PartImg, PartFRect, PartFRectTime, PartText };

constexpr size_t kTextBytes = 20;

struct Particle {
    Particle *next, *prev;
    float x, y, vx, vy, ax, ay, air;
    union {
        struct {
            PyObject *page, *anim; // owned
            uint8_t cursor, countdown, duration;
        } seq;
        struct {
            PyObject *page; // owned
            uint32_t frame, life;
        } img;
        struct {
            uint32_t colour;
            uint8_t width, height;
        } rect;
        struct {
            uint16_t elapsed, duration;
            uint8_t width, height, start[3], end[3];
        } timed;
        struct {
            PyObject *font; // owned
            char text[kTextBytes];
        } text;
    };
    ParticleKind kind;
};

struct Parts {
    PyObject_HEAD
    Particle *head, *tail; // oldest, newest
    NodePool<Particle> *pool; // owned
    uint32_t capacity, count;
    float boxLeft, boxTop, boxRight, boxBottom;
};


// Makes this pass's PartsType and publishes it in the DDraw module.
void addPartsType(PyObject *ddrawModule);

} // namespace vantrel
