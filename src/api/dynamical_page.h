// The dynamical model's page: its PostScript, and the PDF and PNG beside it.
#pragma once
#include <string>
#include <vector>

#include "api/dynamical_run.h"
#include "api/model.h"

namespace korva::api {

struct DynamicalPageFiles {
  std::vector<std::string> written;  // the page, then the PDF and PNG made of it
  std::string note;                  // why the page was not converted; empty when it was (or not asked)
};

// The page's PostScript text: the primary's reflectivity (the integrated one with rocking)
// against psi, each run of steps that solved a secondary marked at its middle.
std::string dynamical_page_text(const Model& model, const DynamicalResult& result);

// The page written whole to `path` (a .ps file), made also as PDF and PNG when `convert`;
// Error naming the file when it cannot be written.
DynamicalPageFiles write_dynamical_page(const Model& model, const DynamicalResult& result, const std::string& path,
                                        bool convert);

}  // namespace korva::api
