/*
 * Keeps one copy of the provider's function pointers, replaced whole by each set_memory().
 */
#include "control/memory.h"

namespace qvx {
namespace {

Memory provided;

}  // namespace

void set_memory(const Memory& m) { provided = m; }
const Memory& memory() { return provided; }

}  // namespace qvx
