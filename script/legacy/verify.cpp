// Load-time verification of legacy code: a decoding pass (opcodes, argument
// ranges, jump targets) and an abstract interpretation of the value-stack and
// block-stack depths along every path.
#include "verify.h"

#include "opcodes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vantrel::legacy {

namespace {

using namespace op;


// 2.3's block stack limit; the model adds one entry per finally handler on
// top of it (see kFloor).
constexpr int kMaxBlocks = 20;
// Floors are not counted against the block stack limit itself, so finally handlers nested in
// finally handlers need this second bound on the model's total, floors included.
constexpr int kMaxModelBlocks = 2 * kMaxBlocks;
// Frames hold co_stacksize slots; a depth the code cannot reach is damage.
int maxStackSize(int codeSize) { return 8 + 4 * std::min(codeSize, 0x1FFFFFF); }

// The fixed stack effect of an opcode: items it needs, items it leaves.
struct Effect {
    int8_t pops = -1; // -1: not a 2.3 opcode
    int8_t pushes = 0;
};

struct EffectTable {
    Effect e[256];
    // Opcodes not set here keep pops at -1, which is how decode() tells them from real ones. Where
    // the argument changes the count, only the fixed part stands here and step() and plainPops()
    // add the rest.
    constexpr EffectTable()
    {
        auto set = [this](int op, int pops, int pushes) { e[op] = Effect{int8_t(pops), int8_t(pushes)}; };
        set(POP_TOP, 1, 0), set(ROT_TWO, 2, 2), set(ROT_THREE, 3, 3), set(DUP_TOP, 1, 2), set(ROT_FOUR, 4, 4);
        for (int op : {10, 11, 12, 13, 15}) set(op, 1, 1);
        for (int op = BINARY_POWER; op <= INPLACE_TRUE_DIVIDE; ++op) set(op, 2, 1);
        // Bit 0 and bit 1 of k each stand for one bound on the stack. For k = 3 both are there, so
        // the read pops 3, the store 4 and the delete 3; for k = 0 they pop 1, 2 and 1.
        for (int k = 0; k < 4; ++k) {
            int bounds = (k & 1) + (k >> 1 & 1);
            set(SLICE + k, 1 + bounds, 1);
            set(STORE_SLICE + k, 2 + bounds, 0);
            set(DELETE_SLICE + k, 1 + bounds, 0);
        }
        for (int op = INPLACE_ADD; op <= INPLACE_MODULO; ++op) set(op, 2, 1);
        set(STORE_SUBSCR, 3, 0), set(DELETE_SUBSCR, 2, 0);
        for (int op = BINARY_LSHIFT; op <= INPLACE_POWER; ++op) set(op, 2, 1);
        set(GET_ITER, 1, 1);
        set(PRINT_EXPR, 1, 0), set(PRINT_ITEM, 1, 0), set(PRINT_NEWLINE, 0, 0);
        set(PRINT_ITEM_TO, 2, 0), set(PRINT_NEWLINE_TO, 1, 0);
        for (int op = INPLACE_LSHIFT; op <= INPLACE_OR; ++op) set(op, 2, 1);
        set(BREAK_LOOP, 0, 0), set(LOAD_LOCALS, 0, 1), set(RETURN_VALUE, 1, 0), set(IMPORT_STAR, 1, 0);
        set(EXEC_STMT, 3, 0), set(YIELD_VALUE, 1, 0), set(POP_BLOCK, 0, 0), set(END_FINALLY, 3, 0);
        set(BUILD_CLASS, 3, 1);
        set(STORE_NAME, 1, 0), set(DELETE_NAME, 0, 0), set(UNPACK_SEQUENCE, 1, 0), set(FOR_ITER, 1, 2);
        set(STORE_ATTR, 2, 0), set(DELETE_ATTR, 1, 0), set(STORE_GLOBAL, 1, 0), set(DELETE_GLOBAL, 0, 0);
        set(DUP_TOPX, 0, 0), set(LOAD_CONST, 0, 1), set(LOAD_NAME, 0, 1), set(BUILD_TUPLE, 0, 1);
        set(BUILD_LIST, 0, 1), set(BUILD_MAP, 0, 1), set(LOAD_ATTR, 1, 1), set(COMPARE_OP, 2, 1);
        set(IMPORT_NAME, 1, 1), set(IMPORT_FROM, 1, 2), set(JUMP_FORWARD, 0, 0), set(JUMP_IF_FALSE, 1, 1);
        set(JUMP_IF_TRUE, 1, 1), set(JUMP_ABSOLUTE, 0, 0), set(LOAD_GLOBAL, 0, 1), set(CONTINUE_LOOP, 0, 0);
        set(SETUP_LOOP, 0, 0), set(SETUP_EXCEPT, 0, 0), set(SETUP_FINALLY, 0, 0);
        set(LOAD_FAST, 0, 1), set(STORE_FAST, 1, 0), set(DELETE_FAST, 0, 0);
        set(RAISE_VARARGS, 0, 0), set(CALL_FUNCTION, 1, 1), set(MAKE_FUNCTION, 1, 1), set(BUILD_SLICE, 0, 1);
        set(MAKE_CLOSURE, 1, 1), set(LOAD_CLOSURE, 0, 1), set(LOAD_DEREF, 0, 1), set(STORE_DEREF, 1, 0);
        set(CALL_FUNCTION_VAR, 2, 1), set(CALL_FUNCTION_KW, 2, 1), set(CALL_FUNCTION_VAR_KW, 3, 1);
        set(EXTENDED_ARG, 0, 0);
    }
};

constexpr EffectTable kEffects;

// These count their argument from the following instruction; the other jumps hold an absolute
// offset.
bool isRelativeJump(int op)
{
    return op == FOR_ITER || op == JUMP_FORWARD || op == JUMP_IF_FALSE || op == JUMP_IF_TRUE || op == SETUP_LOOP ||
           op == SETUP_EXCEPT || op == SETUP_FINALLY;
}

bool isJump(int op) { return isRelativeJump(op) || op == JUMP_ABSOLUTE || op == CONTINUE_LOOP; }

enum BlockKind : uint8_t {
    kLoop,
    kExcept,
    kFinally,
    // Model only: a finally handler's entry. The handler may hold one, two or
    // three why-items where the model counts three, so until its END_FINALLY
    // nothing may pop below this level.
    kFloor,
};

// The level is the value-stack depth that code inside the block may not pop below. For a floor it
// is the depth at the handler's entry, with the three why-items already counted.
struct Block {
    BlockKind kind;
    int level;
    bool operator==(const Block &) const = default;
};

// The stacks as they stand before the instruction runs. The first path to arrive sets them, and
// later paths have to agree (see flow).
struct State {
    bool reached = false;
    int depth = 0;
    std::vector<Block> blocks;
};

// Kept one per byte of code, indexed by offset. Bytes inside an instruction keep the defaults, so
// start must be tested before the other fields mean anything.
struct Insn {
    uint8_t op = 0;
    bool start = false;
    bool isTarget = false;
    bool finallyLabel = false;
    // With an EXTENDED_ARG its 16 bits are the upper half.
    uint32_t arg = 0;
    int next = 0;   // offset of the following instruction
    int inner = 0;  // offset of the opcode after an EXTENDED_ARG, else the start
    int prev = -1;  // start of the preceding instruction in code order
    int target = 0; // jumps only
};

class Verifier {
public:
    Verifier(Code *code, std::string &why) : code_(code), why_(why), size_(int(code->size())) {}

    // The passes depend on this order: interpret() follows targets that decode() has checked, and
    // pairMethodCalls() reads the depths interpret() found. If either of the first two fails, the
    // code object is left unchanged.
    bool run()
    {
        if (code_->size() > 0x7FFFFFF0) return fail(0, "code too long");
        if (code_->stacksize < 0) return fail(0, "negative co_stacksize");
        if (code_->stacksize > maxStackSize(size_)) return fail(0, "co_stacksize too large");
        // Empty code must stop here, because interpret() starts by writing the state of offset 0.
        if (size_ == 0) return fail(0, "code runs off the end");
        if (!decode() || !interpret()) return false;
        auto *depthAt = PyMem_New(int32_t, size_t(size_));
        if (!depthAt) return fail(0, "out of memory");
        for (int off = 0; off < size_; ++off) depthAt[off] = kDepthUnreached;
        for (int off = 0; off < size_; ++off) {
            if (!insn_[off].start || !states_[off].reached) continue;
            depthAt[off] = states_[off].depth;
            // With an EXTENDED_ARG the depth is filed under both the prefix and the opcode behind
            // it, so a lookup by either offset finds it. Without one the two offsets are the same.
            depthAt[insn_[off].inner] = states_[off].depth;
        }
        // The old table goes only once the new one is complete, so verifying the same code again
        // neither leaks nor leaves a half-filled table.
        PyMem_Free(code_->depthAt);
        code_->depthAt = depthAt;
        return pairMethodCalls();
    }

private:
    Code *code_;
    std::string &why_;
    int size_;
    std::vector<Insn> insn_;
    std::vector<State> states_;
    std::vector<int> work_;

    // Pairs each LOAD_ATTR whose value serves only as the callable of a
    // CALL_FUNCTION of positional arguments further on, when nothing can
    // come between them: no jump into or out of the instructions between,
    // no block, no yield, no line start (so no line event, and no f_lineno
    // jump, can stop there). The loop then keeps the function and self in
    // two slots instead of a bound method in one.
    bool pairMethodCalls()
    {
        std::vector<bool> boundary(size_t(size_) + 1, false);
        const auto *table = reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(code_->lnotab));
        Py_ssize_t pairs = PyBytes_GET_SIZE(code_->lnotab) / 2;
        // Only the address steps of the line table matter here, and they add up: pairs starting
        // with 6 and then 8 mark offsets 6 and 14. An entry marks its offset even if its line step
        // is zero, which at worst loses a pairing.
        int64_t addr = 0;
        for (Py_ssize_t i = 0; i < pairs && addr <= size_; ++i) {
            addr += table[2 * i];
            if (addr <= size_) boundary[size_t(addr)] = true;
        }
        // A pair adds one just after its load and takes it away just after its call, so a running
        // sum gives the pairs open at any offset.
        std::vector<int> waiting(size_t(size_) + 1, 0); // pairs opened minus closed, by offset
        std::vector<std::pair<int, int>> found;
        for (int off = 0; off < size_; ++off) {
            const Insn &in = insn_[off];
            if (!in.start || in.op != LOAD_ATTR || in.inner != off || !states_[off].reached) continue;
            int call = pairedCall(off, boundary);
            if (call < 0) continue;
            found.emplace_back(off, call);
            ++waiting[size_t(in.next)];
            --waiting[size_t(insn_[call].next)];
        }
        // Every plain attribute read and store, and every global read, gets
        // a cache of its own.
        std::vector<int> cached, globals;
        // Instructions with an EXTENDED_ARG are passed over, since the rewrite below replaces the
        // three bytes at the start offset. The lists stop at 0xFFFF entries because a cache's
        // index has to fit the two-byte argument.
        for (int off = 0; off < size_; ++off) {
            const Insn &in = insn_[off];
            if (!in.start || in.inner != off) continue;
            if ((in.op == LOAD_ATTR || in.op == STORE_ATTR) && cached.size() < 0xFFFF) cached.push_back(off);
            if (in.op == LOAD_GLOBAL && globals.size() < 0xFFFF) globals.push_back(off);
        }
        // Results of an earlier verification are freed and cleared first, so the early return and
        // the out-of-memory return below leave null pointers and not dangling ones.
        PyMem_Free(code_->program);
        PyMem_Free(code_->attrCaches);
        PyMem_Free(code_->globalCaches);
        code_->program = nullptr;
        code_->attrCaches = nullptr;
        code_->globalCaches = nullptr;
        code_->extraStack = 0;
        if (cached.empty() && globals.empty()) return true;
        auto *program = PyMem_New(uint8_t, size_t(size_));
        auto *caches = static_cast<AttrCache *>(PyMem_Calloc(cached.size() + 1, sizeof(AttrCache)));
        auto *globalCaches = static_cast<GlobalCache *>(PyMem_Calloc(globals.size() + 1, sizeof(GlobalCache)));
        if (!program || !caches || !globalCaches) {
            PyMem_Free(program);
            PyMem_Free(caches);
            PyMem_Free(globalCaches);
            return fail(0, "out of memory");
        }
        // The rewriting is done on a copy, and each changed instruction keeps its length, so jump
        // targets and depthAt hold for both the copy and the original bytes.
        std::copy(code_->bytes(), code_->bytes() + size_, program);
        // The index is written low byte first, the way decode() reads arguments: k = 300 becomes
        // the bytes 0x2C and 0x01.
        auto renumber = [&](int off, uint8_t op, size_t k) {
            program[off] = op;
            program[off + 1] = uint8_t(k & 0xFF);
            program[off + 2] = uint8_t(k >> 8);
        };
        for (size_t k = 0; k < cached.size(); ++k) {
            int off = cached[k];
            // The cache index takes the place of the name index in the instruction, so the name
            // index moves into the cache. It fits 16 bits because prefixed instructions were left
            // out.
            caches[k].name = uint16_t(insn_[off].arg);
            renumber(off, uint8_t(insn_[off].op == LOAD_ATTR ? LOAD_ATTR_CACHED : STORE_ATTR_CACHED), k);
        }
        for (size_t k = 0; k < globals.size(); ++k) {
            globalCaches[k].name = uint16_t(insn_[globals[k]].arg);
            globalCaches[k].entry = -1;
            renumber(globals[k], uint8_t(LOAD_GLOBAL_CACHED), k);
        }
        int open = 0, most = 0;
        // The largest running sum is the number of extra slots the frame needs. In a.f(b.g()) the
        // load of f is still open when g's opens, so two are needed.
        for (int off = 0; off <= size_; ++off) most = std::max(most, open += waiting[size_t(off)]);
        for (auto [load, call] : found) {
            // (a read left without a cache stays a plain one)
            if (program[load] == LOAD_ATTR_CACHED) program[load] = uint8_t(LOAD_METHOD);
            // The call changes only together with its load, since the two must agree on whether
            // the callable takes one slot or two. Just the opcodes change: the load keeps its
            // cache index and the call its argument count.
            if (program[load] == LOAD_METHOD) program[call] = uint8_t(CALL_METHOD);
        }
        // Ownership of the three arrays passes to the code object here, after the last step that
        // can fail.
        code_->program = program;
        code_->attrCaches = caches;
        code_->globalCaches = globalCaches;
        code_->extraStack = most;
        return true;
    }

    // The CALL_FUNCTION that takes the value the LOAD_ATTR at `load` leaves
    // as its callable, with the instructions before it only working above
    // that value; -1 when there is none such.
    int pairedCall(int load, const std::vector<bool> &boundary)
    {
        // LOAD_ATTR pops one and pushes one, so the depth before it is also the depth after it.
        int slot = states_[load].depth; // the value sits at slot - 1
        for (int off = insn_[load].next; off < size_; off = insn_[off].next) {
            const Insn &in = insn_[off];
            // A jump target or line start would let control enter or stop between the two halves.
            // A prefixed instruction ends the search as well, because the rewrite handles only
            // plain three-byte ones.
            if (in.isTarget || boundary[size_t(off)] || in.inner != off || !states_[off].reached) return -1;
            int depth = states_[off].depth;
            int pops = plainPops(in);
            if (pops < 0) return -1;
            // With slot 3 and two arguments loaded, the depth is 5; CALL_FUNCTION 2 pops 3 and
            // leaves 2, which is slot - 1, so this call takes the value. The argument's high byte
            // counts keyword pairs, and one or more of them rules the pairing out.
            if (in.op == CALL_FUNCTION && depth - pops == slot - 1) return (in.arg >> 8 & 0xFF) == 0 ? off : -1;
            // Anything else that reaches down to the value uses it as something other than this
            // call's callable, or moves it.
            if (depth - pops < slot) return -1;
        }
        return -1;
    }

    // What an instruction that neither jumps nor ends nor suspends the frame
    // pops, reading included; -1 for the others.
    static int plainPops(const Insn &in)
    {
        // Opcodes that only look at or reorder items count them as popped, so that touching the
        // loaded value is noticed even when the depth does not change.
        switch (in.op) {
        case DUP_TOPX: return int(in.arg);
        case BUILD_TUPLE:
        case BUILD_LIST:
        case BUILD_SLICE: return int(in.arg);
        case CALL_FUNCTION:
        case CALL_FUNCTION_VAR:
        case CALL_FUNCTION_KW:
        case CALL_FUNCTION_VAR_KW:
            return kEffects.e[in.op].pops + int(in.arg & 0xFF) + 2 * int(in.arg >> 8 & 0xFF);
        case RETURN_VALUE:
        case RAISE_VARARGS:
        case BREAK_LOOP:
        case CONTINUE_LOOP:
        case YIELD_VALUE:
        case POP_BLOCK:
        case END_FINALLY:
        case FOR_ITER:
        case SETUP_LOOP:
        case SETUP_EXCEPT:
        case SETUP_FINALLY:
        case MAKE_FUNCTION:
        case MAKE_CLOSURE:
        case EXEC_STMT:
        case IMPORT_STAR:
        case LOAD_LOCALS:
        case BUILD_CLASS: return -1;
        default: return isJump(in.op) ? -1 : kEffects.e[in.op].pops;
        }
    }

    // Returns false so that callers can report and give up in one expression.
    bool fail(int offset, const std::string &what)
    {
        why_ = "offset " + std::to_string(offset) + ": " + what;
        return false;
    }
    static std::string withArg(const char *what, uint32_t arg)
    {
        char text[96];
        snprintf(text, sizeof(text), "%s %u", what, unsigned(arg));
        return text;
    }

    // The first loop walks the code in order to find where instructions start; jumps wait for the
    // second loop, since a forward target is not yet known in the first.
    bool decode()
    {
        const uint8_t *b = code_->bytes();
        insn_.assign(size_t(size_), Insn{});
        int prev = -1;
        for (int off = 0; off < size_;) {
            int at = off;
            uint32_t ext = 0;
            uint8_t op = b[off];
            if (op == EXTENDED_ARG) {
                if (size_ - off < 3) return fail(at, "truncated instruction");
                ext = uint32_t(b[off + 1] | b[off + 2] << 8);
                off += 3;
                // Only one prefix is accepted, and only before an opcode that has an argument to
                // extend.
                if (off >= size_ || b[off] < HAVE_ARGUMENT || b[off] == EXTENDED_ARG)
                    return fail(at, "EXTENDED_ARG not followed by an instruction with an argument");
                op = b[off];
            }
            if (kEffects.e[op].pops < 0) return fail(at, withArg("unknown opcode", op));
            // A prefixed instruction is filed under its prefix's offset, so a jump straight to the
            // opcode behind it is refused below as landing inside an instruction.
            Insn &in = insn_[at];
            in.op = op;
            in.start = true;
            in.inner = off;
            in.prev = prev;
            if (op >= HAVE_ARGUMENT) {
                if (size_ - off < 3) return fail(at, "truncated instruction");
                // A prefix of 1 and an argument of 2 give 0x10002, or 65538.
                in.arg = ext << 16 | uint32_t(b[off + 1] | b[off + 2] << 8);
                off += 3;
            } else {
                off += 1;
            }
            in.next = off;
            prev = at;
            if (!checkArg(at, in)) return false;
        }
        for (int off = 0; off < size_; ++off) {
            Insn &in = insn_[off];
            if (!in.start || !isJump(in.op)) continue;
            // A FOR_ITER at offset 10 with argument 20 has its next instruction at 13, so its
            // target is 33. The sum is 64-bit because an extended argument can fill all 32 bits.
            int64_t target = isRelativeJump(in.op) ? int64_t(in.next) + in.arg : int64_t(in.arg);
            if (target >= size_) return fail(off, "jump outside the code");
            if (!insn_[target].start) return fail(off, "jump into the middle of an instruction");
            in.target = int(target);
            insn_[target].isTarget = true;
            if (in.op == SETUP_FINALLY) insn_[target].finallyLabel = true;
        }
        return true;
    }

    // Runs during decoding, so unreachable instructions are checked too. functionCode() relies on
    // the constant check when it indexes the tuple directly.
    bool checkArg(int at, const Insn &in)
    {
        auto below = [&](Py_ssize_t limit, const char *what) {
            return in.arg < uint64_t(limit) || fail(at, withArg(what, in.arg));
        };
        switch (in.op) {
        case LOAD_CONST: return below(PyTuple_GET_SIZE(code_->consts), "constant index out of range:");
        case STORE_NAME:
        case DELETE_NAME:
        case STORE_ATTR:
        case DELETE_ATTR:
        case STORE_GLOBAL:
        case DELETE_GLOBAL:
        case LOAD_NAME:
        case LOAD_ATTR:
        case IMPORT_NAME:
        case IMPORT_FROM:
        case LOAD_GLOBAL: return below(PyTuple_GET_SIZE(code_->names), "name index out of range:");
        case LOAD_FAST:
        case STORE_FAST:
        case DELETE_FAST: return below(code_->nlocals, "local index out of range:");
        case LOAD_CLOSURE:
        case LOAD_DEREF:
        case STORE_DEREF: return below(code_->ncells + code_->nfree, "cell or free variable index out of range:");
        case DUP_TOPX: return (in.arg >= 1 && in.arg <= 5) || fail(at, withArg("bad DUP_TOPX count", in.arg));
        case RAISE_VARARGS: return in.arg <= 3 || fail(at, withArg("bad RAISE_VARARGS count", in.arg));
        case BUILD_SLICE: return (in.arg == 2 || in.arg == 3) || fail(at, withArg("bad BUILD_SLICE count", in.arg));
        case COMPARE_OP: return in.arg <= 10 || fail(at, withArg("bad COMPARE_OP", in.arg));
        default: return true;
        }
    }

    // An offset enters the work list only when first reached, so loops in the code cannot keep
    // this running. Code that no path reaches keeps reached false and gets no depth check.
    bool interpret()
    {
        states_.assign(size_t(size_), State{});
        states_[0] = State{true, 0, {}};
        work_.push_back(0);
        while (!work_.empty()) {
            int off = work_.back();
            work_.pop_back();
            if (!step(off)) return false;
        }
        return true;
    }

    static int realBlocks(const std::vector<Block> &blocks)
    {
        int n = 0;
        for (const Block &b : blocks) n += b.kind != kFloor;
        return n;
    }

    // Joins the state `depth`/`blocks` into the instruction at `target`.
    bool flow(int from, int target, int depth, const std::vector<Block> &blocks)
    {
        // A second arrival never updates the state, it can only match it or fail; that is why one
        // visit to each instruction is enough.
        State &s = states_[target];
        if (!s.reached) {
            s = State{true, depth, blocks};
            work_.push_back(target);
            return true;
        }
        // The try body falls into its finally handler with None on the
        // stack, fewer items than the handler entry the model counts.
        if (insn_[target].finallyLabel && !s.blocks.empty() && s.blocks.back().kind == kFloor &&
            blocks.size() + 1 == s.blocks.size() && std::equal(blocks.begin(), blocks.end(), s.blocks.begin()) &&
            depth <= s.depth)
            return true;
        if (s.blocks != blocks) return fail(from, "different block stacks meet at offset " + std::to_string(target));
        if (s.depth != depth) return fail(from, "different stack depths meet at offset " + std::to_string(target));
        return true;
    }

    bool fallThrough(int off, int depth, const std::vector<Block> &blocks)
    {
        int next = insn_[off].next;
        if (next >= size_) return fail(off, "code runs off the end");
        return flow(off, next, depth, blocks);
    }

    // The code a MAKE_FUNCTION or MAKE_CLOSURE turns into a function: the
    // compiler always loads it as a constant right before.
    const Code *functionCode(int off)
    {
        const Insn &in = insn_[off];
        // If a jump could land on the MAKE opcode, the constant before it would not have to be the
        // value on top of the stack.
        if (in.isTarget || in.prev < 0 || insn_[in.prev].op != LOAD_CONST) return nullptr;
        PyObject *c = PyTuple_GET_ITEM(code_->consts, insn_[in.prev].arg);
        return isCode(c) ? reinterpret_cast<const Code *>(c) : nullptr;
    }

    // Works out the opcode's real effect, checks it against the innermost block's level and
    // co_stacksize, then passes the result to every instruction that can follow. The counts are
    // 64-bit so that a huge argument shows up as an underflow or overflow and does not wrap.
    bool step(int off)
    {
        const Insn &in = insn_[off];
        int depth = states_[off].depth;
        std::vector<Block> blocks = states_[off].blocks;
        int64_t pops = kEffects.e[in.op].pops;
        int64_t pushes = kEffects.e[in.op].pushes;
        uint32_t arg = in.arg;

        switch (in.op) {
        case UNPACK_SEQUENCE: pushes = arg; break;
        // A count of 2 pops 2 and pushes 4: a net gain of two that also proves both items are
        // there.
        case DUP_TOPX: pops = arg, pushes = 2 * int64_t(arg); break;
        case BUILD_TUPLE:
        case BUILD_LIST:
        case BUILD_SLICE:
        case RAISE_VARARGS: pops = arg; break;
        case CALL_FUNCTION:
        case CALL_FUNCTION_VAR:
        case CALL_FUNCTION_KW:
        // An argument of 0x0102 means two positional arguments and one keyword pair, four items on
        // top of the callable and any star arguments.
        case CALL_FUNCTION_VAR_KW: pops += (arg & 0xFF) + 2 * (arg >> 8 & 0xFF); break;
        case MAKE_FUNCTION:
        case MAKE_CLOSURE: {
            const Code *made = functionCode(off);
            if (!made) return fail(off, "function made from something other than a code constant");
            if (in.op == MAKE_FUNCTION && made->nfree > 0) return fail(off, "MAKE_FUNCTION of code with free variables");
            // For a closure with two defaults and one free variable this comes to four: the code
            // constant, the defaults and the cell.
            pops += arg + (in.op == MAKE_CLOSURE ? made->nfree : 0);
            break;
        }
        case END_FINALLY:
            // The floor goes only when the depth is back at the handler's entry. An except handler
            // nested inside ends with its own END_FINALLY three items higher, and there the floor
            // must stay. For a finally set up at depth 0 the floor is 3, and removing it lets the
            // three pops reach 0.
            if (!blocks.empty() && blocks.back().kind == kFloor && blocks.back().level == depth) blocks.pop_back();
            break;
        case POP_BLOCK:
            if (blocks.empty() || blocks.back().kind == kFloor) return fail(off, "POP_BLOCK without a block");
            // Leaving a block drops whatever was pushed above its level, so the depth is reset and
            // not just checked.
            depth = blocks.back().level;
            blocks.pop_back();
            break;
        default: break;
        }

        // Read after the switch above, so POP_BLOCK and END_FINALLY are measured against the
        // enclosing block.
        int floor = blocks.empty() ? 0 : blocks.back().level;
        if (depth - pops < floor)
            return fail(off, depth - pops < 0 ? "stack underflow" : "stack popped below its block's level");
        int64_t after = depth - pops + pushes;
        if (after > code_->stacksize) return fail(off, "stack overflow (deeper than co_stacksize)");
        int d = int(after);

        switch (in.op) {
        case RETURN_VALUE:
        // The path ends here. Handlers that might catch the exception were already given their
        // entry state by setup().
        case RAISE_VARARGS: return true;
        // No state is passed on, because SETUP_LOOP already joined the loop's exit.
        case BREAK_LOOP: return innermostLoop(blocks) >= 0 || fail(off, "BREAK_LOOP outside a loop");
        case CONTINUE_LOOP: return continueLoop(off, d, blocks);
        case JUMP_FORWARD:
        case JUMP_ABSOLUTE: return flow(off, in.target, d, blocks);
        case JUMP_IF_FALSE:
        case JUMP_IF_TRUE: return flow(off, in.target, d, blocks) && fallThrough(off, d, blocks);
        // Falling through keeps the iterator and adds an item; at the end of the iteration the
        // iterator is popped too. From depth 1 the body starts at 2 and the exit at 0.
        case FOR_ITER: return flow(off, in.target, d - 2, blocks) && fallThrough(off, d, blocks);
        case SETUP_LOOP:
        case SETUP_EXCEPT:
        case SETUP_FINALLY: return setup(off, d, blocks);
        default: return fallThrough(off, d, blocks);
        }
    }

    static int innermostLoop(const std::vector<Block> &blocks)
    {
        for (int i = int(blocks.size()) - 1; i >= 0; --i) {
            if (blocks[size_t(i)].kind == kLoop) return i;
        }
        return -1;
    }

    // The unwinder pops the blocks above the loop, leaving the value stack
    // at the level of the lowest of them, and jumps with the loop kept.
    bool continueLoop(int off, int depth, std::vector<Block> blocks)
    {
        int loop = innermostLoop(blocks);
        if (loop < 0) return fail(off, "CONTINUE_LOOP outside a loop");
        for (size_t i = size_t(loop) + 1; i < blocks.size(); ++i) {
            // Jumping out past a floor would leave the handler without its END_FINALLY, while the
            // model cannot tell how many why-items are really there.
            if (blocks[i].kind == kFloor) return fail(off, "CONTINUE_LOOP inside a finally handler");
        }
        // With a loop's iterator at depth 1 and a try set up above it, a continue at depth 2 jumps
        // with depth 1.
        if (size_t(loop) + 1 < blocks.size()) depth = blocks[size_t(loop) + 1].level;
        blocks.resize(size_t(loop) + 1);
        return flow(off, insn_[off].target, depth, blocks);
    }

    bool setup(int off, int depth, std::vector<Block> blocks)
    {
        const Insn &in = insn_[off];
        if (realBlocks(blocks) >= kMaxBlocks || int(blocks.size()) >= kMaxModelBlocks)
            return fail(off, "too many nested blocks");
        // A loop's exit finds the stack as it was at the setup, while an except or finally handler
        // starts with three more items, which must also fit in co_stacksize.
        int handlerDepth = in.op == SETUP_LOOP ? depth : depth + 3;
        if (handlerDepth > code_->stacksize) return fail(off, "stack overflow (deeper than co_stacksize)");
        bool ok;
        if (in.op == SETUP_FINALLY) {
            blocks.push_back(Block{kFloor, handlerDepth});
            // The handler's state has to be recorded before the body is followed. The body later
            // falls into the same label with no floor and fewer items, and flow() accepts that
            // only against a state that already has the floor.
            ok = flow(off, in.target, handlerDepth, blocks);
            blocks.pop_back();
        } else {
            ok = flow(off, in.target, handlerDepth, blocks);
        }
        if (!ok) return false;
        BlockKind kind = in.op == SETUP_LOOP ? kLoop : in.op == SETUP_EXCEPT ? kExcept : kFinally;
        blocks.push_back(Block{kind, depth});
        return fallThrough(off, depth, blocks);
    }
};

} // namespace

// On false, why holds the offset and the reason; on true it is empty and the code object has its
// depth table and, where there is something to cache, its rewritten program.
bool verifyCode(Code *code, std::string &why)
{
    why.clear();
    return Verifier(code, why).run();
}

} // namespace vantrel::legacy
