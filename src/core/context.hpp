// How a feature gets the narrow view of an instance it works with.  Each
// feature declares its context struct and, beside it, the ContextOf overload
// that makes one; only the engine (engine/contexts.cpp) defines them, since
// only it sees the whole instance.
#pragma once

namespace tolvane::detail {

struct Instance;

template <typename Context>
struct Tag {};

// ContextOf<X>(inst): the overload X's feature declares, found through Tag<X>.
template <typename Context>
Context ContextOf(Instance& inst) {
  return ContextOf(inst, Tag<Context>{});
}

}  // namespace tolvane::detail
