// The bytecode: one 32-bit word per instruction, the opcode in the low byte and
// a signed 24-bit argument above it. A few instructions take a second word.
#pragma once

#include <cstdint>

namespace sqimpl {

enum Op : uint8_t {
  OP_LOADNULL, OP_LOADTRUE, OP_LOADFALSE, OP_LOADINT, OP_LOADK, OP_LOADTHIS, OP_LOADROOT,
  OP_LOADLOCAL, OP_STORELOCAL, OP_LOADOUTER, OP_POP, OP_POPN, OP_DUP, OP_DUP2, OP_SWAP,
  OP_GET, OP_GETK, OP_SET, OP_NEWSLOT, OP_DELETE, OP_GETNAME, OP_SETNAME,
  OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_BAND, OP_BOR, OP_BXOR, OP_SHL, OP_SHR, OP_USHR,
  OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE, OP_NOT, OP_NEG, OP_BNOT, OP_TYPEOF, OP_IN, OP_INSTANCEOF,
  OP_CLONE, OP_RESUME, OP_PARENT, OP_DELEGATE,
  OP_JMP, OP_JZ, OP_JNZ, OP_JZKEEP, OP_JNZKEEP,
  OP_CALL, OP_TAILCALL, OP_PREPCALL, OP_PREPCALLK, OP_RETURN, OP_RETURNNULL,
  OP_NEWTABLE, OP_NEWARRAY, OP_APPEND, OP_TABLESLOT, OP_CLOSURE, OP_NEWCLASS, OP_NEWMEMBER,
  OP_INCLOCAL, OP_INCFIELD, OP_INCNAME,
  OP_FOREACH, OP_PUSHTRAP, OP_POPTRAP, OP_THROW, OP_YIELD, OP_VARGC, OP_VARGV,
  OP_SETOUTERERR,
  OP_ADDI, OP_SUBI, OP_UNUSED_CMP,
  OP_LINE,  // a debug hook line event (only in code compiled with debug info)
  OP_JNLT, OP_JNLE, OP_JNGT, OP_JNGE, OP_JNEQ, OP_JNNE,  // compare the top two, pop them, jump if false
};

inline uint32_t MakeInstr(Op op, int32_t arg) {
  return static_cast<uint32_t>(op) | (static_cast<uint32_t>(arg) << 8);
}
inline Op InstrOp(uint32_t i) { return static_cast<Op>(i & 0xFF); }
inline int32_t InstrArg(uint32_t i) { return static_cast<int32_t>(i) >> 8; }

constexpr int32_t kMaxArg = (1 << 23) - 1;

}  // namespace sqimpl
