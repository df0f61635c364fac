// The SoundMod module: the type ModType, tracker music that scripts open by
// name, start at an order, stop and close.
#include "soundmod_module.h"

#include "args.h"
#include "music_player.h"
#include "sound_device.h"

#include <cstdio>
#include <new>
#include <string>

namespace vantrel {

namespace {

// Per-module data in memory that Python allocates with the module. The storage is only borrowed
// and must outlive the module and its ModType objects.
struct ModuleState {
    const StorageSet *storage;
    PyObject *modType; // strong
};

ModuleState &stateOf(PyObject *module) { return *static_cast<ModuleState *>(PyModule_GetState(module)); }

// The module holds the type and the type holds its module; reporting the reference lets Python's
// collector find and break that cycle.
int soundModTraverse(PyObject *module, visitproc visit, void *arg)
{
    Py_VISIT(stateOf(module).modType);
    return 0;
}

// Py_CLEAR leaves null behind, so soundModFree can run this again after the collector has.
int soundModClear(PyObject *module)
{
    Py_CLEAR(stateOf(module).modType);
    return 0;
}

void soundModFree(void *module) { soundModClear(static_cast<PyObject *>(module)); }

PyDoc_STRVAR(SoundMod__doc__, "Tracker music (ModType).");

// Its address is also the key by which Mod_new finds the module from a type, so each module with
// ModType has to be made from this one definition.
PyModuleDef soundModModule = {
    PyModuleDef_HEAD_INIT, "SoundMod", SoundMod__doc__, sizeof(ModuleState), nullptr, nullptr,
    soundModTraverse, soundModClear, soundModFree,
};

// Without a sound device the methods of ModType skip the player and succeed, so scripts run
// unchanged on a silent machine.
bool soundOpen() { return SoundDevice::instance().isOpen(); }

// The Python object with the player built inside it. tp_alloc gives only zeroed memory, so Mod_new
// runs the constructor in place and Mod_dealloc calls the destructor by hand.
struct ModObject {
    PyObject_HEAD
    MusicPlayer player;
    const StorageSet *storage;
};

ModObject &modOf(PyObject *self) { return *reinterpret_cast<ModObject *>(self); }

// The script learns only whether a file was found (or, later, that Start
// fails); the author reads here why no music will play.
bool openByName(ModObject &m, const char *name)
{
    // With no device the name is not looked up at all and counts as found.
    if (!soundOpen()) return true;
    std::string why;
    bool found = m.player.open(*m.storage, name, &why);
    // The reason is printed whenever there is one, independent of the result: a file can be found
    // and still not be playable.
    if (!why.empty()) fprintf(stderr, "vantrel: SoundMod.ModType.Open(\"%s\"): %s\n", name, why.c_str());
    return found;
}

// ---- ModType ----

PyObject *Mod_new(PyTypeObject *type, PyObject *, PyObject *)
{
    PyRef self(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    // Subclasses find the module that made ModType through their bases.
    PyObject *module = PyType_GetModuleByDef(type, &soundModModule);
    if (!module) return nullptr;
    ModObject &m = modOf(self.get());
    new (&m.player) MusicPlayer();
    // Copied from the module state so that later calls on the object need no module lookup.
    m.storage = stateOf(module).storage;
    return self.release();
}

// An instance of a heap type owns a reference to its type. The type is read first and released
// last, because tp_free needs it and self is gone afterwards.
void Mod_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    // ModType itself is not tracked by the collector, but a Python subclass can be, and its object
    // must leave the collector's lists before it is torn down.
    if (PyObject_IS_GC(self)) PyObject_GC_UnTrack(self);
    modOf(self).player.~MusicPlayer();
    type->tp_free(self);
    Py_DECREF(type);
}

// Python code may call __init__ again on a live object, so music from an earlier call is closed
// first. Without a name the object starts empty, to be loaded by Open. Unlike Open, which returns
// False, a file that is not found raises ValueError here.
int Mod_init(PyObject *self, PyObject *args, PyObject *)
{
    const char *name = nullptr;
    if (!parseArgs(args, "|s:__init__", &name)) return -1;
    ModObject &m = modOf(self);
    if (soundOpen()) m.player.close();
    if (name && !openByName(m, name)) {
        PyRef shown(latin1String(name));
        if (shown) PyErr_Format(PyExc_ValueError, "can't open file \"%U\"", shown.get());
        return -1;
    }
    return 0;
}

PyObject *Mod_Open(PyObject *self, PyObject *args)
{
    const char *name;
    if (!parseArgs(args, "s:Open", &name)) return nullptr;
    return PyBool_FromLong(openByName(modOf(self), name));
}

PyObject *Mod_Start(PyObject *self, PyObject *args)
{
    unsigned char loop = 1;
    float volume = 1.0f;
    int32_t order = 0;
    if (!parseArgs(args, "|bfl:Open", &loop, &volume, &order)) return nullptr;
    // Only an open device whose player refuses to start raises the error; with no device the call
    // returns None and nothing plays.
    if (soundOpen() && !modOf(self).player.start(loop != 0, volume, order)) {
        PyErr_SetString(PyExc_ValueError, "can't start playing");
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *Mod_Stop(PyObject *self, PyObject *)
{
    if (soundOpen()) modOf(self).player.stop();
    Py_RETURN_NONE;
}

PyObject *Mod_Close(PyObject *self, PyObject *)
{
    if (soundOpen()) modOf(self).player.close();
    Py_RETURN_NONE;
}

PyDoc_STRVAR(Mod_Open__doc__, "Open(name)\n\n"
                             "Loads the tracker module name (.xm or .it); returns True when a file was found.");
PyDoc_STRVAR(Mod_Start__doc__, "Start(loop=1, volume=1.0, order=0)\n\n"
                              "Starts playing the loaded module from the pattern order, looping when loop is set.");
PyDoc_STRVAR(Mod_Stop__doc__, "Stop()\n\n"
                             "Stops the music; the next Start begins again.");
PyDoc_STRVAR(Mod_Close__doc__, "Close()\n\n"
                              "Stops the music and unloads the module.");
PyDoc_STRVAR(Mod__doc__, "ModType(name=None)\n\nTracker music: a FastTracker 2 or Impulse Tracker module from the "
                         "archives.");

PyMethodDef modMethods[] = {
    {"Open", Mod_Open, METH_VARARGS, Mod_Open__doc__},
    {"Start", Mod_Start, METH_VARARGS, Mod_Start__doc__},
    {"Stop", Mod_Stop, METH_NOARGS, Mod_Stop__doc__},
    {"Close", Mod_Close, METH_NOARGS, Mod_Close__doc__},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot modSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(Mod_new)},
    {Py_tp_init, reinterpret_cast<void *>(Mod_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(Mod_dealloc)},
    {Py_tp_methods, modMethods},
    {Py_tp_doc, const_cast<char *>(Mod__doc__)},
    {0, nullptr},
};

// The base type flag lets scripts subclass ModType; the 0 says that instances have no
// variable-length part.
PyType_Spec modSpec = {
    "ModType", sizeof(ModObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, modSlots,
};

} // namespace

// If the type cannot be made, the error is printed and the module is still returned, without
// ModType. Null comes back only when the module itself could not be created.
PyObject *registerSoundModModule(const StorageSet &storage)
{
    setUpMusicRendering();
    PyRef module(PyModule_Create(&soundModModule));
    if (!module) {
        PyErr_Print();
        return nullptr;
    }
    ModuleState &state = stateOf(module.get());
    state.storage = &storage;
    state.modType = PyType_FromModuleAndSpec(module.get(), &modSpec, nullptr);
    // AddObjectRef takes a reference of its own, so the one in state.modType stays with the module
    // state until soundModClear.
    if (state.modType) PyModule_AddObjectRef(module.get(), "ModType", state.modType);
    // The import table takes its own reference too, and the caller receives the one released
    // below. PyErr_Occurred also catches a failure left by the two lines above.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), "SoundMod", module.get()) != 0 || PyErr_Occurred())
        PyErr_Print();
    return module.release();
}

} // namespace vantrel
