#!/bin/sh
# Builds the HTML documentation: build_docs.sh KORVA_PROGRAM WORK_FOLDER. The pages of docs/ and
# the changelog are copied into WORK_FOLDER/src with the command-line reference generated from
# the program's --help, the input-deck page from docs/input-deck.txt and the Python API page
# from the docstrings of the module built beside the program (KORVA_PROGRAM's folder/python);
# the HTML goes to WORK_FOLDER/html. Any Sphinx warning fails the build.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
korva=$1
work=$2
rm -rf "$work/src" "$work/html"
mkdir -p "$work/src/_generated"
cp -r "$top/docs/." "$top/CHANGELOG.md" "$work/src/"
/usr/bin/python3 "$top/tools/cli_reference.py" "$korva" "$work/src/_generated/cli.md"
/usr/bin/python3 "$top/tools/gen_input_help.py" --page "$work/src/_generated/input-deck.md"
python_dir=$(cd "$(dirname "$korva")" && pwd)/python
api_page="$work/src/_generated/python-api.md"
if PYTHONPATH="$python_dir" /usr/bin/python3 -c "import korva" 2>/dev/null; then
  printf '%s\n' "# Python API reference" "" \
    "Generated from the docstrings of the module when the docs are built." "" \
    '```{eval-rst}' ".. automodule:: korva" "   :members:" "   :undoc-members:" '```' > "$api_page"
else
  printf '%s\n' "# Python API reference" "" \
    "The Python module was not built with this program, so its reference is missing here." > "$api_page"
fi
PYTHONPATH="$python_dir" /usr/bin/python3 -m sphinx -W -q -b html "$work/src" "$work/html"
