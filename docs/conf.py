# Sphinx configuration of KORVA-99's documentation (`make docs`; Debian's python3-sphinx,
# python3-myst-parser and python3-sphinx-rtd-theme).
project = "KORVA-99"
author = "the KORVA-99 developers"
# autodoc (part of Sphinx) and numpydoc (Debian python3-numpydoc) read the module's docstrings for the API page.
extensions = ["myst_parser", "sphinx.ext.autodoc", "numpydoc"]
numpydoc_show_class_members = False
source_suffix = {".md": "markdown"}
myst_heading_anchors = 3
exclude_patterns = ["_build", "CHANGELOG.md"]
html_theme = "sphinx_rtd_theme"
html_static_path = []
