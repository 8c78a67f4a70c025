// The from-cif request of a CIF and the interface's options, checked (for the interface's files).
#pragma once
#include <string>

#include "api/model.h"
#include "cif/from_cif.h"

namespace korva::api {

// Throws ValueError for options the converter cannot take.
cif::FromCifRequest cif_request(const std::string& cif_path, const CifOptions& options, const std::string& deck_path);

}  // namespace korva::api
