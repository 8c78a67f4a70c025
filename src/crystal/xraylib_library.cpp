// xraylib's shared library, opened by its soname (KORVA_XRL_SONAME, from the build) when first needed.
#include "crystal/xraylib_library.h"

#include <dlfcn.h>

#include <optional>

namespace korva {

namespace {

// F is deduced from the field passed in, so the cast takes its signature from there; dlsym matches
// the name alone.
template <class F>
bool bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

std::optional<XraylibFunctions> open_xraylib() {
  void* library = dlopen(KORVA_XRL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  XraylibFunctions f;
  // Success returns without dlclose, since the pointers lead into the loaded library; one missing
  // symbol rejects the whole set.
  if (bind(library, "Fi", f.Fi) && bind(library, "Fii", f.Fii) && bind(library, "CS_Total", f.CS_Total) &&
      bind(library, "AtomicWeight", f.AtomicWeight) && bind(library, "EdgeEnergy", f.EdgeEnergy) &&
      bind(library, "xrl_error_free", f.xrl_error_free))
    return f;
  dlclose(library);
  return std::nullopt;
}

}  // namespace

const XraylibFunctions* xraylib() {
  // Initialised once, even when threads make the first call together; a failed open is kept too
  // and not retried.
  static const std::optional<XraylibFunctions> functions = open_xraylib();
  return functions ? &*functions : nullptr;
}

}  // namespace korva
