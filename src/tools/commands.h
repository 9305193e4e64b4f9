#pragma once

#include <span>

// One function per vrk subcommand; each gets the arguments after its name and returns the
// process exit code.
int CmdList(std::span<char*> args);
int CmdExtract(std::span<char*> args);
int CmdBitmap(std::span<char*> args);
int CmdPage(std::span<char*> args);
int CmdBuild(std::span<char*> args);
