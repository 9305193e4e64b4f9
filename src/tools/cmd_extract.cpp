/*
 * Copies the raw bytes of one resource, picked by type tag and id, from an archive to a file, with
 * no decoding. Bad arguments return 2 before the archive is opened. A missing resource or a failed
 * write returns 1.
 */
#include <cstdio>
#include <string>

#include "base/file_io.h"
#include "base/print.h"
#include "formats/archive.h"
#include "tools/commands.h"
#include "tools/tool_util.h"

int CmdExtract(std::span<char*> args) {
  if (args.size() != 4) {
    port::PrintTo(stderr, "usage: vrk extract ARCHIVE TYPE ID OUTFILE\n");
    return 2;
  }
  std::optional<uint32_t> type = varrok::ParseTypeTag(args[1]);
  std::optional<uint16_t> id = varrok::ParseResourceId(args[2]);
  // Both values are checked together so that one message covers either bad value.
  if (!type || !id) {
    port::PrintTo(stderr, "vrk extract: TYPE is four characters or 0xHHHHHHHH, ID 0 to 65535\n");
    return 2;
  }
  std::optional<varrok::Archive> archive = varrok::OpenArchiveOrReport(args[0]);
  if (!archive) return 1;
  const varrok::ResourceEntry* entry = archive->Find(*type, *id);
  if (!entry) {
    port::PrintTo(stderr, "no %s %u\n", varrok::Archive::TagToText(*type).c_str(), *id);
    return 1;
  }
  if (!port::WriteFile(port::PathFromUtf8(args[3]), archive->ReadResource(*entry))) {
    port::PrintTo(stderr, "cannot write %s\n", args[3]);
    return 1;
  }
  return 0;
}
