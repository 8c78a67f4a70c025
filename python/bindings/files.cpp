// The program's one writer of whole files, for what the pure-Python layer writes (survey tables).
#include "api/output_files.h"
#include "common.h"

namespace korva::python {

void add_files(py::module_& m) {
  m.def(
      "_write_file_whole",
      [](const std::string& path, const py::bytes& content) {
        const std::string data = content;
        py::gil_scoped_release release;
        api::write_output_file(path, data);
      },
      py::arg("path"), py::arg("content"));
}

}  // namespace korva::python
