#!/usr/bin/env python3
"""Writes the command-line reference page of the docs from the program's own --help texts."""
import subprocess
import sys

COMMANDS = [[], ["from-cif"], ["map"], ["fit"]]


def help_text(korva, command):
    done = subprocess.run([korva, *command, "--help"], capture_output=True, text=True, check=True)
    return done.stdout.rstrip()


def page(korva):
    parts = ["# Command-line reference", "",
             "Generated from the program's own `--help` texts when the docs are built.", ""]
    for command in COMMANDS:
        name = " ".join(["korva", *command])
        parts += [f"## {name}", "", "```text", help_text(korva, command), "```", ""]
    return "\n".join(parts)


if __name__ == "__main__":
    korva, target = sys.argv[1], sys.argv[2]
    with open(target, "w", encoding="utf-8") as out:
        out.write(page(korva))
