// The DSound module: sound effects decoded into memory and played on a
// number of voices, Ogg Vorbis streams decoded while they play, and the two
// global volumes.
#include "dsound_module.h"

#include "args.h"
#include "ogg_decoder.h"
#include "settings.h"
#include "sound_device.h"
#include "storage_set.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vantrel {

namespace {

// First capacity of a decoded block and the least free room decodeAll offers the decoder for one
// read, both in bytes.
constexpr uint32_t kDecodeStart = 65536, kDecodeMinFree = 16384;
// A buffer is one block in memory; a few minutes of sound is plenty, and a
// small hostile file must not expand into all the memory there is.
constexpr uint32_t kDecodeLimit = 64u << 20;
// Far more than anything can be heard; a script asking for millions of
// voices gets the buffer's error, not an attempt at that much memory.
constexpr uint32_t kMaxVoices = 1024;

// Lives in the memory Python allocates with the module. `storage` and `settings` are borrowed, so
// both must outlive the module. The two types are owned here, apart from the module's attributes,
// so BuffMake and StreamMake still work after a script rebinds or deletes DSoundBuff or
// DSoundStream.
struct ModuleState {
    const StorageSet *storage;
    Settings *settings;
    PyObject *buffType;   // strong
    PyObject *streamType; // strong
};

ModuleState &stateOf(PyObject *module) { return *static_cast<ModuleState *>(PyModule_GetState(module)); }

SoundDevice &device() { return SoundDevice::instance(); }

// The cast folds both range checks into one comparison: -1 becomes 4294967295 and is refused like
// any other value past the count.
bool validVolumeType(int32_t type) { return uint32_t(type) < kVolumeTypeCount; }

PyObject *volumeTypeError()
{
    PyErr_SetString(PyExc_ValueError, "vol type not valid");
    return nullptr;
}

// Names are bytes; they are shown as they came, one character per byte.
PyObject *nameError(const char *format, const char *name)
{
    // PyErr_Format's %U takes a str object, not a char pointer, so the bytes become a str first.
    // Always returns null, so callers can return the result directly.
    PyRef shown(latin1String(name));
    return shown ? PyErr_Format(PyExc_ValueError, format, shown.get()) : nullptr;
}

// Works on unsigned values: a negative volume given to PlayPan arrives as a huge number and comes
// out as kVolumeMax, not as 0.
uint32_t limited(uint32_t volume) { return volume > kVolumeMax ? kVolumeMax : volume; }

// ---- DSoundBuff ----

struct SoundBuff {
    // `block` is set only after the back-end has made all the voices, so a null block covers a
    // closed device, a voice count below one and a failed load alike. playBuff and Buff_dealloc
    // test nothing else about the load.
    uint32_t voices = 0;
    BackendBuffer *block = nullptr; // none when silent
    uint32_t volumeType = VolTypeSnd;
};

// The C++ part sits inside the Python object. tp_alloc only zeroes that memory, so BuffMake must
// construct `buff` with placement new before anything can drop the object, and Buff_dealloc must
// run the destructor by hand.
struct BuffObject {
    PyObject_HEAD
    SoundBuff buff;
};

SoundBuff &buffOf(PyObject *self) { return reinterpret_cast<BuffObject *>(self)->buff; }

void Buff_dealloc(PyObject *self)
{
    // An instance of a heap type owns a reference to its type. The type is read before tp_free
    // releases the object, and its reference is dropped last, because tp_free itself is reached
    // through it.
    PyTypeObject *type = Py_TYPE(self);
    SoundBuff &b = buffOf(self);
    if (b.block) {
        device().bufferDestroy(*b.block, b.voices);
        delete b.block;
    }
    b.~SoundBuff();
    type->tp_free(self);
    Py_DECREF(type);
}

void playBuff(SoundBuff &b, uint32_t left, uint32_t right, uint32_t policy)
{
    // A silent buffer is no error: Play and PlayPan then do nothing and still return None. Any
    // policy from ReUseDef upwards means the device's default, and so does a negative one, as
    // Play(-1) arrives as 4294967295.
    if (!device().isOpen() || !b.block) return;
    if (policy >= ReUseDef) policy = device().defaultReusePolicy();
    device().bufferPlay(*b.block, b.voices, left, right, policy);
}

PyObject *Buff_Play(PyObject *self, PyObject *args)
{
    int32_t policy = ReUseDef;
    if (!parseArgs(args, "|l:Play", &policy)) return nullptr;
    SoundBuff &b = buffOf(self);
    // The volume is read at each Play, so a later VolSet affects the next Play and not the voices
    // already sounding.
    uint32_t volume = limited(device().volume(b.volumeType));
    playBuff(b, volume, volume, uint32_t(policy));
    Py_RETURN_NONE;
}

PyObject *Buff_PlayPan(PyObject *self, PyObject *args)
{
    int32_t left, right, policy = ReUseDef;
    if (!parseArgs(args, "ll|l:buff play pane", &left, &right, &policy)) return nullptr;
    playBuff(buffOf(self), limited(uint32_t(left)), limited(uint32_t(right)), uint32_t(policy));
    Py_RETURN_NONE;
}

PyDoc_STRVAR(Buff_Play__doc__, "Play(reuse=ReUseDef)\n\n"
                              "Plays the sound on a free voice at the volume of its volume type; reuse says which "
                              "voice to take when none is free.");
PyDoc_STRVAR(Buff_PlayPan__doc__, "PlayPan(left, right, reuse=ReUseDef)\n\n"
                                 "Plays the sound with its own left and right volumes, 0 ... 128.");
PyDoc_STRVAR(Buff__doc__, "A sound effect with one or more voices (BuffMake).");

PyMethodDef buffMethods[] = {
    {"Play", Buff_Play, METH_VARARGS, Buff_Play__doc__},
    {"PlayPan", Buff_PlayPan, METH_VARARGS, Buff_PlayPan__doc__},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot buffSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Buff_dealloc)},
    {Py_tp_methods, buffMethods},
    {Py_tp_doc, const_cast<char *>(Buff__doc__)},
    {0, nullptr},
};

// Scripts cannot call the type to make an instance. BuffMake is the only way in, which guarantees
// that the C++ part is constructed before a method sees it.
PyType_Spec buffSpec = {
    "GLSoundBuff", sizeof(BuffObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, buffSlots,
};

// ---- DSoundStream ----

struct SoundStream {
    // `entry` holds the compressed file for the life of the object, because every Play and every
    // loop opens `decoder` on its bytes again. `created` tells whether `record` belongs to the
    // back-end and has to be destroyed. `loop` is read by streamRefill while the stream plays.
    BackendStream record;
    StorageEntry entry;
    OggDecoder decoder;
    bool created = false;
    bool loop = false;
    uint32_t volumeType = VolTypeMus;
};

struct StreamObject {
    PyObject_HEAD
    SoundStream stream;
};

SoundStream &streamOf(PyObject *self) { return reinterpret_cast<StreamObject *>(self)->stream; }

void Stream_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    SoundStream &s = streamOf(self);
    // The back-end holds a pointer to this SoundStream as the refill context, so the stream must
    // be destroyed before the decoder and the entry are. With DirectSoundBackend the destroy waits
    // for the feeding lock, so no refill is still running when it returns.
    if (s.created) device().streamDestroy(s.record);
    s.record = BackendStream{};
    s.~SoundStream();
    type->tp_free(self);
    Py_DECREF(type);
}

// Starts decoding from the first sample. Used for the check in StreamMake, for each Play and for
// each turn of a loop.
bool openDecoder(SoundStream &s) { return s.decoder.open(s.entry.bytes(), s.entry.size()) != 0; }

// Runs on the feeding thread with the back-end's lock held.
bool streamRefill(void *dst, uint32_t *count, void *context)
{
    // Three results matter to the caller: true with bytes, true with a count of 0 after a loop has
    // gone back to the start, and false at the end of a stream that does not loop or cannot be
    // opened again.
    auto &s = *static_cast<SoundStream *>(context);
    uint32_t n = s.decoder.read(static_cast<uint8_t *>(dst), *count);
    *count = n;
    if (n > 0) return true;
    if (!s.loop) return false;
    // Back to the start; the back-end asks again.
    return openDecoder(s);
}

PyObject *Stream_Play(PyObject *self, PyObject *args)
{
    unsigned char loop = 0;
    if (!parseArgs(args, "|b:play stream", &loop)) return nullptr;
    SoundStream &s = streamOf(self);
    if (!device().isOpen()) Py_RETURN_NONE;
    // The decoder is shared with streamRefill on the feeding thread. The hold therefore spans the
    // whole sequence of stop, close, reopen and play, and is released when the method returns.
    FeedingHold hold(device());
    if (s.created) {
        // Stop before close: a stream still being fed would read from a decoder that is being
        // closed.
        device().streamStop(s.record);
        s.decoder.close();
    }
    if (!openDecoder(s)) Py_RETURN_NONE;
    // The back-end stream is made at the first Play and kept for later ones. Mono or stereo is
    // fixed then, which holds because the entry never changes after StreamMake. If creation fails,
    // `created` stays false and the next Play tries again.
    if (!s.created) {
        s.record = BackendStream{};
        s.created = device().streamCreate(s.record, s.decoder.channels() == 2);
    }
    if (s.created) {
        // Must be set before streamPlay: DirectSoundBackend fills its whole ring through
        // streamRefill inside that call, and a short file can reach its end, and so the loop test,
        // right there.
        s.loop = loop != 0;
        uint32_t volume = device().volume(s.volumeType);
        device().streamPlay(s.record, streamRefill, &s, volume, volume);
    }
    Py_RETURN_NONE;
}

PyObject *Stream_Stop(PyObject *self, PyObject *)
{
    SoundStream &s = streamOf(self);
    // The decoder stays open, as the next Play closes it before it starts again.
    if (device().isOpen() && s.created) device().streamStop(s.record);
    Py_RETURN_NONE;
}

PyDoc_STRVAR(Stream_Play__doc__, "Play(loop=0)\n\n"
                                "Starts playing the Ogg Vorbis stream from its beginning, looping when loop is set.");
PyDoc_STRVAR(Stream_Stop__doc__, "Stop()\n\n"
                                "Stops the stream.");
PyDoc_STRVAR(Stream__doc__, "A music or speech stream decoded while it plays (StreamMake).");

PyMethodDef streamMethods[] = {
    {"Play", Stream_Play, METH_VARARGS, Stream_Play__doc__},
    {"Stop", Stream_Stop, METH_NOARGS, Stream_Stop__doc__},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot streamSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Stream_dealloc)},
    {Py_tp_methods, streamMethods},
    {Py_tp_doc, const_cast<char *>(Stream__doc__)},
    {0, nullptr},
};

PyType_Spec streamSpec = {
    "GLSoundStream", sizeof(StreamObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, streamSlots,
};

// ---- module functions ----

PyObject *allocate(PyObject *typeObject)
{
    // A type that could not be made at registration is null here. That case and a failed
    // allocation both reach the script as a MemoryError, whatever error was pending before.
    auto *type = reinterpret_cast<PyTypeObject *>(typeObject);
    PyObject *obj = type ? type->tp_alloc(type, 0) : nullptr;
    if (!obj) {
        PyErr_Clear();
        PyErr_NoMemory();
    }
    return obj;
}

// Owns the PCM bytes while a buffer is being made; `used` counts the valid ones, while the
// allocation may be larger. The destructor frees them on every way out of makeVoices, also after a
// failed decode.
struct DecodedBlock {
    uint8_t *bytes = nullptr;
    uint32_t used = 0;
    ~DecodedBlock() { free(bytes); }
};

// The back-end's way to pull samples: it asks for a byte range within the size it was given. The
// block lives on makeVoices' stack, so it can be asked only during bufferCreate.
void fillFromBlock(void *dst, uint32_t offset, uint32_t length, void *context)
{
    memcpy(dst, static_cast<DecodedBlock *>(context)->bytes + offset, length);
}

// The whole file as 16-bit PCM; null when it is, or else why not.
const char *decodeAll(const StorageEntry &entry, DecodedBlock &block, bool &stereo)
{
    OggDecoder decoder;
    uint32_t channels = decoder.open(entry.bytes(), entry.size());
    if (!channels) return decoder.failure();
    stereo = channels == 2;
    uint32_t capacity = 0;
    for (;;) {
        // Capacity grows by half, so a long file is not copied for every read: 65536, then 98304,
        // then 147456 bytes. The first growth from 65536 comes once more than 49152 bytes are
        // used. The limit is tested against the grown size before realloc, so a refusal allocates
        // nothing.
        if (capacity - block.used < kDecodeMinFree) {
            uint32_t grown = capacity ? capacity + capacity / 2 : kDecodeStart;
            if (grown < block.used + kDecodeMinFree) grown = block.used + kDecodeMinFree;
            if (grown > kDecodeLimit) return "too long for a buffer; play it as a stream";
            // Kept in a separate pointer: when realloc fails the old block stays valid, and
            // `block.bytes` must still point to it for the destructor.
            auto *bytes = static_cast<uint8_t *>(realloc(block.bytes, grown));
            if (!bytes) return "out of memory";
            block.bytes = bytes;
            capacity = grown;
        }
        uint32_t n = decoder.read(block.bytes + block.used, capacity - block.used);
        if (n == 0) return nullptr;
        block.used += n;
    }
}

// Null when the voices are made, or else why not.
const char *makeVoices(SoundBuff &b, const StorageSet &storage, const char *name)
{
    StorageEntry entry;
    DecodedBlock block;
    bool stereo = false;
    // Lookup, decoding and the device are tried in turn, and the first one to fail gives the
    // reason. `b.block` is assigned only at the very end, so on failure Buff_dealloc finds no
    // block and asks the back-end to destroy nothing.
    if (!storage.find(name, entry)) return "no such entry in the archives";
    if (const char *why = decodeAll(entry, block, stereo)) return why;
    auto *made = new (std::nothrow) BackendBuffer;
    if (!made) return "out of memory";
    if (!device().bufferCreate(*made, b.voices, stereo, block.used, fillFromBlock, &block)) {
        delete made;
        return "the sound device could not make the buffer";
    }
    b.block = made;
    return nullptr;
}

// Scripts see only the game's own short error; the author learns why here.
void reportRefusal(const char *function, const char *name, const char *why)
{
    fprintf(stderr, "vantrel: DSound.%s(\"%s\") refused: %s\n", function, name, why);
}

PyObject *BuffMake(PyObject *module, PyObject *args)
{
    const char *name;
    int32_t voices = 1, volumeType = VolTypeSnd;
    if (!parseArgs(args, "s|ll:sound buff new", &name, &voices, &volumeType)) return nullptr;
    if (!validVolumeType(volumeType)) return volumeTypeError();
    ModuleState &state = stateOf(module);
    PyRef obj(allocate(state.buffType));
    if (!obj) return nullptr;
    // Nothing may return between the allocation and this construction, since dropping the object
    // runs Buff_dealloc on the C++ part.
    SoundBuff &b = *new (&buffOf(obj.get())) SoundBuff();
    b.volumeType = uint32_t(volumeType);
    // Fewer than one voice makes a buffer that plays nothing, as one without
    // a back-end does.
    if (!device().isOpen() || voices < 1) return obj.release();
    b.voices = uint32_t(voices);
    // The voice limit is tested first, so an excessive count never reaches the decoder or the
    // device. On failure `obj` drops the half-made object while the ValueError goes to the script.
    const char *why = b.voices > kMaxVoices ? "too many voices" : makeVoices(b, *state.storage, name);
    if (why) {
        reportRefusal("BuffMake", name, why);
        return nameError("can't init buff \"%U\"", name);
    }
    return obj.release();
}

PyObject *StreamMake(PyObject *module, PyObject *args)
{
    const char *name;
    int32_t volumeType = VolTypeMus;
    if (!parseArgs(args, "s|l:sound buff new", &name, &volumeType)) return nullptr;
    if (!validVolumeType(volumeType)) return volumeTypeError();
    ModuleState &state = stateOf(module);
    PyRef obj(allocate(state.streamType));
    if (!obj) return nullptr;
    SoundStream &s = *new (&streamOf(obj.get())) SoundStream();
    s.volumeType = uint32_t(volumeType);
    // Without a device the name is not even looked up, so a missing file raises no error then;
    // BuffMake behaves the same.
    if (!device().isOpen()) return obj.release();
    // Refused here rather than left to play silence: a file that is not
    // mono or stereo Ogg Vorbis is an error the content author should see.
    const char *why = !state.storage->find(name, s.entry) ? "no such entry in the archives"
                      : !openDecoder(s)                   ? s.decoder.failure()
                                                          : nullptr;
    // The trial opening only checks the file. Play opens the decoder anew, so an unplayed stream
    // keeps no decoder state.
    s.decoder.close();
    if (why) {
        reportRefusal("StreamMake", name, why);
        return nameError("can't init stream \"%U\"", name);
    }
    return obj.release();
}

PyObject *VolGet(PyObject *, PyObject *args)
{
    int type;
    if (!parseArgs(args, "i:get vol", &type)) return nullptr;
    if (!validVolumeType(type)) return volumeTypeError();
    return PyLong_FromUnsignedLong(device().volume(uint32_t(type)));
}

PyObject *VolSet(PyObject *module, PyObject *args)
{
    int type, volume;
    if (!parseArgs(args, "ii:vol set", &type, &volume)) return nullptr;
    if (!validVolumeType(type)) return volumeTypeError();
    device().setVolume(uint32_t(type), uint32_t(volume));
    Settings &settings = *stateOf(module).settings;
    (type == VolTypeSnd ? settings.soundVolume : settings.musicVolume) = uint8_t(volume);
    // Music already playing follows the change at once. Sound effects need nothing here, as each
    // Play reads the device's volume anew.
    if (type == VolTypeMus && device().isOpen()) device().setStreamVolume(uint32_t(volume), uint32_t(volume));
    Py_RETURN_NONE;
}

PyObject *VolMaxGet(PyObject *, PyObject *) { return PyLong_FromUnsignedLong(kVolumeMax); }

PyDoc_STRVAR(BuffMake__doc__, "BuffMake(name, voices=1, vol_type=VolTypeSnd)\n\n"
                             "Loads the Ogg Vorbis file name and returns a DSoundBuff with that many voices.");
PyDoc_STRVAR(StreamMake__doc__, "StreamMake(name, vol_type=VolTypeMus)\n\n"
                               "Returns a DSoundStream that plays the Ogg Vorbis file name.");
PyDoc_STRVAR(VolGet__doc__, "VolGet(vol_type)\n\n"
                           "Returns the volume of VolTypeSnd or VolTypeMus, 0 ... 128.");
PyDoc_STRVAR(VolSet__doc__, "VolSet(vol_type, volume)\n\n"
                           "Sets the volume of VolTypeSnd or VolTypeMus (0 ... 128) and stores it in the settings.");
PyDoc_STRVAR(VolMaxGet__doc__, "VolMaxGet()\n\n"
                              "Returns the loudest volume, 128.");

PyMethodDef dsoundMethods[] = {
    {"BuffMake", BuffMake, METH_VARARGS, BuffMake__doc__},
    {"StreamMake", StreamMake, METH_VARARGS, StreamMake__doc__},
    {"VolGet", VolGet, METH_VARARGS, VolGet__doc__},
    {"VolSet", VolSet, METH_VARARGS, VolSet__doc__},
    {"VolMaxGet", VolMaxGet, METH_NOARGS, VolMaxGet__doc__},
    {nullptr, nullptr, 0, nullptr},
};

struct Constant {
    const char *name;
    long value;
};

const Constant dsoundConstants[] = {
    {"VolTypeSnd", VolTypeSnd}, {"VolTypeMus", VolTypeMus}, {"ReUseTime", ReUseTime},
    {"ReUseVol", ReUseVol},     {"ReUseNone", ReUseNone},   {"ReUseDef", ReUseDef},
};

// Reports the two references held outside the module's dictionary, so that the garbage collector
// can account for cycles through the types.
int dsoundTraverse(PyObject *module, visitproc visit, void *arg)
{
    Py_VISIT(stateOf(module).buffType);
    Py_VISIT(stateOf(module).streamType);
    return 0;
}

// Py_CLEAR leaves null behind, so it does no harm that this runs once for the collector and again
// from dsoundFree.
int dsoundClear(PyObject *module)
{
    Py_CLEAR(stateOf(module).buffType);
    Py_CLEAR(stateOf(module).streamType);
    return 0;
}

void dsoundFree(void *module) { dsoundClear(static_cast<PyObject *>(module)); }

PyDoc_STRVAR(DSound__doc__, "Sound effects and Ogg Vorbis streams, and the sound and music volumes.");

PyModuleDef dsoundModule = {
    PyModuleDef_HEAD_INIT, "DSound", DSound__doc__, sizeof(ModuleState), dsoundMethods, nullptr,
    dsoundTraverse, dsoundClear, dsoundFree,
};

} // namespace

PyObject *registerDSoundModule(const StorageSet &storage, Settings &settings)
{
    PyRef module(PyModule_Create(&dsoundModule));
    if (!module) {
        PyErr_Print();
        return nullptr;
    }
    // The pointers are stored before the module enters sys.modules, so no script can call BuffMake
    // or VolSet without them.
    ModuleState &state = stateOf(module.get());
    state.storage = &storage;
    state.settings = &settings;
    for (const Constant &c : dsoundConstants) PyModule_AddIntConstant(module.get(), c.name, c.value);
    // Fresh types each pass: a static type would outlive the interpreter.
    state.buffType = PyType_FromSpec(&buffSpec);
    // PyModule_AddObjectRef takes a reference of its own, unlike PyModule_AddObject, which steals
    // one. The state's reference therefore stays valid and is released by dsoundClear.
    if (state.buffType) PyModule_AddObjectRef(module.get(), "DSoundBuff", state.buffType);
    state.streamType = PyType_FromSpec(&streamSpec);
    if (state.streamType) PyModule_AddObjectRef(module.get(), "DSoundStream", state.streamType);
    // Errors from the constants and types above are not tested one by one; the PyErr_Occurred here
    // prints what is still pending. The module is returned even then, and a missing type shows up
    // later as a MemoryError from allocate.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), "DSound", module.get()) != 0 || PyErr_Occurred())
        PyErr_Print();
    return module.release();
}

} // namespace vantrel
