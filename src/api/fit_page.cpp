// The page of a fit as PostScript, and written whole with its PDF and PNG.
#include "api/fit_page.h"

#include <filesystem>

#include "plot/fit_page.h"
#include "run/page_conversion.h"
#include "textio/atomic_file.h"
#include "textio/units.h"

namespace korva::api {

namespace {

namespace fs = std::filesystem;

// The file name as the page shows it: relative to the working folder when within it.
std::string shown_name(const std::string& path) {
  // The error_code overload keeps a missing working folder from throwing, and the path is then
  // shown as given. The comparison is by text alone: from /a/b, /a/b/scans/x.dat becomes
  // scans/x.dat, while /a/c/x.dat would start with ".." and so stays whole.
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec || path.empty()) return path;
  const std::string near = fs::path(path).lexically_proximate(here).string();
  return near.rfind("..", 0) == 0 ? path : near;
}

plot::FitPageInput page_input(const FitResult& r) {
  plot::FitPageInput in;
  in.deck = r.deck.empty() ? "(deck text)" : shown_name(r.deck);
  in.measured_file = shown_name(r.measured_file);
  // Without a model the title and h, k, l keep the defaults of the page input.
  if (r.model) {
    in.title = r.model->title();
    const std::array<int, 3> hkl = r.model->primary();
    in.h = hkl[0], in.k = hkl[1], in.l = hkl[2];
  }
  // A fit that is not Ok is still drawn when it has a curve; the status name then goes on the page
  // with it.
  if (!r.ok()) in.problem = fit_status_name(r.status);
  for (const FitParameter& p : r.parameters)
    in.parameters.push_back({p.name, p.unit, p.value, p.uncertainty, p.free, p.determined});
  in.chi2 = r.chi2;
  in.reduced_chi2 = r.reduced_chi2;
  // For example, 181 points and 3 free parameters leave 178.
  in.degrees_of_freedom = r.points - static_cast<int>(r.free.size());
  in.counting = r.counting_text;
  in.psi = r.psi;
  in.measured = r.measured;
  in.sigma = r.sigma;
  in.fitted = r.fitted;
  in.residuals = r.residuals;
  return in;
}

}  // namespace

std::string fit_page_text(const FitResult& r) {
  if (r.psi.empty() || r.parameters.empty() || r.fitted.size() != r.psi.size())
    throw Error("the fit gave no fitted scan to draw" + (r.message.empty() ? std::string() : ": " + r.message));
  textio::StringOutput page;
  plot::draw_fit_page(page_input(r), page);
  return page.text();
}

PageFiles write_fit_page(const FitResult& r, const std::string& path, bool convert) {
  std::vector<std::string> inputs{r.deck};
  if (!r.measured_file.empty()) inputs.push_back(r.measured_file);
  // The page text is made before the file is touched, so a fit without a curve throws and leaves
  // an earlier page in place.
  const textio::FileWrite w = textio::write_file_whole(path, fit_page_text(r), inputs);
  if (!w) throw Error("cannot write the fit page '" + path + "': " + w.why);
  PageFiles files;
  files.written.push_back(path);
  // Conversion reads the page just written, so it must come after the write; its note is handed
  // back and is not thrown as an error here.
  if (convert) {
    const PageConversion c = convert_page(path);
    files.written.insert(files.written.end(), c.written.begin(), c.written.end());
    files.note = c.note;
  } else {
    remove_page_conversions(path);
  }
  return files;
}

// Only the last extension goes: runs/si.a.deck gives runs/si.a_fit.ps. An empty deck name gives
// _fit.ps in the working folder.
std::string default_fit_page_path(const std::string& deck) {
  const fs::path p(deck);
  return (p.parent_path() / (p.stem().string() + "_fit.ps")).string();
}

}  // namespace korva::api
