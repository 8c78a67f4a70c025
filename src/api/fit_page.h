// The page of a fit (measured and fitted scans, residuals, the fitted values) as PostScript,
// and written whole with its PDF and PNG.
#pragma once
#include <string>
#include <vector>

#include "api/fit.h"

namespace korva::api {

// The page's PostScript text. Throws Error when the fit has no fitted scan to show (it
// stopped before the minimiser ran: bad options, no measured scan, a failing run).
std::string fit_page_text(const FitResult& result);

struct PageFiles {
  std::vector<std::string> written;  // the page, then its PDF and PNG
  std::string note;                  // why the page was not converted; empty when it was
};

// Writes the page whole or not at all (a temporary file renamed over the path), then, with
// convert, its PDF and PNG beside it (Ghostscript). Throws Error when the fit has no fitted
// scan or the page cannot be written.
PageFiles write_fit_page(const FitResult& result, const std::string& path, bool convert = true);

// The page's default name for a deck: <deck's folder>/<deck's name>_fit.ps, beside the deck
// as the map's page is.
std::string default_fit_page_path(const std::string& deck);

}  // namespace korva::api
