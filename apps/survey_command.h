// korva survey: hands its arguments to the Python package's survey (it runs on Dask).
#pragma once
#include "subcommand.h"

// Adds the subcommand to the command line; its action runs the survey and returns its exit status.
korva::Subcommand add_survey_command(CLI::App& korva);
