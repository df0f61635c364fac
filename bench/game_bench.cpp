// One frame of the game object framework as a game runs it: 5,000 moving,
// animated objects in ten lists cycled and drawn, plus 2,000 particles,
// under the software driver (SDL's dummy video driver). A second benchmark
// adds, kills and flushes a million objects and particles and reports the
// resident memory before and after.
#include "ddraw_module.h"
#include "display_device.h"
#include "gamebase_module.h"
#include "obj_list.h"
#include "parts.h"
#include "script_host.h"
#include "stg_writer.h"
#include "storage_set.h"
#include "window.h"

#include "../tests/game/test_pages.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vantrel {
namespace {

// The scene deals the objects out by i % LISTS, so each list gets 500.
constexpr int kObjects = 5000, kLists = 10, kParticles = 2000;

// The scene: lists `lists` of bouncing animated gems, particle system `sparks`.
constexpr const char kScene[] = R"(
import DDraw, random
from GameBase import *
random.seed(7)
spr = DDraw.PageMake('spr')
anim = spr.AnimMake(['r', 'g', 'b', 'y'])
lists = [ObjListType() for i in range(LISTS)]
for i in range(OBJECTS):
    o = ObjBaseType()
    o.APage, o.AInds = spr, anim
    o.fX, o.fY = random.uniform(0, 790), random.uniform(0, 590)
    o.fSX, o.fSY = random.uniform(-0.1, 0.1), random.uniform(-0.1, 0.1)
    o.fASpeed = 0.01
    lists[i % LISTS].ObjAdd(o)
sparks = DDraw.PartsType(0, 0, 800, 600, PARTICLES)
def spray(n):
    for i in range(n):
        sparks.AddFRect(3, 3, DDraw.RGBA(255, 200, 0, 255), random.uniform(0, 800), random.uniform(0, 600),
                        random.uniform(-0.05, 0.05), random.uniform(-0.05, 0.05))
spray(PARTICLES)
)";

// Packs a one-entry string table and the pages, a dict of names to bytes objects, into one archive
// in folder. The PyBytes macros do not check types, so the values must really be bytes.
bool writeArchive(const std::string &folder, PyObject *pages)
{
    StgNode root;
    root.isDirectory = true;
    StringSource strings;
    strings.languages = {"English"};
    strings.keys = {"k"};
    strings.texts = {{"v"}};
    root.children.push_back(StgNode{"strings.bin", false, buildStringTable(strings), {}});
    PyObject *name, *data;
    Py_ssize_t pos = 0;
    while (PyDict_Next(pages, &pos, &name, &data)) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(data));
        // PyDict_Next lends its references; the node copies name and bytes and does not depend on
        // the dict afterwards.
        root.children.push_back(StgNode{PyUnicode_AsUTF8(name), false, {bytes, bytes + PyBytes_GET_SIZE(data)}, {}});
    }
    // The dict yields insertion order, so the entries are put in name order before the archive is
    // built.
    std::sort(root.children.begin(), root.children.end(),
              [](const StgNode &a, const StgNode &b) { return a.name < b.name; });
    std::vector<uint8_t> bytes;
    std::string error;
    if (!buildStg(root, bytes, error)) return false;
    // The temporary stream closes at the end of this statement, so the file is written out before
    // start() mounts the folder.
    std::ofstream(folder + "/Vantrel.stg", std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                                   std::streamsize(bytes.size()));
    return true;
}

// The engine of one pass, without the window procedure: interpreter, device, modules.
class Engine {
public:
    // Brings the parts up in the order they need each other. On failure the benchmark is marked as
    // skipped and false is returned; the destructor then cleans up what was started.
    bool start(benchmark::State &state)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!Window::startUp() || !window_.create("game bench", false, 800, 600) ||
            !DisplayDevice::instance().open(&window_, 800, 600, 32, false, 2048, false, false)) {
            state.SkipWithError("software driver did not open");
            return false;
        }
        // The interpreter must run before the first Python object, the globals dict below, is
        // made.
        ScriptHost::start(storage_);
        globals_ = PyRef(PyDict_New());
        PyDict_SetItemString(globals_.get(), "__builtins__", PyEval_GetBuiltins());
        // The process id keeps two runs at the same time out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("vantrel-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        // The order matters: the page source defines the global "pages", writeArchive() packs it,
        // and mountFrom() then reads the folder.
        if (!run(test::kPageSource) || !writeArchive(folder_, get("pages")) || !storage_.mountFrom(folder_)) {
            state.SkipWithError("test pages did not load");
            return false;
        }
        ddraw_ = PyRef(registerDDrawModule(storage_));
        // Must come before the scene runs, which creates a DDraw.PartsType.
        addPartsType(ddraw_.get());
        gameBase_ = PyRef(registerGameBaseModule());
        return true;
    }
    // The Python references are dropped by hand while the interpreter still runs; the members' own
    // destructors would come after ScriptHost::stop(). The device is closed before the window it
    // was opened on.
    ~Engine()
    {
        globals_.reset();
        ddraw_.reset();
        gameBase_.reset();
        ScriptHost::stop();
        DisplayDevice::instance().close();
        window_.destroy();
        Window::shutDown();
        std::filesystem::remove_all(folder_);
    }
    bool run(const std::string &code)
    {
        // One dict serves as globals and locals, so a function defined by one run() can be called
        // by the next. An exception is printed, which also clears it, and gives false.
        PyRef r(PyRun_String(code.c_str(), Py_file_input, globals_.get(), globals_.get()));
        if (!r) PyErr_Print();
        return bool(r);
    }
    // A borrowed reference, or null when the name is missing; it lasts as long as the global keeps
    // the object.
    PyObject *get(const char *name) { return PyDict_GetItemString(globals_.get(), name); }

private:
    Window window_;
    StorageSet storage_;
    std::filesystem::path folder_;
    PyRef globals_, ddraw_, gameBase_;
};

std::string sceneSource()
{
    std::string s = kScene;
    for (auto [key, value] : {std::pair{"OBJECTS", kObjects}, {"LISTS", kLists}, {"PARTICLES", kParticles}}) {
        // The search is case-sensitive, so range(LISTS) becomes range(10) while the variable lists
        // stays. It ends because the digits put in never contain the key.
        for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, std::strlen(key), std::to_string(value));
    }
    return s;
}

void Frame(benchmark::State &state)
{
    // The library may call this function several times to settle the iteration count; each call
    // builds a fresh engine and scene outside the timed loop.
    Engine engine;
    if (!engine.start(state) || !engine.run(sceneSource())) return;
    std::vector<ObjList *> lists;
    PyObject *listsObject = engine.get("lists");
    // The cast is unchecked and relies on the scene filling lists with ObjListType objects. The
    // pointers are borrowed; the global list keeps the objects alive.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(listsObject); ++i)
        lists.push_back(reinterpret_cast<ObjList *>(PyList_GET_ITEM(listsObject, i)));
    PyObject *sparks = engine.get("sparks");
    DisplayDevice &dev = DisplayDevice::instance();
    for (auto _ : state) {
        // Rounding toward zero turns 2.7 into 2 in an lrint. Set inside the loop, it holds at the
        // start of each frame even if a call in the last one changed it.
        std::fesetround(FE_TOWARDZERO);
        // All lists and the particles advance by the same step of 16 before drawing starts, so a
        // frame shows one moment.
        for (ObjList *l : lists) listCycle(l, 16);
        PyRef(PyObject_CallMethod(sparks, "Cycle", "i", 16));
        dev.beginFrame();
        dev.fillRect(Rect{0, 0, 800, 600}, 0x203040FF);
        for (ObjList *l : lists) listRender(l, 0, 0, Rect{0, 0, 800, 600}, 0);
        PyRef(PyObject_CallMethod(sparks, "Render", nullptr));
        dev.endFrame(0, 0);
    }
    // Things cycled and drawn per frame; the time per frame gives objects per millisecond.
    state.counters["objects"] = double(kObjects + kParticles);
}
BENCHMARK(Frame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Reads the second field of Linux's statm, the resident pages, and scales it: 1,000 pages of 4,096
// bytes give 4,000. If the file can't be opened or parsed the result is 0.
long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A million rounds of the objects' whole life; resident memory is measured
// after a warm-up and at the end.
void AddKillFlush(benchmark::State &state)
{
    Engine engine;
    if (!engine.start(state) || !engine.run(sceneSource())) return;
    // The list and the queue are bound once, outside the loop, so each round reuses them. The
    // particles added by all rounds meet a single Cycle(1) at the end of the call.
    const char *rounds = "def done(o):\n"
                         "    return None\n"
                         "def rounds(n):\n"
                         "    L, q = lists[0], QueueType()\n"
                         "    for i in range(n):\n"
                         "        o = ObjBaseType()\n"
                         "        o.EvSet(EvOnKill, done)\n"
                         "        L.ObjAdd(o)\n"
                         "        o.StateKill()\n"
                         "        L.ListFlushKilled()\n"
                         "        q.BackPush(o)\n"
                         "        q.FrontPop()\n"
                         "        sparks.AddFRect(1, 1, 0, 1.0, 1.0)\n"
                         "    sparks.Cycle(1)\n";
    engine.run(rounds);
    // Lets pools and allocators grow first, so the difference between the two readings reflects
    // the million rounds and not the start.
    engine.run("rounds(100000)\n");
    const long before = residentKb();
    for (auto _ : state) engine.run("rounds(1000000)\n");
    // Read while the engine is still alive; its teardown would change the figure.
    const long after = residentKb();
    state.counters["rss_before_kb"] = double(before);
    state.counters["rss_after_kb"] = double(after);
}
// One iteration, so exactly one million rounds lie between the two readings.
BENCHMARK(AddKillFlush)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vantrel

BENCHMARK_MAIN();
