// What a run found, as the interface gives it: an error that ended it, or a warning.
#include "api/diagnostic.h"

namespace korva::api {

std::vector<Diagnostic> diagnostics_of(const korva::RunStatus& status) {
  std::vector<Diagnostic> out;
  for (const korva::Diagnostic& d : status.diagnostics)
    out.push_back({std::string(code_name(d.code)), d.item, d.line, d.text, is_warning(d.code)});
  return out;
}

}  // namespace korva::api
