#pragma once

#include <span>

// One function per vrk subcommand; each gets the arguments after its name and returns the
// process exit code.
