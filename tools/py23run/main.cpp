// py23run: runs one Python 2.3 program (compiled, or source compiled in
// memory by the embedded py23c) as __main__ on the legacy runtime, inside the
// same sealed host interpreter the engine starts.

#include "legacy/embedded.h"
#include "py_ref.h"
#include "script_host.h"
#include "storage_file.h"
#include "legacy/world.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace vantrel;

namespace {

// Returned when the program could not be run at all: bad arguments, an unreadable file, or a
// host-side failure. A syntax error gives 1 instead, and the program may itself exit with 2, so
// only the message on stderr tells those cases apart.
constexpr int kUsageStatus = 2;

const char kUsage[] =
    "usage: py23run [--archive X.stg]... FILE.pyc|FILE.pyo|FILE.py [ARGS...]\n"
    "\n"
    "Runs a Python 2.3 program as __main__ on the legacy runtime.\n"
    "\n"
    "  FILE.pyc, FILE.pyo  a Python 2.3 compiled file (magic 3B F2 0D 0A)\n"
    "  FILE.py             Python 2.3 source, compiled in memory by py23c\n"
    "  ARGS                the program's sys.argv[1:] (sys.argv[0] is FILE)\n"
    "\n"
    "options (before FILE):\n"
    "  --archive X.stg     also import modules from this archive; repeat for\n"
    "                      more, searched in the order given, before FILE's folder\n"
    "  --help, -h          show this text\n"
    "  --                  end of options\n"
    "\n"
    "exit status: the program's (0, or SystemExit's code; 1 for an uncaught\n"
    "exception or a syntax error); 2 when py23run cannot run it.\n";

// Filled once by parseArguments. The order of archives and args is the command-line order and is
// kept all the way into the WorldOptions that runProgram builds.
struct Options {
    std::vector<std::string> archives;
    std::string file;
    std::vector<std::string> args;
};

void fail(const std::string &message) { std::fprintf(stderr, "py23run: %s\n", message.c_str()); }

// 0 when parsed; otherwise the status to end with (help is not an error).
int parseArguments(int argc, char **argv, Options &options, bool &help)
{
    // Example: "--archive a.stg -- -x.py 1" puts a.stg in archives, steps over "--", then takes
    // "-x.py" as the file and "1" as its only argument.
    help = false;
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // Returns at once, so nothing after the help option is checked, but an error in an earlier
        // argument has already won.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return 0;
        }
        if (arg == "--archive") {
            if (i + 1 >= argc) {
                fail("--archive needs a file name");
                return kUsageStatus;
            }
            // The next argument is taken as it stands, even if it begins with a dash, and ++i
            // keeps the loop from reading it again as an option or as FILE.
            options.archives.push_back(argv[++i]);
            continue;
        }
        if (arg.rfind("--archive=", 0) == 0) {
            // "--archive=" is 10 characters, so "--archive=a.stg" leaves "a.stg".
            std::string_view value = arg.substr(10);
            if (value.empty()) {
                fail("--archive needs a file name");
                return kUsageStatus;
            }
            options.archives.emplace_back(value);
            continue;
        }
        // A lone "-" is too short to count as an option, so it falls through to the break and
        // becomes the file name.
        if (arg.size() > 1 && arg[0] == '-') {
            fail("unknown option " + std::string(arg) + " (see py23run --help)");
            return kUsageStatus;
        }
        break;
    }
    if (i >= argc) {
        std::fputs(kUsage, stderr);
        return kUsageStatus;
    }
    // Everything after FILE belongs to the program, even words that look like options: "p.py
    // --help" passes "--help" on and shows no usage text.
    options.file = argv[i++];
    for (; i < argc; ++i) options.args.push_back(argv[i]);
    return 0;
}

// The whole file, or false with `error` set to the system's reason.
bool readFile(const std::string &path, std::vector<uint8_t> &out, std::string &error)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it has to be asked before fclose.
    bool ok = !std::ferror(f);
    if (!ok) error = std::strerror(errno);
    std::fclose(f);
    // A directory opens on Linux but cannot be read.
    if (ok && out.empty()) {
        FILE *probe = std::fopen(path.c_str(), "rb");
        if (probe) {
            std::fgetc(probe);
            if (std::ferror(probe)) {
                error = std::strerror(errno);
                ok = false;
            }
            std::fclose(probe);
        }
    }
    return ok;
}

// The size test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the tail.
bool endsWith(const std::string &s, std::string_view tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Gives the folder that runProgram adds to the world's directories: "a/b.py" gives "a", "b.py"
// gives "." and "/b.py" gives "/".
std::string folderOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // Without this case the substr below would turn "/b.py" into an empty folder name.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Compiles 2.3 source with the embedded py23c. Errors and warnings are
// printed as 2.3 printed them for a script given on its command line.
const char kCompileSource[] = R"PY(
import sys
import py23c

# 2.3 raised these messages as IndentationError (TabError for the last).
_INDENT = {
    'expected an indented block': 'IndentationError',
    'unexpected indent': 'IndentationError',
    'unindent does not match any outer indentation level': 'IndentationError',
    'too many levels of indentation': 'IndentationError',
    'inconsistent use of tabs and spaces in indentation': 'TabError',
}


def _show_syntax_error(e):
    out = ['  File "%s", line %d\n' % (e.filename, e.lineno or 0)]
    text = e.text
    if text is not None:
        offset = e.offset or 0
        # As 2.3: the last line only, leading blanks dropped, caret moved along.
        text = text.rstrip('\n').split('\n')[-1]
        stripped = text.lstrip(' \t\f')
        offset -= len(text) - len(stripped)
        out.append('    %s\n' % stripped)
        if offset > 0:
            out.append('    %s^\n' % (' ' * (offset - 1)))
    out.append('%s: %s\n' % (_INDENT.get(e.msg, 'SyntaxError'), e.msg))
    sys.stderr.write(''.join(out))


def compile_main(data, filename):
    warnings = py23c.Warnings()
    try:
        code = py23c.compile(data, filename, 'exec', warnings=warnings)
    except py23c.Py23SyntaxError as e:
        _show_syntax_error(e)
        return None
    finally:
        lines = data.decode('latin-1').splitlines()
        for category, message, wfile, lineno in warnings.items:
            sys.stderr.write('%s:%s: %s: %s\n' % (wfile, lineno, category, message))
            if 0 < lineno <= len(lines) and lines[lineno - 1].strip():
                sys.stderr.write('  %s\n' % lines[lineno - 1].strip())
    return py23c.dumps(code)
)PY";

// The marshalled module code, or null: with `status` 1 after a syntax error
// (already printed), 2 with a host exception set when py23c itself failed.
PyRef compileSource(const std::vector<uint8_t> &data, const std::string &filename, int &status)
{
    PyRef globals(PyDict_New());
    // The script's import statements and built-in names are looked up through this entry. The
    // dictionary takes its own reference to the borrowed builtins.
    if (!globals || PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0) {
        status = kUsageStatus;
        return {};
    }
    // Running the script only performs its imports and defines its names; nothing is compiled yet.
    // A py23c that cannot be imported shows up here.
    PyRef ran(PyRun_String(kCompileSource, Py_file_input, globals.get(), globals.get()));
    if (!ran) {
        status = kUsageStatus;
        return {};
    }
    PyObject *compile = PyDict_GetItemString(globals.get(), "compile_main"); // borrowed
    // "y#" takes an explicit length, so a zero byte inside the source does not cut it short.
    PyRef result(PyObject_CallFunction(compile, "y#s", reinterpret_cast<const char *>(data.data()),
                                       static_cast<Py_ssize_t>(data.size()), filename.c_str()));
    if (!result) {
        status = kUsageStatus;
        return {};
    }
    // compile_main returns None after printing a syntax error, so this is the program's own
    // failure and leaves no host exception to print.
    if (result.get() == Py_None) {
        status = 1;
        return {};
    }
    return result;
}

void printHostError(const std::string &message)
{
    // PyErr_Print may be called only while an exception is set; without one it is a fatal error.
    // Printing first puts the traceback above the summary line.
    if (PyErr_Occurred()) PyErr_Print();
    fail(message);
}

// Runs the program inside the started host interpreter; the exit status.
int runProgram(const Options &options, const std::vector<const StorageSource *> &archives,
               const std::vector<uint8_t> &data, bool compiled)
{
    // Has to come before compileSource, whose script imports py23c.
    if (!legacy::installEmbeddedPackages()) {
        printHostError("cannot install the embedded Python packages");
        return kUsageStatus;
    }
    // Declared outside the branch because body points into this object's buffer and is still read
    // by loadCompiled further down.
    PyRef marshalled;
    const uint8_t *body = nullptr;
    size_t bodySize = 0;
    if (compiled) {
        // main has already checked that data is at least one header long, so neither the pointer
        // nor the unsigned subtraction can run past the end.
        body = data.data() + legacy::kHeaderSize23;
        bodySize = data.size() - legacy::kHeaderSize23;
    } else {
        int status = 0;
        marshalled = compileSource(data, options.file, status);
        if (!marshalled) {
            // Status 1 means that the syntax error is already on stderr; a second message would
            // only repeat the failure.
            if (status != 1) printHostError(options.file + ": the embedded compiler failed");
            return status;
        }
        body = reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(marshalled.get()));
        bodySize = static_cast<size_t>(PyBytes_GET_SIZE(marshalled.get()));
    }

    legacy::WorldOptions world;
    world.archives = archives;
    world.directories.push_back(folderOf(options.file));
    // Becomes sys.argv[0] exactly as typed; the program's arguments follow it.
    world.argv.push_back(options.file);
    world.argv.insert(world.argv.end(), options.args.begin(), options.args.end());
    if (!legacy::startWorld(world)) {
        printHostError("cannot start the legacy runtime");
        return kUsageStatus;
    }

    int status = 0;
    // Both routes meet here: the body of a compiled file and the bytes from compileSource are
    // loaded the same way.
    PyRef code = legacy::loadCompiled(body, bodySize);
    if (!code) {
        if (PyErr_Occurred()) PyErr_Print();
        fail(options.file + (compiled ? ": damaged compiled file" : ": the compiler's output does not load"));
        status = kUsageStatus;
    } else {
        PyRef name(PyUnicode_FromString("__main__"));
        PyRef path(PyUnicode_DecodeFSDefault(options.file.c_str()));
        // If either string could not be made, module stays null and the failure goes through
        // handleUncaught like an exception from the program.
        PyRef module = name && path ? legacy::runModule(name.get(), code.get(), path.get()) : PyRef();
        if (!module) status = legacy::handleUncaught();
        // Called after a normal end and after an uncaught exception alike, but not when the code
        // failed to load, since no program ran.
        legacy::runExitFunc(status);
    }
    // Flushed while the world still exists. The failed load above also comes through here, so a
    // started world is always stopped before returning.
    legacy::flushStandardStreams();
    legacy::stopWorld();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    bool help = false;
    if (int status = parseArguments(argc, argv, options, help); status != 0) return status;
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // Owns the archives while the list below holds plain pointers to them. Each StorageFile is its
    // own heap object, so the pointers stay valid as this vector grows, and both vectors outlive
    // the interpreter.
    std::vector<std::unique_ptr<StorageFile>> mounted;
    std::vector<const StorageSource *> archives;
    for (const std::string &path : options.archives) {
        auto file = std::make_unique<StorageFile>();
        if (!file->open(path.c_str())) {
            // open gives no reason, so a plain fopen separates a file that cannot be opened from
            // one that opens but is no archive.
            FILE *probe = std::fopen(path.c_str(), "rb");
            if (!probe) {
                fail(path + ": " + std::strerror(errno));
            } else {
                std::fclose(probe);
                fail(path + ": not an archive");
            }
            return kUsageStatus;
        }
        archives.push_back(file.get());
        mounted.push_back(std::move(file));
    }

    std::vector<uint8_t> data;
    std::string error;
    if (!readFile(options.file, data, error)) {
        fail(options.file + ": " + error);
        return kUsageStatus;
    }
    bool hasMagic = legacy::hasMagic23(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    // Either sign is enough: "prog" with the magic runs as compiled, while "prog.pyc" without it
    // is refused below rather than handed to the compiler as source.
    bool compiled = endsWith(options.file, ".pyc") || endsWith(options.file, ".pyo") || hasMagic;
    if (compiled && !hasMagic) {
        fail(options.file + ": not a Python 2.3 compiled file");
        return kUsageStatus;
    }
    // Keeps the header subtraction in runProgram from wrapping.
    if (compiled && data.size() < legacy::kHeaderSize23) {
        fail(options.file + ": damaged compiled file (shorter than its header)");
        return kUsageStatus;
    }

    // Arguments, archives and the program file have all been checked by now, so those failures
    // return without an interpreter to shut down.
    startSealedInterpreter();
    // The references held in runProgram's locals are gone once it returns, which has to happen
    // before Py_FinalizeEx.
    int status = runProgram(options, archives, data, compiled);
    legacy::flushStandardStreams();
    // 120 is what Python itself exits with when finalizing fails. It replaces only a success: a
    // program that ended with 7 still gives 7.
    if (Py_FinalizeEx() < 0 && status == 0) status = 120;
    return status;
}
