#include <cstdio>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/print.h"
#include "formats/archive.h"
#include "formats/page_resources.h"
#include "tools/commands.h"
#include "tools/tool_util.h"

namespace {

// Property data longer than this is shown cut, with its length.
constexpr size_t kMaxShownBytes = 48;

std::string_view KindName(uint16_t type) {
  switch (type) {
    case varrok::kItemPicture:
      return "picture";
    case varrok::kItemHotspot:
      return "hotspot";
    case varrok::kItemAnim:
      return "anim";
    case varrok::kItemSound:
      return "sound";
    case varrok::kItemGroup:
      return "group";
    case varrok::kItemMovie:
      return "movie";
    case varrok::kItemPalette:
      return "palette";
    case varrok::kItemProxy:
      return "proxy";
    case varrok::kItemVectorMotion:
      return "vector motion";
    default:
      return "item";
  }
}

// Text with quotes and control bytes escaped, so every listing line stays one line.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      out += port::Format("\\x%02x", b);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < kMaxShownBytes; ++i) {
    out += port::Format(i ? " %02x" : "%02x", bytes[i]);
  }
  if (bytes.size() > kMaxShownBytes) out += port::Format(" ... (%zu bytes)", bytes.size());
  return out;
}

void ListItems(const std::vector<varrok::ItemRecord>& records) {
  for (const varrok::ItemRecord& r : records) {
    const std::string kind(KindName(r.type));
    port::Print("  item %u  kind %u %s  rect (%d, %d, %d, %d)  resource %u  name %s\n", r.itemId,
                r.type, kind.c_str(), r.rect.left, r.rect.top, r.rect.right, r.rect.bottom,
                r.resourceId, Quoted(r.name).c_str());
    for (const varrok::ItemProperty& p : r.properties) {
      const std::string name(varrok::PropertyKeyName(p.key));
      std::string value;
      if (p.key == 112) {
        std::string text(p.data.begin(), p.data.end());
        value = Quoted(text.substr(0, text.find('\0')));
      } else {
        value = Hex(p.data);
      }
      port::Print("    %u%s%s: %s\n", p.key, name.empty() ? "" : " ", name.c_str(), value.c_str());
    }
  }
}

std::string_view TokenName(uint8_t code) {
  switch (code) {
    case 0x04:
      return "0";
    case 0x07:
      return ";";
    case 0x08:
      return "end";
    case 0x0B:
      return "&";
    case 0x0E:
      return "*";
    case 0x0F:
      return "(";
    case 0x10:
      return ")";
    case 0x11:
      return "-";
    case 0x12:
      return "--";
    case 0x13:
      return "+=";
    case 0x14:
      return "+";
    case 0x15:
      return "++";
    case 0x16:
      return "==";
    case 0x17:
      return "-=";
    case 0x18:
      return "*=";
    case 0x19:
      return "/=";
    case 0x1A:
      return "[";
    case 0x1B:
      return "]";
    case 0x1D:
      return "<";
    case 0x1E:
      return ">";
    case 0x1F:
      return "&=";
    case 0x21:
      return "/";
    case 0x22:
      return "=";
    case 0x23:
      return "<=";
    case 0x24:
      return ">=";
    case 0x25:
      return "!=";
    case 0x2A:
      return "&&";
    case 0x2C:
      return ",";
    case 0x32:
      return "integer division";
    case 0x34:
      return "integer remainder";
    case 0x35:
      return "!";
    case 0x37:
      return "||";
    case 0x39:
      return "true";
    case 0x3A:
      return "false";
    case 0x4B:
      return "name from expression";
    default:
      return {};
  }
}

constexpr std::string_view kBuiltins[] = {
    "",     "eval",    "random", "stringlen", "substring",   "max",      "min",
    "abs",  "getrect", "makept", "topleft",   "bottomright", "mousepos", "top",
    "left", "bottom",  "right",  "xpos",      "ypos",        "playfrom", "move"};

std::string StringAt(const varrok::PageCode& page, uint16_t offset) {
  auto it = page.strings.find(offset);
  return it == page.strings.end() ? "(no string at " + std::to_string(offset) + ")"
                                  : Quoted(it->second);
}

// One line per token of the stream; stops at an operand that passes the end of the code.
void ListTokens(const varrok::PageCode& page) {
  port::ByteReader r(page.code);
  while (!r.AtEnd()) {
    const size_t at = r.Position();
    const uint8_t code = r.U8();
    std::string text;
    if (code == 0x01 || code == 0x06) {
      const uint16_t offset = r.U16BE();
      text = (code == 0x01 ? "identifier " : "string ") + StringAt(page, offset);
    } else if (code == 0x05) {
      const uint8_t kind = r.U8();
      if (kind == 2) {
        text = port::Format("number %g", r.S32BE() / 10000.0);
      } else if (kind == 0x11) {
        text = port::Format("integer %u", r.U16LE());
      } else {
        text = port::Format("integer %u", r.U16BE());
      }
    } else if (code == 0x31 || code == 0x42 || code == 0x5E || code == 0x5F) {
      text = port::Format("constant %u", r.U16BE());
    } else if (code == 0x4D || code == 0x4E || code == 0x4F) {
      const uint8_t number = r.U8();
      const uint8_t count = r.U8();
      std::string what = code == 0x4D && number < std::size(kBuiltins) && number > 0
                             ? std::string(kBuiltins[number])
                             : std::to_string(number);
      text = port::Format("%s %s, %u arguments",
                          code == 0x4D   ? "built-in"
                          : code == 0x4E ? "item command"
                                         : "notification command",
                          what.c_str(), count);
    } else if (code >= 0x60) {
      text = "invalid";
    } else {
      std::string_view name = TokenName(code);
      text = name.empty() ? "(no meaning)" : std::string(name);
    }
    if (!r.Ok()) {
      port::Print("    %04zx  %02x ran off the end\n", at, code);
      return;
    }
    port::Print("    %04zx  %02x %s\n", at, code, text.c_str());
  }
}

}  // namespace

int CmdPage(std::span<char*> args) {
  std::optional<uint16_t> id = args.size() == 2 ? varrok::ParseResourceId(args[1]) : std::nullopt;
  if (!id) {
    port::PrintTo(stderr, "usage: vrk page ARCHIVE ID\n");
    return 2;
  }
  std::optional<varrok::Archive> archive = varrok::OpenArchiveOrReport(args[0]);
  if (!archive) return 1;
  const varrok::ResourceEntry* items = archive->Find(varrok::kTagItemList, *id);
  const varrok::ResourceEntry* code = archive->Find(varrok::kTagPageCode, *id);
  if (!items && !code) {
    port::PrintTo(stderr, "no BITL %u and no BCOD %u\n", *id, *id);
    return 1;
  }
  if (items) {
    std::vector<varrok::ItemRecord> records = varrok::ReadItemList(archive->ReadResource(*items));
    port::Print("BITL %u: %zu items\n", *id, records.size());
    ListItems(records);
  } else {
    port::Print("BITL %u: none\n", *id);
  }
  if (code) {
    varrok::PageCode page = varrok::ReadPageCode(archive->ReadResource(*code));
    port::Print("BCOD %u: %zu code bytes, %zu strings\n", *id, page.code.size(),
                page.strings.size());
    port::Print("  strings:\n");
    for (const auto& [offset, text] : page.strings) {
      port::Print("    %-6u %s\n", offset, Quoted(text).c_str());
    }
    port::Print("  tokens:\n");
    ListTokens(page);
  } else {
    port::Print("BCOD %u: none\n", *id);
  }
  return 0;
}
