// Load-time verification of a legacy code object, so that the eval loop may
// trust every argument, jump and stack access of a verified code.
#pragma once

#include "code.h"

#include <string>

namespace vantrel::legacy {

// True when: every opcode is a 2.3 opcode; every argument indexes inside its
// table (consts, names, fast locals, cells then free variables); every jump
// lands on an instruction start inside the code; along every path the stack
// depth stays within 0..co_stacksize and the block stack within 0..20 and
// balanced at each merge; no path runs off the end of the code. Fills
// code->depthAt.
// Otherwise false, with the reason in `why` ("offset 12: jump outside the code").
bool verifyCode(Code *code, std::string &why);

} // namespace vantrel::legacy
