// The numbers of a game-logic program file: its header, record layouts, definition types and the
// 66 opcodes. Shared by the loader and by the program writer of the sample game; nothing here
// needs the engine's libraries.
#pragma once

#include <cstdint>

inline constexpr int kProgsVersion = 6;
// The CRC of the system definitions that a program was compiled against (header word 1).
inline constexpr int kProgsCrcStandard = 5927;
inline constexpr int kProgsCrcEnhanced = 65093;

inline constexpr int kProgsHeaderWords = 15;
inline constexpr int kProgsHeaderSize = 4 * kProgsHeaderWords;
inline constexpr int kProgsStatementSize = 8;
inline constexpr int kProgsFunctionSize = 36;
inline constexpr int kProgsDefSize = 8;
inline constexpr int kMaxParms = 8;

// The header, as 15 little-endian words at the start of the file.
struct progs_header_t {
    std::int32_t version;
    std::int32_t crc;
    std::int32_t ofs_statements;
    std::int32_t numstatements;
    std::int32_t ofs_globaldefs;
    std::int32_t numglobaldefs;
    std::int32_t ofs_fielddefs;
    std::int32_t numfielddefs;
    std::int32_t ofs_functions;
    std::int32_t numfunctions;
    std::int32_t ofs_strings;
    std::int32_t numstrings;  // bytes
    std::int32_t ofs_globals;
    std::int32_t numglobals;  // 32-bit words
    std::int32_t entityfields;
};

// One statement: operands are global word indices, or relative jumps for IF, IFNOT and GOTO.
struct progs_statement_t {
    std::uint16_t op;
    std::int16_t a, b, c;
};

// One function record. A negative first statement -n means builtin slot n.
struct progs_function_t {
    std::int32_t first_statement;
    std::int32_t parm_start;  // first global word of the parameters and locals
    std::int32_t locals;      // local words, parameters included
    std::int32_t profile;     // statements run, counted by the interpreter
    std::int32_t s_name;      // string offsets
    std::int32_t s_file;
    std::int32_t numparms;
    std::uint8_t parm_size[kMaxParms];  // 1 or 3 words each
};

// One definition of a global or of an entity field.
struct progs_def_t {
    std::uint16_t type;  // DefType, with kDefSaveGlobal on globals that save games write
    std::uint16_t ofs;   // word offset
    std::int32_t s_name;
};

inline constexpr std::uint16_t kDefSaveGlobal = 1 << 15;

enum DefType : int {
    kTypeVoid = 0,
    kTypeString = 1,
    kTypeFloat = 2,
    kTypeVector = 3,
    kTypeEntity = 4,
    kTypeField = 5,
    kTypeFunction = 6,
    kTypePointer = 7
};

// Words that a value of a definition type takes (types beyond the table take one).
constexpr int PR_TypeSize(int type) {
    return (type & ~kDefSaveGlobal) == kTypeVector ? 3 : 1;
}

// A 32-bit word of the globals or of an entity's fields: a float, or an integer (string,
// entity, field, function and pointer values).
union pr_word {
    float f;
    std::int32_t i;
};
static_assert(sizeof(pr_word) == 4);

enum Opcode : std::uint16_t {
    OP_DONE,
    OP_MUL_F,
    OP_MUL_V,
    OP_MUL_FV,
    OP_MUL_VF,
    OP_DIV,
    OP_ADD_F,
    OP_ADD_V,
    OP_SUB_F,
    OP_SUB_V,
    OP_EQ_F,
    OP_EQ_V,
    OP_EQ_S,
    OP_EQ_E,
    OP_EQ_FNC,
    OP_NE_F,
    OP_NE_V,
    OP_NE_S,
    OP_NE_E,
    OP_NE_FNC,
    OP_LE,
    OP_GE,
    OP_LT,
    OP_GT,
    OP_INDIRECT_F,
    OP_INDIRECT_V,
    OP_INDIRECT_S,
    OP_INDIRECT_ENT,
    OP_INDIRECT_FLD,
    OP_INDIRECT_FNC,
    OP_ADDRESS,
    OP_STORE_F,
    OP_STORE_V,
    OP_STORE_S,
    OP_STORE_ENT,
    OP_STORE_FLD,
    OP_STORE_FNC,
    OP_STOREP_F,
    OP_STOREP_V,
    OP_STOREP_S,
    OP_STOREP_ENT,
    OP_STOREP_FLD,
    OP_STOREP_FNC,
    OP_RETURN,
    OP_NOT_F,
    OP_NOT_V,
    OP_NOT_S,
    OP_NOT_ENT,
    OP_NOT_FNC,
    OP_IF,
    OP_IFNOT,
    OP_CALL0,
    OP_CALL1,
    OP_CALL2,
    OP_CALL3,
    OP_CALL4,
    OP_CALL5,
    OP_CALL6,
    OP_CALL7,
    OP_CALL8,
    OP_STATE,
    OP_GOTO,
    OP_AND,
    OP_OR,
    OP_BITAND,
    OP_BITOR,
    kOpcodeCount
};
static_assert(kOpcodeCount == 66);

// What each operand of an opcode is: nothing, a global word, or a jump relative to the statement.
enum class OperandKind : std::uint8_t { None, Global, Jump };

struct opcode_operands {
    OperandKind a, b, c;
};

// The operand kinds of an opcode (all None beyond the table).
constexpr opcode_operands PR_OperandKinds(int op) {
    using K = OperandKind;
    if (op == OP_DONE || op == OP_RETURN) return {K::Global, K::None, K::None};
    if (op >= OP_MUL_F && op <= OP_ADDRESS) return {K::Global, K::Global, K::Global};
    if (op >= OP_STORE_F && op <= OP_STOREP_FNC) return {K::Global, K::Global, K::None};
    if (op >= OP_NOT_F && op <= OP_NOT_FNC) return {K::Global, K::None, K::Global};
    if (op == OP_IF || op == OP_IFNOT) return {K::Global, K::Jump, K::None};
    if (op >= OP_CALL0 && op <= OP_CALL8) return {K::Global, K::None, K::None};
    if (op == OP_STATE) return {K::Global, K::Global, K::None};
    if (op == OP_GOTO) return {K::Jump, K::None, K::None};
    if (op >= OP_AND && op <= OP_BITOR) return {K::Global, K::Global, K::Global};
    return {K::None, K::None, K::None};
}

// The function value that entity fields hold for the engine-native behaviour, and the builtin
// slot that runs it.
inline constexpr int kNativeBehaviourSlot = 120;
inline constexpr int kNativeFunctionValue = -kNativeBehaviourSlot;
