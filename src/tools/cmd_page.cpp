#include <cstdio>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/print.h"
#include "book/item.h"
#include "book/script_entry.h"
#include "formats/archive.h"
#include "formats/page_resources.h"
#include "script/code_module.h"
#include "script/interpreter.h"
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

// What a script entry listing refers to: the page's records (for target names) and its code.
struct PageContext {
  const std::vector<varrok::ItemRecord>& records;
  const bk::CodeModule& code;
};

std::string TargetText(uint16_t id, const PageContext& page) {
  if (id == bk::kTargetOwner) return "the item itself";
  if (id == bk::kTargetEveryItem) return "every item";
  for (const varrok::ItemRecord& r : page.records) {
    if (r.itemId == id) return port::Format("item %u %s", id, Quoted(r.name).c_str());
  }
  return port::Format("item %u (not on this page)", id);
}

std::string SelectionText(uint16_t mode) {
  switch (mode) {
    case 0:
      return "each in turn, then used up";
    case 1:
      return "each in turn, then the last again";
    case 2:
      return "each in turn, round and round";
    case bk::kSelectRandom:
      return "one at random";
    case bk::kSelectAllOnce:
      return "all, once";
    default:
      return port::Format("all (mode %u)", mode);
  }
}

std::string SenderText(uint16_t sender) {
  if (sender == 0) return "any sender";
  if (sender == bk::kSenderOwner) return "the item itself or the host";
  return port::Format("item %u", sender);
}

void PrintCode(uint32_t offset, const PageContext& page, const std::string& pad) {
  if (offset >= page.code.code.size()) {
    port::Print("%scode at %u: (outside the page code)\n", pad.c_str(), offset);
    return;
  }
  port::Print("%scode at %u: %s\n", pad.c_str(), offset,
              bk::CodePrintout(page.code, offset).c_str());
}

void PrintEntry(const bk::ScriptEntry& e, const PageContext& page, size_t indent,
                const std::string& head);

// The lines under an entry's head: targets, selection, code, property, conditions, blocks.
void PrintEntryBody(const bk::ScriptEntry& e, const PageContext& page, size_t indent) {
  const std::string pad(indent, ' ');
  if (e.entryKind == bk::kScriptEntryKey && e.opcode == bk::kOpcodeBlock) {
    for (size_t i = 0; i < e.subEntries.size(); ++i) {
      PrintEntry(e.subEntries[i], page, indent, port::Format("[%zu] ", i));
    }
  } else if (e.entryKind == bk::kScriptEntryKey && e.opcode != bk::kOpcodeStop) {
    std::string targets;
    if (!e.targetNames.empty()) {
      const bool globals = e.nameMode == bk::kNamesMayBeGlobals;
      const bool used = globals || e.nameMode == bk::kPlainNames;
      targets = used ? (globals ? "names (or the globals of those names) " : "names ")
                     : port::Format("names in mode 0x%04x (not used) ", e.nameMode);
      for (size_t i = 0; i < e.targetNames.size(); ++i) {
        targets += (i ? ", " : "") + Quoted(e.targetNames[i]);
      }
    }
    for (uint16_t id : e.targetIds) {
      targets += (targets.empty() ? "" : ", ") + TargetText(id, page);
    }
    port::Print("%stargets: %s; %s\n", pad.c_str(),
                targets.empty() ? "the item itself" : targets.c_str(),
                SelectionText(e.selectMode).c_str());
    if (e.opcode == bk::kOpcodeRunCode || e.opcode == bk::kOpcodeCodeJump ||
        e.opcode == bk::kOpcodeComputedJump) {
      PrintCode(e.codeOffset, page, pad);
    }
    if (e.opcode == bk::kOpcodeCodeJump) {
      port::Print("%sjump to [%u] when the code yields 0\n", pad.c_str(), e.jumpIndex);
    }
    if (e.opcode == bk::kOpcodeSetProperty) {
      const std::string name(varrok::PropertyKeyName(e.propertyKey));
      port::Print("%sproperty %u%s%s: %s\n", pad.c_str(), e.propertyKey, name.empty() ? "" : " ",
                  name.c_str(), Hex(e.propertyData).c_str());
    }
  }
  for (const std::string& condition : e.conditions) {
    port::Print("%sif %s\n", pad.c_str(), Quoted(condition).c_str());
  }
}

void PrintEntry(const bk::ScriptEntry& e, const PageContext& page, size_t indent,
                const std::string& head) {
  std::string when;
  if (e.event != 0xFFFF) {
    const std::string name(bk::EventName(e.event));
    when = port::Format("on event %u%s%s%s", e.event, name.empty() ? "" : " (", name.c_str(),
                        name.empty() ? "" : ")");
    if (e.event == bk::event::kMessage) {
      when += port::Format(" code %u from %s", e.messageCode, SenderText(e.messageSender).c_str());
    }
    when += ": ";
  }
  std::string what;
  if (e.entryKind == bk::kNotifyEntryKey) {
    const std::string name(bk::NotifyCodeName(e.opcode));
    what = port::Format("notify %s (code %u)", name.empty() ? "nothing" : name.c_str(), e.opcode);
    if (e.opcode == 6 && e.selectMode == 1) {
      what += port::Format(" values %u, %u, %u, %u", e.notifyValues[0], e.notifyValues[1],
                           e.notifyValues[2], e.notifyValues[3]);
    } else if (e.opcode == 6) {
      what += " text " + Quoted(e.notifyText);
    } else if (e.opcode == 3 || e.opcode == 5) {
      what += port::Format(" value %u", e.selectMode);
    }
  } else {
    const std::string name = bk::OpcodeName(e.opcode);
    // The control opcodes read best in hex (0xfffe), the others in decimal as scripts use them.
    const std::string number =
        e.opcode >= 0x8000 ? port::Format("0x%04x", e.opcode) : port::Format("%u", e.opcode);
    what = name.empty() ? "opcode " + number + " (not known)" : name + " (opcode " + number + ")";
    if (e.opcode == bk::kOpcodeBlock) what += port::Format(", %zu entries", e.subEntries.size());
  }
  port::Print("%s%s%s%s\n", std::string(indent, ' ').c_str(), head.c_str(), when.c_str(),
              what.c_str());
  PrintEntryBody(e, page, indent + 4);
}

void ListItems(const std::vector<varrok::ItemRecord>& records, const bk::CodeModule& code) {
  const PageContext page{records, code};
  for (const varrok::ItemRecord& r : records) {
    const std::string kind(KindName(r.type));
    port::Print("  item %u  kind %u %s  rect (%d, %d, %d, %d)  resource %u  name %s\n", r.itemId,
                r.type, kind.c_str(), r.rect.left, r.rect.top, r.rect.right, r.rect.bottom,
                r.resourceId, Quoted(r.name).c_str());
    for (const varrok::ItemProperty& p : r.properties) {
      const std::string name(varrok::PropertyKeyName(p.key));
      if ((p.key == bk::kScriptEntryKey || p.key == bk::kNotifyEntryKey) && p.data.size() >= 6) {
        PrintEntry(bk::ParseScriptEntry(p.key, p.data), page, 4,
                   port::Format("%u %s: ", p.key, name.c_str()));
        continue;
      }
      std::string value;
      if (p.key == 112) {
        std::string text(p.data.begin(), p.data.end());
        value = Quoted(text.substr(0, text.find('\0')));
      } else if (p.key == 404 && p.data.size() >= 4) {
        const uint32_t offset = port::LoadU32BE(p.data.data());
        value = port::Format("code at %u: %s", offset,
                             offset < code.code.size() ? bk::CodePrintout(code, offset).c_str()
                                                       : "(outside the page code)");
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
  varrok::PageCode page;
  if (code) page = varrok::ReadPageCode(archive->ReadResource(*code));
  bk::CodeModule module;
  module.Load(page.code, page.strings);
  if (items) {
    std::vector<varrok::ItemRecord> records = varrok::ReadItemList(archive->ReadResource(*items));
    port::Print("BITL %u: %zu items\n", *id, records.size());
    ListItems(records, module);
  } else {
    port::Print("BITL %u: none\n", *id);
  }
  if (code) {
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
