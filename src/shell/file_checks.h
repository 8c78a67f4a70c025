// Checks made before a file is run, edited or written: is it a deck, text, writable.
#pragma once
#include <string>

namespace korva::shell {

// Why the file cannot be a deck (cannot be read, empty, binary, no title line); empty when it
// can. Says what is wrong and, for a failed open, the system's reason.
std::string deck_problem(const std::string& path);

// Why the file cannot be shown in a text editor (cannot be read, binary); empty when it can.
std::string text_problem(const std::string& path);

// Why `path` cannot be written (the system's reason, for the file or for its folder when
// the file does not exist yet); empty when it can. Nothing is created.
std::string write_problem(const std::string& path);

// The deck's page file (item 2, taken in the deck's folder unless absolute); empty when the
// deck has no second line.
std::string deck_page_path(const std::string& deck);

// The print output proposed for a deck: its name with the extension .out.
std::string proposed_output(const std::string& deck);

}  // namespace korva::shell
