#pragma once
// One axis of the frame step's motion, shared by game objects, particles and
// lights: t is the step's time, h the half of t squared that the
// acceleration moves by.

namespace vantrel {

// True when the axis moved (it has an acceleration or a speed).
inline bool moveAxis(float &pos, float &speed, float acc, float t, float h)
{
    if (acc != 0) {
        pos = pos + (h * acc + t * speed);
        speed = speed + t * acc;
        return true;
    }
    if (speed != 0) {
        pos = pos + t * speed;
        return true;
    }
    return false;
}

} // namespace vantrel
