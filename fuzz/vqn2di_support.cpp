/*
 * Builds the units over the discarding console; io, declared after them, binds to them.
 */
#include "fuzz/vqn2di_support.h"

#include "fuzz/support.h"

namespace fuzz {

Vqn2diRun::Vqn2diRun() : units(null_console()) {}

}  // namespace fuzz
