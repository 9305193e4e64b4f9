#pragma once

#include <span>

// One function per vrk subcommand; each gets the arguments after its name and returns the
// process exit code.
int CmdList(std::span<char*> args);
int CmdExtract(std::span<char*> args);
int CmdBitmap(std::span<char*> args);
int CmdPage(std::span<char*> args);
int CmdBuild(std::span<char*> args);
// vrk anim ARCHIVE ID OUTDIR [--palette ARCHIVE2:PALID]: the frames of an animation as the
// player shows them, one 8-bit PNG per frame step until its pass ends.
int CmdAnim(std::span<char*> args);

// vrk compile TEXT: the token bytes of the text in hex, then each new string-table entry.
int CmdCompile(std::span<char*> args);
// vrk eval [--json] [--seed N] TEXT: runs the text on an engine without a page.
int CmdEval(std::span<char*> args);
// vrk movie ARCHIVE ID OUTDIR [--prepared DIR]: the composed picture of tMOV ID at each of its
// sample times, as OUTDIR/frame_000000.png, ...
int CmdMovie(std::span<char*> args);

// vrk prepare DATA OUT: converts the movies and sounds of the archives under DATA into OUT, with
// the same lines, files and exit code as the game's --prepare.
int CmdPrepare(std::span<char*> args);
